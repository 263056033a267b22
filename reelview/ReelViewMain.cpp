// reelview: replays one conference record file, named on the command line
// or opened later.
#include "PlayerApp.h"
#include "platform_internal.h"
#include "platform_test.h"

#include <cstdlib>
#include <thread>

namespace {
CPlayerApp theApp;
}

int main(int argc, char** argv) {
  // The record's path is one argument, taken whole (a path of this
  // system begins with "/", which the command-line parser reads as a flag).
  if (argc > 1) theApp.m_strStartFile = velmora::Utf8ToAcp(argv[1]).c_str();
  // Unattended with VELMORA_PLAYED_SOUND: the sound plays into a virtual
  // speaker, whose samples are saved there at the end of the record. The
  // player's time is then the manual clock, moved on 20 ms at a time once
  // the player has done what the last step brought: a busy machine makes
  // the replay take longer, never drop pictures or leave the speaker dry.
  if (const char* sound = getenv("VELMORA_PLAYED_SOUND"); sound && *sound) {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 1);
    std::thread([] {
      for (;;) PlatformTest_MediaAdvance(20, 20);
    }).detach();
    // The steps wait only for threads that have waited on this clock. The
    // user-interface thread, which applies the record's layout and so
    // starts each video, waits here for the first step: from then on no
    // step comes while it is busy. Without it the whole record could play
    // while the window was still being built, its videos never started.
    Sleep(20);
  }
  return AfxWinMain(::GetModuleHandle(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}
