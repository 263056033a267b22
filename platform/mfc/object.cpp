// CObject and run-time classes (a process-wide registry for FromName and
// archives), and the exception classes.
#include <cstdio>
#include <mutex>

#include "afx.h"

namespace {
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
CRuntimeClass*& RegistryHead() {
  static CRuntimeClass* head = nullptr;
  return head;
}
HINSTANCE g_hResource = nullptr;
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, NULL, NULL, NULL};
static AFX_CLASSINIT _init_CObject(RUNTIME_CLASS(CObject));

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (CRuntimeClass* p = RegistryHead(); p; p = p->m_pNextClass)
    if (p == pNewClass) return;
  pNewClass->m_pNextClass = RegistryHead();
  RegistryHead() = pNewClass;
}

CObject* CRuntimeClass::CreateObject() {
  if (!m_pfnCreateObject) return nullptr;
  return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
    if (p == pBaseClass) return TRUE;
  return FALSE;
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (!lpszClassName) return nullptr;
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (CRuntimeClass* p = RegistryHead(); p; p = p->m_pNextClass)
    if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0) return p;
  return nullptr;
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
  CRuntimeClass* p = FromName(lpszClassName);
  return p ? p->CreateObject() : nullptr;
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
void CObject::Serialize(CArchive&) {}

HINSTANCE AFXAPI AfxGetResourceHandle() { return g_hResource; }
void AFXAPI AfxSetResourceHandle(HINSTANCE hInst) { g_hResource = hInst; }

// ---- exceptions ----------------------------------------------------------

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

void CException::Delete() {
  if (m_nCatchDepth > 0) return;  // the CATCH block frees it
  if (m_bAutoDelete) delete this;
}

AfxCatchGuard::~AfxCatchGuard() {
  if (--m_e->m_nCatchDepth == 0 && !m_bRethrown && m_e->m_bAutoDelete) delete m_e;
}

static BOOL CopyMessage(LPTSTR out, UINT nMax, const char* text) {
  if (!out || nMax == 0) return FALSE;
  std::snprintf(out, nMax, "%s", text);
  return TRUE;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError && nMaxError) *lpszError = 0;
  return FALSE;
}

int CException::ReportError(UINT, UINT) {
  char text[512];
  if (!GetErrorMessage(text, sizeof text)) std::snprintf(text, sizeof text, "%s", "An unknown error occurred.");
  OutputDebugStringA(text);
  return 0;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  return CopyMessage(lpszError, nMaxError, "Out of memory.");
}

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName) {}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  static const char* const kText[] = {
      "No error occurred.", "An unspecified error occurred", "%s was not found.", "%s contains an invalid path.",
      "%s could not be opened because there are too many open files.", "Access to %s was denied.",
      "An invalid file handle was associated with %s.", "%s could not be removed because it is the current directory.",
      "%s could not be created because the directory is full.", "Seek failed on %s",
      "A hardware I/O error was reported while accessing %s.", "A sharing violation occurred while accessing %s.",
      "A locking violation occurred while accessing %s.", "Disk full while accessing %s.",
      "An attempt was made to access %s past its end."};
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || !nMaxError) return FALSE;
  int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : genericException;
  const char* name = m_strFileName.IsEmpty() ? "an unnamed file" : (LPCTSTR)m_strFileName;
  std::snprintf(lpszError, nMaxError, kText[cause], name);
  return TRUE;
}

int PASCAL CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case 0: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND: return badPath;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_DISK_FULL: return diskFull;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return accessDenied;
    default: return genericException;
  }
}

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  static const char* const kText[] = {
      "No error occurred.", "An unexpected error occurred while reading %s.",
      "Tried to write to %s while it was opened for reading.", "An unexpected end of file was met while reading %s.",
      "Tried to read from %s while it was opened for writing.", "%s has an invalid format.",
      "%s contains an unexpected object.", "%s contains an incorrect schema."};
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || !nMaxError) return FALSE;
  int cause = (m_cause >= 0 && m_cause <= badSchema) ? m_cause : genericException;
  const char* name = m_strFileName.IsEmpty() ? "an unnamed file" : (LPCTSTR)m_strFileName;
  std::snprintf(lpszError, nMaxError, kText[cause], name);
  return TRUE;
}

void AFXAPI AfxThrowMemoryException() { throw new CMemoryException(); }
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw new CFileException(cause, lOsError, lpszFileName);
}
void AFXAPI AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
  throw new CArchiveException(cause, lpszArchiveName);
}
