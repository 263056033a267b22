// Two processes, A and B, each drive the media engine through its exports
// only (libavengine.so) under its own manual clock, against the media-server
// doubles: B shows A's video, the server tells A to send. A's virtual camera
// is captured and coded (MPEG-4) by the engine and sent plain or with FEC
// 8 + 2, by UDP or through the relay; B's view decodes it and hands every
// picture to a frame sink, which reads the camera's frame number stamped in
// it and measures its PSNR against that camera picture. The test process
// starts the doubles and steps both clients 50 ms at a time over pipes. With
// 5 % seeded loss on what the server forwards, frames arrive whole or not at
// all: every picture B shows is still the camera's at 30 dB or more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FecLedger.h"
#include "MediaServerDouble.h"
#include "SteppedClient.h"
#include "StreamPacket.h"
#include "VideoRender.h"
#include "VideoRenderDec.h"
#include "avengine.h"
#include "platform_test.h"

namespace {

constexpr WORD kIdA = 1, kIdB = 2;
constexpr uint32_t kAccess = 0x5A5A;
constexpr int kW = 320, kH = 240;
constexpr double kPsnrFloor = 30.0;

enum class Mode { Udp, Relay };

// ---- the client process ----------------------------------------------------------

struct Notify : IMediaControlNotify, steppedclient::Signal {
  int loginOk = 0, lastMode = -1, startVideo = 0;
  void OnLoginResult(BOOL ok) override {
    Bump([&] { loginOk += ok ? 1 : 0; });
  }
  void OnTransportMode(BOOL udp) override {
    Bump([&] { lastMode = udp ? 1 : 0; });
  }
  void OnStartSendVideo(WORD, BOOL ok) override {
    Bump([&] { startVideo += ok ? 1 : 0; });
  }
  void OnChangeVideoSize(WORD, WORD) override {}
  void OnStopSendVideo(WORD, BOOL) override {}
  void OnStartSendAudio(BOOL) override {}
  void OnStopSendAudio(BOOL) override {}
};

// B's frame sink: the camera frame number of each picture and its PSNR
// against the camera's own picture of that number.
struct PsnrSink : IVideoFrameSink {
  std::mutex mu;
  int pictures = 0, unreadable = 0, backwards = 0, below = 0, last = 0;
  double minPsnr = 1e9, sumPsnr = 0;
  void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
    int n = (w == kW && h == kH && len == w * h * 4) ? PlatformTest_CameraFrameNumber(p, 0, 32, w, h) : -1;
    double psnr = n > 0 ? Psnr(p, PlatformTest_CameraPattern(n, w, h), w, h) : 0;
    std::lock_guard<std::mutex> g(mu);
    ++pictures;
    if (n <= 0) {
      ++unreadable;
      return;
    }
    if (n <= last) ++backwards;
    last = n;
    minPsnr = std::min(minPsnr, psnr);
    sumPsnr += psnr;
    if (psnr < kPsnrFloor) ++below;
  }
  // pic: 32-bit rows bottom-up; ref: 24-bit rows top-down; both BGR.
  static double Psnr(const BYTE* pic, const std::vector<BYTE>& ref, int w, int h) {
    if (ref.size() < size_t(w) * size_t(h) * 3) return 0;
    double se = 0;
    for (int y = 0; y < h; ++y) {
      const BYTE* s = pic + size_t(h - 1 - y) * size_t(w) * 4;
      const BYTE* r = ref.data() + size_t(y) * size_t(w) * 3;
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          double d = double(s[x * 4 + c]) - double(r[x * 3 + c]);
          se += d * d;
        }
    }
    double mse = se / (double(w) * h * 3);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  }
  std::string Report() {
    std::lock_guard<std::mutex> g(mu);
    char line[160];
    int readable = pictures - unreadable;
    snprintf(line, sizeof line, "pictures %d unreadable %d backwards %d below %d min %.2f mean %.2f", pictures,
             unreadable, backwards, below, readable ? minPsnr : 0.0, readable ? sumPsnr / readable : 0.0);
    return line;
  }
};

HWND ViewWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VelVideoE2e";
  if (!RegisterClassA(&wc)) return nullptr;
  HWND w = CreateWindowExA(0, "VelVideoE2e", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  PlatformTest_RunUntilIdle();
  return w;
}

