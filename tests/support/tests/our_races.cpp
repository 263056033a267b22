// Run by SuppressionsTest: our own code racing with itself where one side
// goes through a system library. ThreadSanitizer must report each under the
// suite's suppressions, which hide races inside those libraries only:
// - our code called from inside GLib (a callback of its main loop, as every
//   job of the web engine's thread is, or a thread GLib started);
// - our memory read or freed by a library call we make (GLib's and
//   fontconfig's copies, fontconfig's freeing of a pattern's strings), the
//   library's access made through the C library, which it calls;
// - our work on a thread a library started: a GTask function of ours, a job
//   of our own thread pool that GLib gives a thread GIO started and left
//   idle, GIO's reading into our buffer for a read we asked for, and our
//   GTask freeing a buffer we read afterwards;
// - our buffer freed by a library's own work on its thread (GIO's D-Bus
//   thread lets go of a message we sent, with our buffer attached), then
//   read by us;
// - two of our threads writing one variable while libpulse hands a block
//   of its own from one to the other through its free lists;
// - a thread's thread-local variable in a library opened with dlopen, read
//   by another thread after the first one ended, before or after the C
//   library frees it.
// - the loader's name of a library, read by us on one thread while another
//   closes the library.
// And those that must stay quiet: the C library's freeing of an ended
// thread's thread-local blocks, and the loader's freeing of its record of a
// library another thread opened, as it closes it: hand-offs under the C
// library's and the loader's locks, which ThreadSanitizer cannot see.
// The first argument names the case; the second, for the thread-local
// cases, the library that holds the variable; the third, for the loader's
// cases, the library opened and closed.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gio/gio.h>
#include <glib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

void TaskSecondSide(GTask* task, gpointer, gpointer, GCancellable*) {
  SecondSide();
  g_task_return_boolean(task, TRUE);
}

void TaskDone(GObject*, GAsyncResult*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

// Runs a GTask of ours on GIO's threads and returns when it is done.
void RunTask(GTaskThreadFunc function) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GTask* task = g_task_new(nullptr, nullptr, TaskDone, loop);
  g_task_run_in_thread(task, function);
  g_object_unref(task);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

void TaskDoesNothing(GTask* task, gpointer, gpointer, GCancellable*) { g_task_return_boolean(task, TRUE); }

void PoolJob(gpointer, gpointer) { SecondSide(); }

// A job of our own pool on the thread GIO started for a GTask: GLib keeps
// a pool's idle thread half a second, then for any pool.
bool OurPoolJobOnGiosThread() {
  RunTask(TaskDoesNothing);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (g_thread_pool_get_num_unused_threads() == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sched_yield();
  }
  GThreadPool* pool = g_thread_pool_new(PoolJob, nullptr, 1, FALSE, nullptr);
  g_thread_pool_push(pool, &g_shared, nullptr);
  g_thread_pool_free(pool, FALSE, TRUE);
  return true;
}

void ReadDone(GObject* stream, GAsyncResult* result, gpointer loop) {
  g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

// GIO reads into our buffer on one of its threads while we write it.
void GiosReadIntoOurBuffer() {
  GFile* file = g_file_new_for_path("/proc/self/exe");
  GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_input_stream_read_async(G_INPUT_STREAM(stream), g_text, 8, G_PRIORITY_DEFAULT, nullptr, ReadDone, loop);
  FirstSide("read-async");
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_object_unref(stream);
  g_object_unref(file);
}

void TaskFreesOurBuffer(GTask* task, gpointer, gpointer, GCancellable*) {
  g_free(g_text);
  g_task_return_boolean(task, TRUE);
}

void ReadAfterTheFree() { printf("text %c\n", g_text[0]); }

// Holds each message GIO's D-Bus thread is about to send until our main
// thread has let go of it, so that the thread's own release of the message
// is the last, and frees what the message holds.
std::atomic<bool> g_mainLetGo{false}, g_ourBufferFreed{false};

bool WaitFor(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!flag.load(std::memory_order_relaxed)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sched_yield();
  }
  return true;
}

GDBusMessage* HoldTheMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (!incoming) WaitFor(g_mainLetGo);
  return message;
}

