// The library's log lines, to the debugger output. Keys never go here.
#pragma once

namespace deskshare {
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}
