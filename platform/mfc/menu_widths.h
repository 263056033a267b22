// Widths of owner-drawn menu texts in the default GUI font, kept per code
// page and text: a popup is built anew at each opening, and measuring its
// items on a fresh DC each time costs more than drawing them.
#pragma once

#include <cstdint>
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

}  // namespace velmfc
