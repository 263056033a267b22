// Run by SuppressionsTest: our own code racing with itself where one side
// goes through a system library. ThreadSanitizer must report each under the
// suite's suppressions, which hide races inside those libraries only:
// - our code called from inside GLib (a callback of its main loop, as every
//   job of the web engine's thread is, or a thread GLib started);
// - our memory read or freed by a library call we make (GLib's and
//   fontconfig's copies, fontconfig's freeing of a pattern's strings), the
//   library's access made through the C library, which it calls.
// The first argument names the case.
#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// What both sides touch: a word, our buffer and a pattern's string.
int g_shared = 0;
char* g_text = nullptr;
FcPattern* g_pattern = nullptr;
const FcChar8* g_family = nullptr;

std::atomic<bool> g_firstDone{false};

// The first side: a thread of ours. The flag is relaxed, so the second side
// comes after it in time without a happens-before ThreadSanitizer would see.
void FirstSide(const std::string& what) {
  if (what == "FcPatternDestroy")
    printf("family %c\n", g_family[0]);
  else if (g_text)
    g_text[0] = 'O';
  else
    g_shared = 1;
  g_firstDone.store(true, std::memory_order_relaxed);
}

void WaitForFirstSide() {
  while (!g_firstDone.load(std::memory_order_relaxed)) {
  }
}

void SecondSide() {
  WaitForFirstSide();
  g_shared = 2;
}

gboolean FromMainLoop(gpointer loop) {
  SecondSide();
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

gpointer OnGLibThread(gpointer) {
  SecondSide();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const bool onText = what == "g_strdup" || what == "g_memdup2" || what == "FcStrPlus";
  if (onText) g_text = strdup("our text");
  if (what == "FcPatternDestroy") {
    g_pattern = FcPatternCreate();
    FcPatternAddString(g_pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Our Family"));
    FcChar8* family = nullptr;
    FcPatternGetString(g_pattern, FC_FAMILY, 0, &family);
    g_family = family;
  }
  std::thread first(FirstSide, what);
  if (what == "main-loop") {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add(FromMainLoop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } else if (what == "glib-thread") {
    g_thread_join(g_thread_new("second side", OnGLibThread, nullptr));
  } else if (onText || what == "FcPatternDestroy") {
    WaitForFirstSide();
    if (what == "g_strdup")
      g_free(g_strdup(g_text));
    else if (what == "g_memdup2")
      g_free(g_memdup2(g_text, strlen("our text") + 1));
    else if (what == "FcStrPlus")
      FcStrFree(FcStrPlus(reinterpret_cast<const FcChar8*>(g_text), reinterpret_cast<const FcChar8*>(".")));
    else
      FcPatternDestroy(g_pattern);
  } else {
    fprintf(stderr, "unknown case '%s'\n", what.c_str());
    first.join();
    return 2;
  }
  first.join();
  free(g_text);
  printf("done %d\n", g_shared);
  return 0;
}
