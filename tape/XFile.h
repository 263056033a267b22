// A thin wrapper of one file handle that logs every failure (level 3).
// Every operation returns 1 on success and 0 on failure; the optional error
// out-argument gets the system error code, or -1 when no file is open.
// No lock: each file is used by one thread at a time.
#pragma once

#include "windows.h"

class XFile {
 public:
  XFile() = default;
  virtual ~XFile();
  XFile(const XFile&) = delete;
  XFile& operator=(const XFile&) = delete;

  // write: create anew (truncating) for writing; else open an existing file for reading.
  BOOL Open(const char* path, BOOL write, int* err = nullptr);
  void Close();
  BOOL IsOpen() const { return m_hFile != nullptr; }
  BOOL Read(void* buf, DWORD n, DWORD* read, int* err = nullptr);
  BOOL Write(const void* buf, DWORD n, DWORD* written, int* err = nullptr);
  // Position from the start of the file; positions at or above 2^31 fail.
  BOOL SeekFile(DWORD pos, int* err = nullptr);
  BOOL SeekToEnd(int* err = nullptr);
  BOOL GetFileSize(DWORD* size, int* err = nullptr);

 protected:
  HANDLE m_hFile = nullptr;
};
