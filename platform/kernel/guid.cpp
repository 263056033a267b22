// GUIDs: CoCreateGuid, StringFromGUID2, CLSIDFromString, IIDFromString,
// UuidCreate, UuidToString, UuidFromString, RpcStringFree.

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"

using namespace velmora::kernel;

// ---- GUIDs --------------------------------------------------------------------

namespace {
void FormatGuid(const GUID& g, char* out, bool braces, bool upper) {
  const char* f = upper ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                        : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
  char* p = out;
  if (braces) *p++ = '{';
  snprintf(p, 37, f, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
           g.Data4[5], g.Data4[6], g.Data4[7]);
  if (braces) {
    p[36] = '}';
    p[37] = 0;
  }
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses exactly "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (36 characters).
template <class Char>
bool ParseGuid(const Char* s, GUID* g) {
  static const int kDash[] = {8, 13, 18, 23};
  BYTE bytes[16];
  int nb = 0;
  for (int i = 0; i < 36; ++i) {
    if (!s[i]) return false;
    if (i == kDash[0] || i == kDash[1] || i == kDash[2] || i == kDash[3]) {
      if (s[i] != '-') return false;
      continue;
    }
    int hi = HexDigit(static_cast<int>(s[i]));
    int lo = s[i + 1] ? HexDigit(static_cast<int>(s[i + 1])) : -1;
    if (hi < 0 || lo < 0) return false;
    bytes[nb++] = static_cast<BYTE>(hi * 16 + lo);
    ++i;
  }
  g->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  g->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  memcpy(g->Data4, bytes + 8, 8);
  return true;
}
}  // namespace

HRESULT WINAPI CoCreateGuid(GUID* g) {
  if (!g) return E_INVALIDARG;
  BYTE b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += static_cast<size_t>(n);
  }
  memcpy(g, b, sizeof b);
  g->Data3 = static_cast<WORD>((g->Data3 & 0x0FFF) | 0x4000);  // version 4: random
  g->Data4[0] = static_cast<BYTE>((g->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return S_OK;
}

int WINAPI StringFromGUID2(REFGUID g, LPOLESTR out, int cchMax) {
  if (!out || cchMax < 39) return 0;
  char text[40];
  FormatGuid(g, text, true, true);
  for (int i = 0; i < 39; ++i) out[i] = static_cast<OLECHAR>(text[i]);
  return 39;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR s, LPCLSID g) {
  if (!g) return E_INVALIDARG;
  if (!s) {
    *g = GUID{};
    return S_OK;
  }
  if (s[0] != u'{' || !ParseGuid(s + 1, g) || s[37] != u'}' || s[38] != 0) return CO_E_CLASSSTRING;
  return S_OK;
}

HRESULT WINAPI IIDFromString(LPCOLESTR s, IID* g) {
  HRESULT hr = CLSIDFromString(s, g);
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

RPC_STATUS WINAPI UuidCreate(UUID* u) { return SUCCEEDED(CoCreateGuid(u)) ? RPC_S_OK : RPC_S_OUT_OF_MEMORY; }

RPC_STATUS WINAPI UuidToStringA(const UUID* u, RPC_CSTR* out) {
  if (!u || !out) return RPC_S_INVALID_STRING_UUID;
  char* text = static_cast<char*>(malloc(37));
  if (!text) return RPC_S_OUT_OF_MEMORY;
  FormatGuid(*u, text, false, false);
  *out = reinterpret_cast<RPC_CSTR>(text);
  return RPC_S_OK;
}

RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR s, UUID* u) {
  if (!u) return RPC_S_INVALID_STRING_UUID;
  if (!s) {
    *u = UUID{};
    return RPC_S_OK;
  }
  const char* c = reinterpret_cast<const char*>(s);
  if (!ParseGuid(c, u) || c[36] != 0) return RPC_S_INVALID_STRING_UUID;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* s) {
  if (s) {
    free(*s);
    *s = nullptr;
  }
  return RPC_S_OK;
}
