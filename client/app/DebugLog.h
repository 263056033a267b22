// Trace lines of the main program: to its console only, every call printed.
#pragma once

#include <cstdarg>

// printf-style; a time line precedes the first line of each new second, a
// final "\n" becomes "\r\n", and a line is cut at 1,022 characters. The
// texts callers pass ("OrvAp::IntIntnce 1\n", ...) are the system's own trace
// lines and stay as they stand, numbered steps and spellings included: the
// people and tools that read the log look for them.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLogV(const char* format, va_list args);

// Secret values (passwords, access values) appear in trace lines as this.
#define LOG_SECRET "***"
