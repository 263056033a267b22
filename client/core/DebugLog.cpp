#include "DebugLog.h"

#include "Log.h"
#include "critsec.h"
#include "platform_internal.h"
#include "windows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
CLog& AppLog()
{
    // The console, until the program asks for its log file.
    static CLog log(CLOG_FLAG_CONSOLE, 3, nullptr, FALSE);
    return log;
}

// The log file. A write per line cost more than the work the lines tell
// of, so lines are held in memory and written in one piece: at most 50 ms
// after they came (a writer thread, woken on its 50 ms period while lines
// come and asleep after a second without any), on FlushTraceLog, at exit,
// and by the crash report before the process ends. Two buffers: a full one
// goes to the writer thread while lines go on into the other, so no caller
// writes unless the writer is a whole buffer behind. Lines, time lines and
// the 10 MiB cap are those of CLog.
class TraceFile {
public:
    static constexpr size_t kBuffer = 64 * 1024;
    static constexpr std::chrono::milliseconds kBound{50};
    static constexpr int kIdlePeriods = 20;  // periods without lines before the writer sleeps

    // Takes the open file; from now on lines go to it.
    void Start(int fd)
    {
        CMutexScope g(m_lock);
        m_fd = fd;
        m_owner = getpid();
        m_thread = std::thread([this] { Run(); });
        atexit([] { Get().Stop(); });
    }

    static TraceFile& Get()
    {
        static TraceFile* file = new TraceFile;  // used until the process ends, by the crash report too
        return *file;
    }
    // The file once lines go to it, else NULL.
    static TraceFile* Started() { return s_started.load(std::memory_order_acquire); }
    bool On() const { return Started() == this; }
    void SetOn() { s_started.store(this, std::memory_order_release); }

