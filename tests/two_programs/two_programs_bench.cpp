// Delays between two real Velmora programs against the demo servers, each on
// an Xvfb of its own (as the two-program test runs them), beside the same
// path between bare engines in one process:
// - mouth to ear: alice's virtual microphone sounds a 200 ms burst at each
//   multiple of the marks' period of the shared clock (VELMORA_MARKS); bob's
//   virtual speaker notes when each burst's first loud sample plays. Beside
//   it, two audio engines set up as the programs set up their sound (codec,
//   FEC, silence suppression, noise suppression, echo cancelling, automatic
//   level, capture started before playback), A's payloads going straight
//   into B, the same bursts after the same pauses, at five phases of the
//   capture's 20 ms frames (mouthtoear::MouthToEarEnginesBursts).
// - the same in continuous speech: silence suppression off in both
//   programs' settings ([AudioCFG] VAD=0) and in the engines, so the stream
//   never stops between bursts; and for the engines, each burst's delay
//   after a pause and in continuous speech at FEC types 1 to 5 (the types
//   the adaptive rule moves between); and a 400 ms stall of the network
//   (A's payloads held, then handed over together) in the quiet between two
//   bursts of a minute of continuous speech, at FEC types 2 and 5: how soon
//   after the stall's end the onsets come as soon as after a pause again.
//   Beside it, one payload lost in a burst of a minute of continuous speech
//   at FEC types 0, 2 and 5: the gap it leaves in that burst's sound, the
//   largest step between two samples there against the burst before (the
//   waveform's own steps), and the lag it leaves behind; and one payload
//   lost 2 s before the stall: how soon after the stall the onsets come as
//   soon as after a pause again; and a stall in a burst, where B runs dry
//   in the sound and plays again: the largest step between two samples.
// - the playout's depth under loss (the rows "depth:"): the engines with a
//   speech-like signal (bursts and pauses) and continuous sound, without
//   loss at FEC types 0, 2, 3 and 5, with one payload lost at each position
//   of a block, two in a row, 2 % and 5 % random loss for two minutes, and
//   one lost before a 400 ms stall: the gaps in the sound (count, longest),
//   the lag over time and the largest step between two samples from the
//   first loss on against the signal's own (the same run without loss at
//   FEC type 0); and the programs without loss at
//   FEC types 0, 2, 3 and 5 (the box "Resist high packet loss").
// - camera to screen: alice's virtual camera turns white for 200 ms at each
//   multiple of the period and notes when the first white frame is due; this
//   process reads bob's X screen in his video window of alice until it turns
//   white. Beside it, the same camera, capture pipeline and coder settings
//   in one process handing each coded frame straight to a decode entry,
//   timed at the entry's decoded picture.
//   The camera runs at 30 frames a second and the coder takes every other
//   frame (once the pacing has measured the camera, after 5 s): a mark's
//   first white frame is coded at once or skipped, and then the next one,
//   a camera frame later, is. The period (33 camera frames) makes the marks
//   alternate between the two, so each figure is given for each kind: the
//   marks within half a camera frame of the quickest, and the rest.
// Prints each figure (median of the marks, with the lowest and highest),
// the programs' excess over the engines, and the machine's load.
#include <sys/sysinfo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <mutex>
#include <thread>

#include "MouthToEar.h"
#include "SoundServer.h"
#include "TwoProgramsRoom.h"
#include "VideoEngine.h"
#include "objbase.h"

