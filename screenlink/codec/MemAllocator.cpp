#include "MemAllocator.h"

#include <algorithm>
#include <new>

#include "Log.h"

ULONG CMemBlock::AddRef() { return ULONG(InterlockedIncrement(&m_lRef)); }

ULONG CMemBlock::Release() {
  LONG n = InterlockedDecrement(&m_lRef);
  if (n == 0) {
    m_dwLength = 0;
    m_pOwner->Free(this);
  }
  return ULONG(n < 0 ? 0 : n);
}

CMemAllocator::~CMemAllocator() {
  CCritScope lock(m_lock);
  for (BYTE* p : m_batches) delete[] p;
  for (CMemBlock* d : m_descriptors) delete[] d;
}

BOOL CMemAllocator::Init(int nPreallocCount, DWORD dwPreallocSize, DWORD dwGranularity, DWORD dwMaxSize,
                         int nBatchCount) {
  if (m_classes || dwGranularity == 0 || dwMaxSize == 0) return FALSE;
  m_nShift = 0;
  for (DWORD g = dwGranularity; g > 1; g >>= 1) ++m_nShift;
  m_dwGranularity = DWORD(1) << m_nShift;
  m_dwMaxSize = dwMaxSize;
  m_nBatchCount = nBatchCount > 0 ? nBatchCount : 1;
  m_dwClassCount = DWORD((uint64_t(m_dwGranularity) + dwMaxSize - 1) / m_dwGranularity);
  m_classes.reset(new (std::nothrow) SizeClass[m_dwClassCount]);
  if (!m_classes) return FALSE;
  if (nPreallocCount > 0 && dwPreallocSize > 0) return AllocBatch(dwPreallocSize, nPreallocCount);
  return TRUE;
}

bool CMemAllocator::ClassOf(DWORD dwSize, DWORD& cls) const {
  if (!m_classes || dwSize > m_dwMaxSize) return false;
  // Size 0 wraps to a huge class and is refused with the others.
  cls = DWORD(((uint64_t(m_dwGranularity) + dwSize - 1) >> m_nShift) - 1);
  return cls < m_dwClassCount;
}

CMemBlock* CMemAllocator::SizeClass::Take() {
  CMemBlock* b = head;
  if (b) {
    head = b->m_pNextFree;
    b->m_pNextFree = nullptr;
  }
  return b;
}

CMemBlock* CMemAllocator::Alloc(DWORD dwSize) {
  DWORD cls;
  if (!ClassOf(dwSize, cls)) return nullptr;
  SizeClass& c = m_classes[cls];
  {
    CCritScope lock(c.cs);
    if (CMemBlock* b = c.Take()) return b;
  }
  // An empty class grows by a batch outside its lock, then gives the first.
  AllocBatch(dwSize, m_nBatchCount);
  CCritScope lock(c.cs);
  return c.Take();
}

BOOL CMemAllocator::AllocBatch(DWORD dwSize, int nCount) {
  DWORD cls;
  if (nCount <= 0 || !ClassOf(dwSize, cls)) return FALSE;
  DWORD blockSize = (cls + 1) * m_dwGranularity;
  BYTE* piece = new (std::nothrow) BYTE[size_t(blockSize) * nCount];
  CMemBlock* desc = new (std::nothrow) CMemBlock[nCount];
  if (!piece || !desc) {
    delete[] piece;
    delete[] desc;
    return FALSE;
  }
  for (int i = 0; i < nCount; ++i) {
    desc[i].m_pOwner = this;
    desc[i].m_dwCapacity = blockSize;
    desc[i].m_pData = piece + size_t(i) * blockSize;
    desc[i].m_lRef = 1;  // the free list's reference
    desc[i].m_pNextFree = i + 1 < nCount ? &desc[i + 1] : nullptr;
  }
  {
    CCritScope lock(m_lock);
    m_batches.push_back(piece);
    m_descriptors.push_back(desc);
    ++m_dwBatches;
    m_dwBlocks += DWORD(nCount);
    m_dwBytes += blockSize * DWORD(nCount);
    if (m_pLog)
      m_pLog->ReallyPrintLine(
          "Memory Allocator batch alloc,size = %d,count = %d,total batch count = %u,total memory size = %u,total "
          "buffer count = %u.\n",
          int(blockSize), nCount, unsigned(m_dwBatches), unsigned(m_dwBytes), unsigned(m_dwBlocks));
  }
  SizeClass& c = m_classes[cls];
  CCritScope lock(c.cs);
  desc[nCount - 1].m_pNextFree = c.head;
  c.head = &desc[0];
  return TRUE;
}

