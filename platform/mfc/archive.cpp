// CArchive: buffered binary reading and writing over a CFile, with the
// object tags of the class library's file format:
//   0x0000            null object
//   0xFFFF            new class: schema word, name length word, name bytes;
//                     the object's data follows
//   0x8000 | n        class already seen, index n (n < 0x7FFF); data follows
//   n (1..0x7FFE)     object already seen, index n
//   0x7FFF + dword    the same for indexes >= 0x7FFF (bit 31 set for a class)
// Classes and objects share one counter, starting at 1, across the archive.
// Loading checks every index against what has been read and never reads past
// the end: a bad file fails with CArchiveException.
#include <vector>

#include "afx.h"
#include "afxcoll.h"

// Index of every class and object written so far (open addressing on the
// pointer; an archive holds many small objects, so no node per entry).
struct CArchive::StoreMaps {
  std::vector<std::pair<const void*, DWORD>> slots = std::vector<std::pair<const void*, DWORD>>(1024);
  size_t used = 0;

  size_t Slot(const void* p) const {
    size_t mask = slots.size() - 1;
    size_t i = (((UINT_PTR)p >> 3) * 0x9E3779B97F4A7C15ull) >> 20 & mask;
    while (slots[i].first && slots[i].first != p) i = (i + 1) & mask;
    return i;
  }
  DWORD Find(const void* p) const { return slots[Slot(p)].second; }  // 0: not yet written
  // Stores at slot i, found empty by Slot(p) since the table last changed.
  void AddAt(size_t i, const void* p, DWORD index) {
    slots[i] = {p, index};
    if (++used * 2 > slots.size()) {
      std::vector<std::pair<const void*, DWORD>> old(slots.size() * 2);
      old.swap(slots);
      for (auto& e : old)
        if (e.first) slots[Slot(e.first)] = e;
    }
  }
  void Add(const void* p, DWORD index) {
    size_t i = Slot(p);
    if (slots[i].first)
      slots[i].second = index;
    else
      AddAt(i, p, index);
  }
};

struct CArchive::LoadArray {
  struct Entry {
    void* p;
    bool isClass;
    UINT schema;  // schema read for a class entry
  };
  std::vector<Entry> entries;
  int depth = 0;  // objects being read inside one another
};

namespace {
// Objects nest by recursion: a hostile archive of endless boxes in boxes
// would overflow the stack. No document of ours comes near this.
constexpr int kMaxObjectDepth = 256;
}  // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_nMode(nMode), m_pFile(pFile), m_nBufSize(nBufSize < 128 ? 128 : nBufSize), m_bUserBuf(lpBuf != nullptr) {
  m_lpBufStart = m_bUserBuf ? (BYTE*)lpBuf : new BYTE[m_nBufSize];
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

CArchive::~CArchive() {
  if (m_pFile && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Flush();
    } catch (CException* e) {
      e->Delete();
    }
  }
  if (!m_bUserBuf) delete[] m_lpBufStart;
  delete m_pStore;
  delete m_pLoad;
}

void CArchive::Close() {
  if (m_pFile && IsStoring()) Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() { m_pFile = nullptr; }

void CArchive::Flush() {
  if (!m_pFile) return;
  if (IsStoring()) {
    if (m_lpBufCur != m_lpBufStart) m_pFile->Write(m_lpBufStart, (UINT)(m_lpBufCur - m_lpBufStart));
    m_lpBufCur = m_lpBufStart;
  } else if (m_lpBufCur != m_lpBufMax) {
    // Give back what was read ahead, so the file position is ours.
    m_pFile->Seek(-(LONGLONG)(m_lpBufMax - m_lpBufCur), CFile::current);
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
  }
}

UINT CArchive::GetObjectSchema() {
  UINT n = m_nObjectSchema;
  m_nObjectSchema = (UINT)-1;
  return n;
}

// ---- raw bytes -----------------------------------------------------------

CArchive& CArchive::PutRaw(const void* p, UINT n) {
  if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly);
  if ((UINT)(m_lpBufMax - m_lpBufCur) >= n) {
    std::memcpy(m_lpBufCur, p, n);
    m_lpBufCur += n;
    return *this;
  }
  Write(p, n);
  return *this;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly);
  const BYTE* p = (const BYTE*)lpBuf;
  while (nMax > 0) {
    UINT room = (UINT)(m_lpBufMax - m_lpBufCur);
    if (room == 0) {
      if (!m_pFile) AfxThrowArchiveException(CArchiveException::genericException);
      m_pFile->Write(m_lpBufStart, (UINT)(m_lpBufCur - m_lpBufStart));
      m_lpBufCur = m_lpBufStart;
      if (nMax >= (UINT)m_nBufSize) {  // large block: straight through
        m_pFile->Write(p, nMax);
        return;
      }
      continue;
    }
    UINT n = room < nMax ? room : nMax;
    std::memcpy(m_lpBufCur, p, n);
    m_lpBufCur += n;
    p += n;
    nMax -= n;
  }
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
  if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly);
  BYTE* p = (BYTE*)lpBuf;
  UINT done = 0;
  while (done < nMax) {
    UINT avail = (UINT)(m_lpBufMax - m_lpBufCur);
    if (avail == 0) {
      if (!m_pFile) break;
      UINT want = nMax - done;
      if (want >= (UINT)m_nBufSize) {  // large block: straight through
        UINT got = m_pFile->Read(p + done, want);
        done += got;
        if (got == 0) break;
        continue;
      }
      UINT got = m_pFile->Read(m_lpBufStart, (UINT)m_nBufSize);
      m_lpBufCur = m_lpBufStart;
      m_lpBufMax = m_lpBufStart + got;
      if (got == 0) break;
      continue;
    }
    UINT n = avail < nMax - done ? avail : nMax - done;
    std::memcpy(p + done, m_lpBufCur, n);
    m_lpBufCur += n;
    done += n;
  }
  return done;
}

