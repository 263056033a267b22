// Crash report: each fault in a child process running a small program with
// the report installed, then the report file beside that program read back;
// the signal-to-exception table and the report path rule on their own; the
// trace lines held in memory reaching the log file however the program ends.
#include "CrashLog.h"
#include "ChildProcess.h"
#include "TestWait.h"
#include "platform_internal.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A copy of the crash program in a folder of its own, so that each test
// has its own report file. Its libraries stay in the program folder.
class CrashRun {
public:
    explicit CrashRun(const std::string& name)
    {
        dir = fs::path(VELMORA_BIN_DIR).parent_path() / "crash_runs" / (name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = dir / "crash_child";
        fs::copy_file(fs::path(VELMORA_TEST_BIN_DIR) / "velapp_crash_child", exe);
        report = dir / "crash_child.ERR";
        setenv("LD_LIBRARY_PATH", VELMORA_TEST_BIN_DIR ":" VELMORA_BIN_DIR, 1);
    }
    ~CrashRun()
    {
        chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
    }
    // Runs the program in a mode; the wait status, or -1 when it did not end
    // within the deadline (it is then killed).
    int Run(const std::string& mode, std::string* ready = nullptr)
    {
        ChildProcess child;
        if (!child.Start(exe.string(), {mode}))
            return -1;
        std::string line = child.WaitLine("ready");
        if (ready)
            *ready = line;
        return Finish(child);
    }
    // The end of a child: its output closes when it ends; one that is still
    // there after the deadline is killed and reported as -1.
    static int Finish(ChildProcess& child)
    {
        child.WaitLine("never printed");
        child.Kill();
        int status = child.Finish();
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            return -1;
        return status;
    }
    std::string Report() const { return Slurp(report); }

    fs::path dir, exe, report;
};

bool Installed()
{
    CrashRun run("installed");
    ChildProcess child;
    child.Start(run.exe.string(), {"installed"});
    std::string line = child.WaitLine();
    child.Finish();
    return line.rfind("1 ", 0) == 0;
}

class CrashLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool installed = Installed();
        if (!installed)
            GTEST_SKIP() << "no crash report in a sanitizer build";
    }
};

