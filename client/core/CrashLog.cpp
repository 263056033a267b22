#include "CrashLog.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "DebugLog.h"
#include "crash_end.h"
#include "platform_internal.h"
#include "critsec.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#endif

// Everything the signal handler touches is prepared at installation: the
// report path, the local time offset, the table of mapped modules and the
// alternate stacks. The handler itself calls only async-signal-safe
// functions (open, write, fdatasync, close, clock_gettime, sigaction,
// raise) and
// backtrace(), whose first call at installation loaded what it needs.

namespace {

// Builds with sanitizers install no handler: their runtimes report faults.
// The handler is compiled all the same, so that those builds check it too.
#if defined(VELMORA_SANITIZED)
constexpr bool kInstalls = false;
#else
constexpr bool kInstalls = true;
#endif

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kMaxModules = 512;
constexpr int kMaxSegments = 8;
constexpr int kModulePathSize = 512;
constexpr int kMaxFrames = 128;

char g_reportPath[4096];
char g_exePath[4096];
long g_localOffset;  // seconds east of UTC, taken at installation
// The date's words in the code page, converted at installation (not in the handler).
const char* g_year = "年";
const char* g_month = "月";
const char* g_day = "日 ";
bool g_installed;
std::atomic<int> g_reportOwner{0};  // thread id of the thread writing the report

// ---- mapped modules ------------------------------------------------------------

struct Segment {
    uintptr_t start, end;
};

struct Module {
    char path[kModulePathSize];
    int segmentCount;
    Segment segments[kMaxSegments];  // the loadable segments, in header order
};

struct ModuleTable {
    unsigned long long adds, subs;  // the loader's counters when the table was taken
    int count;
    Module modules[kMaxModules];
};

// The published table; a renewal builds a new one and leaves the old mapped,
// because a handler may be reading it.
std::atomic<ModuleTable*> g_modules{nullptr};
CStdMutex g_modulesLock;

void CopyPath(char* out, size_t size, const char* in)
{
    size_t n = strlen(in);
    if (n >= size)
        n = size - 1;
    memcpy(out, in, n);
    out[n] = 0;
}

int AddModule(dl_phdr_info* info, size_t, void* data)
{
    auto* table = static_cast<ModuleTable*>(data);
    if (table->count == kMaxModules)
        return 1;
    Module& m = table->modules[table->count];
    CopyPath(m.path, sizeof m.path, info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : g_exePath);
    m.segmentCount = 0;
    for (int i = 0; i < info->dlpi_phnum && m.segmentCount < kMaxSegments; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        m.segments[m.segmentCount++] = {start, start + ph.p_memsz};
    }
    ++table->count;
    return 0;
}

int ReadCounters(dl_phdr_info* info, size_t size, void* data)
{
    auto* counters = static_cast<unsigned long long*>(data);
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
        counters[0] = info->dlpi_adds;
        counters[1] = info->dlpi_subs;
    }
    return 1;
}

// Takes the table of mapped modules again when the loader's set changed.
void RenewModuleTable()
{
    CMutexScope lock(g_modulesLock);
    unsigned long long counters[2] = {0, 0};
    dl_iterate_phdr(ReadCounters, counters);
    ModuleTable* current = g_modules.load(std::memory_order_acquire);
    if (current && current->adds == counters[0] && current->subs == counters[1])
        return;
    void* memory = mmap(nullptr, sizeof(ModuleTable), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    auto* table = static_cast<ModuleTable*>(memory);
    table->adds = counters[0];
    table->subs = counters[1];
    dl_iterate_phdr(AddModule, table);
    g_modules.store(table, std::memory_order_release);
}

// The module, loadable segment (from 1) and offset in it of an address.
bool GetLogicalAddress(uintptr_t address, const char** module, unsigned* segment, uintptr_t* offset)
{
    const ModuleTable* table = g_modules.load(std::memory_order_acquire);
    for (int i = 0; table && i < table->count; ++i) {
        const Module& m = table->modules[i];
        for (int s = 0; s < m.segmentCount; ++s) {
            if (address >= m.segments[s].start && address < m.segments[s].end) {
                *module = m.path;
                *segment = unsigned(s + 1);
                *offset = address - m.segments[s].start;
                return true;
            }
        }
    }
    *module = "";
    *segment = 0;
    *offset = 0;
    return false;
}

// ---- stacks ----------------------------------------------------------------------

// The lowest usable address of the thread's stack and the size of its guard
// below it; zero when unknown (a thread the platform did not start).
struct StackBounds {
    uintptr_t low, guard;
};

// The bounds of the threads the platform started, by thread id. The signal
// handler reads them: a thread-local could not be read there, since the
// program is a library opened after start and the C library allocates such
// a library's thread-locals on a thread's first use of them.
struct StackSlot {
    std::atomic<pid_t> tid{0};
    StackBounds bounds{};
};
constexpr size_t kStackSlots = 1024;
StackSlot g_stackSlots[kStackSlots];

pid_t ThisThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

// The calling thread's stack as the C library reports it: its lowest address
// and the size of its guard.
bool StackOfThisThread(uintptr_t* low, size_t* guard)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* addr = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_getguardsize(&attr, guard);
    pthread_attr_destroy(&attr);
    *low = reinterpret_cast<uintptr_t>(addr);
    return true;
}

