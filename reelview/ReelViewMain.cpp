// reelview: replays one conference record file, named on the command line
// or opened later.
#include "PlayerApp.h"
#include "platform_internal.h"
#include "platform_test.h"

#include <cstdlib>

namespace {
CPlayerApp theApp;
}

int main(int argc, char** argv) {
  // The record's path is one argument, taken whole (a path of this
  // system begins with "/", which the command-line parser reads as a flag).
  if (argc > 1) theApp.m_strStartFile = velmora::Utf8ToAcp(argv[1]).c_str();
  // Unattended with VELMORA_PLAYED_SOUND: the sound plays into a virtual
  // speaker, whose samples are saved there at the end of the record.
  if (const char* sound = getenv("VELMORA_PLAYED_SOUND"); sound && *sound) PlatformTest_MediaUseVirtualDevices(0, 1);
  return AfxWinMain(::GetModuleHandle(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}
