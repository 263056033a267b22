#include "StandInLog.h"

#include "DebugLog.h"
#include "critsec.h"

#include <cstdarg>
#include <cstdio>

namespace {
CStdMutex s_mu;
bool s_recording GUARDED_BY(s_mu) = false;
std::vector<std::string> s_calls GUARDED_BY(s_mu);
}  // namespace

void StandInCall(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  WriteLog("stand-in: %s\n", line);
  CMutexScope g(s_mu);
  if (s_recording) s_calls.emplace_back(line);
}

void StandInRecord(bool on) {
  CMutexScope g(s_mu);
  s_recording = on;
  s_calls.clear();
}

std::vector<std::string> StandInTakeCalls() {
  CMutexScope g(s_mu);
  std::vector<std::string> out;
  out.swap(s_calls);
  return out;
}
