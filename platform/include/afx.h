// Class library core: CObject with run-time classes, CString, exceptions
// with the TRY/CATCH macros, files, CArchive and CTime. The ANSI build:
// TCHAR is char and text is UTF-8.
//
// Implemented: what the programs use (see each class). Not implemented:
// diagnostics (Dump, AssertValid are no-ops), memory tracking, Unicode build.
#pragma once
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <new>
#include "windows.h"

#ifndef AFXAPI
#define AFXAPI
#define AFX_CDECL
#define AFX_INLINE inline
#define AFX_STATIC static
#define AFX_DATA
#define AFX_CORE_DATA
#define AFX_EXT_CLASS
#define AFX_NOVTABLE
#endif
#ifndef ASSERT
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)
#define ASSERT_KINDOF(cls, p) ((void)0)
#define TRACE(...) ((void)0)
#define TRACE0(s) ((void)0)
#define TRACE1(s, a) ((void)0)
#define TRACE2(s, a, b) ((void)0)
#define DEBUG_NEW new
#define UNUSED_ALWAYS(x) ((void)(x))
#define UNUSED(x) ((void)(x))
#endif

// Iteration position of the collections.
typedef UINT* PUINT;

struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

class CObject;
class CArchive;
class CDumpContext;
class CString;

// ---- run-time classes ----------------------------------------------------

#define VERSIONABLE_SCHEMA (0x80000000)

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serializable
  CObject*(PASCAL* m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;
  CRuntimeClass* m_pNextClass;  // registry link

  CObject* CreateObject();
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
  static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
  static CObject* PASCAL CreateObject(LPCSTR lpszClassName);
  // Class tag body in an archive: schema word, name length word, name bytes.
  void Store(CArchive& ar) const;
  static CRuntimeClass* PASCAL Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registers a run-time class so that FromName and archives find it.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

#define RUNTIME_CLASS(class_name) ((CRuntimeClass*)(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)               \
 public:                                          \
  static CRuntimeClass class##class_name;         \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* PASCAL CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& AFXAPI operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                 \
  CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class class_name), wSchema, pfnNew,     \
                                                 RUNTIME_CLASS(base_class_name), NULL};                      \
  static AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));                                        \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, NULL)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)            \
  CObject* PASCAL class_name::CreateObject() { return new class_name; } \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                           \
  CObject* PASCAL class_name::CreateObject() { return new class_name; }                  \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject) \
  CArchive& AFXAPI operator>>(CArchive& ar, class_name*& pOb) {                          \
    pOb = (class_name*)ar.ReadObject(RUNTIME_CLASS(class_name));                         \
    return ar;                                                                           \
  }

class CObject {
 public:
  static CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  BOOL IsSerializable() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}
  virtual void Dump(CDumpContext&) const {}

 protected:
  CObject() = default;

 private:
  CObject(const CObject&) = delete;
  void operator=(const CObject&) = delete;
};

#define DYNAMIC_DOWNCAST(class_name, object) \
  ((object) != NULL && (object)->IsKindOf(RUNTIME_CLASS(class_name)) ? (class_name*)(object) : NULL)
#define STATIC_DOWNCAST(class_name, object) ((class_name*)(object))

// ---- CString -------------------------------------------------------------

// A growable UTF-8 string. Plain copies (no sharing); GetBuffer hands out
// the string's own storage until ReleaseBuffer sets the new length.
class CString {
 public:
  CString();
  CString(const CString& s);
  CString(CString&& s) noexcept;
  CString(LPCSTR psz);  // a MAKEINTRESOURCE value loads that string
  CString(LPCSTR pch, int nLength);
  CString(const unsigned char* psz);
  CString(LPCWSTR pwsz);  // UTF-16 to UTF-8
  explicit CString(char ch, int nRepeat = 1);
  ~CString();

  int GetLength() const { return m_nLen; }
  BOOL IsEmpty() const { return m_nLen == 0; }
  void Empty();
  char GetAt(int nIndex) const { return m_pch[nIndex]; }
  char operator[](int nIndex) const { return m_pch[nIndex]; }
  void SetAt(int nIndex, char ch) { m_pch[nIndex] = ch; }
  operator LPCTSTR() const { return m_pch; }
  LPCTSTR GetString() const { return m_pch; }

