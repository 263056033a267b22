// Fuzz target: damaged media files into the file source. Each input is
// written to a file, opened as the sender opens it, played for two seconds
// on the manual clock (the taps' samples counted and dropped) and closed.
// Seeds: short files of the fixture writer (velmora-mediafile OUT KIND 0.5).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "StreamFuzz.h"
#include "VTMediaPlay.h"

namespace {

void Drop(LONGLONG, LONGLONG, void*, const BYTE*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static streamfuzz::Setup setup;
  // Removed again once the input is played, so that no run leaves it behind.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("velmora-source-fuzz-" + std::to_string(getpid()) + ".bin")).string();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  CVTMediaPlay play(nullptr);
  VTMediaState state{};
  snprintf(state.szPath, sizeof state.szPath, "%s", path.c_str());
  state.hVideoWnd = setup.wnd;
  state.hOwnerWnd = setup.wnd;
  state.dwEndMessage = 2030;
  state.pfnAudio = &Drop;
  state.pfnVideo = &Drop;
  if (play.OpenMedia(&state)) {
    state.dwPlayState = 0;
    play.Control(&state, 0);
    PlatformTest_MediaAdvance(2000, 40);
  }
  play.CloseMedia(&state);
  unlink(path.c_str());
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  return 0;
}
