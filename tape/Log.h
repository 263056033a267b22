// The record libraries' text logger, on the shared logger core (LogCore.h):
// the same outputs, time line and line rules as the conference client's
// logger, with three differences: a line is printed when its level is ABOVE
// the threshold (threshold 0 prints every level >= 1), the level test runs
// under the lock, and a file that reaches its 10 MiB cap starts over empty
// instead of stopping. The record writer gathers the file output of its
// per-record lines (SetFileBuffered).
//
// Each record library (tapewrite, tapeplay) holds its own instance, reached
// through tape::LogPrint. Levels: 1 progress, 3 failures.
#pragma once

#include <cstdarg>
#include <ctime>

#include "LogCore.h"
#include "critsec.h"
#include "windows.h"

namespace tape {

class CLog {
 public:
  enum { FLAG_DEBUG = CLOG_FLAG_DEBUG, FLAG_FILE = CLOG_FLAG_FILE, FLAG_CONSOLE = CLOG_FLAG_CONSOLE };
  static constexpr DWORD kFileCap = CLOG_MAX_FILE_SIZE;

  CLog(int flags, const char* path, BOOL append);
  virtual ~CLog();

  void SetFlags(int flags);
  void SetLevel(int level);
  BOOL OpenFile(const char* path, BOOL append);
  void CloseFile();
  // Buffered: file output gathers in memory and goes out when kFileBuffer
  // bytes are held, on Flush, on a failure line (level 3 and up) and when
  // the file closes. Other outputs are never held back.
  void SetFileBuffered(BOOL buffered);
  void Flush();
  static constexpr DWORD kFileBuffer = 16384;
  void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrint(int level, const char* format, va_list args);
  void ReallyPrintLine(BOOL lock, const char* format, va_list args);

  // For tests: bytes written to the file since it was (re)started.
  DWORD BytesWritten() {
    CCritScope hold(m_cs);
    return m_out.Written();
  }
  void SetCapForTest(DWORD cap) {
    CCritScope hold(m_cs);
    m_out.SetCap(cap);
  }

 private:
  void WriteLine(const char* format, va_list args) REQUIRES(m_cs);

  CCritSection m_cs;
  CLogOutput m_out GUARDED_BY(m_cs){CLogOutput::CAP_START_OVER, kFileCap};
  int m_nLevel GUARDED_BY(m_cs) = 0;
  time_t m_tLast GUARDED_BY(m_cs) = 0;
};

// The library's logger: debugger output only until a writer or reader opens its file.
// The texts callers pass to LogPrint are the system's own and stay as they
// stand: the people and tools that read the log look for them.
CLog& TheLog();
void LogPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Opens "<program folder>\log\<fileName>" anew (the previous one becomes
// ".bak"), then logs to the debugger and the file at threshold 0. keepOpen:
// when the log was last opened here on the same file, it goes on in it.
void OpenLibraryLog(const char* fileName, bool keepOpen = false);

}  // namespace tape
