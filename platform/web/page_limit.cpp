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
//
// At that wall a page's script is refused memory and may hold what it has,
// while the engine's own look, which counts less of the process than the
// kernel does, stays below its stop for good. So the process watches how
// close it has come to the wall and, there, asks its pages' views to end it
// (engine_page.cpp tells the page as stopped for its memory), or ends itself
// where its main thread does not get to ask.
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "page_limit.h"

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

WebKitWebExtension* g_extension = nullptr;
std::set<guint64>& PageIds() {  // the main thread's
  static auto* ids = new std::set<guint64>;
  return *ids;
}

// On the main thread: each page's view is asked to end this process.
gboolean AskToBeEnded(gpointer) {
  for (guint64 id : PageIds())
    if (WebKitWebPage* page = webkit_web_extension_get_page(g_extension, id))
      webkit_web_page_send_message_to_view(page, webkit_user_message_new(velweb::kMemoryLimitMessage, nullptr), nullptr,
                                           nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// Looks four times a second at what the process has mapped against its
// limit: within `margin` of it, the kernel refuses the script's next pieces.
void WatchTheWall(unsigned long long limit, unsigned long long margin) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (StatusBytes("VmData") + margin < limit) continue;
    fprintf(stderr, "velweb: a page's web process reached its memory limit and is ended\n");
    g_main_context_invoke(nullptr, AskToBeEnded, nullptr);
    // The view ends it at once; a main thread held by the page's script never
    // gets to ask.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    _exit(1);
  }
}

}  // namespace

// The user data: the limit in MB (a GVariant "u").
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* data) {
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
  g_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                     PageIds().insert(webkit_web_page_get_id(page));
                   }),
                   nullptr);
  // The wall's margin: an eighth of the limit, at least 64 MB (the script
  // engine asks for its heap in pieces of tens of MB).
  const unsigned long long margin = std::max(limit / 8, 64ull << 20);
  std::thread(WatchTheWall, (unsigned long long)r.rlim_cur, margin).detach();
}
