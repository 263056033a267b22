#include "StandInLog.h"

#include "DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex s_mu;
bool s_recording = false;
std::vector<std::string> s_calls;
}  // namespace

void StandInCall(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    WriteLog("stand-in: %s\n", line);
    std::lock_guard<std::mutex> g(s_mu);
    if (s_recording)
        s_calls.emplace_back(line);
}

void StandInRecord(bool on)
{
    std::lock_guard<std::mutex> g(s_mu);
    s_recording = on;
    s_calls.clear();
}

std::vector<std::string> StandInTakeCalls()
{
    std::lock_guard<std::mutex> g(s_mu);
    std::vector<std::string> out;
    out.swap(s_calls);
    return out;
}
