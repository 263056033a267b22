// The user-interface language of each thread: the language the platform's
// own texts (common dialogs, message box buttons) are shown in.

#include "kernel_internal.h"

namespace {

constexpr LANGID kDefaultUiLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
thread_local LANGID t_uiLanguage = kDefaultUiLanguage;

}  // namespace

LANGID WINAPI SetThreadUILanguage(LANGID LangId) {
  t_uiLanguage = LangId ? LangId : kDefaultUiLanguage;
  return t_uiLanguage;
}

LANGID WINAPI GetThreadUILanguage() { return t_uiLanguage; }
