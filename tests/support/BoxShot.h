// A picture of the next box a test makes: set the file, start a thread timer
// with ShootBox, then show the box; the timer saves the active window as a
// PNG once it is visible and answers the box with IDOK.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform_test.h"
#include "windows.h"

namespace boxshot {

inline std::string& File() {
  static std::string file;
  return file;
}

inline void CALLBACK ShootBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = ::GetActiveWindow();
  if (!box || !::IsWindowVisible(box)) return;
  ::KillTimer(nullptr, id);
  ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_TRUE(PlatformTest_SaveWindowPng(box, File().c_str())) << File();
  ::PostMessage(box, WM_COMMAND, IDOK, 0);
}

}  // namespace boxshot
