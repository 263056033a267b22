// Collection templates: CArray, CList, CMap and the typed pointer wrappers.
// POSITION values are node pointers: removing the element at a position
// leaves every other position valid.
#pragma once
#include <utility>
#include <vector>

#include "afx.h"

// ---- element helpers ------------------------------------------------------

template <class TYPE>
inline void AFXAPI SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
  if (nCount <= 0) return;
  if (ar.IsStoring()) {
    ar.Write(pElements, (UINT)(nCount * sizeof(TYPE)));
  } else if (ar.Read(pElements, (UINT)(nCount * sizeof(TYPE))) != (UINT)(nCount * sizeof(TYPE))) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
}
template <>
inline void AFXAPI SerializeElements<CString>(CArchive& ar, CString* pElements, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) {
    if (ar.IsStoring())
      ar << pElements[i];
    else
      ar >> pElements[i];
  }
}

template <class TYPE, class ARG_TYPE>
inline BOOL AFXAPI CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
  return *pElement1 == *pElement2;
}

template <class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key) {
  return (UINT)(((UINT_PTR)key) >> 4);
}
template <>
inline UINT AFXAPI HashKey<LPCTSTR>(LPCTSTR key) {
  UINT nHash = 0;
  while (key && *key) nHash = (nHash << 5) + nHash + (BYTE)*key++;
  return nHash;
}
template <>
inline UINT AFXAPI HashKey<const CString&>(const CString& key) {
  return HashKey<LPCTSTR>((LPCTSTR)key);
}

// ---- CArray ---------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  INT_PTR GetSize() const { return (INT_PTR)m_v.size(); }
  INT_PTR GetCount() const { return (INT_PTR)m_v.size(); }
  BOOL IsEmpty() const { return m_v.empty(); }
  INT_PTR GetUpperBound() const { return (INT_PTR)m_v.size() - 1; }
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    m_v.resize(nNewSize < 0 ? 0 : (size_t)nNewSize);
  }
  void FreeExtra() { m_v.shrink_to_fit(); }
  void RemoveAll() { m_v.clear(); }
  const TYPE& GetAt(INT_PTR i) const { return m_v[(size_t)i]; }
  TYPE& GetAt(INT_PTR i) { return m_v[(size_t)i]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { m_v[(size_t)i] = e; }
  const TYPE& ElementAt(INT_PTR i) const { return m_v[(size_t)i]; }
  TYPE& ElementAt(INT_PTR i) { return m_v[(size_t)i]; }
  const TYPE* GetData() const { return m_v.data(); }
  TYPE* GetData() { return m_v.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i >= GetSize()) Grow(i + 1);
    m_v[(size_t)i] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    Reserve(m_v.size() + 1);
    m_v.push_back(e);
    return (INT_PTR)m_v.size() - 1;
  }
  INT_PTR Append(const CArray& src) {
    INT_PTR at = GetSize();
    if (&src == this) {
      std::vector<TYPE> copy(m_v);
      m_v.insert(m_v.end(), copy.begin(), copy.end());
    } else {
      m_v.insert(m_v.end(), src.m_v.begin(), src.m_v.end());
    }
    return at;
  }
  void Copy(const CArray& src) {
    if (&src != this) m_v = src.m_v;
  }
  const TYPE& operator[](INT_PTR i) const { return m_v[(size_t)i]; }
  TYPE& operator[](INT_PTR i) { return m_v[(size_t)i]; }
  void InsertAt(INT_PTR nIndex, ARG_TYPE e, INT_PTR nCount = 1) {
    if (nCount <= 0) return;
    TYPE value = e;  // e may live inside this array
    if (nIndex >= GetSize()) {
      Grow(nIndex + nCount);
      for (INT_PTR i = nIndex; i < nIndex + nCount; ++i) m_v[(size_t)i] = value;
    } else {
      m_v.insert(m_v.begin() + nIndex, (size_t)nCount, value);
    }
  }
  void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
    if (!pNewArray || pNewArray->IsEmpty()) return;
    std::vector<TYPE> copy(pNewArray->m_v);
    if (nStartIndex > GetSize()) Grow(nStartIndex);
    m_v.insert(m_v.begin() + nStartIndex, copy.begin(), copy.end());
  }
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize()) return;
    if (nCount > GetSize() - nIndex) nCount = GetSize() - nIndex;
    m_v.erase(m_v.begin() + nIndex, m_v.begin() + nIndex + nCount);
  }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount((DWORD_PTR)m_v.size());
      SerializeElements<TYPE>(ar, m_v.data(), (INT_PTR)m_v.size());
      return;
    }
    DWORD_PTR n = ar.ReadCount();
    m_v.clear();
    // Grow in steps: a hostile count meets the end of the file first.
    while (m_v.size() < n) {
      size_t at = m_v.size();
      size_t step = n - at < 4096 ? n - at : 4096;
      m_v.resize(at + step);
      SerializeElements<TYPE>(ar, m_v.data() + at, (INT_PTR)step);
    }
  }

 protected:
  void Grow(INT_PTR n) {
    Reserve((size_t)n);
    m_v.resize((size_t)n);
  }
  void Reserve(size_t n) {
    if (n <= m_v.capacity()) return;
    size_t grow = m_nGrowBy > 0 ? (size_t)m_nGrowBy : m_v.size() / 8 + 4;
    size_t cap = m_v.capacity() + grow;
    if (cap < m_v.capacity() * 3 / 2) cap = m_v.capacity() * 3 / 2;
    m_v.reserve(cap > n ? cap : n);
  }
  std::vector<TYPE> m_v;
  INT_PTR m_nGrowBy = -1;
};

