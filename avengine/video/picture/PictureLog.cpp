#include "PictureLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "VideoPicture.h"

#ifdef AVPICTURE_HAVE_CLOG
#include "MediaLogPrint.h"
#endif

namespace {
std::atomic<VideoPictureLogHook> g_hook{nullptr};
}

void VIDEOPictureSetLogHook(VideoPictureLogHook hook) { g_hook.store(hook); }

void PictureLog(int level, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (VideoPictureLogHook hook = g_hook.load()) hook(level, line);
#ifdef AVPICTURE_HAVE_CLOG
  VideoLogPrintLevel(&VideoLog(), level, "%s", line);
#endif
}
