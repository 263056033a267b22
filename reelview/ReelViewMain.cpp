// reelview: replays one conference record file, named on the command line
// or opened later.
#include "PlayerApp.h"
#include "platform_internal.h"

namespace {
CPlayerApp theApp;
}

int main(int argc, char** argv)
{
    // The record's path is one argument, taken whole (a path of this
    // system begins with "/", which the command-line parser reads as a flag).
    if (argc > 1)
        theApp.m_strStartFile = velmora::Utf8ToAcp(argv[1]).c_str();
    return AfxWinMain(::GetModuleHandle(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}