// ---- CList ----------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
 protected:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  explicit CList(INT_PTR nBlockSize = 10) {}
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  TYPE& GetHead() { return m_pNodeHead->data; }
  const TYPE& GetHead() const { return m_pNodeHead->data; }
  TYPE& GetTail() { return m_pNodeTail->data; }
  const TYPE& GetTail() const { return m_pNodeTail->data; }

  TYPE RemoveHead() {
    CNode* p = m_pNodeHead;
    TYPE r = std::move(p->data);
    Unlink(p);
    return r;
  }
  TYPE RemoveTail() {
    CNode* p = m_pNodeTail;
    TYPE r = std::move(p->data);
    Unlink(p);
    return r;
  }
  POSITION AddHead(ARG_TYPE e) { return InsertBefore(GetHeadPosition(), e); }
  POSITION AddTail(ARG_TYPE e) { return InsertAfter(GetTailPosition(), e); }
  void AddHead(CList* pNewList) {
    for (POSITION pos = pNewList->GetTailPosition(); pos;) AddHead(pNewList->GetPrev(pos));
  }
  void AddTail(CList* pNewList) {
    for (POSITION pos = pNewList->GetHeadPosition(); pos;) AddTail(pNewList->GetNext(pos));
  }
  void RemoveAll() {
    for (CNode* p = m_pNodeHead; p;) {
      CNode* next = p->pNext;
      delete p;
      p = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
  }

  POSITION GetHeadPosition() const { return (POSITION)m_pNodeHead; }
  POSITION GetTailPosition() const { return (POSITION)m_pNodeTail; }
  TYPE& GetNext(POSITION& rPosition) {
    CNode* p = (CNode*)rPosition;
    rPosition = (POSITION)p->pNext;
    return p->data;
  }
  const TYPE& GetNext(POSITION& rPosition) const {
    CNode* p = (CNode*)rPosition;
    rPosition = (POSITION)p->pNext;
    return p->data;
  }
  TYPE& GetPrev(POSITION& rPosition) {
    CNode* p = (CNode*)rPosition;
    rPosition = (POSITION)p->pPrev;
    return p->data;
  }
  const TYPE& GetPrev(POSITION& rPosition) const {
    CNode* p = (CNode*)rPosition;
    rPosition = (POSITION)p->pPrev;
    return p->data;
  }
  TYPE& GetAt(POSITION position) { return ((CNode*)position)->data; }
  const TYPE& GetAt(POSITION position) const { return ((CNode*)position)->data; }
  void SetAt(POSITION pos, ARG_TYPE e) { ((CNode*)pos)->data = e; }
  void RemoveAt(POSITION position) { Unlink((CNode*)position); }

  // A NULL position inserts at the head (before) or the tail (after).
  POSITION InsertBefore(POSITION position, ARG_TYPE e) {
    CNode* at = (CNode*)position;
    CNode* p = at ? new CNode{at, at->pPrev, e} : new CNode{m_pNodeHead, nullptr, e};
    Link(p);
    return (POSITION)p;
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE e) {
    CNode* at = (CNode*)position;
    CNode* p = at ? new CNode{at->pNext, at, e} : new CNode{nullptr, m_pNodeTail, e};
    Link(p);
    return (POSITION)p;
  }

  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const {
    CNode* p = startAfter ? ((CNode*)startAfter)->pNext : m_pNodeHead;
    for (; p; p = p->pNext)
      if (CompareElements<TYPE, TYPE>(&p->data, &searchValue)) return (POSITION)p;
    return NULL;
  }
  POSITION FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return NULL;
    CNode* p = m_pNodeHead;
    while (nIndex--) p = p->pNext;
    return (POSITION)p;
  }

  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount((DWORD_PTR)m_nCount);
      for (CNode* p = m_pNodeHead; p; p = p->pNext) SerializeElements<TYPE>(ar, &p->data, 1);
      return;
    }
    DWORD_PTR n = ar.ReadCount();
    while (n--) {
      TYPE e{};
      SerializeElements<TYPE>(ar, &e, 1);
      AddTail(e);
    }
  }

 private:
  // p's pNext and pPrev name its neighbours; splice it in between them.
  void Link(CNode* p) {
    if (p->pPrev)
      p->pPrev->pNext = p;
    else
      m_pNodeHead = p;
    if (p->pNext)
      p->pNext->pPrev = p;
    else
      m_pNodeTail = p;
    ++m_nCount;
  }
  void Unlink(CNode* p) {
    if (p->pPrev)
      p->pPrev->pNext = p->pNext;
    else
      m_pNodeHead = p->pNext;
    if (p->pNext)
      p->pNext->pPrev = p->pPrev;
    else
      m_pNodeTail = p->pPrev;
    --m_nCount;
    delete p;
  }
  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
};