namespace {

using namespace twoprograms;

constexpr int kPeriodMs = 1100;  // 33 frames of the camera's 30 a second
constexpr int kMarks = 12;       // marks measured after the first ones settle
constexpr double kCameraFrameMs = 1000.0 / 30;
// The pacing codes the camera's frames at the coder's rate once it has
// measured the camera's over its first 5 s: marks before are left out.
constexpr int kPacingMarks = 5500 / kPeriodMs + 1;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figure {
  std::vector<double> ms;
  double Median() const {
    if (ms.empty()) return -1;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double Min() const { return ms.empty() ? -1 : *std::min_element(ms.begin(), ms.end()); }
  double Max() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Each time in `at` less the latest mark at or before it, for marks after
// the first `skip`.
Figure SinceMarks(const std::vector<double>& marks, const std::vector<double>& at, size_t skip) {
  Figure f;
  for (double t : at) {
    double mark = -1;
    size_t index = 0;
    for (size_t i = 0; i < marks.size(); i++)
      if (marks[i] <= t) mark = marks[i], index = i;
    if (mark >= 0 && index >= skip && t - mark < kPeriodMs) f.ms.push_back(t - mark);
  }
  return f;
}

// The mean brightness (0..255) of the middle of a picture of 0x00RRGGBB.
double Brightness(const std::vector<uint32_t>& px) {
  if (px.empty()) return 0;
  double sum = 0;
  for (uint32_t p : px) sum += double((p >> 16) & 255) + double((p >> 8) & 255) + double(p & 255);
  return sum / 3 / double(px.size());
}

// The moments a picture source turns white (above 220 after below 160).
struct FlashWatch {
  bool white = true;  // until a dark picture is seen
  std::vector<double> at;
  void See(double brightness, double when) {
    if (!white && brightness > 220) white = true, at.push_back(when);
    if (white && brightness < 160) white = false;
  }
};

// ---- the two programs ------------------------------------------------------------

struct ProgramsFigures {
  Figure audio, video;
  std::string why;
};

// ini: sections added to both programs' settings. Without video only the
// sound is measured: the bench waits as long as the marks take instead of
// polling bob's screen.
ProgramsFigures ThroughPrograms(std::string* tmp, const std::string& ini = "", bool withVideo = true) {
  ProgramsFigures out;
  Room room;
  room.extraEnv = {{"VELMORA_MARKS", std::to_string(kPeriodMs)}};
  room.extraIni = ini;
  const bool up = room.SetUp();
  *tmp = room.tmp;  // the homes, removed once the programs have ended
  if (!up) {
    out.why = room.why;
    return out;
  }
  if (!withVideo) {
    std::this_thread::sleep_for(std::chrono::milliseconds((kMarks + kPacingMarks) * kPeriodMs));
    const std::vector<double> onsets = Numbers(room.bob.ReadFile("log/virtual-speaker-onsets.log"));
    for (double t : onsets) {
      const double mark = std::floor(t / kPeriodMs) * kPeriodMs;
      if (t > onsets.front() + 2 * kPeriodMs) out.audio.ms.push_back(t - mark);
    }
    if (out.audio.ms.empty()) out.why = "bob's speaker noted no burst of alice's microphone";
    return out;
  }
  // bob's video window of alice, showing her camera.
  Win video;
  if (!WaitFor([&] {
        for (const Win& w : room.bob.Windows())
          if (w.cls == "#32770" && w.text == "alice" && w.Width() >= 64 && w.Height() >= 64) video = w;
        std::vector<uint32_t> px;
        return !video.hwnd.empty() && VideoPicture(room.bob, "alice", &px) && Brightness(px) > 10;
      })) {
    out.why = "bob shows no picture of alice's camera";
    return out;
  }
  // The middle of the picture, polled as fast as the X server answers.
  int x = video.left + video.Width() / 4, y = video.top + video.Height() / 4;
  room.bob.ToScreen(x, y);
  FlashWatch watch;
  const double end = NowMs() + (kMarks + kPacingMarks) * kPeriodMs;
  while (NowMs() < end) {
    const double before = NowMs();
    std::vector<uint32_t> px = room.bob.x.Pixels(x, y, video.Width() / 2, video.Height() / 2);
    watch.See(Brightness(px), (before + NowMs()) / 2);
  }
  const std::vector<double> flashes = Numbers(room.alice.ReadFile("log/virtual-camera-flashes.log"));
  const std::vector<double> onsets = Numbers(room.bob.ReadFile("log/virtual-speaker-onsets.log"));
  // A burst's onset at bob: the marks are the whole seconds of the clock.
  for (double t : onsets) {
    const double mark = std::floor(t / kPeriodMs) * kPeriodMs;
    if (t > onsets.front() + 2 * kPeriodMs) out.audio.ms.push_back(t - mark);
  }
  out.video = SinceMarks(flashes, watch.at, kPacingMarks);
  if (out.audio.ms.empty()) out.why = "bob's speaker noted no burst of alice's microphone";
  if (out.video.ms.empty()) out.why = "bob's screen showed no flash of alice's camera";
  return out;
}

// ---- the engines in one process -----------------------------------------------------

// A program starts its playback after its capture and its sound settings:
// tens of ms later (its capture is then a frame ahead of its playback in
// the echo canceller's pairing).
constexpr int kPlayAfterCaptureMs = 30;

Figure AudioEngines(const mouthtoear::ProgramSound& sound = {}) {
  Figure f;
  for (int phase = 0; phase < 20; phase += 4)
    for (double ms :
         mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPeriodMs - 200 + phase, kPlayAfterCaptureMs, 5, 2))
      f.ms.push_back(ms);
  return f;
}

// The decode entry's pictures, watched for the camera's white frames.
struct WhiteSink : IVideoFrameSink {
  std::mutex mu;
  FlashWatch watch;
  void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
    const double when = NowMs();
    if (w <= 0 || h <= 0 || len < w * h * 4) return;
    std::vector<uint32_t> mid;
    for (int y = h / 4; y < h * 3 / 4; y++)
      for (int x = w / 4; x < w * 3 / 4; x++) {
        const BYTE* q = p + (size_t(y) * size_t(w) + size_t(x)) * 4;
        mid.push_back(uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
      }
    std::lock_guard<std::mutex> g(mu);
    watch.See(Brightness(mid), when);
  }
};

struct ToEntry {
  int id = 0;
  static int Callback(void* self, BYTE* frame, int len, int) {
    DEvidevVDecWriteData(static_cast<ToEntry*>(self)->id, frame, len);
    return 0;
  }
};

// The programs' camera (320x240 YUY2, no frame numbers) coded as their video
// is with the device page's defaults (encoder 0, variable rate at quality
// 45, 15 frames a second, a key frame a second, at most 2,048 kbps).
Figure VideoEngines(const std::string& dir, std::string* why) {
  Figure f;
  const std::string log = dir + "/engine-flashes.log";
  PlatformTestCamera cam;
  cam.formats = {{0x32595559 /* YUY2 */, 16, 320, 240}};
  cam.numbered = FALSE;
  cam.flashEveryMs = kPeriodMs;
  cam.flashLog = log;
  PlatformTest_CameraUseVirtual({cam});
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PlatformTest_UseHeadlessDisplay();
  DEvidevVInitialize();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VelTwoProgramsBench";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                              wc.hInstance, nullptr);
  ToEntry to;
  to.id = DEvidevVDecCreate(hwnd);
  WhiteSink sink;
  DEvidevVDecSetFrameSink(to.id, 1, &sink);
  VIDEO_ENCODE_PARAM p{0, 320, 240, 0, 0, 0, 15, 45, 0, 2048000, 15, 1};
  VIDEO_CAPTURE_HANDLE cap = DEvidevVCapCreate(&p, &to, &ToEntry::Callback);
  if (!cap) {
    *why = "no capture pipeline";
  } else {
    DEvidevVCapEnableEncode(cap, TRUE);
    const double end = NowMs() + (kMarks + kPacingMarks) * kPeriodMs;
    while (NowMs() < end) {
      PlatformTest_RunUntilIdle();  // the entry's pictures come through the window's messages
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DEvidevVCapDestroy(&cap);
  }
  DEvidevVDecDestroy(to.id);
  DestroyWindow(hwnd);
  PlatformTest_CameraUseReal();
  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  std::lock_guard<std::mutex> g(sink.mu);
  f = SinceMarks(Numbers(s.str()), sink.watch.at, kPacingMarks);
  if (f.ms.empty() && why->empty()) *why = "the decode entry showed no flash";
  return f;
}

// The span of B's played sound that holds the burst of period k: from its
// onset to its last loud sample before 300 ms of quiet (indices, -1: none).
std::pair<long, long> BurstSpan(const mouthtoear::BurstsPlayed& p, int k, int phaseMs) {
  if (k < 0 || size_t(k) >= p.periodDelay.size() || p.periodDelay[size_t(k)] < 0) return {-1, -1};
  const double at = double(k) * kPeriodMs + phaseMs + p.periodDelay[size_t(k)] - p.firstMs;
  const long from = long(at * p.rate / 1000);
  if (from < 0 || size_t(from) >= p.played.size()) return {-1, -1};
  long last = from, quiet = 0;
  for (size_t i = size_t(from); i < p.played.size() && quiet < p.rate * 3 / 10; i++) {
    if (std::abs(int(p.played[i])) > 2000)
      last = long(i), quiet = 0;
    else
      quiet++;
  }
  return {from, last};
}

// The longest run of near-silence (ms) and the largest step between two
// samples within [from, to].
std::pair<double, int> GapAndStep(const mouthtoear::BurstsPlayed& p, std::pair<long, long> span) {
  if (span.first < 0) return {-1, -1};
  long run = 0, longest = 0;
  int step = 0;
  for (long i = span.first; i <= span.second; i++) {
    run = std::abs(int(p.played[size_t(i)])) < 100 ? run + 1 : 0;
    longest = std::max(longest, run);
    if (i > span.first) step = std::max(step, std::abs(int(p.played[size_t(i)]) - int(p.played[size_t(i - 1)])));
  }
  return {double(longest) * 1000.0 / p.rate, step};
}

// From how many ms after `fromMs` every onset is within 10 ms of `paused`
// (-1: never), for the periods spoken after fromMs.
int BackWithin10(const mouthtoear::BurstsPlayed& p, int phaseMs, double paused, long long fromMs) {
  int backAt = -1;
  for (size_t k = 0; k < p.periodDelay.size(); k++) {
    const long long since = (long long)k * kPeriodMs + phaseMs - fromMs;
    if (since < 0) continue;
    if (p.periodDelay[k] < 0 || std::abs(p.periodDelay[k] - paused) > 10)
      backAt = -1;
    else if (backAt < 0)
      backAt = int(since);
  }
  return backAt;
}

std::string Load() {
  double avg[3] = {0, 0, 0};
  std::ifstream in("/proc/loadavg");
  in >> avg[0] >> avg[1] >> avg[2];
  char line[96];
  snprintf(line, sizeof line, "load %.2f %.2f %.2f on %d processors", avg[0], avg[1], avg[2], get_nprocs());
  return line;
}

// The marks whose first white frame was coded at once (within half a camera
// frame of the quickest) and those that waited for the next camera frame.
std::pair<Figure, Figure> ByPacing(const Figure& f) {
  std::pair<Figure, Figure> out;
  for (double ms : f.ms) (ms < f.Min() + kCameraFrameMs / 2 ? out.first : out.second).ms.push_back(ms);
  return out;
}

void Print(const char* what, const Figure& programs, const Figure& engines) {
  printf(
      "%-32s programs %7.1f ms (%.1f..%.1f, %2zu marks)   engines %7.1f ms (%.1f..%.1f, %2zu marks)   "
      "programs - engines %+7.1f ms\n",
      what, programs.Median(), programs.Min(), programs.Max(), programs.ms.size(), engines.Median(), engines.Min(),
      engines.Max(), engines.ms.size(), programs.Median() - engines.Median());
}

// ---- the playout's depth under loss ----------------------------------------------

// What B played of a run of the engines, per signal: a speech-like one
// (700 ms bursts of a tone, 400 ms pauses) or continuous sound (the tone
// goes on between the bursts, softer: every frame sounds). Both engines
// pass the sound as it is sent (no noise suppression, echo cancelling or
// level control); silence suppression as a program has it for speech, off
// for continuous sound. The bursts' onsets give the lag over time.
constexpr int kDepthBurstMs = 700, kDepthPhaseMs = 100, kDepthSoft = 1500, kDepthSkip = 2;

struct DepthFigures {
  int gaps = 0;               // runs of 2 ms or more of near-silence where the sound plays
  double longestGap = 0;      // ms
  std::vector<double> lag;    // each burst's onset delay (ms), from period kDepthSkip on
  int step = 0, ownStep = 0;  // largest step between two samples after the first loss, and the signal's own
  int lost = 0;
};

DepthFigures DepthRun(int fec, bool continuous, int seconds, mouthtoear::Loss loss, mouthtoear::Stall stall = {}) {
  mouthtoear::ProgramSound sound;
  sound.fecType = fec;
  sound.ans = 0;
  sound.aec = 0;
  sound.autoMic = 0;
  sound.vad = continuous ? 0 : 1;
  const int periods = seconds * 1000 / kPeriodMs;
  mouthtoear::BurstsPlayed p;
  mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, kDepthBurstMs, kDepthPhaseMs, kPlayAfterCaptureMs, periods,
                                      kDepthSkip, stall, loss, &p, 0, continuous ? kDepthSoft : 0);
  DepthFigures f;
  f.lost = int(p.lostTimes.size());
  for (size_t k = kDepthSkip; k < p.periodDelay.size(); k++) f.lag.push_back(p.periodDelay[k]);
  // Where the sound plays: for speech each burst from its onset to 10 ms
  // before its end; for continuous sound everything from the first burst
  // counted to 200 ms before the end.
  std::vector<std::pair<long, long>> spans;
  auto at = [&](double streamMs) { return long((streamMs - p.firstMs) * p.rate / 1000); };
  const long end = long(p.played.size()) - p.rate / 5;
  if (continuous) {
    if (kDepthSkip < int(p.periodDelay.size()) && p.periodDelay[kDepthSkip] >= 0)
      spans.push_back({at(kDepthSkip * kPeriodMs + kDepthPhaseMs + p.periodDelay[kDepthSkip]), end});
  } else {
    for (size_t k = kDepthSkip; k < p.periodDelay.size(); k++)
      if (p.periodDelay[k] >= 0) {
        const double onset = double(k) * kPeriodMs + kDepthPhaseMs + p.periodDelay[k];
        spans.push_back({at(onset), std::min(end, at(onset + kDepthBurstMs - 10))});
      }
  }
  const double firstLoss = p.lostTimes.empty() ? (stall.toMs > 0 ? stall.fromMs : 1e18) : double(p.lostTimes[0]);
  // The sound of the first loss (or stall) plays about a lag after it.
  const double lag0 = f.lag.empty() ? 0 : f.lag[0];
  const long lossSample = firstLoss > 1e17 ? long(p.played.size()) : at(firstLoss + lag0 - 100);
  for (const auto& span : spans) {
    long run = 0;
    for (long i = std::max(0L, span.first); i <= span.second && i < long(p.played.size()); i++) {
      const bool silent = std::abs(int(p.played[size_t(i)])) < 100;
      run = silent ? run + 1 : 0;
      if (run == p.rate / 500) f.gaps++;
      f.longestGap = std::max(f.longestGap, double(run) * 1000.0 / p.rate);
      if (i > span.first) {
        const int step = std::abs(int(p.played[size_t(i)]) - int(p.played[size_t(i - 1)]));
        (i < lossSample ? f.ownStep : f.step) = std::max(i < lossSample ? f.ownStep : f.step, step);
      }
    }
  }
  if (lossSample >= long(p.played.size())) f.step = f.ownStep;
  return f;
}

// The signal's own largest step: the same run without loss, at FEC type 0.
int OwnStep(bool continuous, int seconds) {
  static std::map<std::pair<bool, int>, int> known;
  auto it = known.find({continuous, seconds});
  if (it != known.end()) return it->second;
  return known[{continuous, seconds}] = DepthRun(0, continuous, seconds, {}).step;
}

void PrintDepth(const char* what, int fec, bool continuous, const DepthFigures& f) {
  Figure lag;
  for (double ms : f.lag)
    if (ms >= 0) lag.ms.push_back(ms);
  // The lag over time: every 10 s of stream time (every 20 s in longer
  // runs), from the first burst counted.
  std::string every;
  const size_t per = size_t((f.lag.size() * kPeriodMs > 60000 ? 20000 : 10000) / kPeriodMs);
  for (size_t i = per; i < f.lag.size(); i += per) {
    char one[24];
    snprintf(one, sizeof one, " %.0f", f.lag[i]);
    every += one;
  }
  printf(
      "depth: %-26s FEC %d %-10s lost %4d   gaps %3d (longest %5.1f ms)   lag first %6.1f last %6.1f (%.1f..%.1f; "
      "over time:%s) ms   largest step %5d (own %5d)\n",
      what, fec, continuous ? "continuous" : "speech", f.lost, f.gaps, f.longestGap, f.lag.empty() ? -1 : f.lag.front(),
      f.lag.empty() ? -1 : f.lag.back(), lag.Min(), lag.Max(), every.c_str(), f.step, f.ownStep);
  fflush(stdout);
}

// The engines' rows of the depth table: no loss at FEC types 0, 2, 3 and
// 5; one loss at each position of a block; two in a row; random loss of
// 2 % and 5 % for two minutes; a loss 2 s before a 400 ms stall. Each for
// speech and continuous sound. filter: only the rows whose name holds it.
void DepthTable(const std::string& filter) {
  using mouthtoear::Loss;
  constexpr int kLossMs = 6000;
  const mouthtoear::Stall stall{3 * kPeriodMs + 300, 3 * kPeriodMs + 700};
  struct Row {
    std::string name;
    int fec, seconds;
    Loss loss;
    mouthtoear::Stall stall;
  };
  std::vector<Row> rows;
  // A loss's rows run 36 s: the 20 s without a loss after it, and the way
  // back.
  for (int fec : {0, 2, 3, 5}) rows.push_back({"no loss", fec, 12, {}, {}});
  rows.push_back({"one loss", 0, 36, {kLossMs}, {}});
  for (int i = 0; i < 6; i++)
    rows.push_back({"one loss at block index " + std::to_string(i), 2, 36, {kLossMs, false, i}, {}});
  for (int i : {0, 5, 10, 15})
    rows.push_back({"one loss at block index " + std::to_string(i), 5, 36, {kLossMs, false, i}, {}});
  for (int fec : {0, 2, 5}) rows.push_back({"two in a row", fec, 36, {kLossMs, false, -1, 2}, {}});
  for (double percent : {2.0, 5.0})
    for (int fec : {0, 2, 5}) {
      Loss random{3000};
      random.randomPercent = percent;
      random.seed = 7;
      rows.push_back({"random " + std::to_string(int(percent)) + " % for 2 min", fec, 123, random, {}});
    }
  for (int fec : {0, 2, 5}) rows.push_back({"one loss 2 s before a stall", fec, 36, {stall.fromMs - 2000}, stall});
  for (const Row& r : rows) {
    if (!filter.empty() && r.name.find(filter) == std::string::npos) continue;
    for (bool continuous : {false, true}) {
      DepthFigures f = DepthRun(r.fec, continuous, r.seconds, r.loss, r.stall);
      f.ownStep = OwnStep(continuous, r.seconds);
      PrintDepth(r.name.c_str(), r.fec, continuous, f);
    }
  }
}

// The programs' rows: mouth to ear without loss at FEC types 0, 2, 3 and 5
// (the box "Resist high packet loss" with its FEC type), after a pause
// and in continuous speech.
void DepthPrograms() {
  for (int fec : {0, 2, 3, 5})
    for (bool continuous : {false, true}) {
      std::string ini = "[AudioCFG]\nArtiHighLost=1\nFECType=" + std::to_string(fec) + "\n";
      if (continuous) ini += "VAD=0\n";
      std::string homes;
      ProgramsFigures f = ThroughPrograms(&homes, ini);
      if (!homes.empty() && f.why.empty()) fs::remove_all(homes);
      if (!f.why.empty()) printf("depth: programs, FEC %d: %s\n", fec, f.why.c_str());
      printf("depth: programs, no loss         FEC %d %-10s mouth to ear %7.1f ms (%.1f..%.1f, %2zu marks)\n", fec,
             continuous ? "continuous" : "speech", f.audio.Median(), f.audio.Min(), f.audio.Max(), f.audio.ms.size());
      fflush(stdout);
    }
}

// The programs' rows of one run ("marks:"): mouth to ear without loss at
// FEC types 0, 2, 3 and 5 (the box "Resist high packet loss" with its FEC
// type), after a pause and in continuous speech, every mark's delay; and
// the checks that FEC type 2 costs nothing while nothing is lost: its
// median within 60 ms of FEC type 0's in the same run, and no more marks
// above 300 ms than FEC type 0 has (a busy machine delays some marks of
// both). Returns the checks that failed.
int MarksRun(int run) {
  int failed = 0;
  for (bool continuous : {false, true}) {
    std::map<int, Figure> byFec;
    for (int fec : {0, 2, 3, 5}) {
      std::string ini = "[AudioCFG]\nArtiHighLost=1\nFECType=" + std::to_string(fec) + "\n";
      if (continuous) ini += "VAD=0\n";
      std::string homes;
      const std::string load = Load();
      ProgramsFigures f = ThroughPrograms(&homes, ini, false);
      if (!homes.empty() && f.why.empty()) fs::remove_all(homes);
      const Figure& a = f.audio;
      const long above = std::count_if(a.ms.begin(), a.ms.end(), [](double ms) { return ms > 300; });
      printf("marks: run %d FEC %d %-10s median %6.1f ms (%.0f..%.0f, %2zu marks, %ld above 300 ms; %s):", run, fec,
             continuous ? "continuous" : "speech", a.Median(), a.Min(), a.Max(), a.ms.size(), above, load.c_str());
      for (double ms : a.ms) printf(" %.0f", ms);
      printf("%s%s\n", f.why.empty() ? "" : "  ", f.why.c_str());
      fflush(stdout);
      byFec[fec] = a;
    }
    const Figure &plain = byFec[0], &two = byFec[2];
    auto above = [](const Figure& f) {
      return std::count_if(f.ms.begin(), f.ms.end(), [](double ms) { return ms > 300; });
    };
    const bool near = !plain.ms.empty() && !two.ms.empty() && two.Median() <= plain.Median() + 60;
    const bool fewer = !two.ms.empty() && above(two) <= above(plain);
    failed += !near + !fewer;
    printf(
        "marks: run %d %-10s FEC 2 - FEC 0 median %+6.1f ms (within 60: %s)   above 300 ms: FEC 2 %ld, FEC 0 %ld "
        "(%s)\n",
        run, continuous ? "continuous" : "speech", two.Median() - plain.Median(), near ? "yes" : "NO", long(above(two)),
        long(above(plain)), fewer ? "no more" : "MORE");
    fflush(stdout);
  }
  return failed;
}

// ---- through a desktop sound server (the rows "server:") -------------------------

// Mouth to ear between the two programs with real sound devices, through a
// PipeWire of the bench's own (SoundServer.h): four null sinks, each on its
// own clock as a sound card, alice's and bob's speakers and mouths; each
// program plays to its speaker and records the monitor of its mouth (SDL
// lists the monitors as microphones with SDL_AUDIO_INCLUDE_MONITORS). The
// bench plays 200 ms bursts of a tone into alice's mouth (pw-play) and
// records, in one stream of two channels, what alice's microphone gets (the
// monitor of her mouth) and what bob's speaker plays (its monitor): each
// burst's delay is the distance of its onsets in the two channels, counted
// in the server's own samples.
constexpr int kServerRate = 16000, kServerMarks = 14, kServerSkip = 3;

struct ServerFigures {
  Figure audio;
  std::string why;
  std::string homes;  // the programs' homes, to remove once they have ended
};

// A WAV file of `periods` bursts: 200 ms of 440 Hz at each multiple of the
// period, and a last second of quiet.
void WriteBursts(const std::string& path, int periods) {
  const int n = (periods * kPeriodMs + 1000) * kServerRate / 1000, every = kPeriodMs * kServerRate / 1000;
  std::string data;
  for (int i = 0; i < n; i++) {
    const int k = i % every;
    const short v = k < kServerRate / 5 ? short(8000 * std::sin(2 * M_PI * 440.0 * k / kServerRate)) : 0;
    data += char(v & 0xFF);
    data += char((v >> 8) & 0xFF);
  }
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int b = 0; b < bytes; b++) s += char((v >> (8 * b)) & 0xFF);
    return s;
  };
  std::ofstream(path, std::ios::binary) << "RIFF" << le(36 + uint32_t(data.size()), 4) << "WAVEfmt " << le(16, 4)
                                        << le(1, 2) << le(1, 2) << le(kServerRate, 4) << le(kServerRate * 2, 4)
                                        << le(2, 2) << le(16, 2) << "data" << le(uint32_t(data.size()), 4) << data;
}

