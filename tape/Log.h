// The record libraries' text logger. Same outputs, time line and line rules
// as the conference client's logger, with three differences: a line is
// printed when its level is ABOVE the threshold (threshold 0 prints every
// level >= 1), the level test runs under the lock, and a file that reaches
// its 10 MiB cap starts over empty instead of stopping.
//
// Each record library (tapewrite, tapeplay) holds its own instance, reached
// through tape::LogPrint. Levels: 1 progress, 3 failures.
#pragma once

#include <cstdarg>
#include <ctime>

#include "critsec.h"
#include "windows.h"

namespace tape {

class CLog {
 public:
  enum { FLAG_DEBUG = 1, FLAG_FILE = 2, FLAG_CONSOLE = 4 };
  static constexpr DWORD kFileCap = 10485760;

  CLog(int flags, const char* path, BOOL append);
  virtual ~CLog();

  void SetFlags(int flags);
  void SetLevel(int level);
  BOOL OpenFile(const char* path, BOOL append);
  void CloseFile();
  void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrint(int level, const char* format, va_list args);
  void ReallyPrintLine(BOOL lock, const char* format, va_list args);

  // For tests: bytes written to the file since it was (re)started.
  DWORD BytesWritten() const { return m_dwWritten; }
  void SetCapForTest(DWORD cap) { m_dwCap = cap; }

 private:
  void WriteLine(const char* format, va_list args);
  void WritePiece(const char* text, DWORD len);

  BYTE m_bFile = 0;
  BYTE m_bDebug = 0;
  BYTE m_bConsole = 0;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  CCritSection m_cs;
  int m_nLevel = 0;
  time_t m_tLast = 0;
  DWORD m_dwWritten = 0;
  DWORD m_dwCap = kFileCap;
  bool m_bConsoleAllocated = false;
};

// The library's logger: debugger output only until a writer or reader opens its file.
CLog& TheLog();
void LogPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Opens "<program folder>\log\<fileName>" anew (the previous one becomes
// ".bak"), then logs to the debugger and the file at threshold 0.
void OpenLibraryLog(const char* fileName);

}  // namespace tape
