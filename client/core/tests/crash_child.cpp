// A small program with the crash report installed, for the crash tests and
// the crash benchmark: it dies of the fault its first argument names. It
// prints "ready <pid>" on standard output just before the fault (the "wait"
// mode then waits for a signal from outside). The "deep" modes print the
// monotonic clock in nanoseconds 40 frames down instead, and then fault
// ("deep") or write those frames with backtrace_symbols_fd to the report
// file, appending and synchronised before the close as the report is
// ("deep-partner"). The "trace-" modes first write numbered trace lines to
// the program's log file from two threads, then fault ("trace-null"),
// abort ("trace-abort"), end normally ("trace-exit") or wait for the end
// of standard input ("trace-wait").
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "CrashLog.h"
#include "DebugLog.h"
#include "windows.h"

CCrashLog g_crashLog;

// ---- an allocator whose lock a thread can be stopped holding ---------------------

extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
std::mutex g_allocLock;
std::atomic<bool> g_park{false}, g_parked{false};
thread_local bool t_parker = false;

// Called with the allocator's lock held: the parking thread stays here.
void MaybePark()
{
    if (t_parker && g_park.load()) {
        g_parked = true;
        for (;;)
            pause();
    }
}
}  // namespace

extern "C" void* malloc(size_t n)
{
    std::lock_guard<std::mutex> lock(g_allocLock);
    MaybePark();
    return __libc_malloc(n);
}
extern "C" void free(void* p)
{
    std::lock_guard<std::mutex> lock(g_allocLock);
    __libc_free(p);
}
extern "C" void* calloc(size_t n, size_t size)
{
    std::lock_guard<std::mutex> lock(g_allocLock);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n)
{
    std::lock_guard<std::mutex> lock(g_allocLock);
    return __libc_realloc(p, n);
}

// ---- trace lines -------------------------------------------------------------------

constexpr int kTraceLines = 9000;  // about 300 KiB: more than both buffers of the log hold

// The numbered trace lines of the "trace-" modes, into log/Velmora.log
// under VELMORA_HOME; half of them from a second thread, all written
// before "ready".
void WriteTraceLines()
{
    if (!UseTraceLogFile())
        _exit(5);
    std::thread other([] {
        for (int i = 0; i < kTraceLines / 2; i++)
            WriteLog("trace line %04d of the second thread\n", i);
    });
    for (int i = 0; i < kTraceLines / 2; i++)
        WriteLog("trace line %04d of the first thread\n", i);
    other.join();
    WriteLog("last line before the end\n");
}

// ---- faults ------------------------------------------------------------------------

namespace {

void Ready()
{
    char line[64];
    int n = snprintf(line, sizeof line, "ready %d\n", (int)getpid());
    if (write(1, line, (size_t)n) != n)
        _exit(3);
}

// The pointer is read at run time: the compiler cannot see that it is null.
int* volatile g_null = nullptr;

__attribute__((noinline)) void WriteNull()
{
    *g_null = 1;
}

__attribute__((noinline)) int Divide(int a, int b)
{
    volatile int divisor = b;
    return a / divisor;
}

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = (char)depth;
    if (depth < 0)
        return 0;  // never: the stack runs out first
    return Recurse(depth + 1) + frame[0];
}

DWORD WINAPI RecurseThread(LPVOID)
{
    return (DWORD)Recurse(0);
}

#if defined(__x86_64__)
// Turns on alignment checking and reads 4 bytes from an odd address.
__attribute__((noinline)) int Misaligned(const char* p)
{
    int v;
    asm volatile("pushfq\n\t"
                 "orq $0x40000, (%%rsp)\n\t"
                 "popfq\n\t"
                 "movl 1(%1), %0\n\t"
                 "pushfq\n\t"
                 "andq $~0x40000, (%%rsp)\n\t"
                 "popfq\n\t"
                 : "=r"(v)
                 : "r"(p)
                 : "memory", "cc");
    return v;
}
#endif

