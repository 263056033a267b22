// Counts the allocations (operator new) a thread makes while its flag is up.
// It replaces the global operator new and delete of the test program: include
// it in exactly one source file of a test executable.
#pragma once

#include <cstdlib>
#include <new>

namespace veltest {
inline thread_local bool t_count_allocs = false;
inline thread_local long t_allocs = 0;
}  // namespace veltest

// Clang's sanitizers link their own operator new and delete statically, so a
// second definition cannot link: there the sanitizer's allocation hook counts
// (it sees malloc as well as new).
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELTEST_COUNT_BY_SANITIZER_HOOK 1
#endif
#endif

#ifdef VELTEST_COUNT_BY_SANITIZER_HOOK
#include <sanitizer/allocator_interface.h>

namespace veltest {
inline void CountAlloc(const volatile void*, size_t) {
  if (t_count_allocs) ++t_allocs;
}
inline const int t_count_hook = __sanitizer_install_malloc_and_free_hooks(CountAlloc, nullptr);
}  // namespace veltest
#else
void* operator new(size_t n) {
  if (veltest::t_count_allocs) ++veltest::t_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
