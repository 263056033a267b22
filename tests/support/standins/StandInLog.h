// What the stand-in panels are asked: every call with its arguments, one
// line each ("CDlgChat.AddSystemMessage(text)"), written to the trace log
// and, while a test records, kept in order.
#pragma once

#include <string>
#include <vector>

void StandInCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tests: keep the lines from now on (TRUE), or stop and forget them.
void StandInRecord(bool on);
// The lines kept since the last take.
std::vector<std::string> StandInTakeCalls();