  CString& operator=(const CString& s);
  CString& operator=(CString&& s) noexcept;
  CString& operator=(LPCSTR psz);
  CString& operator=(const unsigned char* psz);
  CString& operator=(LPCWSTR pwsz);
  CString& operator=(char ch);
  CString& operator+=(const CString& s);
  CString& operator+=(LPCSTR psz);
  CString& operator+=(char ch);
  void Append(LPCSTR psz) { *this += psz; }
  void Append(LPCSTR pch, int n);
  void AppendChar(char ch) { *this += ch; }

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, LPCSTR b);
  friend CString operator+(LPCSTR a, const CString& b);
  friend CString operator+(const CString& a, char b);
  friend CString operator+(char a, const CString& b);

  int Compare(LPCTSTR psz) const;
  int CompareNoCase(LPCTSTR psz) const;
  int Collate(LPCTSTR psz) const { return Compare(psz); }
  int CollateNoCase(LPCTSTR psz) const { return CompareNoCase(psz); }

  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(LPCTSTR pszCharSet) const;
  CString SpanExcluding(LPCTSTR pszCharSet) const;
  CString Tokenize(LPCTSTR pszTokens, int& iStart) const;

  CString& MakeUpper();  // ASCII letters; other bytes kept
  CString& MakeLower();
  CString& MakeReverse();
  int Replace(char chOld, char chNew);
  int Replace(LPCTSTR pszOld, LPCTSTR pszNew);
  int Remove(char ch);
  int Insert(int nIndex, char ch);
  int Insert(int nIndex, LPCTSTR psz);
  int Delete(int nIndex, int nCount = 1);
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(LPCTSTR pszTargets);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(LPCTSTR pszTargets);
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
  CString& Trim(LPCTSTR psz) { return TrimRight(psz).TrimLeft(psz); }

  int Find(char ch, int nStart = 0) const;
  int Find(LPCTSTR pszSub, int nStart = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCTSTR pszCharSet) const;

  // printf formatting with Windows' conventions: %ld is 32 bits, %I64d is
  // 64 bits, and a CString argument stands for its text.
  template <typename... Args>
  void Format(LPCTSTR pszFormat, const Args&... args) {
    FormatImpl(pszFormat, AfxFormatArg(args)...);
  }
  template <typename... Args>
  void Format(UINT nFormatID, const Args&... args) {
    CString fmt;
    fmt.LoadString(nFormatID);
    FormatImpl(fmt.m_pch, AfxFormatArg(args)...);
  }
  template <typename... Args>
  void AppendFormat(LPCTSTR pszFormat, const Args&... args) {
    CString s;
    s.FormatImpl(pszFormat, AfxFormatArg(args)...);
    *this += s;
  }
  void FormatV(LPCTSTR pszFormat, va_list args);
  void AppendFormatV(LPCTSTR pszFormat, va_list args);

  LPTSTR GetBuffer(int nMinBufLength);
  LPTSTR GetBuffer() { return GetBuffer(0); }
  LPTSTR GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);
  void FreeExtra();
  LPTSTR LockBuffer() { return GetBuffer(0); }
  void UnlockBuffer() {}
  void Preallocate(int nLength);

  BOOL LoadString(UINT nID);

  template <typename T>
  static const T& AfxFormatArg(const T& v) { return v; }
  static LPCTSTR AfxFormatArg(const CString& s) { return s.m_pch; }

 private:
  void FormatImpl(LPCTSTR pszFormat, ...);
  void Reserve(int nCap);
  void Assign(LPCSTR pch, int n);
  char* m_pch;  // never NULL; NUL-terminated outside GetBuffer/ReleaseBuffer
  int m_nLen;
  int m_nCap;  // bytes usable before the terminator; 0 for the shared empty
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCTSTR b);
bool operator==(LPCTSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCTSTR b);
bool operator!=(LPCTSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCTSTR b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, LPCTSTR b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);

// String table: LoadString reads strings registered here (the programs
// register their resource strings at start).
void AFXAPI AfxSetResourceString(UINT nID, LPCTSTR pszText);

// ---- exceptions ----------------------------------------------------------

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
  // Frees a heap exception. Inside a CATCH block the block's end frees it.
  void Delete();
  virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const;
  virtual int ReportError(UINT nType = 0, UINT nMessageID = 0);

  BOOL m_bAutoDelete;
  int m_nCatchDepth = 0;  // CATCH blocks holding this exception
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  CMemoryException() = default;
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
    removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull, endOfFile
  };
  CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszArchiveName = NULL);
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;
  static int PASCAL OsErrorToException(LONG lOsError);

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  CArchiveException(int cause = none, LPCTSTR lpszArchiveName = NULL);
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;

  int m_cause;
  CString m_strFileName;
};

