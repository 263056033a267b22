// CFile over the kernel's file handles, CStdioFile (text lines), CMemFile
// (a growable buffer) and CFileFind.
#include <cstdlib>
#include <utility>

#include "afx.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CFileFind, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {
[[noreturn]] void ThrowOsError(const CString& name) {
  LONG err = (LONG)GetLastError();
  AfxThrowFileException(CFileException::OsErrorToException(err), err, name);
}

int LastSeparator(LPCTSTR path) {
  int last = -1;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') last = i;
  return last;
}

time_t FileTimeToTime(const FILETIME& ft) {
  ULONGLONG t = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
  return (time_t)(t / 10000000ULL) - (time_t)11644473600LL;
}
}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}
CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CFile() {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}
CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Close();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_strFileName = lpszFileName;
  DWORD access = 0;
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (nOpenFlags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    default: break;
  }
  DWORD disposition = OPEN_EXISTING;
  if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = CreateFileA(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (pError) {
      pError->m_lOsError = (LONG)GetLastError();
      pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) ThrowOsError(m_strFileName);
  return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD put = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &put, nullptr)) ThrowOsError(m_strFileName);
  if (put != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  LARGE_INTEGER dist, pos;
  dist.QuadPart = lOff;
  if (!SetFilePointerEx(m_hFile, dist, &pos, nFrom)) ThrowOsError(m_strFileName);
  return (ULONGLONG)pos.QuadPart;
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER dist, pos;
  dist.QuadPart = 0;
  if (!SetFilePointerEx(m_hFile, dist, &pos, FILE_CURRENT)) ThrowOsError(m_strFileName);
  return (ULONGLONG)pos.QuadPart;
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size)) ThrowOsError(m_strFileName);
  return (ULONGLONG)size.QuadPart;
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  ULONGLONG pos = GetPosition();
  Seek((LONGLONG)dwNewLen, begin);
  if (!SetEndOfFile(m_hFile)) ThrowOsError(m_strFileName);
  Seek((LONGLONG)(pos < dwNewLen ? pos : dwNewLen), begin);
}

void CFile::Flush() {
  if (m_hFile != hFileNull && !FlushFileBuffers(m_hFile)) ThrowOsError(m_strFileName);
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  if (!ok) ThrowOsError(m_strFileName);
}

void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const { return m_strFileName.Mid(LastSeparator(m_strFileName) + 1); }

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  if (m_strFileName.IsEmpty()) return FALSE;
  return GetStatus(m_strFileName, rStatus);
}

BOOL PASCAL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  rStatus = CFileStatus();
  if (!lpszFileName || !*lpszFileName || std::strpbrk(lpszFileName, "*?")) return FALSE;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFileA(lpszFileName, &fd);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  rStatus.m_attribute = (BYTE)(fd.dwFileAttributes & 0xFF);
  rStatus.m_size = ((LONGLONG)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
  rStatus.m_mtime = CTime(FileTimeToTime(fd.ftLastWriteTime));
  rStatus.m_ctime = fd.ftCreationTime.dwLowDateTime || fd.ftCreationTime.dwHighDateTime
                        ? CTime(FileTimeToTime(fd.ftCreationTime)) : rStatus.m_mtime;
  rStatus.m_atime = fd.ftLastAccessTime.dwLowDateTime || fd.ftLastAccessTime.dwHighDateTime
                        ? CTime(FileTimeToTime(fd.ftLastAccessTime)) : rStatus.m_mtime;
  if (!GetFullPathNameA(lpszFileName, _MAX_PATH, rStatus.m_szFullName, nullptr))
    lstrcpynA(rStatus.m_szFullName, lpszFileName, _MAX_PATH);
  return TRUE;
}

void PASCAL CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (!MoveFileA(lpszOldName, lpszNewName)) ThrowOsError(lpszOldName);
}

void PASCAL CFile::Remove(LPCTSTR lpszFileName) {
  if (!DeleteFileA(lpszFileName)) ThrowOsError(lpszFileName);
}

UINT CFile::GetBufferPtr(UINT, UINT, void** ppBufStart, void** ppBufMax) {
  if (ppBufStart) *ppBufStart = nullptr;
  if (ppBufMax) *ppBufMax = nullptr;
  return 0;
}

// ---- CStdioFile ----------------------------------------------------------

