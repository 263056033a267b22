#include "ChatRecord.h"

#include <cstring>
#include <vector>

#include "platform_internal.h"

namespace {

bool IsHigh(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string ChatTextOnOneLine(const char* text) {
  std::string out;
  if (!text) return out;
  const size_t n = strlen(text);
  out.reserve(n);
  // Bytes below 0x20 and 0x7F are never part of a GBK, Big5 or UTF-8
  // character; the other breaks and controls exist in UTF-8 alone.
  const bool utf8 = GetACP() == CP_UTF8;
  std::string mark;
  auto breakMark = [&] {
    if (mark.empty()) mark = velmora::Utf8ToAcp(CHAT_BREAK_MARK_UTF8);
    out += mark;
  };
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = (unsigned char)text[i];
    const unsigned char c1 = i + 1 < n ? (unsigned char)text[i + 1] : 0,
                        c2 = i + 2 < n ? (unsigned char)text[i + 2] : 0;
    if (c == '\r' || c == '\n' || c == 0x0B || c == 0x0C) {
      if (c == '\r' && c1 == '\n') ++i;
      breakMark();
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (utf8 && c == 0xC2 && c1 >= 0x80 && c1 <= 0x9F) {  // U+0080..U+009F
      if (c1 == 0x85)
        breakMark();
      else
        out += ' ';
      ++i;
    } else if (utf8 && c == 0xE2 && c1 == 0x80 && (c2 == 0xA8 || c2 == 0xA9)) {  // U+2028, U+2029
      breakMark();
      i += 2;
    } else {
      out += (char)c;
    }
  }
  return out;
}

int ChatTextFits(const char* text, int maxBytes) {
  if (!text || maxBytes <= 0) return 0;
  const char* p = text;
  while (*p) {
    const char* next = CharNextA(p);
    if (next == p || next - text > maxBytes) break;
    p = next;
  }
  return (int)(p - text);
}

int ToWideText(const char* text, WCHAR* out, int outUnits) {
  if (!out || outUnits <= 0) return 0;
  if (outUnits > CHAT_MAX_UNITS) outUnits = CHAT_MAX_UNITS;
  std::vector<char> mapped;
  const char* src = text ? text : "";
  if (GetACP() != 950) {
    int need = LCMapStringA(2052, LCMAP_TRADITIONAL_CHINESE, src, -1, nullptr, 0);
    if (need > 0) {
      mapped.assign((size_t)need + 1, 0);
      if (LCMapStringA(2052, LCMAP_TRADITIONAL_CHINESE, src, -1, mapped.data(), need) > 0) src = mapped.data();
    }
  }
  int units = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
  std::vector<WCHAR> wide((size_t)(units > 0 ? units : 1), 0);
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, src, -1, wide.data(), units);
  int n = units > 0 ? units - 1 : 0;  // without the NUL
  if (n > outUnits - 1) {
    n = outUnits - 1;
    if (n > 0 && IsHigh(wide[(size_t)n - 1])) --n;  // keep a pair whole
  }
  memcpy(out, wide.data(), (size_t)n * sizeof(WCHAR));
  out[n] = 0;
  return n + 1;
}

int FromWideText(const WCHAR* units, int count, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  out[0] = 0;
  std::vector<WCHAR> text;
  for (int i = 0; i < count && units[i]; ++i) {
    WCHAR u = units[i];
    if (IsHigh(u) && i + 1 < count && IsLow(units[i + 1])) {
      text.push_back(u);
      text.push_back(units[++i]);
    } else if (IsHigh(u) || IsLow(u)) {
      text.push_back(0xFFFD);
    } else {
      text.push_back(u);
    }
  }
  // Converts the first n units; cut to the longest prefix that fits.
  auto convert = [&](int n, std::vector<char>& bytes) {
    bytes.clear();
    int need = n ? WideCharToMultiByte(CP_ACP, 0, text.data(), n, nullptr, 0, nullptr, nullptr) : 0;
    bytes.resize((size_t)need);
    if (need) WideCharToMultiByte(CP_ACP, 0, text.data(), n, bytes.data(), need, nullptr, nullptr);
    if (GetACP() != 950 && need) {
      bytes.push_back(0);
      int m = LCMapStringA(2052, LCMAP_SIMPLIFIED_CHINESE, bytes.data(), need, nullptr, 0);
      if (m > 0) {
        std::vector<char> mapped((size_t)m);
        if (LCMapStringA(2052, LCMAP_SIMPLIFIED_CHINESE, bytes.data(), need, mapped.data(), m) > 0) {
          bytes = mapped;
          return;
        }
      }
      bytes.pop_back();
    }
  };
  std::vector<char> bytes;
  int n = (int)text.size();
  convert(n, bytes);
  if ((int)bytes.size() > outSize - 1) {
    int lo = 0, hi = n;  // the largest unit count whose bytes fit
    while (lo < hi) {
      int mid = (lo + hi + 1) / 2;
      std::vector<char> probe;
      convert(mid, probe);
      if ((int)probe.size() <= outSize - 1)
        lo = mid;
      else
        hi = mid - 1;
    }
    if (lo > 0 && IsHigh(text[(size_t)lo - 1])) --lo;  // never end between the halves of a pair
    convert(lo, bytes);
  }
  if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());  // an empty vector may have no buffer
  out[bytes.size()] = 0;
  return (int)bytes.size();
}

int BuildChatRecord(COLORREF colour, const char* text, BYTE* out) {
  memcpy(out, &colour, 4);
  std::vector<WCHAR> wide(CHAT_MAX_UNITS);
  int units = ToWideText(text, wide.data(), CHAT_MAX_UNITS);
  for (int i = 0; i < units; ++i) {
    out[4 + 2 * i] = BYTE(wide[(size_t)i] & 0xFF);
    out[5 + 2 * i] = BYTE(wide[(size_t)i] >> 8);
  }
  return 4 + 2 * units;
}

BOOL ParseChatRecord(const BYTE* data, size_t length, COLORREF* colour, char* text, int textSize) {
  if (text && textSize > 0) text[0] = 0;
  if (!data || length <= 4) return FALSE;
  if (length > CHAT_MAX_PAYLOAD) length = CHAT_MAX_PAYLOAD;
  DWORD c;
  memcpy(&c, data, 4);
  if (colour) *colour = c;
  int count = (int)((length - 4) / 2);
  std::vector<WCHAR> units((size_t)count);
  for (int i = 0; i < count; ++i) units[(size_t)i] = WCHAR(data[4 + 2 * i] | (data[5 + 2 * i] << 8));
  FromWideText(units.data(), count, text, textSize);
  return TRUE;
}
