// Shared fixture of the window-manager tests: a class whose procedure logs
// every message (and CBT hook calls) into one sequence, and helpers to
// compare a sequence with an expected table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform_test.h"
#include "windows.h"

namespace usertest {

struct Entry {
  HWND hwnd;
  UINT msg;  // hook calls are 0x10000 + HCBT_ code
  WPARAM wp;
  LPARAM lp;
};

constexpr UINT kHook = 0x10000;
constexpr WPARAM kAny = (WPARAM)-12345;

struct Expect {
  int who;  // index into the window table given to Match; -1 any
  UINT msg;
  WPARAM wp = kAny;
};

std::vector<Entry>& Log();
void ClearLog();
// Messages the tables leave out: painting and text queries.
bool IsNoise(UINT msg);
std::string Name(UINT msg);
// Compares the log (noise removed) with the expected table; windows[i] is who == i.
::testing::AssertionResult Match(const std::vector<Expect>& expected, const std::vector<HWND>& windows);

// Window class "LogWnd" (CS_DBLCLKS "LogDbl", plain "LogPlain"): logs, then DefWindowProc.
// A per-window override may be installed with SetOverride.
using Override = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, bool* handled);
void SetOverride(Override o);
void RegisterClasses();
HWND MakeTop(const char* cls, DWORD style, int x, int y, int w, int h, DWORD ex = 0);
HWND MakeChild(HWND parent, DWORD style, int x, int y, int w, int h, int id = 1, const char* cls = "LogWnd");
void InstallCbtHook();
void RemoveCbtHook();

// Starts Xvfb on a free display (for the SDL screen); the display number, or
// -1 with a reason (what the server said, when it said something).
int StartXvfb(pid_t& pid, std::string& why, const char* screen = "1280x1024x24");
// Whether Xvfb is installed (on the PATH): a test that finds none is skipped,
// one whose Xvfb does not start fails with the reason.
bool XvfbInstalled();
// Stops an Xvfb of StartXvfb; "" when it ended cleanly, else how it ended.
std::string StopXvfb(pid_t pid);

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The SDL screen on an Xvfb of its own, made the process's DISPLAY for the
// test; name_ is its display (":N"), empty with why_ when there is none.
class SdlOnXvfbTest : public UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  pid_t pid_ = -1;
  std::string name_, why_;

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace usertest
