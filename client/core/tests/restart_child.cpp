// A main program started by the start-up tests: the real window-free
// start-up with a stubbed login road and frame, driven through its
// standard input. Markers on standard output start with "@@".
#include "OrvApp.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string ReadLine()
{
    char buf[256];
    if (!fgets(buf, sizeof buf, stdin))
        return {};
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

void Mark(const std::string& s)
{
    printf("@@%s\n", s.c_str());
    fflush(stdout);
}

}  // namespace

int main()
{
    COrvApp app;
    StartupParts parts;
    parts.loginRoad = [](StartRoad road, const LoginData& login) -> BOOL {
        // The password itself is never printed: only whether it arrived.
        Mark("road " + std::to_string(road) + " server=" + login.szServer + " user=" + login.szUserName +
             " conf=" + std::to_string(login.dwConfID) + " flag=" + std::to_string(login.dwFlag) +
             " pwlen=" + std::to_string(strlen(login.szPassword)));
        if (ReadLine() != "ok") {
            Mark("login-failed");
            ReadLine();
            return FALSE;
        }
        return TRUE;
    };
    parts.showFrame = [](const CString& title) -> BOOL {
        Mark("frame");
        return ReadLine() == "go";
    };
    BOOL started = app.RunStartup(parts);
    Mark(std::string("started ") + (started ? "1" : "0"));
    if (ReadLine() == "end") {
        app.ExitInstance();
        Mark("ended");
    }
    while (!ReadLine().empty()) {}
    return started ? 0 : 1;
}
