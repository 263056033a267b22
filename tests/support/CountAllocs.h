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
