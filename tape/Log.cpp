#include "Log.h"

#include <string>

#include "critsec.h"
#include "platform_internal.h"

namespace tape {

using namespace clog_detail;

CLog::CLog(int flags, const char* path, BOOL append) {
  SetFlags(flags);
  if ((flags & FLAG_FILE) && path) OpenFile(path, append);
}

CLog::~CLog() { CloseFile(); }

void CLog::SetFlags(int flags) {
  CCritScope lock(m_cs);
  m_out.SetFlags(flags);
}

void CLog::SetLevel(int level) {
  CCritScope lock(m_cs);
  m_nLevel = level;
}

BOOL CLog::OpenFile(const char* path, BOOL append) {
  if (!path) return FALSE;
  CCritScope lock(m_cs);
  return m_out.OpenFile(path, append);
}

void CLog::CloseFile() {
  CCritScope lock(m_cs);
  m_out.CloseFile();
}

void CLog::SetFileBuffered(BOOL buffered) {
  CCritScope lock(m_cs);
  m_out.SetFileBuffer(buffered ? kFileBuffer : 0);
}

void CLog::Flush() {
  CCritScope lock(m_cs);
  m_out.Flush();
}

void CLog::Print(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(level, format, args);
  va_end(args);
}

void CLog::VPrint(int level, const char* format, va_list args) {
  CCritScope lock(m_cs);
  if (level <= m_nLevel) return;
  WriteLine(format, args);
  if (level >= 3) m_out.Flush();  // failures reach the file at once
}

void CLog::ReallyPrintLine(BOOL lock, const char* format, va_list args) NO_THREAD_SAFETY_ANALYSIS {
  if (!lock) {  // the caller holds the section
    WriteLine(format, args);
    return;
  }
  CCritScope hold(m_cs);
  WriteLine(format, args);
}

void CLog::WriteLine(const char* format, va_list args) {
  char buf[CLOG_MAX_LINE + 2];
  if (int n = NextTimeLine(m_tLast, buf)) m_out.Write(buf, (DWORD)n);
  int n = FormatLine(buf, true, format, args);
  m_out.Write(buf, (DWORD)n);
}

CLog& TheLog() {
  static CLog log(CLog::FLAG_DEBUG, nullptr, FALSE);
  return log;
}

void LogPrint(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TheLog().VPrint(level, format, args);
  va_end(args);
}

namespace {
// The file the log was last opened on by OpenLibraryLog.
struct OpenedLog {
  CStdMutex lock;
  std::string current GUARDED_BY(lock);
};
}  // namespace

void OpenLibraryLog(const char* fileName, bool keepOpen) {
  static OpenedLog opened;
  CMutexScope hold(opened.lock);
  if (keepOpen && opened.current == fileName) return;
  opened.current = fileName;
  std::string path = velmora::ProgramFolder() + "/log/" + fileName;
  CLog& log = TheLog();
  log.OpenFile(path.c_str(), FALSE);
  log.SetFlags(CLog::FLAG_DEBUG | CLog::FLAG_FILE);
  log.SetLevel(0);
}

}  // namespace tape