// ---- CMap -----------------------------------------------------------------

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 protected:
  struct CAssoc {
    CAssoc* pNext;
    UINT nHashValue;
    KEY key;
    VALUE value;
  };

 public:
  typedef KEY BaseKey;
  explicit CMap(INT_PTR nBlockSize = 10) {}
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    UINT h;
    CAssoc* a = GetAssocAt(key, h);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }
  VALUE& operator[](ARG_KEY key) {
    UINT h;
    CAssoc* a = GetAssocAt(key, h);
    if (a) return a->value;
    if (m_table.empty()) m_table.assign(m_nHashTableSize, nullptr);
    a = new CAssoc{m_table[h], HashKey<ARG_KEY>(key), KEY(key), VALUE()};
    m_table[h] = a;
    ++m_nCount;
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    UINT h = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    for (CAssoc** pp = &m_table[h]; *pp; pp = &(*pp)->pNext)
      if (CompareElements(&(*pp)->key, &key)) {
        CAssoc* a = *pp;
        *pp = a->pNext;
        delete a;
        --m_nCount;
        return TRUE;
      }
    return FALSE;
  }
  void RemoveAll() {
    for (CAssoc*& head : m_table)
      for (CAssoc* a = head; a;) {
        CAssoc* next = a->pNext;
        delete a;
        a = next;
      }
    m_table.clear();
    m_nCount = 0;
  }
  POSITION GetStartPosition() const { return m_nCount == 0 ? NULL : BEFORE_START_POSITION; }
  // Returns the association at rNextPosition and moves it on; removing the
  // returned key keeps rNextPosition valid.
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
    CAssoc* a = (CAssoc*)rNextPosition;
    if (rNextPosition == BEFORE_START_POSITION) a = NextFrom(0);
    CAssoc* next = a->pNext ? a->pNext : NextFrom(a->nHashValue % m_nHashTableSize + 1);
    rKey = a->key;
    rValue = a->value;
    rNextPosition = (POSITION)next;
  }
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) {
    RemoveAll();
    m_nHashTableSize = hashSize ? hashSize : 17;
    if (bAllocNow) m_table.assign(m_nHashTableSize, nullptr);
  }

 protected:
  CAssoc* GetAssocAt(ARG_KEY key, UINT& nHash) const {
    nHash = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    if (m_table.empty()) return nullptr;
    for (CAssoc* a = m_table[nHash]; a; a = a->pNext)
      if (CompareElements(&a->key, &key)) return a;
    return nullptr;
  }
  CAssoc* NextFrom(UINT bucket) const {
    for (UINT b = bucket; b < m_table.size(); ++b)
      if (m_table[b]) return m_table[b];
    return nullptr;
  }
  std::vector<CAssoc*> m_table;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
};