// One client process: the engine's exports only, on a virtual camera and its
// own manual clock.
int RunClient(bool isA, Mode mode, bool fec, uint16_t controlPort) {
  PlatformTest_UseManualClock();
  PlatformTest_UseHeadlessDisplay();
  PlatformTest_MediaUseVirtualDevices(1, 1);
  // The engine's own copy of the camera layer takes its virtual camera from
  // the environment: the hooks of this executable cannot reach it.
  setenv("VELMORA_CAMERA", "virtual:320x240:numbered", 1);
  IMediaControl* mc = OrvMedia_CreateMediaControl(0);
  if (!mc) return 2;
  Notify n;
  mc->SetNotify(&n);
  if (!mc->LoginMediaServer(isA ? kIdA : kIdB, "127.0.0.1", controlPort, kAccess)) return 3;
  if (!n.Wait([&] { return n.loginOk > 0; })) return 3;
  // The probe passes every 200 ms of the manual clock; relay follows once 5 s
  // of probing went unanswered.
  const int wantMode = mode == Mode::Udp ? 1 : 0;
  bool known = false;
  for (int i = 0; i < 40 && !known; i++) {
    PlatformTest_WaitForTimedWaiters(2, 1000);
    PlatformTest_AdvanceClock(200);
    // Hello answers take real time; the relay fallback only clock time.
    known = n.Wait([&] { return n.lastMode == wantMode; }, mode == Mode::Udp ? 100 : 20);
  }
  if (!known) return 5;
  PsnrSink sink;
  HWND wnd = nullptr;
  if (isA) {
    IVideoLocal* local = mc->GetVideoLocal();
    local->SetFec(fec, fec ? 8 : 0, fec ? 2 : 0);
    if (!local->StartCapture(0, 1 /* MPEG-4 */, 0, 15, 85, 256, 85, 512, 1024, kW, kH)) return 6;
  } else {
    wnd = ViewWindow();
    if (!wnd || !mc->StartRecvVideo(ST_RECV_VIDEO_PARAM{kIdA, 0, 0, wnd, 0})) return 6;
    IVideoRemote* view = mc->GetVideoRemote(kIdA);
    if (!view || view->SetFrameSink(1, &sink) != 1) return 6;
  }
  printf("ready\n");
  fflush(stdout);

  bool stepped = true;
  steppedclient::Serve([&](const std::string& cmd) -> std::string {
    if (cmd == "sendon") return n.Wait([&] { return n.startVideo > 0; }) ? "ok" : "no";
    if (cmd == "report") return sink.Report();
    stepped = PlatformTest_MediaAdvance(50, 10);
    return stepped ? "ok" : "";
  });
  if (!stepped) return 7;
  steppedclient::WhileClockMoves([&] {
    mc->GetVideoLocal()->StopCapture();
    OrvMedia_DestroyMediaControl(mc);
  });
  if (wnd) DestroyWindow(wnd);
  return 0;
}

// ---- the test process ------------------------------------------------------------

struct Report {
  int pictures = -1, unreadable = -1, backwards = -1, below = -1;
  double min = 0, mean = 0;
  bool Parse(const std::string& line) {
    return sscanf(line.c_str(), "pictures %d unreadable %d backwards %d below %d min %lf mean %lf", &pictures,
                  &unreadable, &backwards, &below, &min, &mean) == 6;
  }
};

// What the server forwarded to B, frame by frame.
struct Sent {
  int frames = 0;      // whose last piece was sent
  int restorable = 0;  // whose pieces all arrived or could be restored
  int showable = 0;    // restorable, and a key frame or after a shown one
  int lost = 0;        // packets
};

Sent Account(const std::vector<mediadouble::StreamServerDouble::Forwarded>& forwarded, bool fec) {
  Sent out;
  FecLedger ledger(8);
  for (const auto& f : forwarded) {
    if (f.to != kIdB || f.pkt.size() < 6 || f.pkt[0] != ST_PACKET_VIDEO) continue;
    out.lost += f.lost ? 1 : 0;
    if (fec)
      ledger.Note(f.pkt.data(), f.pkt.size(), f.lost);
    else if ((f.pkt[3] & ST_VIDEO_FLAG_LAST) && !f.lost)
      ++out.frames;
  }
  if (!fec) {
    out.restorable = out.showable = out.frames;  // plain runs are lossless
    return out;
  }
  out.frames = ledger.FramesSent();
  const std::set<int> ok = ledger.Restorable();
  out.restorable = int(ok.size());
  // B's decoder shows a frame that arrived when it is a key frame or its
  // predecessor was shown: after a lost frame it waits for the next key frame.
  bool chain = false;
  for (int f : ledger.FramesInOrder()) {
    std::vector<uint8_t> head = ledger.FrameHead(f);
    const bool key = head.size() >= 3 && (head[2] & VIDEO_HDR_KEY);
    chain = ok.count(f) && (key || chain);
    out.showable += chain ? 1 : 0;
  }
  return out;
}

struct E2eCase {
  const char* name;
  Mode mode;
  bool fec;
  double loss;  // seeded loss of what the server forwards
};

class VideoE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(VideoE2e, CameraOfAIsShownInViewOfB) {
  const E2eCase& param = GetParam();
  mediadouble::MediaServers servers;
  ASSERT_TRUE(servers.Start(
      kAccess, param.mode == Mode::Relay ? mediadouble::HelloMode::Never : mediadouble::HelloMode::Answer));
  mediadouble::StreamServerDouble& streamServer = servers.stream;
  mediadouble::MediaControlDouble& control = servers.control;
  // Every case goes through the network model, lossless or not, so that the
  // test sees what was forwarded.
  NetModelConfig net;
  net.lossRate = param.loss;
  net.seed = 7;
  streamServer.SetNetwork(net);
  const std::string cport = std::to_string(control.Port());
  const std::string mode = std::to_string(int(param.mode));
  const std::string fec = param.fec ? "1" : "0";