// The two channels of a WAV file pw-record wrote (its data chunk, to the end).
std::pair<std::vector<short>, std::vector<short>> ReadStereo(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::pair<std::vector<short>, std::vector<short>> out;
  const size_t at = all.find("data");
  if (at == std::string::npos) return out;
  for (size_t i = at + 8; i + 3 < all.size(); i += 4) {
    out.first.push_back(short(uint8_t(all[i]) | uint8_t(all[i + 1]) << 8));
    out.second.push_back(short(uint8_t(all[i + 2]) | uint8_t(all[i + 3]) << 8));
  }
  return out;
}

// The samples where a burst sets in: loud after 100 ms of quiet.
std::vector<long> Onsets(const std::vector<short>& v) {
  std::vector<long> out;
  long quiet = 0;
  for (size_t i = 0; i < v.size(); i++) {
    if (std::abs(v[i]) < 1000) {
      quiet++;
      continue;
    }
    if (quiet >= kServerRate / 10) out.push_back(long(i));
    quiet = 0;
  }
  return out;
}

ServerFigures ThroughServer(const std::string& audioIni) {
  ServerFigures out;
  SoundServer server({{"alice-speaker", SoundServer::kSink},
                      {"bob-speaker", SoundServer::kSink},
                      {"alice-mouth", SoundServer::kSink},
                      {"bob-mouth", SoundServer::kSink}});
  if (!server.ok()) {
    out.why = server.why;
    return out;
  }
  Room room;
  room.extraEnv = {{"VELMORA_AUDIO", ""},
                   {"SDL_AUDIODRIVER", "pulseaudio"},
                   {"PULSE_SERVER", server.pulseServer},
                   {"SDL_AUDIO_INCLUDE_MONITORS", "1"}};
  // Microphones: the sinks' monitors, after the sinks, in their order.
  room.alice.ini = audioIni + "AudioDevice=0\nAudioCap=2\n";
  room.bob.ini = audioIni + "AudioDevice=1\nAudioCap=3\n";
  const bool up = room.SetUp();
  out.homes = room.tmp;
  if (!up) {
    out.why = room.why;
    return out;
  }
  const std::string mouth = server.dir + "/mouth.wav", ear = server.dir + "/ear.wav";
  WriteBursts(mouth, kServerMarks + kServerSkip);
  ChildProcess rec, play;
  if (!server.StartTool(rec, "pw-record",
                        {"-P", "node.autoconnect=false", "-P", "node.name=velmora-ear", "--rate",
                         std::to_string(kServerRate), "--channels", "2", "--format", "s16", ear})) {
    out.why = "pw-record does not start";
    return out;
  }
  int st = -1;
  auto linked = [&](const char* from, const char* to) {
    return WaitFor([&] {
      server.Tool("pw-link", {from, to}, &st);
      return st == 0;
    });
  };
  if (!linked("alice-mouth:monitor_FL", "velmora-ear:input_FL") ||
      !linked("bob-speaker:monitor_FL", "velmora-ear:input_FR")) {
    out.why = "the recording could not be linked to the monitors: " + rec.Output();
    return out;
  }
  if (!server.StartTool(play, "pw-play", {"--target", "alice-mouth", mouth})) {
    out.why = "pw-play does not start";
    return out;
  }
  // pw-play runs as long as its sound, and longer on a busy machine (its
  // own underruns stretch it): what alice's microphone got is what counts.
  bool late = false;
  play.FinishWithin(3 * (kServerMarks + kServerSkip + 1) * kPeriodMs, &late);
  rec.Signal(SIGINT);
  rec.FinishWithin(10000);
  const auto [said, heard] = ReadStereo(ear);
  const std::vector<long> from = Onsets(said), to = Onsets(heard);
  // Each burst's first onset at bob's speaker at least 50 ms after it went
  // in (no path through two programs is quicker; an earlier onset is the end
  // of the burst before, cut by a gap) and within the period.
  const long minimum = kServerRate / 20;
  for (size_t i = kServerSkip; i < from.size(); i++) {
    auto next = std::lower_bound(to.begin(), to.end(), from[i] + minimum);
    if (next != to.end() && *next - from[i] < long(kPeriodMs) * kServerRate / 1000)
      out.audio.ms.push_back(double(*next - from[i]) * 1000 / kServerRate);
  }
  if (late) out.why = "pw-play did not end in time";
  if (from.size() <= size_t(kServerSkip))
    out.why = "alice's microphone got no burst: " + play.Output();
  else if (out.audio.ms.empty())
    out.why = "bob's speaker played no burst of alice's microphone";
  return out;
}

