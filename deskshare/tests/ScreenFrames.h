// The numbered frames the sending peer draws and the tests expect.
#pragma once

#include <cstdint>
#include <vector>

#include "windows.h"

namespace screentest {

constexpr int kAreaX = 100, kAreaY = 100, kAreaW = 160, kAreaH = 120;

inline uint32_t FramePixel(int n, int x, int y) {
  return uint32_t((x * 3 + n * 17) & 255) << 16 | uint32_t((y * 5 + n * 29) & 255) << 8 |
         uint32_t(((x ^ y) + n * 7) & 255);
}

inline std::vector<uint32_t> Frame(int n) {
  std::vector<uint32_t> px(size_t(kAreaW) * kAreaH);
  for (int y = 0; y < kAreaH; y++)
    for (int x = 0; x < kAreaW; x++) px[size_t(y) * kAreaW + x] = FramePixel(n, x, y);
  return px;
}

// A borderless window at the broadcast area drawing frame n exactly.
class FramesWindow {
 public:
  bool Create() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "ScreenTestFrames";
    RegisterClassA(&wc);
    m_hwnd = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "frames", WS_POPUP | WS_VISIBLE, kAreaX, kAreaY, kAreaW,
                             kAreaH, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, LONG_PTR(this));
    Show(0);
    return m_hwnd != nullptr;
  }
  void Show(int n) {
    m_frame = n;
    InvalidateRect(m_hwnd, nullptr, FALSE);
    UpdateWindow(m_hwnd);
  }
  HWND Hwnd() const { return m_hwnd; }
  ~FramesWindow() {
    if (m_hwnd) DestroyWindow(m_hwnd);
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<FramesWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg != WM_PAINT || !self) return DefWindowProcA(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    auto px = Frame(self->m_frame);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kAreaW;
    bi.bmiHeader.biHeight = -kAreaH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    SetDIBitsToDevice(dc, 0, 0, kAreaW, kAreaH, 0, 0, 0, kAreaH, px.data(), &bi, DIB_RGB_COLORS);
    EndPaint(hwnd, &ps);
    return 0;
  }
  HWND m_hwnd = nullptr;
  int m_frame = 0;
};

// The key the tests' screen server expects of each user.
inline uint32_t KeyOf(uint16_t id) { return 0x51000000u + id * 7919u; }

}  // namespace screentest
