// Code pages: MultiByteToWideChar and WideCharToMultiByte (every code page
// is UTF-8), GetACP.

#include <cstring>

#include "kernel_internal.h"

using namespace velmora::kernel;

// ---- code pages ---------------------------------------------------------------

namespace {
// Decodes one UTF-8 sequence at s (n bytes left); returns its length and
// sets cp, or returns 0 for an invalid sequence (cp = U+FFFD, length 1).
int DecodeUtf8(const unsigned char* s, int n, char32_t* cp) {
  unsigned char c = s[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5) len = 0;
  if (len == 0 || len > n) {
    *cp = 0xFFFD;
    return 0;
  }
  char32_t v = c & (0xFF >> (len + 1));
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 0;
    }
    v = (v << 6) | (s[i] & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 0;
  }
  *cp = v;
  return len;
}
}  // namespace

int WINAPI MultiByteToWideChar(UINT, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (srcLen < 0) srcLen = static_cast<int>(strlen(src)) + 1;
  auto* s = reinterpret_cast<const unsigned char*>(src);
  int out = 0;
  auto put = [&](char16_t c) -> bool {
    if (dstLen > 0) {
      if (out >= dstLen) return false;
      dst[out] = c;
    }
    ++out;
    return true;
  };
  for (int i = 0; i < srcLen;) {
    char32_t cp;
    int len = DecodeUtf8(s + i, srcLen - i, &cp);
    if (len == 0) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      len = 1;
    }
    i += len;
    bool ok = cp >= 0x10000 ? put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))) &&
                                  put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)))
                            : put(static_cast<char16_t>(cp));
    if (!ok) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
  }
  return out;
}

int WINAPI WideCharToMultiByte(UINT, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR,
                               LPBOOL usedDefault) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefault) *usedDefault = FALSE;
  if (srcLen < 0) {
    srcLen = 0;
    while (src[srcLen]) ++srcLen;
    ++srcLen;
  }
  int out = 0;
  for (int i = 0; i < srcLen; ++i) {
    char32_t cp = src[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < srcLen && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    char buf[4];
    int n;
    if (cp < 0x80) {
      buf[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18));
      buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (dstLen > 0) {
      if (out + n > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(dst + out, buf, n);
    }
    out += n;
  }
  return out;
}

UINT WINAPI GetACP() { return CP_UTF8; }
