// The multi-language service: RFC 1766 names of locales, and the user's
// default locale (from LC_ALL, LC_MESSAGES or LANG; "C"/"POSIX" or nothing
// set is en-US). Locales outside the table map to en-US.
#pragma once

#include "oleauto.h"

struct IMultiLanguage : public IUnknown {
  // A new BSTR the caller frees; E_INVALIDARG for a locale outside the table.
  virtual HRESULT STDMETHODCALLTYPE GetRfc1766FromLcid(LCID Locale, BSTR* pbstrRfc1766) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLcidFromRfc1766(LCID* pLocale, BSTR bstrRfc1766) = 0;
};

LCID WINAPI GetUserDefaultLCID();
LCID WINAPI GetSystemDefaultLCID();

// {275C23E2-3747-11D0-9FEA-00AA003F8646}
inline constexpr CLSID CLSID_CMultiLanguage = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
// {275C23E1-3747-11D0-9FEA-00AA003F8646}
inline constexpr IID IID_IMultiLanguage = {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