[[noreturn]] void AFXAPI AfxThrowMemoryException();
[[noreturn]] void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] void AFXAPI AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = NULL);
[[noreturn]] void AFXAPI AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = NULL);

// Exceptions travel as pointers. A CATCH block frees its exception at its end
// unless THROW_LAST passes it on; Delete() inside the block is harmless.
struct AfxCatchGuard {
  explicit AfxCatchGuard(CException* e) : m_e(e) { ++e->m_nCatchDepth; }
  ~AfxCatchGuard();
  void Release() { m_bRethrown = true; }
  CException* m_e;
  bool m_bRethrown = false;
};

#define TRY try
#define CATCH(class_name, e) \
  catch (class_name * e) {   \
    AfxCatchGuard _afxCatchGuard(e);
#define AND_CATCH(class_name, e) \
  }                              \
  catch (class_name * e) {       \
    AfxCatchGuard _afxCatchGuard(e);
#define END_CATCH }
#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) AND_CATCH(CException, e)
#define END_CATCH_ALL }
#define THROW(e) throw e
#define THROW_LAST()            \
  {                             \
    _afxCatchGuard.Release();   \
    throw;                      \
  }

// ---- CTime, CTimeSpan ----------------------------------------------------

class CTimeSpan {
 public:
  CTimeSpan() : m_timeSpan(0) {}
  CTimeSpan(time_t t) : m_timeSpan(t) {}
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
      : m_timeSpan(nSecs + 60 * (nMins + 60 * (nHours + (time_t)24 * lDays))) {}
  LONGLONG GetDays() const { return m_timeSpan / (24 * 3600); }
  LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
  LONG GetHours() const { return (LONG)(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
  LONG GetMinutes() const { return (LONG)(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return m_timeSpan; }
  LONG GetSeconds() const { return (LONG)(GetTotalSeconds() - GetTotalMinutes() * 60); }
  time_t GetTimeSpan() const { return m_timeSpan; }
  CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
  CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
  CTimeSpan& operator+=(CTimeSpan s) { m_timeSpan += s.m_timeSpan; return *this; }
  CTimeSpan& operator-=(CTimeSpan s) { m_timeSpan -= s.m_timeSpan; return *this; }
  bool operator==(CTimeSpan s) const { return m_timeSpan == s.m_timeSpan; }
  bool operator!=(CTimeSpan s) const { return m_timeSpan != s.m_timeSpan; }
  bool operator<(CTimeSpan s) const { return m_timeSpan < s.m_timeSpan; }
  bool operator>(CTimeSpan s) const { return m_timeSpan > s.m_timeSpan; }
  bool operator<=(CTimeSpan s) const { return m_timeSpan <= s.m_timeSpan; }
  bool operator>=(CTimeSpan s) const { return m_timeSpan >= s.m_timeSpan; }
  // %D days, %H hours, %M minutes, %S seconds, %% percent.
  CString Format(LPCTSTR pszFormat) const;

 private:
  time_t m_timeSpan;
};

// Seconds since 1970 (UTC); the broken-down parts are local time.
class CTime {
 public:
  static CTime PASCAL GetCurrentTime();  // follows the platform clock
  CTime() : m_time(0) {}
  CTime(time_t t) : m_time(t) {}
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
  CTime(const SYSTEMTIME& st, int nDST = -1);
  CTime(const FILETIME& ft, int nDST = -1);

  time_t GetTime() const { return m_time; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  struct tm* GetLocalTm(struct tm* ptm) const;
  struct tm* GetGmtTm(struct tm* ptm) const;
  BOOL GetAsSystemTime(SYSTEMTIME& st) const;
  CString Format(LPCTSTR pszFormat) const;  // strftime
  CString FormatGmt(LPCTSTR pszFormat) const;

  CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
  CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan s) { m_time += s.GetTimeSpan(); return *this; }
  CTime& operator-=(CTimeSpan s) { m_time -= s.GetTimeSpan(); return *this; }
  bool operator==(CTime t) const { return m_time == t.m_time; }
  bool operator!=(CTime t) const { return m_time != t.m_time; }
  bool operator<(CTime t) const { return m_time < t.m_time; }
  bool operator>(CTime t) const { return m_time > t.m_time; }
  bool operator<=(CTime t) const { return m_time <= t.m_time; }
  bool operator>=(CTime t) const { return m_time >= t.m_time; }

 private:
  time_t m_time;
};

// ---- files ---------------------------------------------------------------

struct CFileStatus {
  CTime m_ctime;
  CTime m_mtime;
  CTime m_atime;
  LONGLONG m_size;
  BYTE m_attribute;
  BYTE m_padding;
  TCHAR m_szFullName[_MAX_PATH];
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags {
    modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
    shareCompat = 0x0000, shareExclusive = 0x0010, shareDenyWrite = 0x0020, shareDenyRead = 0x0030,
    shareDenyNone = 0x0040, modeNoInherit = 0x0080, modeCreate = 0x1000, modeNoTruncate = 0x2000,
    typeText = 0x4000, typeBinary = (int)0x8000, osNoBuffer = 0x10000, osWriteThrough = 0x20000,
    osRandomAccess = 0x40000, osSequentialScan = 0x80000
  };
  enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10,
                   archive = 0x20 };
  enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
  static const HANDLE hFileNull;

  CFile();
  explicit CFile(HANDLE hFile);
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);  // throws CFileException
  ~CFile() override;

  HANDLE m_hFile;
  operator HANDLE() const { return m_hFile; }

  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual void Write(const void* lpBuf, UINT nCount);
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);
  virtual void Flush();
  virtual void Close();
  virtual void Abort();
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual CString GetFilePath() const { return m_strFileName; }
  virtual void SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }
  BOOL GetStatus(CFileStatus& rStatus) const;
  static BOOL PASCAL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
  static void PASCAL Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  static void PASCAL Remove(LPCTSTR lpszFileName);
  // Direct memory access; only CMemFile has it.
  virtual UINT GetBufferPtr(UINT nCommand, UINT nCount = 0, void** ppBufStart = NULL, void** ppBufMax = NULL);
  enum BufferCommand { bufferRead, bufferWrite, bufferCommit, bufferCheck };
  enum { bufferDirect = 0x01, bufferBlocking = 0x02 };

 protected:
  BOOL m_bCloseOnDelete;
  CString m_strFileName;
};

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile();
  CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CStdioFile() override;

  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;
  // Text mode (the default, unless typeBinary): "\r\n" reads as "\n" and
  // "\n" writes as "\r\n", as the files' Windows readers expect.
  virtual BOOL ReadString(CString& rString);  // without the line end
  virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);  // keeps the "\n"
  virtual void WriteString(LPCTSTR lpsz);
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override;
  void Close() override;

 private:
  int ReadByte();
  int ReadTextByte();
  BOOL m_bText = TRUE;
  BYTE m_buf[4096];
  UINT m_nBufPos = 0;
  UINT m_nBufLen = 0;
};

