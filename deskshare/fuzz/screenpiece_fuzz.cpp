// screenpiece_fuzz: screen pieces, as the link and a record file hand them
// on, into the screen player (the viewer draws through the same view).
//
// Input: pieces, each a flags byte, a 2-byte little-endian length and that
// many bytes (a length past the end takes what is left). After the pieces
// the player's window is painted, so a picture of any accepted size is
// drawn and scaled.
#include <cstddef>
#include <cstdint>

#include "DeskShareImpl.h"
#include "platform_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HWND host = [] {
    PlatformTest_UseHeadlessDisplay();
    // A plain class: the host lives to the end and keeps no state of its own.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ScreenFuzzHost";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                           nullptr);
  }();
  IScreenPlay* play = deskshare::NewScreenPlay();
  play->Start(host, RGB(162, 179, 223));
  size_t at = 0;
  while (size - at >= 3) {
    const uint32_t flags = data[at];
    size_t n = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (n > size - at) n = size - at;
    play->Play(flags, data + at, int(n));
    at += n;
  }
  PlatformTest_RunUntilIdle();
  play->Stop();
  deskshare::DeleteScreenPlay(play);
  return 0;
}
