#include "MediaTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "MediaLogPrint.h"

namespace {
std::atomic<MediaTraceHook> g_hook{nullptr};
}

void MediaTraceSetHook(MediaTraceHook hook) { g_hook.store(hook); }

void MediaTrace(int level, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (MediaTraceHook hook = g_hook.load()) hook(level, line);
  MediaLogPrintLevel(level, "%s", line);
}
