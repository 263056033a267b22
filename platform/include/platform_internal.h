// Linux-side services of the platform layer shared by its parts (gdi, user,
// media, net) and by our libraries' Linux glue (tcpwire). Not a Windows API.
// Implemented in platform/kernel.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Text in the ANSI code page (GetACP) at the stand-in's Linux edges, where
// UTF-8 is wanted (file names, FreeType, SDL2 input, the console). Both are
// the identity when the code page is UTF-8; what does not convert becomes
// U+FFFD or '?'.
std::string AcpToUtf8(std::string_view acp);
std::string Utf8ToAcp(std::string_view utf8);
// The program's own text written in its UTF-8 sources (a log line, a face
// name, a demo's caption) in the ANSI code page, for A functions and code-page
// files (ASCII text comes back as it is). The converted text is kept for the
// life of the process (one copy per text and code page), so the pointer can be
// used like the literal itself; meant for literals, not for changing text.
const char* AcpLiteral(const char* utf8) __attribute__((format_arg(1)));
// Bytes of the code-page character at s (n bytes there): 1 or 2 in a
// double-byte code page, 1 to 4 in UTF-8; 1 for a stray byte.
size_t AcpCharLen(const char* s, size_t n);
// The longest part of s (len bytes), at most max bytes, that ends on a whole character.
size_t AcpFit(const char* s, size_t len, size_t max);
// strncasecmp by characters of the code page: only single-byte ASCII letters
// fold, so a double-byte character's trail byte never matches a letter of
// another case. n bytes of b at most (SIZE_MAX: the whole strings).
int AcpCompareNoCase(const char* a, const char* b, size_t n = SIZE_MAX);
// The character at s[i] as Unicode; moves i past it. A stray byte is U+FFFD
// in a double-byte code page and stands for itself in UTF-8.
char32_t AcpDecode(const char* s, size_t len, size_t& i);
// s with every byte beyond ASCII written as %XX (upper-case hex), ASCII as
// it stands: the path, query and fragment of an address as a browser sends
// them.
std::string PercentEncodeBeyondAscii(std::string_view s);
// An address (UTF-8; as sent, ASCII) as a browser's address box shows it, in
// the code page: in its path, query and fragment, the UTF-8 of each
// character a reader sees for what it is, percent-encoded or not, becomes
// that character. What stays encoded: every escape of an ASCII character
// (%2F, %20, %25: decoded, they would change the address), controls, format
// characters (bidi controls), spaces beyond ASCII, characters that draw as
// nothing (unassigned, private use, default-ignorable), the lock signs, bytes
// that are no UTF-8 and characters the code page cannot write. The scheme
// and host stay as they are. Typed back into a browser, the readable form
// reaches the server as the address does.
std::string ReadableAddress(std::string_view address);

// The one platform clock in milliseconds (real monotonic time, or the
// manual clock that tests install). GetTickCount is its low 32 bits.
uint64_t NowMs();
// The same clock as the system's tick counter reads it: at most one
// scheduler tick (a few ms) behind NowMs, never ahead, and much cheaper to
// read. For time stamps that only need GetTickCount's coarseness (posted
// messages). Exact under the manual clock.
uint64_t CoarseNowMs();

// Wall-clock time in ms since 1970 (UTC) on the same clock: real time, or
// under the manual clock the real time when it was installed, moved on as
// the test advances it. For time stamps such as the loggers' time lines.
int64_t WallMs();
// WallMs as the system's tick reads it: at most a scheduler tick behind,
// much cheaper to read (the log's once-a-second time lines). Exact under
// the manual clock.
int64_t CoarseWallMs();

// Waits until fd is ready for `events` (poll(2) flags) or until timeoutMs of
// platform time pass (0xFFFFFFFF = INFINITE). Follows the manual clock when
// one is installed: the wait then ends on readiness or when the test
// advances the clock past the deadline. Returns >0 ready, 0 timeout, <0 error.
int WaitFd(int fd, short events, uint32_t timeoutMs);

// poll(2) over several fds with the same clock rules as WaitFd; revents
// are filled in as poll does. Returns the number of ready fds, 0 on
// timeout, <0 on error.
int WaitFds(pollfd* fds, size_t count, uint32_t timeoutMs);

// Maps a Windows path ("skins\\bg.bmp", "C:\\x\\y.ini") to a Linux path:
// backslashes become slashes, relative paths stay relative to the current
// folder, a missing name is resolved case-insensitively per component, and
// "X.exe"/"X.dll" map to our program X and library libX.so.
std::string MapPath(const char* winPath);

// Marks a file as private: the ini writer keeps it owner-only (0600) from
// the first byte of every save, whatever its mode was. New ini files are
// born owner-only anyway.
void MarkPrivateFile(const char* winPath);

// Folder of the running executable, or $VELMORA_HOME when set (no trailing slash).
std::string ProgramFolder();

// How many times SetCurrentDirectory has changed the process's current
// folder: what a relative name resolved to stays valid while this does not
// change, without asking the system for the folder (the programs change it
// through SetCurrentDirectory alone).
uint64_t CurrentFolderChanges();

// A screen setting of the environment (VELMORA_SCREEN, VELMORA_SCREEN_POS):
// the form named for this program (VELMORA_ROOMHOP_SCREEN for roomhop) when
// set, so that a program's own place does not pass to the programs it
// starts; else the plain one; null when neither is set.
const char* ScreenSetting(const char* name);

// Raises a console control event (CTRL_LOGOFF_EVENT when the display is
// lost) to the handlers of SetConsoleCtrlHandler, on their own thread. One
// that none handles ends the process with status 1. False when it could not
// be raised.
bool RaiseConsoleCtrlEvent(uint32_t event);
// Waits until the handlers have had every event raised so far, up to
// timeoutMs; false when they have not by then.
bool WaitRaisedConsoleCtrlEvents(uint32_t timeoutMs);

// Hooks of the program's process-wide services (the crash report): the
// thread hook runs on every thread the platform starts, before the thread's
// own work; the module hook after LoadLibrary has mapped a module. One of
// each per process; NULL removes it.
void SetThreadStartHook(void (*hook)());
void SetModuleLoadHook(void (*hook)());
// Runs the thread hook; called first on each thread the platform starts.
void RunThreadStartHook();
// The window manager's end of a thread the platform started, run when its
// work is done and before the thread counts as ended (its message queue
// goes first, as on Windows: nothing can be posted to an ended thread).
void SetThreadEndHook(void (*hook)());

}  // namespace velmora