    void Line(const char* format, va_list args)
    {
        char text[CLOG_MAX_LINE + 2];
        char timeLine[32];
        int n = clog_detail::FormatLine(text, true, format, args);
        // The file is UTF-8 whatever the code page: people read it in a
        // terminal or an editor, not through the program.
        const char* line = text;
        size_t len = size_t(n);
        std::string utf8;
        if (!std::all_of(text, text + len, [](char c) { return (unsigned char)c < 0x80; })) {
            utf8 = velmora::AcpToUtf8(std::string_view(text, len));
            line = utf8.data();
            len = utf8.size();
        }
        bool wake = false;
        {
            CMutexScope g(m_lock);
            // Room for a time line and the line first (this may let go of
            // the lock): both then follow each other.
            if (!m_direct)
                wake = MakeRoom(g, sizeof timeLine + len);
            // The second read as the system's tick has it: a clock read per
            // line cost as much as formatting it.
            int64_t ms = velmora::CoarseWallMs();
            time_t now = time_t(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
            if (now != m_lastTime) {
                m_lastTime = now;
                wake |= Put(timeLine, size_t(clog_detail::FormatTimeLine(timeLine, now)));
            }
            wake |= Put(line, len);
        }
        if (wake)
            m_wake.notify_one();
    }

    void Flush()
    {
        CMutexScope g(m_lock);
        WriteHeld(g);
    }

    // In the crash handler: only calls that are safe in a signal handler.
    // A thread that holds the lock is given a moment to finish its line; a
    // line being added when the fault came is lost. Of a full buffer the
    // writer thread is writing, what it has not written yet; a part may be
    // written twice if that thread is stuck in its write.
    void FlushAfterCrash()
    {
        bool locked = false;
        for (int i = 0; i < 1000 && !(locked = m_lock.TryLock()); i++)
            sched_yield();
        size_t full = m_fullLen.load(std::memory_order_acquire);
        int cur = m_cur.load(std::memory_order_acquire);
        if (full) {
            // The writer thread is given a moment to end its write.
            for (int i = 0; i < 1000 && m_writingFull.load() && m_fullDone.load() < full; i++)
                sched_yield();
            size_t done = std::min(m_fullDone.load(std::memory_order_acquire), full);
            WriteAll(m_fd, m_bufs[cur ^ 1] + done, full - done);
        }
        m_fullLen.store(0, std::memory_order_release);
        size_t used = m_used.load(std::memory_order_acquire);
        WriteAll(m_fd, m_bufs[cur], used);
        m_used.store(0, std::memory_order_release);
        // Held while the process ends: nothing is added behind the report.
        (void)locked;
    }

private:
    // At exit: what is held is written, the writer thread ends, and later
    // lines (destructors of static objects) are written at once.
    void Stop()
    {
        {
            CMutexScope g(m_lock);
            WriteHeld(g);
            m_direct = true;
            m_stop = true;
        }
        m_wake.notify_one();
        // A forked child without exec has no writer thread to wait for.
        if (getpid() == m_owner && m_thread.joinable())
            m_thread.join();
    }

    void Run()
    {
        CMutexScope g(m_lock);
        int idle = 0;
        while (!m_stop) {
            if (m_used.load(std::memory_order_relaxed) == 0 && m_fullLen.load(std::memory_order_relaxed) == 0 &&
                idle >= kIdlePeriods) {
                // Nothing for a second: asleep until a line comes.
                m_periodic = false;
                g.Wait(m_wake);
                idle = 0;
                continue;
            }
            // One period: a full buffer handed over meanwhile is written at
            // once, what is held at its end then.
            m_periodic = true;
            auto due = std::chrono::steady_clock::now() + kBound;
            while (!m_stop) {
                if (m_fullLen.load(std::memory_order_relaxed) != 0 && !m_writingFull)
                    WriteFull(g);
                else if (!g.WaitUntil(m_wake, due))
                    break;
            }
            if (m_used.load(std::memory_order_relaxed) != 0) {
                WriteHeld(g);
                idle = 0;
            } else {
                idle++;
            }
        }
        m_periodic = false;
    }

    // With the lock: room for len bytes in the current buffer, a full one
    // handed to the writer thread. True when that thread is to be woken. A
    // whole buffer behind, the caller writes the older one (or waits while
    // the writer thread does), so that lines keep their order.
    bool MakeRoom(CMutexScope& g, size_t len) REQUIRES(m_lock)
    {
        bool wake = false;
        while (m_used.load(std::memory_order_relaxed) + len > kBuffer) {
            if (m_fullLen.load(std::memory_order_relaxed) != 0) {
                WaitForWriter(g);
                WriteFull(g);
                continue;
            }
            int cur = m_cur.load(std::memory_order_relaxed);
            m_fullDone.store(0, std::memory_order_release);
            m_fullLen.store(m_used.load(std::memory_order_relaxed), std::memory_order_release);
            m_cur.store(cur ^ 1, std::memory_order_release);
            m_used.store(0, std::memory_order_release);
            wake = true;
        }
        return wake;
    }

    // With the lock and room made; true when the writer thread sleeps and
    // this is the first line held.
    bool Put(const char* text, size_t len) REQUIRES(m_lock)
    {
        if (len == 0 || m_written >= CLOG_MAX_FILE_SIZE)
            return false;  // the file takes nothing more once at its cap
        m_written += len;
        if (m_direct) {
            WriteAll(m_fd, text, len);
            return false;
        }
        size_t used = m_used.load(std::memory_order_relaxed);
        memcpy(m_bufs[m_cur.load(std::memory_order_relaxed)] + used, text, len);
        m_used.store(used + len, std::memory_order_release);
        return used == 0 && !m_periodic;
    }

    // With the lock: the full buffer, written without it (lines go on into
    // the other buffer meanwhile).
    void WriteFull(CMutexScope& g) REQUIRES(m_lock)
    {
        size_t len = m_fullLen.load(std::memory_order_relaxed);
        if (len == 0 || m_writingFull)
            return;
        m_writingFull = true;
        const char* p = m_bufs[m_cur.load(std::memory_order_relaxed) ^ 1];
        m_lock.Unlock();
        WriteAll(m_fd, p, len, &m_fullDone);
        m_lock.Lock();
        m_writingFull = false;
        m_fullLen.store(0, std::memory_order_release);
        m_written_cv.notify_all();
    }

    // With the lock: until the writer thread has written the full buffer it
    // took. A forked child has no writer thread: it writes that buffer again.
    void WaitForWriter(CMutexScope& g) REQUIRES(m_lock)
    {
        while (m_writingFull && getpid() == m_owner)
            g.Wait(m_written_cv);
        m_writingFull = false;
    }

    // With the lock: everything held, in order.
    void WriteHeld(CMutexScope& g) REQUIRES(m_lock)
    {
        WaitForWriter(g);
        WriteFull(g);
        size_t used = m_used.load(std::memory_order_relaxed);
        if (used == 0)
            return;
        WriteAll(m_fd, m_bufs[m_cur.load(std::memory_order_relaxed)], used);
        m_used.store(0, std::memory_order_release);
    }

    // done, when given, counts the bytes written as they go.
    static void WriteAll(int fd, const char* p, size_t len, std::atomic<size_t>* done = nullptr)
    {
        while (len > 0) {
            ssize_t n = write(fd, p, len);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            p += n;
            len -= size_t(n);
            if (done)
                done->fetch_add(size_t(n), std::memory_order_release);
        }
    }

    CStdMutex m_lock;
    std::condition_variable m_wake;        // the writer thread: a full buffer, a first line, the end
    std::condition_variable m_written_cv;  // the full buffer is written
    std::thread m_thread;
    static std::atomic<TraceFile*> s_started;
    int m_fd = -1;
    pid_t m_owner = 0;
    bool m_stop GUARDED_BY(m_lock) = false;
    bool m_direct GUARDED_BY(m_lock) = false;
    bool m_periodic GUARDED_BY(m_lock) = false;  // the writer thread wakes on its period: no need to wake it
    std::atomic<bool> m_writingFull{false};  // the full buffer is being written, without the lock
    time_t m_lastTime GUARDED_BY(m_lock) = 0;
    size_t m_written GUARDED_BY(m_lock) = 0;  // bytes given to the file, held ones included
    std::atomic<int> m_cur{0};           // the buffer lines go into; the other is the full one
    std::atomic<size_t> m_used{0};       // bytes held in the current buffer
    std::atomic<size_t> m_fullLen{0};    // bytes of the full buffer not yet written (0: none)
    std::atomic<size_t> m_fullDone{0};   // of which written so far
    char m_bufs[2][kBuffer];
};
std::atomic<TraceFile*> TraceFile::s_started{nullptr};
}  // namespace

