// Last error, debug and console output.
//
// Implements: Get/SetLastError, OutputDebugString (to standard error only
// with VELMORA_DEBUG_OUTPUT set, as UTF-8), AllocConsole/FreeConsole,
// the console writes of the standard handles, and the output capture of the
// tests.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"
#include "platform_internal.h"
#include "platform_test.h"

namespace velmora::kernel {
namespace {
thread_local DWORD t_lastError = 0;

}  // namespace

// Output capture of the tests; process-wide, see KernelState.
struct OutputState {
  std::mutex lock;
  bool capture = false;
  std::string debugOut;
  std::string consoleOut;
};

OutputState& Output() {
  static OutputState* state = new OutputState;
  return *state;
}

namespace {

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}
}  // namespace

void ConsoleWrite(int fd, const char* data, size_t len) {
  {
    std::lock_guard<std::mutex> lk(Output().lock);
    if (Output().capture) {
      Output().consoleOut.append(data, len);
      return;
    }
  }
  WriteAll(fd, data, len);
}

}  // namespace velmora::kernel

using namespace velmora::kernel;

DWORD WINAPI GetLastError() { return t_lastError; }
void WINAPI SetLastError(DWORD code) { t_lastError = code; }

// ---- output -------------------------------------------------------------------

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // The program's text is in the code page; what a debugger shows (and the
  // tests capture) is UTF-8.
  std::string shown_text = velmora::AcpToUtf8(text);
  {
    std::lock_guard<std::mutex> lk(Output().lock);
    if (Output().capture) {
      Output().debugOut += shown_text;
      return;
    }
  }
  // Debug output goes to a debugger, which nobody has attached by default:
  // standard error only when VELMORA_DEBUG_OUTPUT is set, so that a chatty
  // peer cannot fill the terminal or a redirected log.
  static const bool shown = [] {
    const char* v = getenv("VELMORA_DEBUG_OUTPUT");
    return v && *v && strcmp(v, "0") != 0;
  }();
  if (shown) WriteAll(2, shown_text.data(), shown_text.size());
}

BOOL WINAPI AllocConsole() { return TRUE; }
BOOL WINAPI FreeConsole() { return TRUE; }

void PlatformTest_CaptureOutput(BOOL capture) {
  std::lock_guard<std::mutex> lk(Output().lock);
  Output().capture = capture != FALSE;
}

std::string PlatformTest_TakeDebugOutput() {
  std::lock_guard<std::mutex> lk(Output().lock);
  std::string out;
  out.swap(Output().debugOut);
  return out;
}

std::string PlatformTest_TakeConsoleOutput() {
  std::lock_guard<std::mutex> lk(Output().lock);
  std::string out;
  out.swap(Output().consoleOut);
  return out;
}
