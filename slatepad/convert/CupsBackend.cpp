// velmoraprint: the print service's backend of the whiteboard's printer.
// `printerinstall` sets up a queue whose device is "velmoraprint:/"; the
// print service (CUPS) runs this program for each job with the job's PDF on
// standard input (or in a file) and these arguments:
//
//   velmoraprint JOB-ID USER TITLE COPIES OPTIONS [FILE]
//   velmoraprint                    (lists the device)
//
// It turns the pages into pictures, as the whiteboard's own printer side
// does, writes them into the folder the whiteboard's shared block names,
// and hands them over through that block and its mutex: base name, page
// count, then state 3. The whiteboard opens them on a board. The block is
// the one of the user's runtime folder, else that of the newest program
// started with VELMORA_HOME whose whiteboard left a note of its folder.
//
// Installed into the service's backend folder (/usr/lib/cups/backend) owned
// by root with mode 0700, the service runs it as root: it takes the job's
// input, then becomes the job's user before it reads or writes anything
// else, and reaches only that user's whiteboard. The job's user is taken
// only when the service authenticated him (see Authenticated), and a job
// takes at most about two minutes of the queue, which serves one job at a
// time.
#include "DocConvert.h"

#include "VPrinterClient.h"
#include "platform_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The service's exit codes.
enum { BACKEND_OK = 0, BACKEND_FAILED = 1 };

// The pages one print may put on a board (the rest of a longer document
// is left out; each page is also kept within docconvert::kMaxPageSide).
constexpr int kMaxPrintPages = 500;

// What one job may take from the others: all of it within two minutes,
// each page within 30 s (VELMORA_TOOL_TIMEOUT and VELMORA_PAGE_TIMEOUT set
// others). A job that made pages has at least kHandOverMs more to hand them
// to a whiteboard that still holds an earlier print.
constexpr long kJobSeconds = 120;
constexpr long kPageSeconds = 30;
constexpr DWORD kHandOverMs = 10000;

// How long the whiteboard's lock is waited for at a time: its holders keep
// it for a few reads and writes.
constexpr DWORD kLockWaitMs = 5000;

int Fail(const char* text)
{
    fprintf(stderr, "ERROR: %s\n", text);
    return BACKEND_FAILED;
}

