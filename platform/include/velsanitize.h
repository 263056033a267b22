// VELMORA_TSAN: defined in a ThreadSanitizer build, whichever compiler made
// it (GCC says so with __SANITIZE_THREAD__, Clang before 20 only through
// __has_feature).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VELMORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TSAN 1
#endif
#endif

// VELMORA_SLOWDOWN: how many times slower a ThreadSanitizer build runs. A
// program's real-time bound on work of its own (how long its end waits for
// a thread to finish) is stretched by it there, as the tests' deadlines are
// (tests/support/TestWait.h).
#if defined(VELMORA_TSAN)
#define VELMORA_SLOWDOWN 3
#else
#define VELMORA_SLOWDOWN 1
#endif
