// Stream headers for the library's tests, waiting on a condition with a
// deadline, and a viewer window's picture as luma against its source.
#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "amvideo.h"
#include "mmreg.h"
#include "windows.h"
#include "wingdi.h"
#include "TestWait.h"

namespace streamtest {

using Bytes = std::vector<BYTE>;

inline Bytes AudioBlock() {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_WMAUDIO2;
  w.nChannels = 2;
  w.nSamplesPerSec = 44100;
  w.cbSize = 10;
  Bytes b{2, BYTE(18 + 10)};
  const BYTE* p = reinterpret_cast<const BYTE*>(&w);
  b.insert(b.end(), p, p + 18);
  b.resize(b.size() + 10);
  return b;
}

inline Bytes VideoBlock(LONG w = 352, LONG h = 288) {
  VIDEOINFOHEADER v{};
  v.bmiHeader.biSize = 40;
  v.bmiHeader.biWidth = w;
  v.bmiHeader.biHeight = h;
  Bytes b{12, BYTE(88 + 4)};
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  b.insert(b.end(), p, p + 88);
  b.resize(b.size() + 4);
  return b;
}

// A header of media id `id` with an audio block, a video block or both.
inline Bytes Header(BYTE id, bool audio, bool video, LONG w = 352) {
  Bytes a = audio ? AudioBlock() : Bytes(), v = video ? VideoBlock(w) : Bytes();
  Bytes h{BYTE(id << 2 | (audio ? 1 : 0) | (video ? 2 : 0)), BYTE(a.size()), BYTE(v.size())};
  h.insert(h.end(), a.begin(), a.end());
  h.insert(h.end(), v.begin(), v.end());
  return h;
}

inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
  return veltest::WaitUntil(pred, timeoutMs);
}

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
  return n;
}

// The top-left w x h pixels of the window, top row first, as luma.
inline Bytes WindowLuma(HWND wnd, int w, int h) {
  HDC dc = GetDC(wnd);
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  Bytes y(size_t(w) * h);
  const BYTE* p = static_cast<const BYTE*>(bits);
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = BYTE(std::lround(0.257 * p[4 * i + 2] + 0.504 * p[4 * i + 1] + 0.098 * p[4 * i] + 16));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(wnd, dc);
  return y;
}

// The PSNR of a luma picture against a source of as many pixels (99 when
// they are the same).
inline double Psnr(const Bytes& a, const BYTE* b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = se / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace streamtest
