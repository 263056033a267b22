// Owner-drawn menu texts: widths in the default GUI font, kept per code page
// and text (a popup is built anew at each opening, and measuring its items on
// a fresh DC each time costs more than drawing them), and one-line drawing.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "afxwin.h"

namespace velmfc {

// The width `measure` gives for `text`, asked once per code page and
// measure.
inline int MenuTextWidth(const CString& text, int (*measure)(const CString&)) {
  static std::mutex lock;
  static auto* widths = new std::unordered_map<std::string, int>;
  std::string key = std::to_string((uintptr_t)measure) + ':' + std::to_string(::GetACP()) + ':' + (const char*)text;
  {
    std::lock_guard<std::mutex> g(lock);
    auto it = widths->find(key);
    if (it != widths->end()) return it->second;
  }
  int w = measure(text);
  std::lock_guard<std::mutex> g(lock);
  if (widths->size() >= 4096) widths->clear();
  widths->emplace(std::move(key), w);
  return w;
}

// One line of an item's text in the DC's font, centred in the height of `r`
// and set at its left or right edge, clipped to `r`: what DrawText draws with
// DT_SINGLELINE | DT_VCENTER | DT_LEFT (or DT_RIGHT). Text without a '&'
// prefix is drawn straight, without DrawText measuring and laying it out
// first.
inline void DrawMenuText(HDC dc, const CString& text, const RECT& r, bool right) {
  if (text.Find('&') >= 0 || r.right < r.left || r.bottom < r.top || ::GetMapMode(dc) != MM_TEXT) {
    RECT tr = r;
    ::DrawText(dc, text, -1, &tr, DT_SINGLELINE | DT_VCENTER | (right ? DT_RIGHT : DT_LEFT));
    return;
  }
  TEXTMETRIC tm = {};
  ::GetTextMetrics(dc, &tm);
  UINT align = ::SetTextAlign(dc, (right ? TA_RIGHT : TA_LEFT) | TA_TOP | TA_NOUPDATECP);
  ::ExtTextOut(dc, right ? r.right : r.left, r.top + (r.bottom - r.top - tm.tmHeight) / 2, ETO_CLIPPED, &r, text,
               (UINT)std::strlen(text), NULL);
  ::SetTextAlign(dc, align);
}

}  // namespace velmfc
