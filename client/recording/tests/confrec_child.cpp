// Records through the conference recorder from generators of the five
// streams until it is killed: the crash test's child. Every record begins
// with its stream's running number (4 bytes), so a reader can tell the
// order. Prints "elapsed <ms since the first record>" every 100 ms.
#include "ConfRecorder.h"

#include "platform_internal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::vector<BYTE> Record(int stream, DWORD n, int len) {
  std::vector<BYTE> p(static_cast<size_t>(len));
  memcpy(p.data(), &n, 4);
  for (int i = 4; i < len; ++i) p[size_t(i)] = BYTE(stream * 31 + n * 7 + i);
  return p;
}

// Calls write(n) every periodMs until the process ends.
template <class Write>
void Generate(int periodMs, Write write) {
  for (DWORD n = 0;; ++n) {
    write(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  CConfRecorder r;
  if (!r.Open(argv[1])) {
    printf("open failed\n");
    return 1;
  }
  REC_FILE_INFO info = {};
  info.dwWord0 = 1;
  strcpy(info.ConfName, "crash");
  r.SetFileInfo(&info);
  const struct {
    WORD id;
    const char* text;
  } streams[] = {{2, "音频流"}, {3, "视频流"}, {5, "数据流"}, {6, "命令流"}, {7, "媒体流"}};
  for (const auto& s : streams) r.AddStreamType(s.id, velmora::AcpLiteral(s.text));
  const DWORD t0 = ::GetTickCount();
  // The engine's thread: audio every 20 ms, a video frame of three pieces every 66 ms.
  std::thread media([&] {
    Generate(20, [&](DWORD n) {
      auto a = Record(2, n, 86);
      r.GetRecordSink()->OnAudioData(1, a.data(), int(a.size()));
      if (n % 3 == 0)
        for (int k = 0; k < 3; ++k) {
          auto v = Record(3, n / 3 * 3 + DWORD(k), 1100);
          r.GetRecordSink()->OnVideoData(TRUE, v.data(), int(v.size()));
        }
    });
  });
  std::thread screen([&] {
    Generate(100, [&](DWORD n) {
      auto s = Record(5, n, 6000);
      r.GetScreenDataSink()->OnScreenData(1, s.data(), int(s.size()));
    });
  });
  std::thread stream([&] {
    Generate(40, [&](DWORD n) {
      auto m = Record(7, n, 700);
      r.GetStreamDataSink()->OnData(1, m.data(), int(m.size()));
    });
  });
  // The main window's layout state once a second.
  std::thread command([&] {
    Generate(1000, [&](DWORD n) {
      auto c = Record(6, n, 60);
      r.WriteCommand(1, c.data(), WORD(c.size()));
    });
  });
  for (;;) {
    printf("elapsed %u\n", unsigned(::GetTickCount() - t0));
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