class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  BYTE* Detach();  // the caller owns the bytes (free())

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  ULONGLONG GetLength() const override { return m_nFileSize; }
  void SetLength(ULONGLONG dwNewLen) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  UINT GetBufferPtr(UINT nCommand, UINT nCount = 0, void** ppBufStart = NULL, void** ppBufMax = NULL) override;

 protected:
  void GrowFile(SIZE_T dwNewLen);
  UINT m_nGrowBytes;
  SIZE_T m_nPosition;
  SIZE_T m_nBufferSize;
  SIZE_T m_nFileSize;
  BYTE* m_lpBuffer;
  BOOL m_bAutoDelete;
};

class CFileFind : public CObject {
  DECLARE_DYNAMIC(CFileFind)
 public:
  CFileFind();
  ~CFileFind() override;

  BOOL FindFile(LPCTSTR pstrName = NULL, DWORD dwUnused = 0);  // NULL: "*.*"
  BOOL FindNextFile();  // FALSE at the last file (which is then current)
  void Close();

  ULONGLONG GetLength() const;
  CString GetFileName() const;
  CString GetFilePath() const;
  CString GetFileTitle() const;
  CString GetRoot() const { return m_strRoot; }
  BOOL GetLastWriteTime(CTime& refTime) const;
  BOOL GetLastWriteTime(FILETIME* pTimeStamp) const;
  BOOL IsDots() const;
  BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
  BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
  BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
  BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }
  BOOL MatchesMask(DWORD dwMask) const;

 private:
  HANDLE m_hContext;
  WIN32_FIND_DATA m_found;
  WIN32_FIND_DATA m_next;
  BOOL m_bHaveFound;
  BOOL m_bHaveNext;
  CString m_strRoot;
};