std::atomic<int> g_atBarrier{0};

DWORD WINAPI FaultTogether(LPVOID)
{
    ++g_atBarrier;
    while (g_atBarrier.load() < 2) {}
    WriteNull();
    return 0;
}

DWORD WINAPI ParkInAllocator(LPVOID)
{
    t_parker = true;
    void* volatile p = malloc(32);  // kept: the pair is not optimised away
    free(p);
    return 0;
}

void PrintClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    int n = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000ll + now.tv_nsec);
    if (write(1, line, (size_t)n) != n)
        _exit(3);
}

__attribute__((noinline)) int Deep(int depth, bool partner)
{
    if (depth > 1)
        return Deep(depth - 1, partner) + 1;  // not a tail call: one frame each
    PrintClock();
    if (!partner) {
        WriteNull();
        return 0;
    }
    void* frames[128];
    int count = backtrace(frames, 128);
    int fd = open(CCrashLog::GetReportPath(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    backtrace_symbols_fd(frames, count, fd);
    fdatasync(fd);
    close(fd);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (!strcmp(mode, "installed")) {
        printf("%d %s\n", CCrashLog::IsInstalled() ? 1 : 0, CCrashLog::GetReportPath());
        return 0;
    }
    if (!strcmp(mode, "null")) {
        Ready();
        WriteNull();
    } else if (!strcmp(mode, "divide")) {
        Ready();
        return Divide(7, 0);
    } else if (!strcmp(mode, "illegal")) {
        Ready();
        __builtin_trap();
    } else if (!strcmp(mode, "misaligned")) {
#if defined(__x86_64__)
        alignas(8) static char buffer[16] = {};
        Ready();
        int v = Misaligned(buffer);
        printf("no trap %d\n", v);  // alignment checking is not available here
#endif
        return 0;
    } else if (!strcmp(mode, "overflow")) {
        Ready();
        return Recurse(0);
    } else if (!strcmp(mode, "overflow-thread")) {
        Ready();
        HANDLE t = CreateThread(NULL, 256 * 1024, RecurseThread, NULL, 0, NULL);
        WaitForSingleObject(t, INFINITE);
    } else if (!strcmp(mode, "abort")) {
        Ready();
        abort();
    } else if (!strcmp(mode, "together")) {
        Ready();
        HANDLE a = CreateThread(NULL, 0, FaultTogether, NULL, 0, NULL);
        HANDLE b = CreateThread(NULL, 0, FaultTogether, NULL, 0, NULL);
        WaitForSingleObject(a, INFINITE);
        WaitForSingleObject(b, INFINITE);
    } else if (!strcmp(mode, "allocator")) {
        g_park = true;
        CreateThread(NULL, 0, ParkInAllocator, NULL, 0, NULL);
        while (!g_parked.load()) {}
        Ready();
        WriteNull();
    } else if (!strcmp(mode, "deep") || !strcmp(mode, "deep-partner")) {
        void* warmUp[4];
        backtrace(warmUp, 4);  // as the report does at installation
        return Deep(40, mode[4] != 0);
    } else if (!strcmp(mode, "module")) {
        HMODULE module = LoadLibraryA("velapp_crash_module.dll");
        auto fault = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "CrashModuleFault")));
        if (!fault)
            return 4;
        Ready();
        fault();
    } else if (!strncmp(mode, "trace-", 6)) {
        WriteTraceLines();
        Ready();
        if (!strcmp(mode, "trace-null"))
            WriteNull();
        else if (!strcmp(mode, "trace-abort"))
            abort();
        else if (!strcmp(mode, "trace-wait"))
            for (char c; read(0, &c, 1) > 0;) {}
        return 0;  // "trace-exit"
    } else if (!strcmp(mode, "wait")) {
        Ready();
        char c;
        while (read(0, &c, 1) > 0) {}
    }
    return 2;
}
