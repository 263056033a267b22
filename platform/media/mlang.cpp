// The multi-language service over the process's locale settings.
#include "mlang.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "one_interface.h"

namespace {

struct LocaleName {
  LCID lcid;
  const char* rfc1766;
};

const LocaleName kLocales[] = {
    {0x0409, "en-US"}, {0x0809, "en-GB"}, {0x0804, "zh-CN"}, {0x0404, "zh-TW"}, {0x0C04, "zh-HK"},
    {0x0411, "ja-JP"}, {0x0412, "ko-KR"}, {0x0407, "de-DE"}, {0x040C, "fr-FR"}, {0x0410, "it-IT"},
    {0x0C0A, "es-ES"}, {0x0419, "ru-RU"}, {0x0416, "pt-BR"}, {0x0413, "nl-NL"},
};

// "zh_CN.UTF-8" -> "zh-CN"
std::string posixToRfc(const char* v) {
  std::string s;
  for (; *v && *v != '.' && *v != '@'; ++v) s += *v == '_' ? '-' : *v;
  return s;
}

LCID defaultLcid() {
  const char* v = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    v = std::getenv(var);
    if (v && *v) break;
    v = nullptr;
  }
  if (!v) return 0x0409;
  std::string rfc = posixToRfc(v);
  for (const LocaleName& l : kLocales)
    if (strcasecmp(l.rfc1766, rfc.c_str()) == 0) return l.lcid;
  return 0x0409;
}

class MultiLanguage : public velmora::media::OneInterfaceObject<IMultiLanguage, IID_IMultiLanguage> {
 public:
  HRESULT STDMETHODCALLTYPE GetRfc1766FromLcid(LCID lcid, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const LocaleName& l : kLocales)
      if (l.lcid == lcid) {
        OLECHAR w[16] = {};
        for (size_t i = 0; l.rfc1766[i] && i < 15; ++i) w[i] = OLECHAR(l.rfc1766[i]);
        *out = SysAllocString(w);
        return *out ? S_OK : E_OUTOFMEMORY;
      }
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetLcidFromRfc1766(LCID* out, BSTR name) override {
    if (!out || !name) return E_POINTER;
    std::string n;
    for (OLECHAR* p = name; *p; ++p) n += char(*p);
    for (const LocaleName& l : kLocales)
      if (strcasecmp(l.rfc1766, n.c_str()) == 0) {
        *out = l.lcid;
        return S_OK;
      }
    return E_INVALIDARG;
  }
};

}  // namespace

LCID WINAPI GetUserDefaultLCID() { return defaultLcid(); }
LCID WINAPI GetSystemDefaultLCID() { return defaultLcid(); }

HRESULT multilanguage_create(REFIID riid, void** ppv) {
  auto* obj = new (std::nothrow) MultiLanguage;
  if (!obj) return E_OUTOFMEMORY;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}
