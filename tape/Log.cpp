#include "Log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform_internal.h"

namespace tape {

CLog::CLog(int flags, const char* path, BOOL append) {
  SetFlags(flags);
  if ((flags & FLAG_FILE) && path) OpenFile(path, append);
}

CLog::~CLog() {
  CloseFile();
}

void CLog::SetFlags(int flags) {
  CCritScope lock(m_cs);
  m_bDebug = (flags & FLAG_DEBUG) ? 1 : 0;
  if (flags & FLAG_FILE) {
    m_bFile = 1;
  } else {
    if (m_hFile != INVALID_HANDLE_VALUE) {
      CloseHandle(m_hFile);
      m_hFile = INVALID_HANDLE_VALUE;
      m_dwWritten = 0;
    }
    m_bFile = 0;
  }
  if (flags & FLAG_CONSOLE) {
    if (!m_bConsoleAllocated) {
      AllocConsole();
      m_bConsoleAllocated = true;
    }
    m_bConsole = 1;
  } else {
    m_bConsole = 0;
  }
}

void CLog::SetLevel(int level) {
  CCritScope lock(m_cs);
  m_nLevel = level;
}

BOOL CLog::OpenFile(const char* path, BOOL append) {
  if (!path) return FALSE;
  CloseFile();
  CCritScope lock(m_cs);
  m_bFile = 1;
  if (!append) {
    char bak[MAX_PATH];
    snprintf(bak, sizeof(bak), "%s.bak", path);
    DeleteFileA(bak);
    MoveFileA(path, bak);
  }
  m_hFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  BOOL ok = m_hFile != INVALID_HANDLE_VALUE;
  if (!ok) {
    m_bDebug = 1;
    m_bFile = 0;
  } else if (append) {
    SetFilePointer(m_hFile, 0, nullptr, FILE_END);
  } else {
    SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(m_hFile);
  }
  m_dwWritten = 0;
  return ok;
}

void CLog::CloseFile() {
  CCritScope lock(m_cs);
  if (m_hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
  }
  m_dwWritten = 0;
}

void CLog::Print(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(level, format, args);
  va_end(args);
}

void CLog::VPrint(int level, const char* format, va_list args) {
  CCritScope lock(m_cs);
  if (level > m_nLevel) ReallyPrintLine(FALSE, format, args);
}

void CLog::ReallyPrintLine(BOOL lock, const char* format, va_list args) {
  if (!lock) {  // the caller holds the section
    WriteLine(format, args);
    return;
  }
  CCritScope hold(m_cs);
  WriteLine(format, args);
}

void CLog::WriteLine(const char* format, va_list args) {
  time_t now = time(nullptr);
  if (now != m_tLast) {
    m_tLast = now;
    char tbuf[64];
    struct tm tmv;
    localtime_r(&now, &tmv);
    // The C library's asctime form: "Sat Dec 12 14:08:58 2026".
    strftime(tbuf, sizeof(tbuf), "%a %b %e %H:%M:%S %Y", &tmv);
    tbuf[24] = '\0';
    char line[32];
    int n = snprintf(line, sizeof(line), "%.24s\r\n", tbuf);
    WritePiece(line, (DWORD)n);
  }
  char buf[1024];
  int n = vsnprintf(buf, 1023, format, args);
  buf[1022] = '\0';
  DWORD len = 0;
  if (n > 0) {
    if (n > 1022) {
      len = 1022;  // cut, and no line ending
    } else {
      len = (DWORD)n;
      if (buf[len - 1] == '\n') {
        buf[len - 1] = '\r';
        buf[len++] = '\n';
        buf[len] = '\0';
      }
    }
  }
  if (len) WritePiece(buf, len);
}

void CLog::WritePiece(const char* text, DWORD len) {
  if (m_bDebug) OutputDebugStringA(text);
  if (m_bConsole) {
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, len, &done, nullptr);
  }
  if (m_bFile && m_hFile != INVALID_HANDLE_VALUE) {
    if (m_dwWritten >= m_dwCap) {
      // The file starts over; this piece is lost.
      if (SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        char line[128];
        int n = snprintf(line, sizeof(line), "CLog::ReallyPrintLine ::SetFilePointer failed,ErrCode:%d,time:%d\n",
                         (int)GetLastError(), (int)GetTickCount());
        DWORD done = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)n, &done, nullptr);
      } else {
        SetEndOfFile(m_hFile);
        m_dwWritten = 0;
      }
      return;
    }
    DWORD done = 0;
    if (WriteFile(m_hFile, text, len, &done, nullptr)) m_dwWritten += done;
  }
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

void OpenLibraryLog(const char* fileName) {
  std::string path = velmora::ProgramFolder() + "/log/" + fileName;
  CLog& log = TheLog();
  log.OpenFile(path.c_str(), FALSE);
  log.SetFlags(CLog::FLAG_DEBUG | CLog::FLAG_FILE);
  log.SetLevel(0);
}

}  // namespace tape
