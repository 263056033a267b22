// The hard memory limit of a page's web process: an extension the engine
// loads into each web process it starts (inside the page's sandbox), run
// before the process is given any page.
//
// The engine's own watch over its web processes looks once a second, so a
// page could take several times its limit before it was stopped. Here the
// kernel holds it: RLIMIT_DATA on the web process, so that every private
// writable mapping past the limit fails at once. The script engine then
// throws ("out of memory") or ends the process, which the program tells as a
// stopped page. The limit counts from what the process has mapped when it
// starts (the script engine reserves tens of GB of address space up front,
// most of it never touched), less what it already holds, so that the memory
// the process holds of its own never passes the limit. Address-space limits (RLIMIT_AS)
// would count those reservations and the toolkit's libraries too; the
// reservation of the engine's array-buffer cage is the one that would let a
// page's buffers past any limit, and the engine leaves it out of the web
// processes it starts (engine_page.cpp).
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <cstring>

namespace {

// A "Name:   N kB" line of /proc/self/status, in bytes; 0 when missing.
unsigned long long StatusBytes(const char* name) {
  FILE* f = fopen("/proc/self/status", "re");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  const size_t n = strlen(name);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, name, n) == 0 && line[n] == ':') {
      if (sscanf(line + n + 1, "%llu", &kb) != 1) kb = 0;
      break;
    }
  fclose(f);
  return kb * 1024;
}

}  // namespace

// The user data: the limit in MB (a GVariant "u").
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*, GVariant* data) {
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_UINT32)) {
    fprintf(stderr, "velweb: a web process without its memory limit ends\n");
    _exit(1);
  }
  const unsigned long long limit = (unsigned long long)g_variant_get_uint32(data) << 20;
  // What the process holds of its own (not the pages of files, which the
  // system shares and takes back) against what it has mapped.
  const unsigned long long mapped = StatusBytes("VmData"), held = StatusBytes("RssAnon");
  // Without the figures there is no limit to set: no page runs unlimited.
  if (mapped == 0 || held == 0) {
    fprintf(stderr, "velweb: a web process that cannot read its memory ends\n");
    _exit(1);
  }
  const unsigned long long room = limit > held ? limit - held : 0;
  const rlimit r{rlim_t(mapped + room), rlim_t(mapped + room)};
  if (setrlimit(RLIMIT_DATA, &r) != 0) {
    fprintf(stderr, "velweb: a web process whose memory limit was not set ends\n");
    _exit(1);
  }
}
