#include "XFile.h"

#include "Log.h"

using tape::LogPrint;

namespace {
void SetErr(int* err, int code) {
  if (err) *err = code;
}
}  // namespace

XFile::~XFile() { Close(); }

BOOL XFile::Open(const char* path, BOOL write, int* err) {
  if (m_hFile) {
    SetErr(err, -1);
    LogPrint(3, "XFile::Open failed m_hFile is not null,ErrCode:%d,time:%d\n", -1, (int)GetTickCount());
    return FALSE;
  }
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = write ? CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    int code = (int)GetLastError();
    SetErr(err, code);
    LogPrint(3, "XFile::Open %s failed ErrCode:%d, %s,time:%d\n", write ? "CreateFile" : "OpenFile", code,
             path ? path : "", (int)GetTickCount());
    return FALSE;
  }
  m_hFile = h;
  SetErr(err, 0);
  return TRUE;
}

void XFile::Close() {
  if (m_hFile) {
    CloseHandle(m_hFile);
    m_hFile = nullptr;
  }
}

BOOL XFile::Read(void* buf, DWORD n, DWORD* read, int* err) {
  if (read) *read = 0;
  if (!m_hFile) {
    SetErr(err, -1);
    LogPrint(3, "XFile::Read failed m_hFile is null,ErrCode:%d,time:%d\n", -1, (int)GetTickCount());
    return FALSE;
  }
  DWORD done = 0;
  if (!ReadFile(m_hFile, buf, n, &done, nullptr)) {
    int code = (int)GetLastError();
    SetErr(err, code);
    LogPrint(3, "XFile::Read ::ReadFile failed,ErrCode:%d,time:%d\n", code, (int)GetTickCount());
    return FALSE;
  }
  if (read) *read = done;
  SetErr(err, 0);
  return TRUE;
}

BOOL XFile::Write(const void* buf, DWORD n, DWORD* written, int* err) {
  if (written) *written = 0;
  if (!m_hFile) {
    SetErr(err, -1);
    LogPrint(3, "XFile::Write failed m_hFile is null,ErrCode:%d,time:%d\n", -1, (int)GetTickCount());
    return FALSE;
  }
  DWORD done = 0;
  if (!WriteFile(m_hFile, buf, n, &done, nullptr)) {
    int code = (int)GetLastError();
    SetErr(err, code);
    LogPrint(3, "XFile::Write ::WriteFile failed,ErrCode:%d,time:%d\n", code, (int)GetTickCount());
    return FALSE;
  }
  if (written) *written = done;
  SetErr(err, 0);
  return TRUE;
}

BOOL XFile::SeekFile(DWORD pos, int* err) {
  if (!m_hFile) {
    SetErr(err, -1);
    LogPrint(3, "XFile::SeekFile failed m_hFile is null,ErrCode:%d,time:%d\n", -1, (int)GetTickCount());
    return FALSE;
  }
  // The seek takes a signed 32-bit distance: positions at or above 2^31 are negative.
  int code = 0;
  if ((LONG)pos < 0) {
    code = 131;  // ERROR_NEGATIVE_SEEK
  } else if (SetFilePointer(m_hFile, (LONG)pos, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    code = (int)GetLastError();
  }
  if (code) {
    SetErr(err, code);
    LogPrint(3, "XFile::SeekFile ::SetFilePointer failed,ErrCode:%d,time:%d\n", code, (int)GetTickCount());
    return FALSE;
  }
  SetErr(err, 0);
  return TRUE;
}

BOOL XFile::SeekToEnd(int* err) {
  if (!m_hFile) {
    SetErr(err, -1);
    LogPrint(3, "XFile::SeekToEnd failed m_hFile is null,ErrCode:%d,time:%d\n", -1, (int)GetTickCount());
    return FALSE;
  }
  if (SetFilePointer(m_hFile, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    int code = (int)GetLastError();
    SetErr(err, code);
    LogPrint(3, "XFile::SeekToEnd ::SetFilePointer failed,ErrCode:%d,time:%d\n", code, (int)GetTickCount());
    return FALSE;
  }
  SetErr(err, 0);
  return TRUE;
}

BOOL XFile::GetFileSize(DWORD* size, int* err) {
  if (size) *size = 0;
  if (!m_hFile) {
    SetErr(err, -1);
    LogPrint(3, "XFile::GetFileSize failed m_hFile is null,ErrCode:%d,time:%d\n", -1, (int)GetTickCount());
    return FALSE;
  }
  DWORD high = 0;
  SetLastError(0);
  DWORD low = ::GetFileSize(m_hFile, &high);
  if (low == 0xFFFFFFFF && GetLastError() != 0) {
    int code = (int)GetLastError();
    SetErr(err, code);
    LogPrint(3, "XFile::GetFileSize ::GetFileSize failed,ErrCode:%d,time:%d\n", code, (int)GetTickCount());
    return FALSE;
  }
  if (size) *size = low;
  SetErr(err, 0);
  return TRUE;
}