// The argument of the kernel's query of one mapping of the process by
// address (an ioctl on /proc/self/maps, Linux 6.11 and later); only the
// fields up to the mapping's end are used.
struct MappingQuery {
    uint64_t size;  // of this structure
    uint64_t flags;
    uint64_t address;
    uint64_t start, end;  // the mapping found
    uint64_t unused[8];
};
static_assert(sizeof(MappingQuery) == 104, "the kernel's layout");
constexpr unsigned long kQueryMapping = _IOWR('f', 17, MappingQuery);
constexpr uint64_t kCoveringOrNext = 0x10;  // the mapping holding the address, or else the next one above it

extern "C" void* __libc_stack_end;  // the C library's mark in the main thread's stack

// The main thread's stack as the C library reports it for that thread, found
// by the kernel's query of single mappings: the library reads
// /proc/self/maps line by line down to the stack's line (a thousand lines in
// the program, most of the crash report's set-up) for two figures, the end
// of the stack's mapping and the end of the mapping below it, and works out
// the stack from them and the stack's size limit; so does this. False when
// the kernel has no such query.
bool MainStackByQuery(uintptr_t* low, size_t* guard)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return false;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto find = [fd](uintptr_t address, uint64_t flags, MappingQuery* q) {
        *q = MappingQuery{};
        q->size = sizeof *q;
        q->flags = flags;
        q->address = address;
        return ioctl(fd, kQueryMapping, q) == 0;
    };
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t mark = reinterpret_cast<uintptr_t>(__libc_stack_end);
    MappingQuery stack;
    bool found = find(mark, 0, &stack);
    if (found) {
        // The stack ends with the page holding the mark (above it lie the
        // program's arguments); it may grow to the limit counted from the
        // mapping's end, but not into the mapping below it.
        const uintptr_t top = (mark & -page) + page;
        uintptr_t size = (uintptr_t(limit.rlim_cur) - uintptr_t(stack.end - top)) & -page;
        uintptr_t from = size < top ? top - size : 0;
        uintptr_t below = 0;  // the end of the last mapping under the stack above `from`
        MappingQuery m;
        while (found && (found = find(from, kCoveringOrNext, &m)) && m.start < stack.start) {
            below = m.end;
            from = m.end;
        }
        if (found && size > top - below)
            size = top - below;
        *low = top - size;
        *guard = 0;  // the library reports none for the main thread
    }
    close(fd);
    return found;
}

bool MainStack(bool byQuery, uintptr_t* low, size_t* guard)
{
    if (byQuery && MainStackByQuery(low, guard))
        return true;
    return StackOfThisThread(low, guard);
}

StackBounds BoundsOf(uintptr_t low, size_t guard, bool mainThread)
{
    // Below the main thread's stack the kernel keeps a gap of its own.
    const size_t gap = mainThread ? size_t(1) << 20 : 0;
    return {low, guard > gap ? guard : gap};
}

void RecordStackBounds(bool mainThread)
{
    uintptr_t low = 0;
    size_t guard = 0;
    if (!(mainThread ? MainStack(true, &low, &guard) : StackOfThisThread(&low, &guard)))
        return;
    const pid_t self = ThisThreadId();
    for (StackSlot& slot : g_stackSlots) {
        pid_t free = 0;
        // Only the thread itself writes and reads its slot.
        if (slot.tid.load(std::memory_order_relaxed) == self || slot.tid.compare_exchange_strong(free, self)) {
            slot.bounds = BoundsOf(low, guard, mainThread);
            return;
        }
    }
    // More threads than slots: an overflow of this one is reported as a plain fault.
}

void ForgetStackBounds()
{
    const pid_t self = ThisThreadId();
    for (StackSlot& slot : g_stackSlots)
        if (slot.tid.load(std::memory_order_relaxed) == self)
            slot.tid.store(0, std::memory_order_release);
}