// The message's data is let go of in the order it was set: this comes
// after GLib freed our buffer, on the thread that did.
std::atomic<bool> g_freedOnMain{false};
pthread_t g_main;

void AfterOurBufferWasFreed(gpointer) {
  g_freedOnMain.store(pthread_equal(pthread_self(), g_main), std::memory_order_relaxed);
  g_ourBufferFreed.store(true, std::memory_order_relaxed);
}

// A connection of its own to a socket nobody answers (no bus, no
// authentication): GIO's D-Bus thread writes what we send to it.
bool DBusThreadFreesOurBuffer() {
  g_main = pthread_self();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)) return false;
  GSocket* socket = g_socket_new_from_fd(fds[0], nullptr);
  if (!socket) return false;
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  GDBusConnection* connection =
      g_dbus_connection_new_sync(G_IO_STREAM(stream), nullptr, G_DBUS_CONNECTION_FLAGS_NONE, nullptr, nullptr, nullptr);
  if (!connection) return false;
  g_dbus_connection_add_filter(connection, HoldTheMessage, nullptr, nullptr);
  GDBusMessage* message = g_dbus_message_new_signal("/", "org.example.Velmora", "Sent");
  g_object_set_data_full(G_OBJECT(message), "our buffer", g_text, g_free);
  g_object_set_data_full(G_OBJECT(message), "after", &g_ourBufferFreed, AfterOurBufferWasFreed);
  const bool sent =
      g_dbus_connection_send_message(connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(message);
  g_mainLetGo.store(true, std::memory_order_relaxed);
  const bool freed = sent && WaitFor(g_ourBufferFreed) && !g_freedOnMain.load(std::memory_order_relaxed);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  g_object_unref(stream);
  g_object_unref(socket);
  close(fds[1]);
  return freed;
}

// libpulse's property lists, as SDL's sound opens them: their entries come
// from and go back to a free list of the library's own, shared by every
// thread.
struct PulseLists {
  void* (*create)();
  int (*set)(void*, const char*, const char*);
  void (*destroy)(void*);
};

bool OpenPulse(PulseLists* pulse) {
  void* lib = dlopen("libpulse.so.0", RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return false;
  }
  pulse->create = reinterpret_cast<void* (*)()>(dlsym(lib, "pa_proplist_new"));
  pulse->set = reinterpret_cast<int (*)(void*, const char*, const char*)>(dlsym(lib, "pa_proplist_sets"));
  pulse->destroy = reinterpret_cast<void (*)(void*)>(dlsym(lib, "pa_proplist_free"));
  return pulse->create && pulse->set && pulse->destroy;
}

// A list of one entry, gone again: its entry goes back to the free list.
void UseAPulseList(const PulseLists& pulse) {
  void* list = pulse.create();
  pulse.set(list, "media.role", "phone");
  pulse.destroy(list);
}

// The first side gives an entry back after its write, the second takes one
// before its own: libpulse's hand-off of the entry is all that comes between.
bool PulseBlockBetweenOurThreads() {
  PulseLists pulse;
  if (!OpenPulse(&pulse)) return false;
  UseAPulseList(pulse);  // the library's free list made, holding one entry
  std::thread first([&] {
    g_shared = 1;
    UseAPulseList(pulse);
    g_firstDone.store(true, std::memory_order_relaxed);
  });
  WaitForFirstSide();
  UseAPulseList(pulse);
  SecondSide();
  first.join();
  return true;
}

