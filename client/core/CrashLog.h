// Crash report: when the program dies of a fault that nothing handled, a
// plain-text report of where it died is appended to a file beside the
// executable ("Velmora.ERR" beside "Velmora"), and the process then ends by
// its signal as it would have. One static object of the program installs the
// handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT, on an
// alternate stack that the main thread and every thread the platform starts
// get. Builds with sanitizers install nothing: their runtimes report faults.
#pragma once

#include <cstddef>
#include <cstdint>

class CCrashLog {
public:
    CCrashLog();
    // The handler stays installed until the process ends.
    ~CCrashLog() = default;
    CCrashLog(const CCrashLog&) = delete;
    CCrashLog& operator=(const CCrashLog&) = delete;

    // The report file: the executable's path with the extension of its file
    // name replaced by "ERR", or ".ERR" appended when the name has none.
    // Empty while nothing is installed.
    static const char* GetReportPath();
    static bool IsInstalled();

    // The Windows exception code a signal and its code stand for; 0 when
    // the signal has no counterpart (it is then reported by its number and
    // name). inStackGuard: the fault address lies in the thread's stack guard.
    static uint32_t GetExceptionCode(int signal, int signalCode, bool inStackGuard);
    // The name of a Windows exception code; "" for a code outside the table.
    static const char* GetExceptionName(uint32_t code);
    // The main thread's stack as the handler sees it (call on the main
    // thread): its lowest address and the guard below it, in which a fault
    // is a stack overflow. byQuery: found by asking the kernel for single
    // mappings, as the installation does, rather than through the C library
    // (which reads the process's whole map); both give the same. False when
    // unknown, or byQuery and the kernel has no such query.
    static bool GetMainStackBounds(bool byQuery, uintptr_t* low, size_t* guard);
    // The report path for an executable path (the rule of GetReportPath).
    static bool MakeReportPath(const char* exePath, char* out, unsigned size);

private:
    static void InstallFilter();
};