bool InStackGuard(uintptr_t address)
{
    const pid_t self = ThisThreadId();
    StackBounds bounds{};
    for (const StackSlot& slot : g_stackSlots)
        if (slot.tid.load(std::memory_order_relaxed) == self) {
            bounds = slot.bounds;
            break;
        }
    if (!bounds.low)
        return false;
    const uintptr_t page = 4096;
    return address + bounds.guard + page >= bounds.low && address < bounds.low + page;
}

// An alternate signal stack, so that a thread whose stack overflowed can
// still run the handler; freed when the thread ends.
struct AltStack {
    void* memory = nullptr;
    size_t size = 0;
    void Install()
    {
        if (memory)
            return;
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        size = kAltStackSize + page;
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) {
            memory = nullptr;
            return;
        }
        mprotect(memory, page, PROT_NONE);  // a guard below the alternate stack
        stack_t ss{};
        ss.ss_sp = static_cast<char*>(memory) + page;
        ss.ss_size = kAltStackSize;
        sigaltstack(&ss, nullptr);
    }
    ~AltStack()
    {
        ForgetStackBounds();
        if (!memory)
            return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        munmap(memory, size);
    }
};
thread_local AltStack t_altStack;

void OnThreadStart()
{
    t_altStack.Install();
    RecordStackBounds(false);
}

// ---- writing without the C library's formatting --------------------------------

struct ReportWriter {
    int fd;
    char buffer[8192];
    size_t used = 0;

    void Flush()
    {
        size_t done = 0;
        while (done < used) {
            ssize_t n = write(fd, buffer + done, used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        used = 0;
    }
    void Put(const char* text)
    {
        for (; *text; ++text) {
            if (used == sizeof buffer)
                Flush();
            buffer[used++] = *text;
        }
    }
    void Hex(uint64_t value, int width)
    {
        char digits[17];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 15];
            value >>= 4;
        } while (value && n < 16);
        char text[17];
        int at = 0;
        for (int pad = width - n; pad > 0; --pad)
            text[at++] = '0';
        while (n)
            text[at++] = digits[--n];
        text[at] = 0;
        Put(text);
    }
    void Dec(long long value, int width)
    {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        unsigned long long v = negative ? 0ull - (unsigned long long)value : (unsigned long long)value;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            digits[n++] = '-';
        char text[48];
        int at = 0;
        for (int pad = width - n; pad > 0; --pad)
            text[at++] = ' ';
        while (n)
            text[at++] = digits[--n];
        text[at] = 0;
        Put(text);
    }
};

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    }
    return "";
}

// Local civil time from the real-time clock and the offset taken at installation.
void WriteDate(ReportWriter& w)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = (long long)now.tv_sec + g_localOffset;
    long long days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to year, month and day (proleptic Gregorian).
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    w.Dec(year, 4);
    w.Put(g_year);
    w.Dec(month, 2);
    w.Put(g_month);
    w.Dec(day, 2);
    w.Put(g_day);
    w.Dec(rest / 3600, 2);
    w.Put(":");
    w.Dec(rest / 60 % 60, 2);
    w.Put(":");
    w.Dec(rest % 60, 2);
    w.Put("\r\n");
}

void WriteLogical(ReportWriter& w, uintptr_t address)
{
    const char* module;
    unsigned segment;
    uintptr_t offset;
    GetLogicalAddress(address, &module, &segment, &offset);
    w.Hex(segment, 2);
    w.Put(":");
    w.Hex(offset, 8);
    w.Put(" ");
    w.Put(module);
}