TEST(CrashLogTable, SignalsMapToTheWindowsCodes)
{
    struct {
        int signal, code;
        bool guard;
        uint32_t exception;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005, "ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD, "STACK_OVERFLOW"},
        {SIGSEGV, SI_USER, false, 0xC0000005, "ACCESS_VIOLATION"},
        {SIGBUS, BUS_ADRALN, false, 0x80000002, "DATATYPE_MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, false, 0xC0000006, "IN_PAGE_ERROR"},
        {SIGILL, ILL_ILLOPN, false, 0xC000001D, "ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, false, 0xC0000096, "PRIV_INSTRUCTION"},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_INTOVF, false, 0xC0000095, "INT_OVERFLOW"},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTOVF, false, 0xC0000091, "FLT_OVERFLOW"},
        {SIGFPE, FPE_FLTUND, false, 0xC0000093, "FLT_UNDERFLOW"},
        {SIGFPE, FPE_FLTRES, false, 0xC000008F, "FLT_INEXACT_RESULT"},
        {SIGFPE, FPE_FLTINV, false, 0xC0000090, "FLT_INVALID_OPERATION"},
        {SIGFPE, FPE_FLTSUB, false, 0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {SIGFPE, SI_USER, false, 0, ""},
        {SIGTRAP, TRAP_BRKPT, false, 0x80000003, "BREAKPOINT"},
        {SIGTRAP, SI_KERNEL, false, 0x80000003, "BREAKPOINT"},
        {SIGTRAP, TRAP_TRACE, false, 0x80000004, "SINGLE_STEP"},
        {SIGABRT, SI_TKILL, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = CCrashLog::GetExceptionCode(c.signal, c.code, c.guard);
        EXPECT_EQ(c.exception, code);
        EXPECT_STREQ(c.name, CCrashLog::GetExceptionName(code));
    }
    EXPECT_STREQ("FLT_STACK_CHECK", CCrashLog::GetExceptionName(0xC0000092));
    EXPECT_STREQ("", CCrashLog::GetExceptionName(0xE06D7363));
}

TEST(CrashLogTable, ReportPathReplacesTheExtensionOfTheFileName)
{
    struct {
        const char* exe;
        const char* report;
    } cases[] = {
        {"/opt/velmora/Velmora", "/opt/velmora/Velmora.ERR"},
        {"/opt/velmora/Velmora.exe", "/opt/velmora/Velmora.ERR"},
        {"/opt/velmora-1.2/Velmora", "/opt/velmora-1.2/Velmora.ERR"},  // the folder's dot is not the name's
        {"/opt/v/a.b.c", "/opt/v/a.b.ERR"},
        {"/opt/v/x.e", "/opt/v/x.ERR"},
    };
    for (const auto& c : cases) {
        char out[256];
        ASSERT_TRUE(CCrashLog::MakeReportPath(c.exe, out, sizeof out));
        EXPECT_STREQ(c.report, out);
    }
    char tiny[8];
    EXPECT_FALSE(CCrashLog::MakeReportPath("/opt/velmora/Velmora", tiny, sizeof tiny));
}

// The main thread's stack found by asking the kernel for single mappings is
// the one the C library finds in the process's map: whatever the stack's size
// limit, and with mappings below the stack within that limit.
TEST(CrashLogStack, MainStackFoundByQueryIsTheLibrarysStack)
{
    uintptr_t low = 0, libraryLow = 0;
    size_t guard = 0, libraryGuard = 0;
    if (!CCrashLog::GetMainStackBounds(true, &low, &guard))
        GTEST_SKIP() << "the kernel has no query of a mapping by address";
    ASSERT_TRUE(CCrashLog::GetMainStackBounds(false, &libraryLow, &libraryGuard));
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &saved));
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t mb = 1 << 20;
    struct {
        const char* name;
        rlim_t limit;  // 0: as it is
        int mappingsBelow;
    } cases[] = {
        {"limit as set", 0, 0},
        {"limit not a whole number of pages", saved.rlim_cur == RLIM_INFINITY ? 0 : saved.rlim_cur + 123, 0},
        {"no limit: up to the mapping below", saved.rlim_max, 0},
        {"a mapping below within the limit", 8 * mb, 1},
        {"two mappings below within the limit", 8 * mb, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rlimit limit = saved;
        if (c.limit)
            limit.rlim_cur = std::min(c.limit, saved.rlim_max);
        ASSERT_EQ(0, setrlimit(RLIMIT_STACK, &limit));
        // Under the stack's top by more than the kernel's gap, above where
        // an 8 MiB stack would end.
        std::vector<void*> below;
        ASSERT_TRUE(CCrashLog::GetMainStackBounds(false, &libraryLow, &libraryGuard));
        for (int i = 0; i < c.mappingsBelow; ++i) {
            void* at = reinterpret_cast<void*>(libraryLow + (2 * i + 1) * mb);
            void* m = mmap(at, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            ASSERT_EQ(at, m);
            below.push_back(m);
        }
        ASSERT_TRUE(CCrashLog::GetMainStackBounds(false, &libraryLow, &libraryGuard));
        ASSERT_TRUE(CCrashLog::GetMainStackBounds(true, &low, &guard));
        EXPECT_EQ(libraryLow, low);
        EXPECT_EQ(libraryGuard, guard);
        if (c.mappingsBelow) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(below.back()) + page, low);
        }
        for (void* m : below)
            munmap(m, page);
    }
    setrlimit(RLIMIT_STACK, &saved);
}

// One report's lines, checked for their shape.
void ExpectReport(const std::string& report, const std::string& exe, const std::string& exception, bool sent = false)
{
    const std::string sep = "//=====================================================\r\n";
    const std::string two = "( [0-9]|[0-9]{2})";  // %2d
    const std::regex shape(
        sep + "( {0,3}[0-9]{1,4})" + velmora::Utf8ToAcp("年") + two + velmora::Utf8ToAcp("月") + two +
        velmora::Utf8ToAcp("日 ") + two + ":" + two + ":" + two + "\r\n" + sep +
        "Exception code: [0-9A-F]{8} " + exception + "\r\n" +
        (sent ? std::string("Fault address:  sent by process [0-9]+\r\n")
              : "Fault address:  [0-9A-F]{16} [0-9A-F]{2}:[0-9A-F]{8} [^\r]*\r\n") +
        "\r\nRegisters:\r\n"
        "RAX:[0-9A-F]{16}\r\nRBX:[0-9A-F]{16}\r\nRCX:[0-9A-F]{16}\r\nRDX:[0-9A-F]{16}\r\nRSI:[0-9A-F]{16}\r\n"
        "RDI:[0-9A-F]{16}\r\n(R[0-9]+:[0-9A-F]{16}\r\n){8}"
        "CS:RIP:[0-9A-F]{4}:[0-9A-F]{16}\r\nSS:RSP:[0-9A-F]{4}:[0-9A-F]{16}  RBP:[0-9A-F]{16}\r\n"
        "DS:[0-9A-F]{4}  ES:[0-9A-F]{4}  FS:[0-9A-F]{4}  GS:[0-9A-F]{4}\r\nFlags:[0-9A-F]{16}\r\n"
        "\r\nCall stack:\r\nAddress           Logical addr  Module\r\n"
        "([0-9A-F]{16}  [0-9A-F]{2}:[0-9A-F]{8} [^\r]*\r\n)+"
        "\r\n\r\n");
#if defined(__x86_64__)
    EXPECT_TRUE(std::regex_match(report, shape)) << report;
#endif
    if (!sent) {
        // The fault lies in the program itself, in a loadable segment counted from 1.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            report, m, std::regex("Fault address:  [0-9A-F]{16} ([0-9A-F]{2}):[0-9A-F]{8} ([^\r]*)\r\n")));
        if (exception != "SIGABRT") {
            EXPECT_EQ(exe, m[2].str());
            EXPECT_GE(std::stoi(m[1].str(), nullptr, 16), 1);
        }
    }
    // The first frame is the faulting instruction.
    std::smatch ip, frame;
    ASSERT_TRUE(std::regex_search(report, ip, std::regex("CS:RIP:[0-9A-F]{4}:([0-9A-F]{16})")));
    ASSERT_TRUE(std::regex_search(report, frame, std::regex("Module\r\n([0-9A-F]{16})  ")));
    EXPECT_EQ(ip[1].str(), frame[1].str());
}

TEST_F(CrashLogTest, EachFaultIsReportedAndEndsTheProcessByItsSignal)
{
    struct {
        const char* mode;
        int signal;
        const char* exception;
    } cases[] = {
        {"null", SIGSEGV, "ACCESS_VIOLATION"},          {"divide", SIGFPE, "INT_DIVIDE_BY_ZERO"},
        {"illegal", SIGILL, "ILLEGAL_INSTRUCTION"},     {"overflow", SIGSEGV, "STACK_OVERFLOW"},
        {"overflow-thread", SIGSEGV, "STACK_OVERFLOW"}, {"abort", SIGABRT, "SIGABRT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CrashRun run(c.mode);
        std::string ready;
        int status = run.Run(c.mode, &ready);
        ASSERT_NE(-1, status) << "the program did not end";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(c.signal, WTERMSIG(status));
        std::string report = run.Report();
        EXPECT_EQ(1u, Count(report, "Exception code:"));
        ExpectReport(report, run.exe.string(), c.exception);
        if (std::string(c.mode) == "abort") {
            EXPECT_NE(std::string::npos, report.find("Exception code: 00000006 SIGABRT\r\n"));
        }
        if (std::string(c.mode) == "null") {
            EXPECT_NE(std::string::npos, report.find("Exception code: C0000005 ACCESS_VIOLATION\r\n"));
        }
    }
}

TEST_F(CrashLogTest, ModuleLoadedLaterIsNamed)
{
    CrashRun run("module");
    int status = run.Run("module");
    ASSERT_NE(-1, status);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    std::string report = run.Report();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m,
                                  std::regex("Fault address:  [0-9A-F]{16} ([0-9A-F]{2}):[0-9A-F]{8} ([^\r]*)\r\n")));
    EXPECT_EQ((fs::path(VELMORA_TEST_BIN_DIR) / "libvelapp_crash_module.so").string(),
              fs::weakly_canonical(m[2].str()).string());
    EXPECT_GE(std::stoi(m[1].str(), nullptr, 16), 1);
}

TEST_F(CrashLogTest, MisalignedAccessWhereTheProcessorTraps)
{
    CrashRun run("misaligned");
    ChildProcess child;
    ASSERT_TRUE(child.Start(run.exe.string(), {"misaligned"}));
    child.WaitLine("ready");
    std::string after = child.WaitLine();
    int status = CrashRun::Finish(child);
    if (after.rfind("no trap", 0) == 0)
        GTEST_SKIP() << "this processor does not check alignment";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGBUS, WTERMSIG(status));
    ExpectReport(run.Report(), run.exe.string(), "DATATYPE_MISALIGNMENT");
}

