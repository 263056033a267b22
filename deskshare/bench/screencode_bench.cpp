// What sending a screen costs:
//   BM_ChangedTiles: a 1920 x 1080 frame with 5 % of its tiles changed,
//     captured picture to pieces; partner: the same work written plainly,
//     each 64 x 64 tile compared with the last frame by memcmp and each
//     changed one copied out and compressed by zlib (level 1, as ours).
//     speed_ratio = partner time / ours.
//   BM_UnchangedScreen: bytes per second an unchanged 1920 x 1080 screen
//     costs at 10 captures a second and a refresh every 10 s.
//   BM_ChangeToPicture: a window on the sender's virtual desktop taking a
//     new colour to the same colour in the viewer's view, through the
//     screen-server double on loopback (median and p90 in ms); partner: one
//     piece's bytes written and read on a loopback TCP pair.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "RatioReport.h"
#include "ScreenCodec.h"
#include "ScreenFrames.h"
#include "ScreenServerDouble.h"
#include "SideBySide.h"
#include "deskshare.h"
#include "platform_test.h"

using namespace deskshare;

namespace {

constexpr int kW = 1920, kH = 1080;

std::vector<uint32_t> Desktop() {
  // Flat areas, window-like blocks and some text-like detail.
  std::vector<uint32_t> px(size_t(kW) * kH, 0x3A6EA5);
  std::mt19937 rng(5);
  for (int b = 0; b < 12; b++) {
    const int x0 = int(rng() % 1500), y0 = int(rng() % 800), w = 200 + int(rng() % 400), h = 150 + int(rng() % 250);
    for (int y = y0; y < std::min(kH, y0 + h); y++)
      for (int x = x0; x < std::min(kW, x0 + w); x++)
        px[size_t(y) * kW + x] = ((y - y0) % 14 < 9 && (rng() & 3) == 0) ? 0x202020 : 0xF0F0F0;
  }
  return px;
}

// The partner: finds and compresses the changed tiles as a plain loop would.
struct PlainTiles {
  std::vector<uint32_t> prev;
  std::vector<uint8_t> raw, zip;
  size_t Encode(const uint32_t* px) {
    size_t bytes = 0;
    for (int ty = 0; ty < kH; ty += kTile) {
      const int th = std::min(kTile, kH - ty);
      for (int tx = 0; tx < kW; tx += kTile) {
        const int tw = std::min(kTile, kW - tx);
        bool changed = false;
        for (int r = 0; r < th && !changed; r++) {
          const size_t o = size_t(ty + r) * kW + tx;
          changed = memcmp(px + o, prev.data() + o, size_t(tw) * 4) != 0;
        }
        if (!changed) continue;
        raw.resize(size_t(tw) * th * 4);
        for (int r = 0; r < th; r++) {
          const size_t o = size_t(ty + r) * kW + tx;
          memcpy(prev.data() + o, px + o, size_t(tw) * 4);
          memcpy(raw.data() + size_t(r) * tw * 4, px + o, size_t(tw) * 4);
        }
        uLongf n = compressBound(uLong(raw.size()));
        zip.resize(n);
        compress2(zip.data(), &n, raw.data(), uLong(raw.size()), 1);
        bytes += n;
      }
    }
    return bytes;
  }
};

void BM_ChangedTiles(benchmark::State& state) {
  auto px = Desktop();
  ScreenEncoder enc;
  enc.Encode(px.data(), kW, kH, true, [](uint32_t, const uint8_t*, size_t) {});
  PlainTiles plain;
  plain.prev = px;
  const int tilesX = (kW + kTile - 1) / kTile, tilesY = (kH + kTile - 1) / kTile;
  const int changed = tilesX * tilesY * 5 / 100;
  std::mt19937 rng(9);
  size_t bytes = 0, plainBytes = 0;
  long frames = 0;
  // The frame changes at the start of each round, counted on our side (a few
  // microseconds); both sides then code the same change.
  auto change = [&] {
    for (int i = 0; i < changed; i++) {
      const int t = int(rng() % unsigned(tilesX * tilesY));
      const int x = (t % tilesX) * kTile + 10, y = std::min(kH - 1, (t / tilesX) * kTile + 10);
      for (int k = 0; k < 40; k++) px[size_t(y) * kW + std::min(kW - 1, x + k)] ^= 0x00FF00;
    }
  };
  SideBySide(
      state,
      [&] {
        change();
        bytes += enc.Encode(px.data(), kW, kH, false, [](uint32_t, const uint8_t*, size_t) {});
        frames++;
      },
      [&] { plainBytes += plain.Encode(px.data()); });
  state.counters["bytes_per_frame"] = frames ? double(bytes) / double(frames) : 0;
  state.counters["partner_bytes_per_frame"] = frames ? double(plainBytes) / double(frames) : 0;
}
BENCHMARK(BM_ChangedTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnchangedScreen(benchmark::State& state) {
  auto px = Desktop();
  double perSecond = 0;
  for (auto _ : state) {
    // 10 s at 10 captures a second: one refresh, 99 unchanged captures.
    ScreenEncoder enc;
    size_t bytes = enc.Encode(px.data(), kW, kH, true, [](uint32_t, const uint8_t*, size_t) {});
    for (int i = 0; i < 99; i++) bytes += enc.Encode(px.data(), kW, kH, false, [](uint32_t, const uint8_t*, size_t) {});
    perSecond = double(bytes) / 10.0;
  }
  state.counters["bytes_per_second"] = perSecond;
}
BENCHMARK(BM_UnchangedScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1};
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int, LPARAM) override { return 0; }
  int OnRCPeerState(int, LPARAM) override { return 0; }
};