uintptr_t InstructionPointer(const ucontext_t* uc)
{
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

void WriteRegisters(ReportWriter& w, const ucontext_t* uc)
{
    w.Put("\r\nRegisters:\r\n");
#if defined(__x86_64__)
    const greg_t* r = uc->uc_mcontext.gregs;
    const struct {
        const char* name;
        int index;
    } general[] = {{"RAX:", REG_RAX}, {"RBX:", REG_RBX}, {"RCX:", REG_RCX}, {"RDX:", REG_RDX}, {"RSI:", REG_RSI},
                   {"RDI:", REG_RDI}, {"R8:", REG_R8},   {"R9:", REG_R9},   {"R10:", REG_R10}, {"R11:", REG_R11},
                   {"R12:", REG_R12}, {"R13:", REG_R13}, {"R14:", REG_R14}, {"R15:", REG_R15}};
    for (const auto& g : general) {
        w.Put(g.name);
        w.Hex(uint64_t(r[g.index]), 16);
        w.Put("\r\n");
    }
    // CS, GS, FS and SS are saved packed in one word; DS and ES are the
    // flat selectors every thread shares, read as they are.
    const uint64_t packed = uint64_t(r[REG_CSGSFS]);
    unsigned short ds = 0, es = 0;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));
    w.Put("CS:RIP:");
    w.Hex(packed & 0xFFFF, 4);
    w.Put(":");
    w.Hex(uint64_t(r[REG_RIP]), 16);
    w.Put("\r\nSS:RSP:");
    w.Hex((packed >> 48) & 0xFFFF, 4);
    w.Put(":");
    w.Hex(uint64_t(r[REG_RSP]), 16);
    w.Put("  RBP:");
    w.Hex(uint64_t(r[REG_RBP]), 16);
    w.Put("\r\nDS:");
    w.Hex(ds, 4);
    w.Put("  ES:");
    w.Hex(es, 4);
    w.Put("  FS:");
    w.Hex((packed >> 32) & 0xFFFF, 4);
    w.Put("  GS:");
    w.Hex((packed >> 16) & 0xFFFF, 4);
    w.Put("\r\nFlags:");
    w.Hex(uint64_t(r[REG_EFL]), 16);
    w.Put("\r\n");
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i) {
        w.Put("X");
        w.Dec(i, 0);
        w.Put(":");
        w.Hex(uc->uc_mcontext.regs[i], 16);
        w.Put("\r\n");
    }
    w.Put("SP:");
    w.Hex(uc->uc_mcontext.sp, 16);
    w.Put("\r\nPC:");
    w.Hex(uc->uc_mcontext.pc, 16);
    w.Put("\r\nPSTATE:");
    w.Hex(uc->uc_mcontext.pstate, 16);
    w.Put("\r\n");
#endif
}

// The frames from the faulting instruction outwards. The unwinder starts in
// this handler; the frames up to the signal's return trampoline are skipped
// by finding the faulting instruction among them.
void WalkStack(ReportWriter& w, uintptr_t ip)
{
    w.Put("\r\nCall stack:\r\n");
    w.Put("Address           Logical addr  Module\r\n");
    w.Flush();  // what is written stays written, should unwinding fail
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    int first = -1;
    for (int i = 0; i < count; ++i) {
        if (uintptr_t(frames[i]) == ip) {
            first = i;
            break;
        }
    }
    if (first < 0) {  // the unwinder did not get past the signal frame
        frames[0] = reinterpret_cast<void*>(ip);
        first = 0;
        count = 1;
    }
    for (int i = first; i < count; ++i) {
        w.Hex(uintptr_t(frames[i]), 16);
        w.Put("  ");
        WriteLogical(w, uintptr_t(frames[i]));
        w.Put("\r\n");
    }
}

void GenerateReport(int fd, int signal, const siginfo_t* info, const ucontext_t* uc)
{
    static ReportWriter w;  // one report at a time: the report owner's
    w.fd = fd;
    w.used = 0;
    const char* separator = "//=====================================================\r\n";
    w.Put(separator);
    WriteDate(w);
    w.Put(separator);

    const uintptr_t faultAddress = uintptr_t(info->si_addr);
    // Sent by another process (kill, sigqueue) rather than raised by a fault
    // or by this process itself (abort, raise).
    const bool sent = info->si_code <= 0 && info->si_pid != getpid();
    uint32_t code = CCrashLog::GetExceptionCode(signal, info->si_code, info->si_code > 0 && InStackGuard(faultAddress));
    w.Put("Exception code: ");
    if (code) {
        w.Hex(code, 8);
        w.Put(" ");
        w.Put(CCrashLog::GetExceptionName(code));
    } else {
        w.Hex(uint32_t(signal), 8);
        w.Put(" ");
        w.Put(SignalName(signal));
    }
    w.Put("\r\n");

    const uintptr_t ip = InstructionPointer(uc);
    w.Put("Fault address:  ");
    if (sent) {
        w.Put("sent by process ");
        w.Dec(info->si_pid, 0);
    } else {
        w.Hex(ip, 16);
        w.Put(" ");
        WriteLogical(w, ip);
    }
    w.Put("\r\n");

    WriteRegisters(w, uc);
    WalkStack(w, ip);
    w.Put("\r\n\r\n");
    w.Flush();
}