CStdioFile::CStdioFile() = default;
CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}
CStdioFile::~CStdioFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Close();
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_bText = (nOpenFlags & typeBinary) == 0;
  m_nBufPos = m_nBufLen = 0;
  return CFile::Open(lpszFileName, nOpenFlags & ~(UINT)(typeText | typeBinary), pError);
}

int CStdioFile::ReadByte() {
  if (m_nBufPos == m_nBufLen) {
    m_nBufPos = 0;
    m_nBufLen = CFile::Read(m_buf, sizeof m_buf);
    if (m_nBufLen == 0) return -1;
  }
  return m_buf[m_nBufPos++];
}

// In text mode "\r\n" reads as one "\n".
int CStdioFile::ReadTextByte() {
  int c = ReadByte();
  if (m_bText && c == '\r') {
    int next = ReadByte();
    if (next == '\n') return '\n';
    if (next >= 0) --m_nBufPos;
  }
  return c;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  BYTE* out = (BYTE*)lpBuf;
  UINT n = 0;
  while (n < nCount) {
    int c = ReadTextByte();
    if (c < 0) break;
    out[n++] = (BYTE)c;
  }
  return n;
}

BOOL CStdioFile::ReadString(CString& rString) {
  rString.Empty();
  int c = ReadByte();
  if (c < 0) return FALSE;
  CString line;
  while (c >= 0 && c != '\n') {
    line += (char)c;
    c = ReadByte();
  }
  if (m_bText && line.GetLength() > 0 && line[line.GetLength() - 1] == '\r') line.Delete(line.GetLength() - 1);
  rString = std::move(line);
  return TRUE;
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
  if (!lpsz || nMax == 0) return nullptr;
  UINT n = 0;
  while (n + 1 < nMax) {
    int c = ReadTextByte();
    if (c < 0) break;
    lpsz[n++] = (char)c;
    if (c == '\n') break;
  }
  lpsz[n] = 0;
  return n ? lpsz : nullptr;
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
  if (!lpsz) AfxThrowNotSupportedException();
  Write(lpsz, (UINT)std::strlen(lpsz));
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  if (m_nBufPos != m_nBufLen) CFile::Seek(-(LONGLONG)(m_nBufLen - m_nBufPos), current);
  m_nBufPos = m_nBufLen = 0;
  if (!m_bText) {
    CFile::Write(lpBuf, nCount);
    return;
  }
  const char* p = (const char*)lpBuf;
  UINT start = 0;
  for (UINT i = 0; i < nCount; ++i)
    if (p[i] == '\n') {
      CFile::Write(p + start, i - start);
      CFile::Write("\r\n", 2);
      start = i + 1;
    }
  CFile::Write(p + start, nCount - start);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (nFrom == current) lOff -= (LONGLONG)(m_nBufLen - m_nBufPos);
  m_nBufPos = m_nBufLen = 0;
  return CFile::Seek(lOff, nFrom);
}

ULONGLONG CStdioFile::GetPosition() const { return CFile::GetPosition() - (m_nBufLen - m_nBufPos); }

void CStdioFile::Close() {
  m_nBufPos = m_nBufLen = 0;
  CFile::Close();
}

// ---- CMemFile ------------------------------------------------------------

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes ? nGrowBytes : 1024), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0),
      m_lpBuffer(nullptr), m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile() {
  Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
  Close();
  m_lpBuffer = lpBuffer;
  m_nBufferSize = nBufferSize;
  m_nGrowBytes = nGrowBytes;
  // Growable attached memory starts empty; fixed memory holds a file.
  m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
  m_nPosition = 0;
  m_bAutoDelete = FALSE;
}

BYTE* CMemFile::Detach() {
  BYTE* p = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return p;
}

