// Trace lines of the main program, every call printed: to its console, or,
// once the program has called UseTraceLogFile, to its log file (the console
// is then the user's: messages only, see ConsoleMessage). The file's lines
// are held in memory and written at most 50 ms later, at once on
// FlushTraceLog, at exit, and when the program dies of a fault.
#pragma once

#include <cstdarg>

// printf-style; a time line precedes the first line of each new second, a
// final "\n" becomes "\r\n", and a line is cut at 1,022 characters. The
// texts callers pass ("OrvAp::IntIntnce 1\n", ...) are the system's own trace
// lines and stay as they stand, numbered steps and spellings included: the
// people and tools that read the log look for them.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLogV(const char* format, va_list args);

// From here on trace lines go to "log/Velmora.log" in the program folder
// (an earlier one becomes "Velmora.log.bak"; folder and file are the
// owner's alone), not to the console. FALSE, lines staying where they went,
// when the file cannot be made.
bool UseTraceLogFile();

// Writes the held lines to the file now: the poll tick and the end of
// start-up call it, so that whoever reads the file sees what happened.
void FlushTraceLog();
// The same from the crash report's signal handler (safe there).
void FlushTraceLogAfterCrash();

// A message for the person at the console (standard error), once, in the
// console's encoding: what a box would have said when nobody can see one.
void ConsoleMessage(const char* text);
// A result for whoever started the program (standard output), likewise.
void ConsoleResult(const char* text);

// Secret values (passwords, access values) appear in trace lines as this.
#define LOG_SECRET "***"