CArchive& CArchive::GetRaw(void* p, UINT n) {
  if ((UINT)(m_lpBufMax - m_lpBufCur) >= n && IsLoading()) {
    std::memcpy(p, m_lpBufCur, n);
    m_lpBufCur += n;
    return *this;
  }
  if (Read(p, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
  return *this;
}

// Values are little-endian in the file, as on the machines that wrote them.
#define AFX_PUT_LE(T)                   \
  BYTE b[sizeof(T)];                    \
  for (size_t i = 0; i < sizeof(T); ++i) \
    b[i] = (BYTE)(v >> (8 * i));        \
  return PutRaw(b, sizeof(T));
#define AFX_GET_LE(T)                   \
  BYTE b[sizeof(T)];                    \
  GetRaw(b, sizeof(T));                 \
  T r = 0;                              \
  for (size_t i = 0; i < sizeof(T); ++i) \
    r |= (T)b[i] << (8 * i);            \
  v = r;                                \
  return *this;

CArchive& CArchive::operator<<(WORD v) { AFX_PUT_LE(WORD) }
CArchive& CArchive::operator<<(DWORD v) { AFX_PUT_LE(DWORD) }
CArchive& CArchive::operator<<(ULONGLONG v) { AFX_PUT_LE(ULONGLONG) }
CArchive& CArchive::operator>>(WORD& v) { AFX_GET_LE(WORD) }
CArchive& CArchive::operator>>(DWORD& v) { AFX_GET_LE(DWORD) }
CArchive& CArchive::operator>>(ULONGLONG& v) { AFX_GET_LE(ULONGLONG) }

CArchive& CArchive::operator<<(float v) {
  DWORD d;
  std::memcpy(&d, &v, 4);
  return *this << d;
}
CArchive& CArchive::operator<<(double v) {
  ULONGLONG d;
  std::memcpy(&d, &v, 8);
  return *this << d;
}
CArchive& CArchive::operator>>(float& v) {
  DWORD d;
  *this >> d;
  std::memcpy(&v, &d, 4);
  return *this;
}
CArchive& CArchive::operator>>(double& v) {
  ULONGLONG d;
  *this >> d;
  std::memcpy(&v, &d, 8);
  return *this;
}

// ---- counts and strings --------------------------------------------------

void CArchive::WriteCount(DWORD_PTR dwCount) {
  if (dwCount < 0xFFFF) {
    *this << (WORD)dwCount;
  } else {
    *this << (WORD)0xFFFF;
    *this << (DWORD)dwCount;
  }
}

DWORD_PTR CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  return d;
}

CArchive& AFXAPI operator<<(CArchive& ar, const CString& s) {
  DWORD n = (DWORD)s.GetLength();
  if (n < 0xFF) {
    ar << (BYTE)n;
  } else if (n < 0xFFFE) {
    ar << (BYTE)0xFF << (WORD)n;
  } else {
    ar << (BYTE)0xFF << (WORD)0xFFFF << n;
  }
  ar.Write((LPCTSTR)s, n);
  return ar;
}

namespace {
// Length prefix: byte, 0xFF + word, 0xFF 0xFFFF + dword (+ qword after
// 0xFFFFFFFF); 0xFF 0xFFFE marks UTF-16 text and the length follows again.
ULONGLONG ReadStringLength(CArchive& ar, bool& wide) {
  wide = false;
  for (;;) {
    BYTE b;
    ar >> b;
    if (b < 0xFF) return b;
    WORD w;
    ar >> w;
    if (w == 0xFFFE) {
      if (wide) AfxThrowArchiveException(CArchiveException::genericException);
      wide = true;
      continue;
    }
    if (w < 0xFFFF) return w;
    DWORD d;
    ar >> d;
    if (d < 0xFFFFFFFF) return d;
    ULONGLONG q;
    ar >> q;
    return q;
  }
}
}  // namespace

CArchive& AFXAPI operator>>(CArchive& ar, CString& s) {
  bool wide = false;
  ULONGLONG n = ReadStringLength(ar, wide);
  ULONGLONG bytes = wide ? n * 2 : n;
  if (n > 0x3FFFFFFF) AfxThrowArchiveException(CArchiveException::endOfFile);
  if (!wide && n <= 65536) {  // the common case: straight into the string
    char* p = s.GetBufferSetLength((int)n);
    if (ar.Read(p, (UINT)n) != n) {
      s.Empty();
      AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    s.ReleaseBuffer((int)n);
    return ar;
  }
  // Read in steps so a hostile length costs no more memory than the data.
  std::vector<BYTE> buf;
  while (buf.size() < bytes) {
    size_t step = bytes - buf.size();
    if (step > 65536) step = 65536;
    size_t at = buf.size();
    buf.resize(at + step);
    if (ar.Read(buf.data() + at, (UINT)step) != step) AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  if (!wide) {
    s = CString((LPCSTR)buf.data(), (int)buf.size());
  } else {
    std::vector<WCHAR> w(n + 1, 0);
    for (size_t i = 0; i < n; ++i) w[i] = (WCHAR)(buf[2 * i] | (buf[2 * i + 1] << 8));
    s = w.data();
  }
  return ar;
}

void CArchive::WriteString(LPCTSTR lpsz) {
  if (lpsz) Write(lpsz, (UINT)std::strlen(lpsz));
}

LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax) {
  if (!lpsz || nMax == 0) return nullptr;
  UINT n = 0;
  bool any = false;
  char c;
  while (n + 1 < nMax && Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    if (c != '\r') lpsz[n++] = c;
  }
  lpsz[n] = 0;
  return any ? lpsz : nullptr;
}

BOOL CArchive::ReadString(CString& rString) {
  rString.Empty();
  char c;
  if (Read(&c, 1) != 1) return FALSE;
  do {
    if (c == '\n') break;
    if (c != '\r') rString += c;
  } while (Read(&c, 1) == 1);
  return TRUE;
}

// ---- classes and objects -------------------------------------------------

void CRuntimeClass::Store(CArchive& ar) const {
  WORD nLen = (WORD)std::strlen(m_lpszClassName);
  ar << (WORD)m_wSchema << nLen;
  ar.Write(m_lpszClassName, nLen);
}

CRuntimeClass* PASCAL CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD wSchema, nLen;
  ar >> wSchema >> nLen;
  char name[64];
  if (nLen >= sizeof name || ar.Read(name, nLen) != nLen) return nullptr;
  name[nLen] = 0;
  *pwSchemaNum = wSchema;
  CRuntimeClass* p = FromName(name);
  // Only serializable classes may be made from a file.
  if (p && (p->m_wSchema == 0xFFFF || !p->m_pfnCreateObject)) return nullptr;
  return p;
}

void CArchive::CheckCount() {
  if (m_nMapCount >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex);
}

void CArchive::MapObject(const CObject* pOb) {
  if (IsStoring()) {
    if (!m_pStore) {
      m_pStore = new StoreMaps;
      m_nMapCount = 1;
    }
    if (pOb) {
      CheckCount();
      m_pStore->Add(pOb, m_nMapCount++);
    }
  } else {
    if (!m_pLoad) {
      m_pLoad = new LoadArray;
      m_pLoad->entries.reserve(1024);
      m_pLoad->entries.push_back({nullptr, false, 0});
      m_nMapCount = 1;
    }
    if (pOb) {
      CheckCount();
      m_pLoad->entries.push_back({(void*)pOb, false, 0});
      ++m_nMapCount;
    }
  }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  if (!IsStoring()) AfxThrowArchiveException(CArchiveException::genericException);
  if (!pClassRef || pClassRef->m_wSchema == 0xFFFF) AfxThrowNotSupportedException();
  MapObject(nullptr);
  if (DWORD n = m_pStore->Find(pClassRef)) {
    if (n < wBigObjectTag) {
      *this << (WORD)(wClassTag | n);
    } else {
      *this << (WORD)wBigObjectTag << (DWORD)(dwBigClassTag | n);
    }
    return;
  }
  *this << (WORD)wNewClassTag;
  pClassRef->Store(*this);
  CheckCount();
  m_pStore->Add(pClassRef, m_nMapCount++);
}

void CArchive::WriteObject(const CObject* pOb) {
  if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly);
  MapObject(nullptr);
  if (!pOb) {
    *this << (WORD)wNullTag;
    return;
  }
  size_t slot = m_pStore->Slot(pOb);  // one probe finds it or its place
  if (DWORD n = m_pStore->slots[slot].second) {
    if (n < wBigObjectTag) {
      *this << (WORD)n;
    } else {
      *this << (WORD)wBigObjectTag << n;
    }
    return;
  }
  size_t tableSize = m_pStore->slots.size();
  WriteClass(pOb->GetRuntimeClass());
  CheckCount();
  if (m_pStore->slots.size() != tableSize || m_pStore->slots[slot].first) slot = m_pStore->Slot(pOb);
  m_pStore->AddAt(slot, pOb, m_nMapCount++);
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  if (!IsLoading()) AfxThrowArchiveException(CArchiveException::genericException);
  if (pClassRefRequested && pClassRefRequested->m_wSchema == 0xFFFF) AfxThrowNotSupportedException();
  MapObject(nullptr);
  WORD wTag;
  *this >> wTag;
  DWORD obTag;
  if (wTag == wBigObjectTag)
    *this >> obTag;
  else
    obTag = ((DWORD)(wTag & wClassTag) << 16) | (wTag & ~wClassTag);

  if (!(obTag & dwBigClassTag)) {
    if (!pObTag) AfxThrowArchiveException(CArchiveException::badIndex);
    *pObTag = obTag;
    return nullptr;
  }

  CRuntimeClass* pClassRef;
  UINT nSchema;
  if (wTag == wNewClassTag) {
    pClassRef = CRuntimeClass::Load(*this, &nSchema);
    if (!pClassRef) AfxThrowArchiveException(CArchiveException::badClass);
    if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema && !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
      AfxThrowArchiveException(CArchiveException::badSchema);
    CheckCount();
    m_pLoad->entries.push_back({pClassRef, true, nSchema});
    ++m_nMapCount;
  } else {
    DWORD nClassIndex = obTag & ~dwBigClassTag;
    if (nClassIndex == 0 || nClassIndex >= m_pLoad->entries.size() || !m_pLoad->entries[nClassIndex].isClass)
      AfxThrowArchiveException(CArchiveException::badIndex);
    pClassRef = (CRuntimeClass*)m_pLoad->entries[nClassIndex].p;
    nSchema = m_pLoad->entries[nClassIndex].schema;
  }

  if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
    AfxThrowArchiveException(CArchiveException::badClass);
  if (pSchema)
    *pSchema = nSchema;
  else
    m_nObjectSchema = nSchema;
  return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  UINT nSchema;
  DWORD obTag;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
  if (!pClassRef) {
    if (obTag >= m_pLoad->entries.size() || m_pLoad->entries[obTag].isClass)
      AfxThrowArchiveException(CArchiveException::badIndex);
    CObject* pOb = (CObject*)m_pLoad->entries[obTag].p;
    if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
      AfxThrowArchiveException(CArchiveException::badClass);
    return pOb;
  }
  if (m_pLoad->depth >= kMaxObjectDepth) AfxThrowArchiveException(CArchiveException::badSchema);
  CObject* pOb = pClassRef->CreateObject();
  if (!pOb) AfxThrowArchiveException(CArchiveException::badClass);
  size_t slot = m_pLoad->entries.size();
  try {
    CheckCount();
  } catch (...) {
    delete pOb;
    throw;
  }
  m_pLoad->entries.push_back({pOb, false, 0});
  ++m_nMapCount;
  UINT nSchemaSave = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  ++m_pLoad->depth;
  try {
    pOb->Serialize(*this);
  } catch (...) {
    --m_pLoad->depth;
    // Nobody holds the half-read object yet: free it, and forget it.
    m_pLoad->entries[slot].p = nullptr;
    delete pOb;
    throw;
  }
  --m_pLoad->depth;
  m_nObjectSchema = nSchemaSave;
  return pOb;
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring())
    WriteClass(pClassRef);
  else
    ReadClass(pClassRef, nullptr, nullptr);
}