void CMemAllocator::Free(CMemBlock* pBlock) {
  DWORD cls;
  if (!pBlock || !ClassOf(pBlock->m_dwCapacity, cls)) return;
  SizeClass& c = m_classes[cls];
  CCritScope lock(c.cs);
  pBlock->m_lRef = 1;
  pBlock->m_pNextFree = c.head;
  c.head = pBlock;
}

// CSampleBuffer

HRESULT CSampleBuffer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_INSSBuffer || riid == IID_IUnknown) {
    *ppv = static_cast<INSSBuffer*>(this);
    AddRef();  // COM's rule: the caller releases what it was given
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CSampleBuffer::AddRef() { return ULONG(InterlockedIncrement(&m_lRef)); }

ULONG CSampleBuffer::Release() {
  LONG n = InterlockedDecrement(&m_lRef);
  if (n == 0) {
    if (m_pBlock) m_pBlock->Release();
    m_pBlock = nullptr;
    m_pOwner->Recycle(this);
  }
  return ULONG(n < 0 ? 0 : n);
}

HRESULT CSampleBuffer::GetLength(DWORD* p) {
  if (!m_pBlock) return 1;
  if (!p) return E_POINTER;
  *p = m_pBlock->Length();
  return S_OK;
}

HRESULT CSampleBuffer::SetLength(DWORD n) {
  if (!m_pBlock) return 1;
  if (n > m_pBlock->Capacity()) return E_INVALIDARG;
  m_pBlock->SetLength(n);
  return S_OK;
}

HRESULT CSampleBuffer::GetMaxLength(DWORD* p) {
  if (!m_pBlock) return 1;
  if (!p) return E_POINTER;
  *p = m_pBlock->Capacity();
  return S_OK;
}

HRESULT CSampleBuffer::GetBuffer(BYTE** pp) {
  if (!m_pBlock) return 1;
  if (!pp) return E_POINTER;
  *pp = m_pBlock->Data();
  return S_OK;
}

HRESULT CSampleBuffer::GetBufferAndLength(BYTE** pp, DWORD* p) {
  if (!m_pBlock) return 1;
  if (!pp || !p) return E_POINTER;
  *pp = m_pBlock->Data();
  *p = m_pBlock->Length();
  return S_OK;
}

CSampleBuffer::~CSampleBuffer() {
  if (m_pBlock) m_pBlock->Release();
}

// CSampleAllocator

CSampleAllocator::CSampleAllocator() { m_mem.Init(1, 4096, 4096, 262144, 10); }

CSampleAllocator::~CSampleAllocator() {
  for (CSampleBuffer* b : m_inUse) delete b;
  for (CSampleBuffer* b : m_free) delete b;
}

HRESULT CSampleAllocator::Alloc(DWORD dwSize, INSSBuffer** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  CCritScope lock(m_lock);
  CMemBlock* block = m_mem.Alloc(dwSize);
  if (!block) return E_OUTOFMEMORY;
  CSampleBuffer* buf = nullptr;
  if (!m_free.empty()) {
    buf = m_free.back();
    m_free.pop_back();
    buf->m_lRef = 1;
  } else {
    buf = new (std::nothrow) CSampleBuffer(this);
    if (!buf) {
      block->Release();
      return E_OUTOFMEMORY;
    }
  }
  // The block's reference moves from the allocator's hand to the buffer.
  buf->m_pBlock = block;
  block->SetLength(0);
  m_inUse.push_back(buf);
  *ppBuffer = buf;
  return S_OK;
}

void CSampleAllocator::Recycle(CSampleBuffer* pBuffer) {
  CCritScope lock(m_lock);
  auto it = std::find(m_inUse.begin(), m_inUse.end(), pBuffer);
  if (it != m_inUse.end()) {
    m_inUse.erase(it);
    m_free.push_back(pBuffer);
  }
}

size_t CSampleAllocator::InUseCount() {
  CCritScope lock(m_lock);
  return m_inUse.size();
}

size_t CSampleAllocator::FreeCount() {
  CCritScope lock(m_lock);
  return m_free.size();
}
