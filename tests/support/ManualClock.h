// The platform's manual clock for the life of a scope, the real clock again
// on every way out (also when an assertion leaves the test early).
#pragma once

#include "platform_test.h"

namespace veltest {

class ManualClockScope {
 public:
  explicit ManualClockScope(ULONGLONG startMs = 20000) { PlatformTest_UseManualClock(startMs); }
  ~ManualClockScope() { PlatformTest_UseRealClock(); }
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;
};

}  // namespace veltest