bool Lock(HANDLE mutex)
{
    const DWORD r = WaitForSingleObject(mutex, kLockWaitMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;  // a holder that died leaves the block as it was
}

long SecondsFromEnv(const char* name, long fallback)
{
    const char* v = getenv(name);
    return v && atol(v) > 0 ? atol(v) : fallback;
}

std::string Field(const char* f, size_t size)
{
    return std::string(f, strnlen(f, size));
}

// The job's title as a page-file base name: plain letters, digits, blanks,
// '-' and '_' (the rest '_'; the name travels through the whiteboard's code
// page), without an extension, at most 64 bytes, then the job id so that two
// prints of one document do not share files.
std::string BaseName(const std::string& title, const std::string& jobId)
{
    std::string t = title.substr(title.find_last_of("/\\") + 1);
    const size_t dot = t.rfind('.');
    if (dot != std::string::npos && dot > 0)
        t.resize(dot);
    std::string out;
    for (char c : t) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '-' || c == '_';
        out += plain ? c : '_';
        if (out.size() == 64)
            break;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return (out.empty() ? std::string("print") : out) + "-" + jobId;
}

bool AllDigits(const std::string& s)
{
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A folder of uid's own that no one else may enter.
bool OwnPrivateFolder(const std::string& dir, uid_t uid)
{
    struct stat st = {};
    return !dir.empty() && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & 077) == 0;
}

// Whether the print service authenticated the job's user. The user it
// names is whoever the printing program said it printed for (`lp -U`),
// unless the queue's operation policy made the service authenticate the
// client (printerinstall gives it the policy "authenticated": local clients
// by their peer credentials, others by password). The service then names
// the user it authenticated in AUTH_USERNAME. It names one there also for a
// queue that asks its clients for credentials to pass on (auth-info-required
// other than none): those are any the client gives, so that queue vouches
// for no one.
bool Authenticated(const char* user)
{
    const char* asked = getenv("AUTH_INFO_REQUIRED");
    const char* authenticated = getenv("AUTH_USERNAME");
    return asked && !strcmp(asked, "none") && authenticated && *authenticated && !strcmp(authenticated, user);
}

// Root becomes the job's user (groups, group, user, in that order).
bool BecomeUser(const char* name)
{
    const passwd* pw = getpwnam(name);
    if (!pw)
        return false;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    const std::string home = pw->pw_dir ? pw->pw_dir : "/";
    if (initgroups(name, gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        return false;
    if (uid != 0 && (setuid(0) == 0 || geteuid() != uid))
        return false;
    setenv("HOME", home.c_str(), 1);
    setenv("USER", name, 1);
    setenv("LOGNAME", name, 1);
    unsetenv("XDG_CONFIG_HOME");
    return chdir(home.c_str()) == 0 || chdir("/") == 0;
}

bool CopyAll(int from, const std::string& to)
{
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    return close(out) == 0 && ok;
}

bool IsPdf(const std::string& path)
{
    char head[5] = {};
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    return n == 5 && memcmp(head, "%PDF-", 5) == 0;
}

// The program folders named by the whiteboards' notes (see
// VPrinterHomesFolder), the newest note first; notes are small.
std::vector<std::string> NotedHomes()
{
    const std::string notes = VPrinterHomesFolder();
    struct stat st = {};
    if (!OwnPrivateFolder(notes, geteuid()))
        return {};
    std::vector<std::pair<time_t, std::string>> found;
    if (DIR* d = opendir(notes.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // Opened without waiting (a FIFO named as a note would hold the
            // queue for good), and read only when it is a file of the user's.
            const int fd = open((notes + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                continue;
            char buf[4096];
            const ssize_t n =
                fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() ? read(fd, buf, sizeof buf) : -1;
            close(fd);
            if (n > 0 && n < ssize_t(sizeof buf) && buf[0] == '/' && !memchr(buf, 0, size_t(n)))
                found.emplace_back(st.st_mtime, std::string(buf, size_t(n)));
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> homes;
    for (auto& f : found)
        homes.push_back(std::move(f.second));
    return homes;
}

// The runtime folders where the user's programs keep their named objects
// ("" stands for no XDG_RUNTIME_DIR: the fallback in the home). The one this
// backend was given (by hand or a test; the service gives none) when it is
// the user's own; else for a user root became, his session's
// /run/user/<uid>, then the fallback, which a program started without a
// session uses; else the backend's own environment.
std::vector<std::string> RuntimeFolders(bool becameUser)
{
    const char* given = getenv("XDG_RUNTIME_DIR");
    if (given && *given && (!becameUser || OwnPrivateFolder(given, geteuid())))
        return {given};
    if (!becameUser)
        return {""};
    std::vector<std::string> out;
    const std::string session = "/run/user/" + std::to_string(geteuid());
    if (OwnPrivateFolder(session, geteuid()))
        out.push_back(session);
    out.emplace_back();
    return out;
}

// The user's whiteboard block and its mutex: in each runtime folder, the one
// of the folder itself (or of the VELMORA_HOME this backend was given), else
// the one of the newest noted program folder whose whiteboard still runs.
// The environment is left naming the folders of the block found. An empty
// reason when none was found; else why the block cannot be used.
bool OpenBlock(bool becameUser, HANDLE* map, HANDLE* mutex, ST_VPRINTER_SHARE** share, std::string* why)
{
    const char* givenHome = getenv("VELMORA_HOME");
    const std::string given = givenHome ? givenHome : "";
    for (const std::string& runtime : RuntimeFolders(becameUser)) {
        if (runtime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::vector<std::string> homes = NotedHomes();
        homes.insert(homes.begin(), given);
        for (size_t i = 0; i < homes.size(); i++) {
            const std::string& home = homes[i];
            if (std::find(homes.begin(), homes.begin() + ptrdiff_t(i), home) != homes.begin() + ptrdiff_t(i))
                continue;  // tried already
            if (home.empty())
                unsetenv("VELMORA_HOME");
            else
                setenv("VELMORA_HOME", home.c_str(), 1);
            *map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, VPRINTER_SHARE_NAME);
            *mutex = *map ? OpenMutexA(SYNCHRONIZE, FALSE, VPRINTER_SHARE_NAME "Mutex") : nullptr;
            *share =
                *mutex ? static_cast<ST_VPRINTER_SHARE*>(MapViewOfFile(*map, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
            if (*share) {
                if (!Lock(*mutex)) {
                    *why = "the whiteboard's lock was not free within " + std::to_string(kLockWaitMs / 1000) + " s";
                } else {
                    const bool ours = Field((*share)->szTag, sizeof((*share)->szTag)) == VPRINTER_TAG;
                    ReleaseMutex(*mutex);
                    if (ours)
                        return true;
                }
                UnmapViewOfFile(*share);
                *share = nullptr;
            }
            if (*mutex)
                CloseHandle(*mutex);
            if (*map)
                CloseHandle(*map);
            *map = *mutex = nullptr;
        }
    }
    return false;
}

// The block while no print is waiting in it; FALSE when it is not free by
// the deadline (or its lock is held too long). Holds the mutex on TRUE.
bool LockFreeBlock(HANDLE mutex, const ST_VPRINTER_SHARE* share, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (!Lock(mutex))
            return false;
        if (share->dwState != VPRINTER_STATE_SUBMITTED && share->dwState != VPRINTER_STATE_DONE)
            return true;
        ReleaseMutex(mutex);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Sleep(250);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        printf("direct velmoraprint:/ \"Velmora Virtual Printer\" \"Velmora Virtual Printer\"\n");
        return BACKEND_OK;
    }
    if (argc != 6 && argc != 7) {
        fprintf(stderr, "usage: velmoraprint job-id user title copies options [file]\n");
        return BACKEND_FAILED;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string jobId = argv[1];
    if (!AllDigits(jobId))
        return Fail("a job id that is not a number");
    if (!Authenticated(argv[2]))
        return Fail("the print service did not authenticate the job's user, so whose whiteboard it is cannot be "
                    "known: the job is refused (the queue needs the operation policy \"authenticated\", which "
                    "printerinstall gives it)");
    // The job's document, opened before the user is taken on: the service's
    // spool file is not the user's to read.
    int input = 0;
    if (argc == 7 && (input = open(argv[6], O_RDONLY | O_CLOEXEC)) < 0)
        return Fail("the job's file cannot be read");
    const bool becameUser = geteuid() == 0;
    if (becameUser && !BecomeUser(argv[2]))
        return Fail("the job's user is no user of this machine");

    HANDLE map = nullptr, mutex = nullptr;
    ST_VPRINTER_SHARE* share = nullptr;
    std::string why;
    if (!OpenBlock(becameUser, &map, &mutex, &share, &why))
        return Fail(why.empty() ? "no whiteboard of the user is open to take the pages" : why.c_str());
    // The board shows printed pages only while it has the drawing right:
    // refused now, the job's reason tells the user, and nothing waits
    // unseen in the block.
    HANDLE may = OpenEventA(SYNCHRONIZE, FALSE, VPRINTER_MAYSHOW_NAME);
    if (!may)
        return Fail("the whiteboard may not show printed pages now: it needs the drawing right of its "
                    "conference; print again once it has it");
    CloseHandle(may);
    if (!Lock(mutex))
        return Fail("the whiteboard's lock was not free in time");
    const std::string tag = Field(share->szTag, sizeof share->szTag);
    const std::string folderText = Field(share->szFolder, sizeof share->szFolder);
    ReleaseMutex(mutex);
    const std::string folder = velmora::MapPath(folderText.c_str());
    struct stat st = {};
    if (tag != VPRINTER_TAG || folderText.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid())
        return Fail("the whiteboard's folder is not there");

    const std::string base = BaseName(argv[3], jobId);
    int pages = 0;
    const std::string work = docconvert::MakeWorkFolder(folder);
    if (work.empty())
        return Fail("no work folder in the whiteboard's folder");
    const std::string pdf = work + "/job.pdf";
    if (!CopyAll(input, pdf)) {
        docconvert::RemoveTree(work);
        return Fail("the job's document could not be read");
    }
    if (!IsPdf(pdf)) {
        docconvert::RemoveTree(work);
        return Fail("the job is not a PDF document");
    }
    fprintf(stderr, "INFO: Turning the pages into pictures\n");
    std::string cut;
    docconvert::TimeLimits limits;
    limits.totalSeconds = SecondsFromEnv("VELMORA_TOOL_TIMEOUT", kJobSeconds);
    limits.deadline = start + std::chrono::seconds(limits.totalSeconds);
    limits.pageSeconds = SecondsFromEnv("VELMORA_PAGE_TIMEOUT", kPageSeconds);
    pages = docconvert::ToPages(pdf, work, folder, base, &cut, kMaxPrintPages, &limits);
    docconvert::RemoveTree(work);
    if (pages <= 0)
        return Fail(cut.empty() ? "the pages could not be turned into pictures" : ("no page was made: " + cut).c_str());
    // What was made before a cap or the time limit goes to the board.
    if (!cut.empty())
        fprintf(stderr, "WARNING: %s\n", cut.c_str());

    // The pages go to the whiteboard when no other print waits in the block
    // and it still names the folder they are in.
    if (!LockFreeBlock(
            mutex, share,
            std::max(limits.deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverMs))))
        return Fail("the whiteboard did not take an earlier print in time");
    if (Field(share->szFolder, sizeof share->szFolder) != folderText) {
        ReleaseMutex(mutex);
        return Fail("another whiteboard took over the printer meanwhile");
    }
    memset(share->szBaseName, 0, sizeof share->szBaseName);
    memcpy(share->szBaseName, base.data(), base.size());
    memset(share->szExt, 0, sizeof share->szExt);
    memcpy(share->szExt, VPRINTER_PAGE_EXT, strlen(VPRINTER_PAGE_EXT));
    share->dwPageCount = DWORD(pages);
    share->dwState = VPRINTER_STATE_DONE;
    ReleaseMutex(mutex);
    fprintf(stderr, "INFO: %d pages sent to the whiteboard\n", pages);
    UnmapViewOfFile(share);
    CloseHandle(map);
    CloseHandle(mutex);
    return BACKEND_OK;
}