long Above300(const Figure& f) {
  return long(std::count_if(f.ms.begin(), f.ms.end(), [](double ms) { return ms > 300; }));
}

void PrintMarks(int run, const char* what, const Figure& f, const std::string& load) {
  printf("server: run %d %-44s mouth to ear %7.1f ms (%.1f..%.1f, %2zu marks, %ld above 300 ms; %s):", run, what,
         f.Median(), f.Min(), f.Max(), f.ms.size(), Above300(f), load.c_str());
  for (double ms : f.ms) printf(" %.0f", ms);
  printf("\n");
}

// FEC types 0 and 2 (the box "Resist high packet loss"), after a pause
// and in continuous speech: through the sound server, and beside it the
// same programs with the virtual devices, in the same run; and for each
// path the checks of the marks' run: FEC type 2's median within 60 ms of
// FEC type 0's, and no more of its marks above 300 ms. Returns the checks
// that failed.
int ServerRun(int run) {
  std::map<std::tuple<bool, bool, int>, Figure> rows;  // continuous, through the server, FEC type
  for (int fec : {0, 2})
    for (bool continuous : {false, true}) {
      std::string ini = "[AudioCFG]\nArtiHighLost=1\nFECType=" + std::to_string(fec) + "\n";
      if (continuous) ini += "VAD=0\n";
      char what[96];
      std::string load = Load();
      const ServerFigures server = ThroughServer(ini);
      std::error_code ec;
      if (server.why.empty() && !server.homes.empty()) fs::remove_all(server.homes, ec);
      snprintf(what, sizeof what, "FEC %d %s, sound server", fec, continuous ? "continuous" : "speech");
      if (!server.why.empty()) printf("server: %s: %s\n", what, server.why.c_str());
      PrintMarks(run, what, server.audio, load);
      rows[{continuous, true, fec}] = server.audio;
      std::string homes;
      load = Load();
      const ProgramsFigures virt = ThroughPrograms(&homes, ini);
      if (!homes.empty() && virt.why.empty()) fs::remove_all(homes);
      snprintf(what, sizeof what, "FEC %d %s, virtual devices", fec, continuous ? "continuous" : "speech");
      if (!virt.why.empty()) printf("server: %s: %s\n", what, virt.why.c_str());
      PrintMarks(run, what, virt.audio, load);
      rows[{continuous, false, fec}] = virt.audio;
      fflush(stdout);
    }
  int failed = 0;
  for (bool continuous : {false, true})
    for (bool server : {true, false}) {
      const Figure &plain = rows[{continuous, server, 0}], &two = rows[{continuous, server, 2}];
      const bool near = !plain.ms.empty() && !two.ms.empty() && two.Median() <= plain.Median() + 60;
      const bool fewer = !two.ms.empty() && Above300(two) <= Above300(plain);
      failed += !near + !fewer;
      printf(
          "server: run %d %-10s %-15s FEC 2 - FEC 0 median %+6.1f ms (within 60: %s)   above 300 ms: FEC 2 %ld, "
          "FEC 0 %ld (%s)\n",
          run, continuous ? "continuous" : "speech", server ? "sound server" : "virtual devices",
          two.Median() - plain.Median(), near ? "yes" : "NO", Above300(two), Above300(plain),
          fewer ? "no more" : "MORE");
    }
  fflush(stdout);
  return failed;
}

}  // namespace