  SteppedClient a, b;
  ASSERT_TRUE(a.Start({"--client", "A", cport, mode, fec}));
  ASSERT_TRUE(b.Start({"--client", "B", cport, mode, fec}));
  ASSERT_EQ(a.Read(), "ready\n");
  ASSERT_EQ(b.Read(), "ready\n");
  ASSERT_TRUE(control.WaitUntil([&] { return control.Receivers(kIdA, false).size() == 1; }));
  ASSERT_TRUE(control.SendStartSendVideo(kIdA));
  ASSERT_EQ(a.Ask("sendon"), "ok\n");

  // 4 s of camera time. A's step ends once its frames are coded and sent;
  // they pass the doubles and reach B's view before B steps. B's view hands
  // frames to a decode queue of 4 that drops what does
  // not fit: before the next step, B's pictures get a real-time deadline to
  // catch up with what was sent (FEC frames lag in the play-out cache, and
  // behind a damaged group in the FEC decoder). The deadlines are generous:
  // on a busy machine B's threads can stall for seconds, and a step taken
  // before B caught up overflows its queue and loses pictures for good.
  Report r;
  auto catchUp = [&](int realMs, int lag) {
    const int want = Account(streamServer.ForwardedPackets(), param.fec).showable - lag;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    do {
      ASSERT_TRUE(r.Parse(b.Ask("report")));
    } while (r.pictures < want && std::chrono::steady_clock::now() < deadline);
  };
  auto step = [&](int steps) {
    for (int i = 0; i < steps && !HasFatalFailure(); i++) {
      ASSERT_EQ(a.Ask("step"), "ok\n");
      // What A coded and sent in this step (out before A answered) has
      // passed the doubles on to B, and B takes it in before it steps.
      ASSERT_TRUE(streamServer.WaitQuiet());
      ASSERT_TRUE(control.WaitQuiet());
      ASSERT_EQ(b.Ask("step"), "ok\n");
      catchUp(10000, param.fec ? 5 : 0);
    }
  };
  step(80);
  if (param.loss > 0) {
    // A lossless second behind the lossy part pushes its last groups out of
    // B's FEC decoder, which holds a damaged group until two more follow.
    streamServer.SetNetwork(NetModelConfig{});
    step(20);
  }
  if (HasFatalFailure()) return;
  // A stands still now: step B until it shows all it can, or its pictures
  // stop changing for three steps.
  for (int i = 0, same = 0, last = -1; i < 40 && same < 3; i++) {
    ASSERT_EQ(b.Ask("step"), "ok\n");
    catchUp(2000, 0);
    same = r.pictures == last ? same + 1 : 0;
    last = r.pictures;
  }
  // What A sent while B was stepped (A's camera runs on while it shuts down).
  const Sent sent = Account(streamServer.ForwardedPackets(), param.fec);
  EXPECT_EQ(a.Finish(), 0);
  EXPECT_EQ(b.Finish(), 0);

  RecordProperty("frames_sent", sent.frames);
  RecordProperty("frames_restorable", sent.restorable);
  RecordProperty("frames_showable", sent.showable);
  RecordProperty("pictures", r.pictures);
  RecordProperty("psnr_min", std::to_string(r.min));
  RecordProperty("psnr_mean", std::to_string(r.mean));
  printf("%s: %d frames sent, %d restorable, %d showable, %d packets lost; B showed %d, PSNR min %.2f mean %.2f dB\n",
         param.name, sent.frames, sent.restorable, sent.showable, sent.lost, r.pictures, r.min, r.mean);

  // 15 frames a second for 4 s, fewer when A's encode thread (real time)
  // falls behind its camera (manual time) and a frame is replaced unseen.
  EXPECT_GE(sent.frames, 20);
  EXPECT_GT(r.pictures, 0);
  EXPECT_EQ(r.unreadable, 0);
  EXPECT_EQ(r.backwards, 0);
  EXPECT_EQ(r.below, 0) << "pictures under " << kPsnrFloor << " dB";
  EXPECT_GE(r.min, kPsnrFloor);
  // The last frame may still wait in B's play-out cache.
  EXPECT_LE(r.pictures, sent.showable);
  EXPECT_GE(r.pictures, sent.showable - 1);
  if (param.loss > 0) {
    EXPECT_GT(sent.lost, 0);
  } else {
    EXPECT_EQ(sent.lost, 0);
    EXPECT_EQ(sent.showable, sent.frames);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoE2e,
                         ::testing::Values(E2eCase{"UdpPlain", Mode::Udp, false, 0},
                                           E2eCase{"UdpFec", Mode::Udp, true, 0},
                                           E2eCase{"RelayPlain", Mode::Relay, false, 0},
                                           E2eCase{"RelayFec", Mode::Relay, true, 0},
                                           E2eCase{"UdpFecWithLoss", Mode::Udp, true, 0.05}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && strcmp(argv[1], "--client") == 0)
    return RunClient(strcmp(argv[2], "A") == 0, Mode(atoi(argv[4])), atoi(argv[5]) != 0, uint16_t(atoi(argv[3])));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