// Ends the process by the signal, as it would have ended without the report.
[[noreturn]] void EndWithSignal(int signal)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void OnFault(int signal, siginfo_t* info, void* context)
{
#if defined(__x86_64__)
    // A misaligned access trapped because alignment checking was on: off
    // again, for the handler's own accesses.
    asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
    const int self = int(syscall(SYS_gettid));
    int owner = 0;
    if (!g_reportOwner.compare_exchange_strong(owner, self)) {
        if (owner == self)
            EndWithSignal(signal);  // a fault while writing the report
        for (;;)
            pause();  // another thread writes the report and ends the process
    }
    // Appended; what is written survives the process at once, and the
    // report is on the disk before it is closed (one synchronisation rather
    // than one per write).
    const int fd = open(g_reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        GenerateReport(fd, signal, info, static_cast<const ucontext_t*>(context));
        fdatasync(fd);
        close(fd);
    }
    // The trace lines still held in memory go to the log file.
    FlushTraceLogAfterCrash();
    // The desktop's keys grabbed by the program are let go before a core is written.
    velmora::RunCrashEndHook();
    EndWithSignal(signal);
}

}  // namespace

CCrashLog::CCrashLog()
{
    InstallFilter();
}

const char* CCrashLog::GetReportPath()
{
    return g_installed ? g_reportPath : "";
}

bool CCrashLog::IsInstalled()
{
    return g_installed;
}

bool CCrashLog::GetMainStackBounds(bool byQuery, uintptr_t* low, size_t* guard)
{
    uintptr_t l = 0;
    size_t g = 0;
    if (!(byQuery ? MainStackByQuery(&l, &g) : StackOfThisThread(&l, &g)))
        return false;
    const StackBounds b = BoundsOf(l, g, true);
    *low = b.low;
    *guard = b.guard;
    return true;
}

bool CCrashLog::MakeReportPath(const char* exePath, char* out, unsigned size)
{
    const char* slash = strrchr(exePath, '/');
    const char* name = slash ? slash + 1 : exePath;
    const char* dot = strrchr(name, '.');
    size_t keep = dot ? size_t(dot - exePath) : strlen(exePath);
    if (keep + 5 > size)
        return false;
    memcpy(out, exePath, keep);
    memcpy(out + keep, ".ERR", 5);
    return true;
}

uint32_t CCrashLog::GetExceptionCode(int signal, int signalCode, bool inStackGuard)
{
    switch (signal) {
    case SIGSEGV:
        return inStackGuard ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return signalCode == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        }
        return 0;
    case SIGTRAP:
        return signalCode == TRAP_TRACE ? 0x80000004 : 0x80000003;
    }
    return 0;
}

const char* CCrashLog::GetExceptionName(uint32_t code)
{
    static const struct {
        uint32_t code;
        const char* name;
    } names[] = {
        {0x80000001, "GUARD_PAGE"},
        {0x80000002, "DATATYPE_MISALIGNMENT"},
        {0x80000003, "BREAKPOINT"},
        {0x80000004, "SINGLE_STEP"},
        {0xC0000005, "ACCESS_VIOLATION"},
        {0xC0000006, "IN_PAGE_ERROR"},
        {0xC0000008, "INVALID_HANDLE"},
        {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "INVALID_DISPOSITION"},
        {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "FLT_DENORMAL_OPERAND"},
        {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "FLT_INEXACT_RESULT"},
        {0xC0000090, "FLT_INVALID_OPERATION"},
        {0xC0000091, "FLT_OVERFLOW"},
        {0xC0000092, "FLT_STACK_CHECK"},
        {0xC0000093, "FLT_UNDERFLOW"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "INT_OVERFLOW"},
        {0xC0000096, "PRIV_INSTRUCTION"},
        {0xC00000FD, "STACK_OVERFLOW"},
    };
    for (const auto& n : names) {
        if (n.code == code)
            return n.name;
    }
    return "";
}

void CCrashLog::InstallFilter()
{
    if (!kInstalls || g_installed)
        return;
    ssize_t n = readlink("/proc/self/exe", g_exePath, sizeof g_exePath - 1);
    if (n <= 0)
        return;
    g_exePath[n] = 0;
    if (!MakeReportPath(g_exePath, g_reportPath, sizeof g_reportPath))
        return;

    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    g_localOffset = local.tm_gmtoff;
    g_year = velmora::AcpLiteral("年");
    g_month = velmora::AcpLiteral("月");
    g_day = velmora::AcpLiteral("日 ");

    // backtrace() loads the unwinder on its first call: here, not in the handler.
    void* warmUp[4];
    backtrace(warmUp, 4);
    RenewModuleTable();
    velmora::SetModuleLoadHook(RenewModuleTable);

    t_altStack.Install();
    RecordStackBounds(true);
    velmora::SetThreadStartHook(OnThreadStart);

    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);  // a fault in the handler ends the process
    for (int s : kSignals)
        sigaction(s, &action, nullptr);
    g_installed = true;
}