// ---- CArchive ------------------------------------------------------------

class CPtrArray;
class CMapPtrToPtr;

// Binary serialization in the class library's layout: little-endian values,
// length-prefixed strings, and objects as tagged records sharing one index
// counter for classes and objects across the archive.
class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };
  enum { wNullTag = 0, wNewClassTag = 0xFFFF, wClassTag = 0x8000, wBigObjectTag = 0x7FFF };
  static constexpr DWORD dwBigClassTag = 0x80000000;
  static constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = NULL);
  ~CArchive();

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
  CFile* GetFile() const { return m_pFile; }
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  UINT Read(void* lpBuf, UINT nMax);  // may return less at the end
  void Write(const void* lpBuf, UINT nMax);
  void Flush();
  void Close();
  void Abort();

  // Text lines (no length prefix).
  void WriteString(LPCTSTR lpsz);
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
  BOOL ReadString(CString& rString);

  CObject* ReadObject(const CRuntimeClass* pClass);
  void WriteObject(const CObject* pOb);
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = NULL, UINT* pSchema = NULL,
                           DWORD* pObTag = NULL);
  void WriteClass(const CRuntimeClass* pClassRef);
  void SerializeClass(const CRuntimeClass* pClassRef);
  DWORD_PTR ReadCount();
  void WriteCount(DWORD_PTR dwCount);
  void MapObject(const CObject* pOb);
  void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128) {}
  void SetLoadParams(UINT nGrowBy = 1024) {}

  CArchive& operator<<(BYTE v) { return PutRaw(&v, 1); }
  CArchive& operator<<(char v) { return PutRaw(&v, 1); }
  CArchive& operator<<(bool v) { BYTE b = v; return PutRaw(&b, 1); }
  CArchive& operator<<(WORD v);
  CArchive& operator<<(SHORT v) { return *this << (WORD)v; }
  CArchive& operator<<(DWORD v);
  CArchive& operator<<(LONG v) { return *this << (DWORD)v; }
  CArchive& operator<<(ULONGLONG v);
  CArchive& operator<<(LONGLONG v) { return *this << (ULONGLONG)v; }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(const CObject* pOb) { WriteObject(pOb); return *this; }

  CArchive& operator>>(BYTE& v) { return GetRaw(&v, 1); }
  CArchive& operator>>(char& v) { return GetRaw(&v, 1); }
  CArchive& operator>>(bool& v) { BYTE b; GetRaw(&b, 1); v = b != 0; return *this; }
  CArchive& operator>>(WORD& v);
  CArchive& operator>>(SHORT& v) { return *this >> (WORD&)v; }
  CArchive& operator>>(DWORD& v);
  CArchive& operator>>(LONG& v) { return *this >> (DWORD&)v; }
  CArchive& operator>>(ULONGLONG& v);
  CArchive& operator>>(LONGLONG& v) { return *this >> (ULONGLONG&)v; }
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(CObject*& pOb) { pOb = ReadObject(NULL); return *this; }
  CArchive& operator>>(const CObject*& pOb) { pOb = ReadObject(NULL); return *this; }

  CObject* m_pDocument = NULL;

 private:
  CArchive(const CArchive&) = delete;
  void operator=(const CArchive&) = delete;
  CArchive& PutRaw(const void* p, UINT n);
  CArchive& GetRaw(void* p, UINT n);  // all n bytes or endOfFile
  void FillBuffer(UINT nNeeded);
  void CheckCount();

  UINT m_nMode;
  CFile* m_pFile;
  BYTE* m_lpBufStart;
  BYTE* m_lpBufCur;
  BYTE* m_lpBufMax;
  int m_nBufSize;
  BOOL m_bUserBuf;
  UINT m_nObjectSchema = (UINT)-1;
  DWORD m_nMapCount = 0;  // next index; 0 stands for the null object
  struct StoreMaps;
  struct LoadArray;
  StoreMaps* m_pStore = NULL;
  LoadArray* m_pLoad = NULL;
};

CArchive& AFXAPI operator<<(CArchive& ar, const CString& s);
CArchive& AFXAPI operator>>(CArchive& ar, CString& s);

// ---- helpers -------------------------------------------------------------

HINSTANCE AFXAPI AfxGetResourceHandle();
void AFXAPI AfxSetResourceHandle(HINSTANCE hInst);
BOOL AFXAPI AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep = '\n');
