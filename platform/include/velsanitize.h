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