// With the argument "marks [runs]" only the programs' marks at FEC types 0,
// 2, 3 and 5 and their checks, `runs` times (1 when not given). With the
// argument "depth" only the depth table is printed (the engines'
// rows, then the programs'); "depth engines [name]" prints the engines'
// rows only, those whose name holds name when given. With "server [runs]"
// only the rows through a sound server, beside the virtual devices, and
// their checks, `runs` times (1 when not given).
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "marks") {
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    int failed = 0;
    for (int run = 1; run <= runs; run++) {
      printf("%s (at the start of run %d)\n", Load().c_str(), run);
      failed += MarksRun(run);
    }
    printf("%s (at the end); %d checks failed\n", Load().c_str(), failed);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "server") {
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    int failed = 0;
    for (int run = 1; run <= runs; run++) {
      printf("%s (at the start of run %d)\n", Load().c_str(), run);
      failed += ServerRun(run);
    }
    printf("%s (at the end); %d checks failed\n", Load().c_str(), failed);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "depth") {
    printf("%s (before)\n", Load().c_str());
    DepthTable(argc > 3 ? argv[3] : "");
    if (argc < 3 || std::string(argv[2]) != "engines") DepthPrograms();
    printf("%s (after)\n", Load().c_str());
    return 0;
  }
  printf("%s (before)\n", Load().c_str());
  fflush(stdout);
  std::string homes;
  ProgramsFigures programs = ThroughPrograms(&homes);
  if (!programs.why.empty()) printf("through the programs: %s\n", programs.why.c_str());
  if (!homes.empty() && programs.why.empty()) fs::remove_all(homes);
  const char* t = getenv("TEST_TMPDIR");
  const std::string dir = std::string(t && *t ? t : "/tmp/") + "two_programs_bench." + std::to_string(getpid());
  fs::create_directories(dir);
  std::string why;
  const Figure video = VideoEngines(dir, &why);
  if (!why.empty()) printf("video engines: %s\n", why.c_str());
  const Figure audio = AudioEngines();
  fs::remove_all(dir);
  // Continuous speech: the programs again, with silence suppression off.
  std::string homesContinuous;
  ProgramsFigures continuous = ThroughPrograms(&homesContinuous, "[AudioCFG]\nVAD=0\n");
  if (!continuous.why.empty()) printf("through the programs, continuous: %s\n", continuous.why.c_str());
  if (!homesContinuous.empty() && continuous.why.empty()) fs::remove_all(homesContinuous);
  mouthtoear::ProgramSound continuousSound;
  continuousSound.vad = 0;
  Print("mouth to ear", programs.audio, audio);
  Print("mouth to ear, continuous speech", continuous.audio, AudioEngines(continuousSound));
  // The engines at each FEC type: after a pause against continuous speech.
  for (int fec = 1; fec <= 5; fec++) {
    mouthtoear::ProgramSound sound;
    sound.fecType = fec;
    const Figure paused = AudioEngines(sound);
    sound.vad = 0;
    const Figure steady = AudioEngines(sound);
    printf(
        "engines, FEC type %d: after a pause %7.1f ms (%.1f..%.1f)   continuous %7.1f ms (%.1f..%.1f)   "
        "continuous - after a pause %+7.1f ms\n",
        fec, paused.Median(), paused.Min(), paused.Max(), steady.Median(), steady.Min(), steady.Max(),
        steady.Median() - paused.Median());
  }
  // The engines after a stall in a minute of continuous speech.
  for (int fec : {2, 5}) {
    mouthtoear::ProgramSound sound;
    sound.fecType = fec;
    constexpr int kPhase = kPeriodMs - 200, kPeriods = 60000 / kPeriodMs + 1, kSkip = 2;
    Figure pausedFigure;
    pausedFigure.ms = mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPhase, kPlayAfterCaptureMs, 5, kSkip);
    const double paused = pausedFigure.Median();
    sound.vad = 0;
    const mouthtoear::Stall stall{3 * kPeriodMs + 300, 3 * kPeriodMs + 700};
    const std::vector<double> delays =
        mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPhase, kPlayAfterCaptureMs, kPeriods, kSkip, stall,
                                            {}, nullptr, int(paused) - kPeriodMs / 2);
    // Burst i is spoken at (i + kSkip) periods and kPhase ms after the capture
    // starts: the first spoken after the stall's end from which every onset
    // is within 10 ms of after a pause, and the onsets from 2 s after it.
    Figure late, fromTwoSeconds;
    int backAt = -1;
    for (size_t i = 0; i < delays.size(); i++) {
      const int sinceEnd = (int(i) + kSkip) * kPeriodMs + kPhase - stall.toMs;
      if (sinceEnd < 0) continue;
      if (sinceEnd < kPeriodMs) late.ms.push_back(delays[i]);
      if (sinceEnd >= 2000) fromTwoSeconds.ms.push_back(delays[i]);
      if (std::abs(delays[i] - paused) > 10)
        backAt = -1;
      else if (backAt < 0)
        backAt = sinceEnd;
    }
    printf(
        "engines, FEC type %d, 400 ms stall in 60 s continuous: after a pause %7.1f ms   first onset after the stall "
        "%7.1f ms   back within 10 ms from %5d ms after the stall   from 2 s after it %7.1f ms (%.1f..%.1f, %zu "
        "onsets)   - after a pause %+7.1f ms\n",
        fec, paused, late.Median(), backAt, fromTwoSeconds.Median(), fromTwoSeconds.Min(), fromTwoSeconds.Max(),
        fromTwoSeconds.ms.size(), fromTwoSeconds.Median() - paused);
  }
  // The engines with one payload lost in a burst of a minute of continuous
  // speech, and with one lost 2 s before the stall.
  for (int fec : {0, 2, 5}) {
    mouthtoear::ProgramSound sound;
    sound.fecType = fec;
    constexpr int kPhase = kPeriodMs - 200, kPeriods = 60000 / kPeriodMs + 1, kSkip = 2, kLossPeriod = 3;
    Figure pausedFigure;
    pausedFigure.ms = mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPhase, kPlayAfterCaptureMs, 5, kSkip);
    const double paused = pausedFigure.Median();
    sound.vad = 0;
    mouthtoear::BurstsPlayed p;
    mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPhase, kPlayAfterCaptureMs, kPeriods, kSkip, {},
                                        {kLossPeriod * kPeriodMs + kPhase + 150, false}, &p,
                                        int(paused) - kPeriodMs / 2);
    const auto lossBurst = GapAndStep(p, BurstSpan(p, kLossPeriod, kPhase));
    const auto burstBefore = GapAndStep(p, BurstSpan(p, kLossPeriod - 1, kPhase));
    const double next = p.periodDelay[kLossPeriod + 1];
    printf(
        "engines, FEC type %d, one payload lost in continuous speech: after a pause %7.1f ms   gap in the burst %5.1f "
        "ms "
        "(burst before %5.1f)   next onset %+7.1f ms   back within 10 ms from %5d ms after the loss   largest step "
        "%5d (burst before %5d)\n",
        fec, paused, lossBurst.first, burstBefore.first, next - paused, BackWithin10(p, kPhase, paused, p.lostAt),
        lossBurst.second, burstBefore.second);
    if (fec == 0) continue;
    const mouthtoear::Stall stall{3 * kPeriodMs + 300, 3 * kPeriodMs + 700};
    mouthtoear::BurstsPlayed q;
    mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPhase, kPlayAfterCaptureMs, kPeriods, kSkip, stall,
                                        {stall.fromMs - 2000, false}, &q, int(paused) - kPeriodMs / 2);
    const double first = q.periodDelay[(stall.toMs - kPhase) / kPeriodMs + 1];
    printf(
        "engines, FEC type %d, one payload lost 2 s before a 400 ms stall: after a pause %7.1f ms   first onset after "
        "the stall %+7.1f ms   back within 10 ms from %5d ms after the stall\n",
        fec, paused, first - paused, BackWithin10(q, kPhase, paused, stall.toMs));
  }
  // The engines running dry in the sound and playing again: a 400 ms stall
  // from 170 ms into a burst of continuous speech (A's payloads come about
  // 100 ms after the sound they carry). The largest step between
  // two samples from that burst's onset to 1 s after it, against the burst
  // before.
  for (int fec : {0, 2}) {
    mouthtoear::ProgramSound sound;
    sound.fecType = fec;
    sound.vad = 0;
    constexpr int kPhase = kPeriodMs - 200, kPeriods = 8, kStallPeriod = 4;
    const mouthtoear::Stall stall{kStallPeriod * kPeriodMs + kPhase + 170, kStallPeriod * kPeriodMs + kPhase + 570};
    mouthtoear::BurstsPlayed p;
    mouthtoear::MouthToEarEnginesBursts(sound, kPeriodMs, 200, kPhase, kPlayAfterCaptureMs, kPeriods, 2, stall, {}, &p);
    std::pair<long, long> span = BurstSpan(p, kStallPeriod, kPhase);
    if (span.first >= 0) span.second = std::min(long(p.played.size()) - 1, span.first + long(p.rate));
    const auto dry = GapAndStep(p, span);
    const auto before = GapAndStep(p, BurstSpan(p, kStallPeriod - 1, kPhase));
    printf("engines, FEC type %d, 400 ms stall in a burst of continuous speech: largest step %5d (burst before %5d)\n",
           fec, dry.second, before.second);
  }
  const auto programsVideo = ByPacing(programs.video), enginesVideo = ByPacing(video);
  Print("camera to screen, coded at once", programsVideo.first, enginesVideo.first);
  Print("camera to screen, frame later", programsVideo.second, enginesVideo.second);
  DepthTable("");
  DepthPrograms();
  printf("%s (after)\n", Load().c_str());
  return programs.why.empty() && continuous.why.empty() && why.empty() ? 0 : 1;
}
