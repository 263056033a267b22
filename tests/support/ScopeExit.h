// Runs a function when a scope ends, on every way out (also when an
// assertion leaves the test early): for a hook a test installs and must put
// back, e.g. veltest::ScopeExit restore([] { SetBrowserLauncher(nullptr); });
#pragma once

#include <utility>

namespace veltest {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : m_f(std::move(f)) {}
  ~ScopeExit() { m_f(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F m_f;
};

}  // namespace veltest
