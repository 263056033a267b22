// Global memory blocks: the GlobalAlloc family, as the clipboard and the
// programs that hand it data use them.
//
// A fixed block's handle is its data pointer; a moveable block's handle is
// a separate token that GlobalLock turns into the data pointer (blocks never
// actually move). Every handle is checked against the table of live blocks,
// so a freed or foreign handle fails with ERROR_INVALID_HANDLE instead of
// being dereferenced. Lock counts are kept for moveable blocks only.
// Not here: discardable blocks (GMEM_DISCARDABLE is accepted and ignored).
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "windows.h"
#include "sddl.h"

namespace {

struct Block {
  std::unique_ptr<unsigned char[]> data;
  SIZE_T size = 0;
  bool moveable = false;
  UINT locks = 0;
};

struct Table {
  std::mutex lock;
  std::unordered_map<HGLOBAL, std::unique_ptr<Block>> blocks;  // handle -> block
  std::unordered_map<const void*, HGLOBAL> byData;             // data pointer -> handle
};

Table& Blocks() {
  static Table* t = new Table;  // outlives every static destructor that may free a block
  return *t;
}

Block* Find(Table& t, HGLOBAL h) {
  auto it = t.blocks.find(h);
  return it == t.blocks.end() ? nullptr : it->second.get();
}

// Runs f on the live block of a handle under the table's lock; `failed` for a stale handle.
template <class R, class F>
R WithBlock(HGLOBAL h, R failed, F f) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failed;
  }
  return f(*b);
}

std::unique_ptr<unsigned char[]> NewData(SIZE_T n, bool zero) {
  if (n == 0) return nullptr;
  auto p = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[n]);
  if (p && zero) memset(p.get(), 0, n);
  return p;
}

constexpr SIZE_T kMaxBlock = (SIZE_T)1 << 31;

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (dwBytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_unique<Block>();
  b->moveable = (uFlags & GMEM_MOVEABLE) != 0;
  // A fixed block always has memory, even for zero bytes, since its handle is the pointer.
  SIZE_T n = dwBytes == 0 && !b->moveable ? 1 : dwBytes;
  b->data = NewData(n, (uFlags & GMEM_ZEROINIT) != 0);
  if (n && !b->data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->size = dwBytes;
  HGLOBAL h = b->moveable ? (HGLOBAL)b.get() : (HGLOBAL)b->data.get();
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  if (b->data) t.byData[b->data.get()] = h;
  t.blocks[h] = std::move(b);
  return h;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = Find(t, hMem);
  if (!b || dwBytes > kMaxBlock) {
    SetLastError(b ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (uFlags & GMEM_MODIFY) return hMem;  // only the flags would change; ours have none to change
  // A fixed block cannot move unless the caller allows it.
  if (!b->moveable && !(uFlags & GMEM_MOVEABLE) && dwBytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SIZE_T n = dwBytes == 0 && !b->moveable ? 1 : dwBytes;
  auto data = NewData(n, (uFlags & GMEM_ZEROINIT) != 0);
  if (n && !data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (data && b->data) memcpy(data.get(), b->data.get(), std::min(b->size, dwBytes));
  if (b->data) t.byData.erase(b->data.get());
  b->data = std::move(data);
  b->size = dwBytes;
  HGLOBAL nh = hMem;
  if (!b->moveable) {  // a fixed block's handle is its (new) pointer
    nh = (HGLOBAL)b->data.get();
    auto owned = std::move(t.blocks[hMem]);
    t.blocks.erase(hMem);
    t.blocks[nh] = std::move(owned);
  }
  if (b->data) t.byData[b->data.get()] = nh;
  return nh;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  return WithBlock(hMem, (LPVOID) nullptr, [](Block& b) -> LPVOID {
    if (!b.data) return nullptr;  // a moveable block of zero bytes has no memory
    if (b.moveable && b.locks < 0xFF) ++b.locks;
    return b.data.get();
  });
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  return WithBlock(hMem, (BOOL)FALSE, [](Block& b) -> BOOL {
    if (!b.moveable) return TRUE;  // fixed blocks are never locked
    if (b.locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--b.locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
  });
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  return WithBlock(hMem, (SIZE_T)0, [](Block& b) { return b.size; });
}

UINT WINAPI GlobalFlags(HGLOBAL hMem) {
  return WithBlock(hMem, (UINT)GMEM_INVALID_HANDLE, [](Block& b) -> UINT {
    return (b.locks & GMEM_LOCKCOUNT) | (b.moveable && !b.data ? GMEM_DISCARDED : 0);
  });
}

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byData.find(pMem);
  if (it == t.byData.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(hMem);
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  if (it->second->data) t.byData.erase(it->second->data.get());
  t.blocks.erase(it);
  return nullptr;
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  return GlobalAlloc((flags & LMEM_ZEROINIT) ? GMEM_ZEROINIT : GMEM_FIXED, bytes);
}

HLOCAL WINAPI LocalFree(HLOCAL mem) { return mem ? GlobalFree(mem) : nullptr; }