TEST_F(CrashLogTest, TwoRunsLeaveTwoReportsInOrder)
{
    CrashRun run("tworuns");
    ASSERT_NE(-1, run.Run("null"));
    ASSERT_NE(-1, run.Run("divide"));
    std::string report = run.Report();
    EXPECT_EQ(2u, Count(report, "Exception code:"));
    size_t first = report.find("ACCESS_VIOLATION"), second = report.find("INT_DIVIDE_BY_ZERO");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(first, second);
}

TEST_F(CrashLogTest, TwoThreadsFaultingTogetherLeaveOneReport)
{
    CrashRun run("together");
    int status = run.Run("together");
    ASSERT_NE(-1, status);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    std::string report = run.Report();
    EXPECT_EQ(1u, Count(report, "Exception code:"));
    ExpectReport(report, run.exe.string(), "ACCESS_VIOLATION");
}

TEST_F(CrashLogTest, FaultWhileAnotherThreadHoldsTheAllocatorWritesTheWholeReport)
{
    CrashRun run("allocator");
    int status = run.Run("allocator");
    ASSERT_NE(-1, status) << "the report waited for the allocator";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    ExpectReport(run.Report(), run.exe.string(), "ACCESS_VIOLATION");
}

TEST_F(CrashLogTest, SignalFromAnotherProcessNamesTheSender)
{
    CrashRun run("sent");
    ChildProcess child;
    ASSERT_TRUE(child.Start(run.exe.string(), {"wait"}));
    std::string ready = child.WaitLine("ready");
    ASSERT_FALSE(ready.empty());
    ASSERT_EQ(0, kill(std::stoi(ready.substr(6)), SIGSEGV));
    int status = CrashRun::Finish(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    std::string report = run.Report();
    ExpectReport(report, run.exe.string(), "ACCESS_VIOLATION", true);
    EXPECT_NE(std::string::npos, report.find("Fault address:  sent by process " + std::to_string(getpid()) + "\r\n"));
}

TEST_F(CrashLogTest, UnwritableReportWritesNothingAndStillEndsByTheSignal)
{
    struct {
        const char* name;
        bool directoryInTheWay;
    } cases[] = {{"folder without write permission", false}, {"report path taken by a folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrashRun run(c.directoryInTheWay ? "taken" : "readonly");
        if (c.directoryInTheWay) {
            fs::create_directory(run.report);
        } else {
            if (geteuid() == 0)
                continue;  // file modes do not bind root
            chmod(run.dir.c_str(), 0555);
        }
        int status = run.Run("null");
        ASSERT_NE(-1, status);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(SIGSEGV, WTERMSIG(status));
        EXPECT_EQ(c.directoryInTheWay, fs::is_directory(run.report));
        EXPECT_TRUE(!fs::exists(run.report) || fs::is_empty(run.report));
    }
}

// Trace lines are held in memory before they are written: none is lost or
// repeated when the program faults, aborts or ends, and a program that
// goes on has them on file without doing anything more.
TEST_F(CrashLogTest, HeldTraceLinesReachTheLogFileHoweverTheProgramEnds)
{
    struct {
        const char* mode;
        int signal;  // 0: ends by itself with status 0
        bool runsOn;  // waits for its input to close
    } cases[] = {
        {"trace-null", SIGSEGV, false},
        {"trace-abort", SIGABRT, false},
        {"trace-exit", 0, false},
        {"trace-wait", 0, true},
    };
    const std::regex timeLine("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CrashRun run(c.mode);
        setenv("VELMORA_HOME", run.dir.c_str(), 1);
        ChildProcess child;
        ASSERT_TRUE(child.Start(run.exe.string(), {c.mode}));
        unsetenv("VELMORA_HOME");
        ASSERT_NE("", child.WaitLine("ready"));
        const fs::path log = run.dir / "log" / "Velmora.log";
        if (c.runsOn) {
            // Nothing asks for the lines: the log's own time bound writes them.
            EXPECT_TRUE(veltest::WaitUntil([&] { return Slurp(log).find("last line before the end") != std::string::npos; }));
            child.CloseInput();
        }
        int status = CrashRun::Finish(child);
        ASSERT_NE(-1, status) << "the program did not end";
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(c.signal, WTERMSIG(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(0, WEXITSTATUS(status));
        }
        // A time line first; each thread's lines once and in order, whole,
        // the last one last.
        std::string text = Slurp(log);
        EXPECT_TRUE(std::regex_match(text.substr(0, text.find("\r\n")), timeLine)) << text.substr(0, 40);
        int next[2] = {0, 0};
        std::string last;
        size_t lines = 0;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            ASSERT_NE(std::string::npos, end) << "a line without its end: " << text.substr(at);
            std::string line = text.substr(at, end - at);
            at = end + 2;
            if (std::regex_match(line, timeLine))
                continue;
            ++lines;
            last = line;
            int n = -1;
            char which[16] = {};
            if (sscanf(line.c_str(), "trace line %d of the %15s thread", &n, which) == 2) {
                int t = std::string(which) == "first" ? 0 : 1;
                EXPECT_EQ(next[t], n) << line;
                next[t] = n + 1;
            }
        }
        EXPECT_EQ(4500, next[0]);
        EXPECT_EQ(4500, next[1]);
        EXPECT_EQ("last line before the end", last);
        EXPECT_EQ(9001u, lines);
    }
}

}  // namespace