// The thread-local variable of a library opened with dlopen: its block is
// the C library's, made on the thread's first use and freed after its end.
using ThreadValueFn = int* (*)();
ThreadValueFn OpenThreadValue(const char* library) {
  void* lib = dlopen(library, RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<ThreadValueFn>(dlsym(lib, "ThreadValue"));
}

int* g_value = nullptr;

// Threads that wait for a flag and end, detached, each on a stack of 16 MB:
// the C library keeps the stacks of ended threads for new ones up to 40 MB,
// and a thread that ends past that frees the oldest kept, with the blocks of
// their threads' thread-local variables (a new thread takes no smaller
// stack, so the user's is left for that).
constexpr int kWaiting = 6;
std::atomic<int> g_tids[kWaiting], g_started{0};
std::atomic<bool> g_go{false};

bool StartWaitingThreads() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 16 << 20);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  for (long i = 0; i < kWaiting; ++i) {
    pthread_t t;
    if (pthread_create(
            &t, &attr,
            [](void* p) -> void* {
              g_tids[reinterpret_cast<long>(p)].store(gettid(), std::memory_order_relaxed);
              g_started.fetch_add(1, std::memory_order_relaxed);
              while (!g_go.load(std::memory_order_relaxed)) {
              }
              return nullptr;
            },
            reinterpret_cast<void*>(i)))
      return false;
  }
  pthread_attr_destroy(&attr);
  while (g_started.load(std::memory_order_relaxed) < kWaiting) {
  }
  return true;
}

