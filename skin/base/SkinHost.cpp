#include "SkinHost.h"

#include <cstdarg>
#include <cstdio>

namespace {
SkinHost s_host;
}  // namespace

void SetSkinHost(const SkinHost& host) { s_host = host; }

CFont* SkinUiFont() { return s_host.uiFont && s_host.uiFont->m_hObject ? s_host.uiFont : nullptr; }

CString SkinText(const char* key) { return s_host.text ? s_host.text(key) : CString("Not found"); }

void SkinRelabelDialog(CWnd* dialog, int dialogId) {
  if (s_host.relabelDialog) s_host.relabelDialog(dialog, dialogId);
}

void SkinLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (s_host.log)
    s_host.log(line);
  else
    ::OutputDebugString(line);
}

void SkinBoxShown(const char* title, const char* text) {
  if (s_host.boxShown) s_host.boxShown(title ? title : "", text ? text : "");
}
