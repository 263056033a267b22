// The picture tools' common part: pump the thread's messages, then save the
// desktop as shown (from SDL2's window when it is the screen) as a PNG in
// g_out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "afxwin.h"
#include "platform_test.h"

namespace shots {

inline std::string g_out;
inline bool g_sdl = false;

inline void Run() {
  MSG msg;
  for (int i = 0; i < 10000 && ::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
    if (CWnd::WalkPreTranslateTree(NULL, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// Sizes the screen (WIDTHxHEIGHT from size when given, else width x height;
// 0 x 0 keeps the platform's) and starts it before any window: SDL2 when
// VELMORA_DISPLAY=sdl, else headless.
inline bool StartScreen(const char* size, int width, int height) {
  int w = 0, h = 0;
  if (size && std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
    width = w;
    height = h;
  }
  if (width > 0 && height > 0) {
    RECT screen = {0, 0, width, height};
    PlatformTest_SetMonitors(&screen, 1);
  }
  const char* display = std::getenv("VELMORA_DISPLAY");
  g_sdl = display && std::string(display) == "sdl";
  if (!g_sdl) {
    PlatformTest_UseHeadlessDisplay();
    return true;
  }
  std::string error;
  if (PlatformTest_UseSdlDisplay(&error)) return true;
  std::fprintf(stderr, "SDL2 screen: %s\n", error.c_str());
  return false;
}

inline bool Shot(const std::string& name) {
  Run();
  std::string path = g_out + "/" + name + ".png";
  if (!g_sdl) {
    if (!PlatformTest_SaveDesktopPng(path.c_str())) return false;
  } else {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!PlatformTest_PresentAndScreenshot(px, w, h)) {
      std::fprintf(stderr, "no screenshot from the screen\n");
      return false;
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!bmp) return false;
    std::copy(px.begin(), px.end(), static_cast<uint32_t*>(bits));
    const bool saved = PlatformTest_SaveBitmapPng(bmp, path.c_str()) != FALSE;
    ::DeleteObject(bmp);
    if (!saved) return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace shots
