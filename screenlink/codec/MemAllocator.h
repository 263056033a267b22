// Pooled memory of the codec layer.
//
// CMemAllocator hands out reference-counted blocks (CMemBlock) from size
// classes of one granularity step each; an empty class is refilled with a
// batch of blocks made in one allocation. Nothing goes back to the heap
// before the allocator is destroyed. Blocks may be taken and released on
// any thread.
//
// CSampleAllocator wraps such blocks as INSSBuffer objects (CSampleBuffer)
// for frames that travel between threads; a buffer released to zero
// returns its block and is kept for reuse.
//
//   CSampleAllocator alloc;
//   INSSBuffer* buf = nullptr;
//   if (SUCCEEDED(alloc.Alloc(len, &buf))) { ...; buf->Release(); }
#pragma once

#include <memory>
#include <vector>

#include "critsec.h"
#include "windows.h"
#include "wmsdkidl.h"

class CLog;
class CMemAllocator;

class CMemBlock {
 public:
  virtual ~CMemBlock() = default;
  virtual ULONG Release();
  virtual ULONG AddRef();

  BYTE* Data() const { return m_pData; }
  DWORD Capacity() const { return m_dwCapacity; }
  DWORD Length() const { return m_dwLength; }
  void SetLength(DWORD n) { m_dwLength = n; }

 private:
  friend class CMemAllocator;
  volatile LONG m_lRef = 0;
  BYTE* m_pData = nullptr;
  DWORD m_dwCapacity = 0;
  DWORD m_dwLength = 0;
  CMemBlock* m_pNextFree = nullptr;
  CMemAllocator* m_pOwner = nullptr;
};

class CMemAllocator {
 public:
  explicit CMemAllocator(CLog* pLog = nullptr) : m_pLog(pLog) {}
  ~CMemAllocator();
  CMemAllocator(const CMemAllocator&) = delete;
  CMemAllocator& operator=(const CMemAllocator&) = delete;

  BOOL Init(int nPreallocCount, DWORD dwPreallocSize, DWORD dwGranularity, DWORD dwMaxSize, int nBatchCount);
  // A block of the size's class with one reference held by the taker, or
  // NULL for 0 and sizes above the maximum.
  CMemBlock* Alloc(DWORD dwSize);
  // Puts a block back on its class's free list (done by Release to 0).
  void Free(CMemBlock* pBlock);
  BOOL AllocBatch(DWORD dwSize, int nCount);

  DWORD Granularity() const { return m_dwGranularity; }
  DWORD ClassCount() const { return m_dwClassCount; }
  DWORD BatchesMade() {
    CCritScope lock(m_lock);
    return m_dwBatches;
  }
  DWORD BlocksMade() {
    CCritScope lock(m_lock);
    return m_dwBlocks;
  }

 private:
  bool ClassOf(DWORD dwSize, DWORD& cls) const;

  // One size class: its free list under its own lock.
  struct SizeClass {
    CCritSection cs;
    CMemBlock* head GUARDED_BY(cs) = nullptr;
    // The first free block, taken off the list; NULL when there is none.
    CMemBlock* Take() REQUIRES(cs);
  };

  CLog* m_pLog;
  DWORD m_dwGranularity = 0;
  int m_nShift = 0;
  DWORD m_dwMaxSize = 0;
  int m_nBatchCount = 0;
  DWORD m_dwClassCount = 0;
  std::unique_ptr<SizeClass[]> m_classes;  // made by Init
  CCritSection m_lock;                     // the batches and their counts
  std::vector<BYTE*> m_batches GUARDED_BY(m_lock);
  std::vector<CMemBlock*> m_descriptors GUARDED_BY(m_lock);
  DWORD m_dwBatches GUARDED_BY(m_lock) = 0;
  DWORD m_dwBlocks GUARDED_BY(m_lock) = 0;
  DWORD m_dwBytes GUARDED_BY(m_lock) = 0;
};

class CSampleAllocator;

class CSampleBuffer : public INSSBuffer {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetLength(DWORD* pdwLength) override;
  HRESULT STDMETHODCALLTYPE SetLength(DWORD dwLength) override;
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pdwLength) override;
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppdwBuffer) override;
  HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) override;
  virtual ~CSampleBuffer();

 private:
  friend class CSampleAllocator;
  explicit CSampleBuffer(CSampleAllocator* pOwner) : m_pOwner(pOwner) {}
  volatile LONG m_lRef = 1;
  CMemBlock* m_pBlock = nullptr;
  CSampleAllocator* m_pOwner;
};

class CSampleAllocator {
 public:
  CSampleAllocator();
  ~CSampleAllocator();
  CSampleAllocator(const CSampleAllocator&) = delete;
  CSampleAllocator& operator=(const CSampleAllocator&) = delete;

  HRESULT Alloc(DWORD dwSize, INSSBuffer** ppBuffer);
  void Recycle(CSampleBuffer* pBuffer);

  size_t InUseCount();
  size_t FreeCount();
  CMemAllocator& Memory() { return m_mem; }

 private:
  CCritSection m_lock;
  CMemAllocator m_mem;
  std::vector<CSampleBuffer*> m_inUse GUARDED_BY(m_lock);
  std::vector<CSampleBuffer*> m_free GUARDED_BY(m_lock);
};