// Lets the waiting threads end, and returns once they have (seen in /proc,
// which orders nothing for the sanitizer).
bool EndWaitingThreads() {
  g_go.store(true, std::memory_order_relaxed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (auto& tid : g_tids) {
    const std::string task = "/proc/self/task/" + std::to_string(tid.load(std::memory_order_relaxed));
    while (access(task.c_str(), F_OK) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      sched_yield();
    }
  }
  return true;
}

void ReadAnEndedThreadsValue() { printf("value %d\n", g_value[0]); }

// A thread that uses the variable and ends, its block freed by one of the
// waiting threads. Started after them, nothing orders its use before the
// freeing: the C library's hand-off, which the sanitizer cannot see. Before
// them, its use comes first (it is joined before they start). readFirst:
// the main thread reads the ended thread's variable before the waiting
// threads end, which nothing orders before the freeing either.
bool UseThreadValueThenFreeIt(ThreadValueFn value, bool waitingFirst, bool readFirst) {
  if (waitingFirst && !StartWaitingThreads()) return false;
  // On a stack smaller than theirs, whatever the default.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t user;
  const int started = pthread_create(
      &user, &attr,
      [](void* value) -> void* {
        g_value = reinterpret_cast<ThreadValueFn>(value)();
        g_value[0] = 1;
        return nullptr;
      },
      reinterpret_cast<void*>(value));
  pthread_attr_destroy(&attr);
  if (started || pthread_join(user, nullptr)) return false;
  if (!waitingFirst && !StartWaitingThreads()) return false;
  if (readFirst) ReadAnEndedThreadsValue();
  return EndWaitingThreads();
}

// GLib's slice allocator: chunks one thread of ours wrote and gave back,
// taken by another. Its magazines pass between threads under a lock of
// GLib's own, out of the sanitizer's sight, unless G_SLICE=always-malloc
// makes each chunk a malloc'd block (as the suite's runs do). Prints how
// many of the main thread's chunks had been the first thread's.
void SliceChunksTakenByAnotherThread() {
  constexpr int kChunks = 2000;
  constexpr size_t kSize = 496;
  std::vector<void*> given;
  std::atomic<bool> freed{false};
  std::thread first([&] {
    std::vector<void*> chunks;
    for (int i = 0; i < kChunks; i++) {
      void* p = g_slice_alloc(kSize);
      memset(p, 1, kSize);
      chunks.push_back(p);
    }
    for (void* p : chunks) g_slice_free1(kSize, p);
    given = chunks;
    freed.store(true, std::memory_order_relaxed);
  });
  while (!freed.load(std::memory_order_relaxed)) {
  }
  std::vector<void*> taken;
  for (int i = 0; i < kChunks / 2; i++) taken.push_back(g_slice_alloc0(kSize));
  first.join();
  int reused = 0;
  for (void* p : taken)
    if (std::find(given.begin(), given.end(), p) != given.end()) reused++;
  for (void* p : taken) g_slice_free1(kSize, p);
  printf("chunks reused %d of %d\n", reused, int(taken.size()));
}

// A library opened on one thread and closed on another. Opened past the
// sanitizer's own dlopen (as the C library opens its modules for user
// names and character sets, for whichever thread asks first), what the
// loader makes of it is written by that thread; the loader frees it when
// the library is closed. The handle is passed on relaxed.
std::atomic<void*> g_library{nullptr};

void OpenTheLibraryPastTheSanitizer(const char* library) {
  using OpenFn = void* (*)(const char*, int);
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  const OpenFn open = libc ? reinterpret_cast<OpenFn>(dlsym(libc, "dlopen")) : nullptr;
  g_library.store(open ? open(library, RTLD_NOW) : nullptr, std::memory_order_relaxed);
  g_firstDone.store(true, std::memory_order_relaxed);
}

// Our read of the loader's name of the library (what dladdr gives).
void ReadTheLibrarysName(const char*) {
  Dl_info info;
  void* const f = dlsym(g_library.load(std::memory_order_relaxed), "LoaderModuleValue");
  if (f && dladdr(f, &info) && info.dli_fname) printf("name %c\n", info.dli_fname[0]);
  g_firstDone.store(true, std::memory_order_relaxed);
}

int CloseTheLibrary() {
  WaitForFirstSide();
  void* const lib = g_library.load(std::memory_order_relaxed);
  return lib ? dlclose(lib) : 1;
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
  // A size of its own, so that no allocation in between takes the block.
  if (what == "read-async" || what == "gtask-free") g_text = static_cast<char*>(g_malloc0(777));
  if (what == "tls-after-exit" || what == "tls-freed" || what == "tls-read-then-freed") {
    const ThreadValueFn value = OpenThreadValue(argc > 2 ? argv[2] : "");
    if (!value) return 2;
    if (!UseThreadValueThenFreeIt(value, what != "tls-after-exit", what == "tls-read-then-freed")) {
      fprintf(stderr, "the threads did not end\n");
      return 2;
    }
    if (what == "tls-after-exit") ReadAnEndedThreadsValue();
    printf("done\n");
    return 0;
  }
  if (what == "loader-close" || what == "loader-close-read") {
    const char* library = argc > 3 ? argv[3] : "";
    if (what == "loader-close-read") g_library = dlopen(library, RTLD_NOW);
    std::thread first(what == "loader-close" ? OpenTheLibraryPastTheSanitizer : ReadTheLibrarysName, library);
    const int closed = CloseTheLibrary();
    first.join();
    if (closed) {
      fprintf(stderr, "the library was not opened and closed: %s\n", dlerror());
      return 2;
    }
    printf("done\n");
    return 0;
  }
  if (what == "slice-reuse") {
    SliceChunksTakenByAnotherThread();
    printf("done\n");
    return 0;
  }
  if (what == "dbus-free") {
    g_text = static_cast<char*>(g_malloc0(777));
    if (!DBusThreadFreesOurBuffer()) {
      fprintf(stderr, "GIO's D-Bus thread did not free the buffer\n");
      return 2;
    }
    ReadAfterTheFree();
    printf("done\n");
    return 0;
  }
  if (what == "pulse-block") {
    if (!PulseBlockBetweenOurThreads()) return 2;
    printf("done %d\n", g_shared);
    return 0;
  }
  if (what == "gtask-free") {
    RunTask(TaskFreesOurBuffer);
    ReadAfterTheFree();
    printf("done\n");
    return 0;
  }
  if (what == "read-async") {
    GiosReadIntoOurBuffer();
    g_free(g_text);
    printf("done\n");
    return 0;
  }
  std::thread first(FirstSide, what);
  if (what == "main-loop") {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add(FromMainLoop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } else if (what == "glib-thread") {
    g_thread_join(g_thread_new("second side", OnGLibThread, nullptr));
  } else if (what == "gtask-thread") {
    RunTask(TaskSecondSide);
  } else if (what == "pool-after-gtask") {
    if (!OurPoolJobOnGiosThread()) {
      fprintf(stderr, "GIO's thread was not left idle\n");
      first.join();
      return 2;
    }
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