bool UseTraceLogFile()
{
    TraceFile& file = TraceFile::Get();
    if (file.On())
        return true;  // once per process: the file in use stays
    std::string folder = velmora::ProgramFolder() + "/log";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    chmod(folder.c_str(), 0700);
    std::string path = folder + "/Velmora.log";
    // The last run's lines are kept beside; the new file is made here, so
    // that it is never readable by others, and the logger writes on at its end.
    rename(path.c_str(), (path + ".bak").c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
    file.Start(fd);
    file.SetOn();
    return true;
}

void WriteLogV(const char* format, va_list args)
{
    // Formats are the program's UTF-8 text, turned into the code page as
    // its arguments are; the file line goes back to UTF-8.
    TraceFile& file = TraceFile::Get();
    if (file.On())
        file.Line(velmora::AcpLiteral(format), args);
    else
        AppLog().ReallyPrintLineV(velmora::AcpLiteral(format), args);
}

void FlushTraceLog()
{
    TraceFile& file = TraceFile::Get();
    if (file.On())
        file.Flush();
}

void FlushTraceLogAfterCrash()
{
    // Nothing made here: the allocator may be held by the thread that faulted.
    if (TraceFile* file = TraceFile::Started())
        file->FlushAfterCrash();
}

void WriteLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogV(format, args);
    va_end(args);
}

namespace {
void ConsoleLine(const char* text, DWORD handle);
}

void ConsoleMessage(const char* text)
{
    ConsoleLine(text, STD_ERROR_HANDLE);
}

void ConsoleResult(const char* text)
{
    ConsoleLine(text, STD_OUTPUT_HANDLE);
}

namespace {
void ConsoleLine(const char* text, DWORD handle)
{
    if (!text)
        return;
    // Program text is in the installation's code page; the console reads UTF-8.
    std::string out;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n > 0) {
        std::vector<WCHAR> wide(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
        int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
        if (m > 0) {
            out.assign(size_t(m), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, out.data(), m, nullptr, nullptr);
            out.resize(strlen(out.c_str()));
        }
    }
    if (out.empty())
        out = text;
    out += "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(handle), out.data(), DWORD(out.size()), &written, nullptr);
}
}  // namespace