// CString keys compare with their text.
template <>
inline BOOL AFXAPI CompareElements<CString, LPCTSTR>(const CString* p1, const LPCTSTR* p2) {
  return *p1 == *p2;
}

// ---- typed pointer collections --------------------------------------------

template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
 public:
  TYPE GetAt(INT_PTR i) const { return (TYPE)BASE_CLASS::GetAt(i); }
  TYPE& ElementAt(INT_PTR i) { return (TYPE&)BASE_CLASS::ElementAt(i); }
  void SetAt(INT_PTR i, TYPE p) { BASE_CLASS::SetAt(i, p); }
  void SetAtGrow(INT_PTR i, TYPE p) { BASE_CLASS::SetAtGrow(i, p); }
  INT_PTR Add(TYPE p) { return BASE_CLASS::Add(p); }
  void InsertAt(INT_PTR i, TYPE p, INT_PTR n = 1) { BASE_CLASS::InsertAt(i, p, n); }
  TYPE operator[](INT_PTR i) const { return (TYPE)BASE_CLASS::operator[](i); }
  TYPE& operator[](INT_PTR i) { return (TYPE&)BASE_CLASS::operator[](i); }
};

template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}
  TYPE& GetHead() { return (TYPE&)BASE_CLASS::GetHead(); }
  TYPE GetHead() const { return (TYPE)BASE_CLASS::GetHead(); }
  TYPE& GetTail() { return (TYPE&)BASE_CLASS::GetTail(); }
  TYPE GetTail() const { return (TYPE)BASE_CLASS::GetTail(); }
  TYPE RemoveHead() { return (TYPE)BASE_CLASS::RemoveHead(); }
  TYPE RemoveTail() { return (TYPE)BASE_CLASS::RemoveTail(); }
  POSITION AddHead(TYPE p) { return BASE_CLASS::AddHead(p); }
  POSITION AddTail(TYPE p) { return BASE_CLASS::AddTail(p); }
  TYPE& GetNext(POSITION& pos) { return (TYPE&)BASE_CLASS::GetNext(pos); }
  TYPE GetNext(POSITION& pos) const { return (TYPE)BASE_CLASS::GetNext(pos); }
  TYPE& GetPrev(POSITION& pos) { return (TYPE&)BASE_CLASS::GetPrev(pos); }
  TYPE GetPrev(POSITION& pos) const { return (TYPE)BASE_CLASS::GetPrev(pos); }
  TYPE& GetAt(POSITION pos) { return (TYPE&)BASE_CLASS::GetAt(pos); }
  TYPE GetAt(POSITION pos) const { return (TYPE)BASE_CLASS::GetAt(pos); }
  void SetAt(POSITION pos, TYPE p) { BASE_CLASS::SetAt(pos, p); }
};

template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
 public:
  explicit CTypedPtrMap(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}
  BOOL Lookup(KEY key, VALUE& rValue) const {
    void* p = nullptr;
    BOOL found = BASE_CLASS::Lookup(key, p);
    rValue = (VALUE)p;
    return found;
  }
  VALUE& operator[](KEY key) { return (VALUE&)BASE_CLASS::operator[](key); }
  void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, newValue); }
  BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
  void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const {
    typename BASE_CLASS::BaseKey k;
    void* v = nullptr;
    BASE_CLASS::GetNextAssoc(rPosition, k, v);
    rKey = (KEY)k;
    rValue = (VALUE)v;
  }
};