void CMemFile::GrowFile(SIZE_T dwNewLen) {
  if (dwNewLen <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowFileException(CFileException::diskFull);
  SIZE_T size = m_nBufferSize;
  while (size < dwNewLen) size += m_nGrowBytes;
  if (m_bAutoDelete) {
    BYTE* p = (BYTE*)std::realloc(m_lpBuffer, size);
    if (!p) AfxThrowMemoryException();
    m_lpBuffer = p;
  } else {  // memory we do not own: copy into our own
    BYTE* p = (BYTE*)std::malloc(size);
    if (!p) AfxThrowMemoryException();
    if (m_nFileSize) std::memcpy(p, m_lpBuffer, m_nFileSize);
    m_lpBuffer = p;
    m_bAutoDelete = TRUE;
  }
  m_nBufferSize = size;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  if (m_nPosition >= m_nFileSize || nCount == 0) return 0;
  SIZE_T n = m_nFileSize - m_nPosition;
  if (n > nCount) n = nCount;
  std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return (UINT)n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  if (m_nPosition + nCount > m_nBufferSize) GrowFile(m_nPosition + nCount);
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
  m_nPosition += nCount;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base = nFrom == begin ? 0 : nFrom == current ? (LONGLONG)m_nPosition : (LONGLONG)m_nFileSize;
  LONGLONG pos = base + lOff;
  if (pos < 0) AfxThrowFileException(CFileException::badSeek);
  m_nPosition = (SIZE_T)pos;
  return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
  if (dwNewLen > m_nBufferSize) GrowFile((SIZE_T)dwNewLen);
  if (dwNewLen > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, (SIZE_T)dwNewLen - m_nFileSize);
  m_nFileSize = (SIZE_T)dwNewLen;
  if (m_nPosition > m_nFileSize) m_nPosition = m_nFileSize;
}

void CMemFile::Close() {
  if (m_bAutoDelete) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
}

UINT CMemFile::GetBufferPtr(UINT nCommand, UINT nCount, void** ppBufStart, void** ppBufMax) {
  if (nCommand == bufferCheck) return bufferDirect;
  if (nCommand == bufferCommit) {
    m_nPosition += nCount;
    if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
    return 0;
  }
  if (nCommand == bufferWrite && m_nPosition + nCount > m_nBufferSize) GrowFile(m_nPosition + nCount);
  SIZE_T avail = nCommand == bufferRead ? (m_nPosition < m_nFileSize ? m_nFileSize - m_nPosition : 0)
                                        : m_nBufferSize - m_nPosition;
  if (avail > nCount) avail = nCount;
  *ppBufStart = m_lpBuffer + m_nPosition;
  *ppBufMax = m_lpBuffer + m_nPosition + avail;
  if (nCommand == bufferRead) m_nPosition += avail;
  return (UINT)avail;
}

// ---- CFileFind -----------------------------------------------------------

CFileFind::CFileFind() : m_hContext(nullptr), m_bHaveFound(FALSE), m_bHaveNext(FALSE) {}
CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
  if (m_hContext && m_hContext != INVALID_HANDLE_VALUE) FindClose(m_hContext);
  m_hContext = nullptr;
  m_bHaveFound = m_bHaveNext = FALSE;
}

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD) {
  Close();
  if (!pstrName) pstrName = "*.*";
  m_hContext = FindFirstFileA(pstrName, &m_next);
  if (m_hContext == INVALID_HANDLE_VALUE) {
    m_hContext = nullptr;
    return FALSE;
  }
  m_bHaveNext = TRUE;
  CString pattern(pstrName);
  m_strRoot = pattern.Left(LastSeparator(pattern) + 1);
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (!m_hContext || !m_bHaveNext) return FALSE;
  m_found = m_next;
  m_bHaveFound = TRUE;
  m_bHaveNext = ::FindNextFileA(m_hContext, &m_next);
  return m_bHaveNext;
}

ULONGLONG CFileFind::GetLength() const {
  return m_bHaveFound ? (((ULONGLONG)m_found.nFileSizeHigh << 32) | m_found.nFileSizeLow) : 0;
}
CString CFileFind::GetFileName() const { return m_bHaveFound ? CString(m_found.cFileName) : CString(); }
CString CFileFind::GetFilePath() const { return m_bHaveFound ? m_strRoot + m_found.cFileName : CString(); }
CString CFileFind::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}
BOOL CFileFind::GetLastWriteTime(CTime& refTime) const {
  if (!m_bHaveFound) return FALSE;
  refTime = CTime(FileTimeToTime(m_found.ftLastWriteTime));
  return TRUE;
}
BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const {
  if (!m_bHaveFound || !pTimeStamp) return FALSE;
  *pTimeStamp = m_found.ftLastWriteTime;
  return TRUE;
}
BOOL CFileFind::IsDots() const {
  return m_bHaveFound && IsDirectory() &&
         (std::strcmp(m_found.cFileName, ".") == 0 || std::strcmp(m_found.cFileName, "..") == 0);
}
BOOL CFileFind::MatchesMask(DWORD dwMask) const { return m_bHaveFound && (m_found.dwFileAttributes & dwMask) != 0; }
