// LCMapStringA for the two Chinese script maps of locale 2052, over ICU's
// Hans-Hant transliterators. Text goes through UTF-16 in the ANSI code
// page; other locales and maps are not implemented (they fail). ICU is
// mapped at the first such call, not at every program's start.

#include <dlfcn.h>
#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "kernel_internal.h"

namespace {

// One transliterator per direction, opened once; ICU's are not safe to use
// from two threads at once, so each has its lock.
struct Translit {
  std::mutex lock;
  UTransliterator* trans = nullptr;
  bool tried = false;
};

Translit g_toHant, g_toHans;

#define VELMORA_ICU_STR2(x) #x
#define VELMORA_ICU_STR(x) VELMORA_ICU_STR2(x)

// ICU's entry points carry its major version in their names.
struct IcuFunctions {
  decltype(&utrans_openU) open = nullptr;
  decltype(&utrans_transUChars) trans = nullptr;
};

const IcuFunctions* Icu() {
  static const IcuFunctions* const lib = []() -> const IcuFunctions* {
    void* h = dlopen("libicui18n.so." VELMORA_ICU_STR(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static IcuFunctions f;
    f.open = reinterpret_cast<decltype(f.open)>(dlsym(h, VELMORA_ICU_STR(utrans_openU)));
    f.trans = reinterpret_cast<decltype(f.trans)>(dlsym(h, VELMORA_ICU_STR(utrans_transUChars)));
    return f.open && f.trans ? &f : nullptr;
  }();
  return lib;
}

bool Transform(Translit& t, const char* id, std::vector<UChar>& text) {
  std::lock_guard<std::mutex> guard(t.lock);
  const IcuFunctions* icu = Icu();
  if (!icu) return false;
  if (!t.tried) {
    t.tried = true;
    UErrorCode err = U_ZERO_ERROR;
    std::vector<UChar> name;
    for (const char* p = id; *p; ++p) name.push_back((UChar)*p);
    t.trans = icu->open(name.data(), (int32_t)name.size(), UTRANS_FORWARD, nullptr, 0, nullptr, &err);
    if (U_FAILURE(err)) t.trans = nullptr;
  }
  if (!t.trans) return false;
  int32_t len = (int32_t)text.size();
  int32_t limit = len;
  // The script maps are one to one in length for nearly all characters;
  // leave room for the few that grow.
  text.resize((size_t)len * 2 + 16);
  UErrorCode err = U_ZERO_ERROR;
  icu->trans(t.trans, text.data(), &len, (int32_t)text.size(), 0, &limit, &err);
  if (U_FAILURE(err)) return false;
  text.resize((size_t)len);
  return true;
}

}  // namespace

int WINAPI LCMapStringA(LCID locale, DWORD flags, LPCSTR src, int srcLen, LPSTR dst, int dstLen) {
  bool toHans = flags == LCMAP_SIMPLIFIED_CHINESE, toHant = flags == LCMAP_TRADITIONAL_CHINESE;
  if (locale != 2052 || (!toHans && !toHant) || !src || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (srcLen < 0) srcLen = (int)strlen(src) + 1;
  if (srcLen == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int units = MultiByteToWideChar(CP_ACP, 0, src, srcLen, nullptr, 0);
  std::vector<UChar> text((size_t)units);
  std::vector<WCHAR> wide((size_t)units);
  MultiByteToWideChar(CP_ACP, 0, src, srcLen, wide.data(), units);
  for (int i = 0; i < units; ++i) text[(size_t)i] = (UChar)wide[(size_t)i];
  if (!Transform(toHans ? g_toHans : g_toHant, toHans ? "Hant-Hans" : "Hans-Hant", text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  wide.assign(text.begin(), text.end());
  int need = WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
  if (dstLen == 0) return need;
  if (need > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), dst, dstLen, nullptr, nullptr);
}
