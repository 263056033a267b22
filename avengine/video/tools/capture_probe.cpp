// Manual check of the real cameras: lists the video-input devices, then
// captures from one for a few seconds and prints the negotiated format, the
// usable preset sizes, the inputs and the frames that arrived.
//   capture_probe [device] [width] [height] [fps] [seconds]
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "DSCapture.h"

namespace {
struct Probe : CDSCapture {
  std::atomic<long> frames{0};
  std::atomic<long> bytes{0};
  void OnCaptureData(double, BYTE*, LONG len) override {
    frames++;
    bytes += len;
  }
};
}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int n = CDSCapture::GetDevicesCount();
  std::printf("%d camera(s)\n", n);
  for (int i = 0; i < n; i++) {
    char name[256];
    CDSCapture::GetDevicesName(i, name, sizeof name);
    std::printf("  %d: %s\n", i, name);
  }
  if (n == 0) return 1;
  CAPTURE_PARAM p{argc > 1 ? std::atoi(argv[1]) : 0, argc > 2 ? std::atoi(argv[2]) : 640,
                  argc > 3 ? std::atoi(argv[3]) : 480, argc > 4 ? std::atoi(argv[4]) : 30, -1};
  int seconds = argc > 5 ? std::atoi(argv[5]) : 3;
  Probe cap;
  if (!cap.StartCapture(&p)) {
    std::printf("start failed at %dx%d\n", p.nWidth, p.nHeight);
    return 2;
  }
  const BITMAPINFOHEADER& b = cap.GetCaptureFormat();
  std::printf("format %dx%d, %d bits, compression 0x%08X, %u bytes\n", int(b.biWidth), int(b.biHeight),
              int(b.biBitCount), unsigned(b.biCompression), unsigned(b.biSizeImage));
  for (int i = 0; i < cap.GetSizeCount(); i++) {
    int s[2];
    cap.GetSize(i, s);
    std::printf("  size %dx%d\n", s[0], s[1]);
  }
  for (int i = 0; i < cap.GetInputCount(); i++) {
    char name[64];
    cap.GetInputName(UINT(i), name, sizeof name);
    std::printf("  input %d: %s\n", i, name);
  }
  Sleep(DWORD(seconds) * 1000);
  cap.StopCapture();
  std::printf("%ld frames, %ld bytes in %d s\n", cap.frames.load(), cap.bytes.load(), seconds);
  return cap.frames.load() > 0 ? 0 : 3;
}
