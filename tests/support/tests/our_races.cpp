// Run by SuppressionsTest: our own code racing with itself, one side called
// from inside GLib (a callback of its main loop, as every job of the web
// engine's thread is, or a thread GLib started). ThreadSanitizer must report
// each under the suite's suppressions: they hide races inside the system
// libraries only.
// The first argument names the case.
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int g_shared = 0;
std::atomic<bool> g_firstDone{false};

// The first side: a thread of ours. The flag is relaxed, so the second side
// comes after it in time without a happens-before ThreadSanitizer would see.
std::thread FirstSide() {
  return std::thread([] {
    g_shared = 1;
    g_firstDone.store(true, std::memory_order_relaxed);
  });
}

void SecondSide() {
  while (!g_firstDone.load(std::memory_order_relaxed)) {
  }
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
  const char* what = argc > 1 ? argv[1] : "";
  std::thread first = FirstSide();
  if (!strcmp(what, "main-loop")) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add(FromMainLoop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } else if (!strcmp(what, "glib-thread")) {
    g_thread_join(g_thread_new("second side", OnGLibThread, nullptr));
  } else {
    fprintf(stderr, "unknown case '%s'\n", what);
    first.join();
    return 2;
  }
  first.join();
  printf("done %d\n", g_shared);
  return 0;
}
