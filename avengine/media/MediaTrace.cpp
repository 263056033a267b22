#include "MediaTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "MediaLogPrint.h"
#include "platform_internal.h"

namespace {
std::atomic<MediaTraceHook> g_hook{nullptr};
}

void MediaTraceSetHook(MediaTraceHook hook) { g_hook.store(hook); }

void MediaTrace(int level, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  // Formats are the program's UTF-8 text; the line is in the code page.
  std::vsnprintf(line, sizeof line, velmora::AcpLiteral(fmt), ap);
  va_end(ap);
  if (MediaTraceHook hook = g_hook.load()) hook(level, line);
  MediaLogPrintLevel(level, "%s", line);
}