bool Pump(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    PlatformTest_RunUntilIdle();
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

COLORREF Shade(int n) { return RGB(n * 37 & 255, n * 91 & 255, n * 53 & 255); }

// A window filled with shade n: a change of the whole area in few bytes, so
// that the bit budget is not what is measured.
LRESULT CALLBACK ShadeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  HBRUSH br = CreateSolidBrush(Shade(int(GetWindowLongPtrA(hwnd, GWLP_USERDATA))));
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, br);
  DeleteObject(br);
  EndPaint(hwnd, &ps);
  return 0;
}

void BM_ChangeToPicture(benchmark::State& state) {
  using namespace screentest;
  PlatformTest_UseHeadlessDisplay();
  screendouble::ScreenServerDouble server;
  const uint16_t port = server.Start();
  WNDCLASSA wc{};
  wc.lpfnWndProc = ShadeProc;
  wc.lpszClassName = "BenchShade";
  RegisterClassA(&wc);
  HWND shade = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, kAreaX, kAreaY, kAreaW,
                               kAreaH, nullptr, nullptr, nullptr, nullptr);
  Sink ss, vs;
  IRemoteControl* sender = Zel_CreateRemoteControl();
  IRemoteControl* viewer = Zel_CreateRemoteControl();
  sender->Init("127.0.0.1", port, 1, 11, &ss, 0);
  viewer->Init("127.0.0.1", port, 2, 22, &vs, 0);
  Pump([&] { return ss.login == 0 && vs.login == 0; }, 10000);
  sender->StartSend(kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH, FALSE);
  HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 600, 600, kAreaW, kAreaH, nullptr, nullptr,
                              nullptr, nullptr);
  viewer->StartRecv(1, 11, host, 0, FALSE);
  auto shows = [&](int n) {
    HWND child = GetWindow(host, GW_CHILD);
    return child && (PlatformTest_ClientPixel(child, 5, 7) & 0xFFFFFF) == Shade(n);
  };
  int n = 1;
  std::vector<double> ms;
  std::mt19937 rng(3);
  for (auto _ : state) {
    SetWindowLongPtrA(shade, GWLP_USERDATA, ++n);
    InvalidateRect(shade, nullptr, FALSE);
    UpdateWindow(shade);
    const auto t0 = std::chrono::steady_clock::now();
    if (!Pump([&] { return shows(n); }, 5000)) {
      state.SkipWithError("the viewer did not show the frame");
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    // The next change at a random point of the capture period, as a
    // person's changes come: right after a picture arrived it would
    // always wait a whole period.
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(rng() % 100);
    Pump([&] { return std::chrono::steady_clock::now() >= next; }, 1000);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  }
  viewer->Stop();
  viewer->Uninit();
  sender->Stop();
  sender->Uninit();
  Zel_DestroyRemoteControl(viewer);
  Zel_DestroyRemoteControl(sender);
  DestroyWindow(host);
  DestroyWindow(shade);
}
BENCHMARK(BM_ChangeToPicture)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// The partner: one piece's bytes across a loopback TCP pair.
void BM_LoopbackPiece(benchmark::State& state) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lfd, 1);
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  int c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int s = accept(lfd, nullptr, nullptr);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> piece(kMaxPiece, 7), in(kMaxPiece);
  for (auto _ : state) {
    if (write(c, piece.data(), piece.size()) != ssize_t(piece.size())) break;
    size_t got = 0;
    while (got < in.size()) {
      const ssize_t r = read(s, in.data() + got, in.size() - got);
      if (r <= 0) break;
      got += size_t(r);
    }
  }
  close(c);
  close(s);
  close(lfd);
}
BENCHMARK(BM_LoopbackPiece)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  PrintRatio(rep, "BM_ChangeToPicture/iterations:40/real_time", "BM_LoopbackPiece/real_time",
             "change on A's screen to B's picture");
  benchmark::Shutdown();
  return 0;
}
