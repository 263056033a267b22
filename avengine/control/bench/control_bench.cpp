// Media control figures, each beside its partner:
// - LoginToFirstAudio: B's LoginMediaServer to the first audio packet of A
//   arriving at B on loopback (A already sending), against a bare tcpwire
//   connect + login + reply with the same control double (the link's floor).
// - IdleCpu: CPU of a logged-in idle engine over 1 s (its own threads; the
//   server doubles share the process), and of 16 idle FEC
//   views (their threads sleep until packets arrive), against 16 threads
//   polling every millisecond. The views' figure counts their own threads
//   only, too. The same views are then fed a short stream and measured again
//   once their caches sleep.
// - RelayBreakToSound: on the manual clock, in relay mode, B's control link
//   drops (and is refused for 1 s); time from the break to A's tone coming
//   out of B's speaker again, against the time to B's second login (the
//   link's floor: one 2,000 ms retry). What follows the login: the first
//   relayed packet, B's jitter buffer filling to its start depth (3 frames),
//   and the 5 blocks (100 ms) the waveOut player keeps queued.
// - MouthToEarThroughControl: on the manual clock in 1 ms steps, two logged-in
//   controls in UDP mode, B asking for A's audio and the server telling A to
//   send: time from a tone onset at A's microphone to its first loud sample
//   at B's speaker, G.722.1 and raw PCM, against two bare audio engines whose
//   payloads go straight from A to B (the engine's own floor), set up as in
//   the audio engine's benchmark and as A's control is (A only captures).
//   Network time does not pass on the manual clock: what the control path
//   adds is whole steps (packet framing, socket readers, the stream double's
//   forwarding), and B's jitter buffer starts as the bare engine's does.
// Real clock unless stated, virtual sound devices.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "AudioParams.h"
#include "FecEncoder.h"
#include "MediaControl.h"
#include "MediaProtocol.h"
#include "ManualClock.h"
#include "MouthToEar.h"
#include "MediaServerDouble.h"
#include "VideoRemote.h"
#include "platform_test.h"
#include "tcpwire.h"

namespace {

using namespace mouthtoear;

constexpr WORD kIdA = 1, kIdB = 2;
constexpr uint32_t kAccess = 77;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The threads of this process, by kernel id.
std::set<long> Tasks() {
  std::set<long> t;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') t.insert(atol(e->d_name));
    closedir(d);
  }
  return t;
}

// The threads started since `before` was taken.
std::set<long> TasksSince(const std::set<long>& before) {
  std::set<long> t;
  for (long id : Tasks())
    if (!before.count(id)) t.insert(id);
  return t;
}

// CPU seconds used so far by the given threads (Linux thread CPU clocks).
double ThreadsCpu(const std::set<long>& tids) {
  double sum = 0;
  for (long tid : tids) {
    timespec ts{};
    const clockid_t clock = clockid_t((~tid) << 3) | 6;  // that thread's scheduler clock
    if (clock_gettime(clock, &ts) == 0) sum += double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  }
  return sum;
}

struct Servers {
  mediadouble::StreamServerDouble stream;
  mediadouble::MediaControlDouble control;
  Servers() {
    stream.Start(1);
    stream.SetControl(&control);
    control.SetStreamServer(&stream);
    control.SetAccessValue(kAccess);
    control.Start();
  }
  ~Servers() {
    control.Stop();
    stream.Stop();
  }
};

// A control that is its own observer and hears only the login results.
struct SelfNotified : CMediaControl, IMediaControlNotify {
  void OnTransportMode(BOOL) override {}
  void OnStartSendVideo(WORD, BOOL) override {}
  void OnChangeVideoSize(WORD, WORD) override {}
  void OnStopSendVideo(WORD, BOOL) override {}
  void OnStartSendAudio(BOOL) override {}
  void OnStopSendAudio(BOOL) override {}
};

// B: asks for A's audio once logged in, notes the first audio packet.
struct Receiver : SelfNotified {
  std::mutex mu;
  std::condition_variable cv;
  bool got = false;
  Clock::time_point at;
  void OnRecvAudioPacket(BYTE* p, int n) override {
    CMediaControl::OnRecvAudioPacket(p, n);
    std::lock_guard<std::mutex> g(mu);
    if (!got) {
      got = true;
      at = Clock::now();
      cv.notify_all();
    }
  }
  void OnLoginResult(BOOL ok) override {
    if (ok) StartRecvAudio(kIdA, 0);
  }
};

void BM_LoginToFirstAudio(benchmark::State& state) {
  PlatformTest_MediaUseVirtualDevices(1, 1);
  PlatformTest_MediaCaptureTone(0, 440, 8000);
  Servers s;
  CMediaControl a;
  a.Init();
  a.LoginMediaServer(kIdA, "127.0.0.1", s.control.Port(), kAccess);
  s.control.WaitUntil([&] { return s.control.Logins(kIdA) == 1; });
  int off = 0;
  int codec = 7;
  a.GetAudioStream()->SetParam(4, &off);
  a.GetAudioStream()->SetParam(107, &codec);
  a.GetAudioStream()->StartCapture(0);
  s.control.WaitUntil([&] { return a.Transport().GetChosenPort() != 0; });
  s.control.SendStartSendAudio(kIdA);
  if (!s.stream.WaitUntil([&] { return s.stream.PacketsFrom(kIdA, 4) > 0; })) {
    state.SkipWithError("A sends no audio");
    a.Uninit();
    return;
  }
  double engineMs = 0, partnerMs = 0;
  int n = 0;
  for (auto _ : state) {
    auto b = std::make_unique<Receiver>();
    b->Init();
    b->SetNotify(b.get());
    auto t0 = Clock::now();
    b->LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess);
    {
      std::unique_lock<std::mutex> lk(b->mu);
      b->cv.wait_for(lk, std::chrono::seconds(5), [&] { return b->got; });
    }
    engineMs += std::chrono::duration<double, std::milli>(b->at - t0).count();
    b->Uninit();
    b.reset();
    // Partner: the control link alone.
    auto p0 = Clock::now();
    uint32_t h = tcpwire_create();
    tcpwire_connect(h, "127.0.0.1", s.control.Port());
    BYTE msg[200];
    tcpwire_send(h, msg, MdBuildLogin(msg, 3, kAccess));
    tcpwire_recv(h, msg, sizeof msg, 2);
    partnerMs += std::chrono::duration<double, std::milli>(Clock::now() - p0).count();
    tcpwire_disconnect(h);
    tcpwire_closesocket(&h);
    ++n;
  }
  a.Uninit();
  state.counters["engine_ms"] = engineMs / n;
  state.counters["link_only_ms"] = partnerMs / n;
  state.counters["ratio"] = partnerMs > 0 ? engineMs / partnerMs : 0;
}
BENCHMARK(BM_LoginToFirstAudio)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleCpu(benchmark::State& state) {
  PlatformTest_MediaUseVirtualDevices(1, 1);
  Servers s;
  double engine = 0, views = 0, polling = 0, process = 0, threads = 0;
  double viewsProcess = 0, viewThreads = 0, afterStream = 0, drySleepMs = 0;
  for (auto _ : state) {
    {
      // Only the engine's threads are counted: those that appear with the
      // control, not the server doubles' in this process.
      const std::set<long> before = Tasks();
      CMediaControl mc;
      mc.Init();
      mc.LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess);
      s.control.WaitUntil([&] { return mc.Transport().GetChosenPort() != 0; });
      const std::set<long> mine = TasksSince(before);
      double c0 = ThreadsCpu(mine), p0 = CpuSeconds();
      std::this_thread::sleep_for(std::chrono::seconds(1));  // the measured idle second
      engine = ThreadsCpu(mine) - c0;
      process = CpuSeconds() - p0;
      threads = double(mine.size());
      mc.Uninit();
    }
    {
      // 16 views in FEC mode, fed one FEC packet each, then idle.
      struct Sink : IMediaSender {
        std::vector<std::vector<BYTE>> pkts;
        BOOL SendMediaData(BYTE* p, int n) override {
          pkts.emplace_back(p, p + n);
          return TRUE;
        }
        BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
        BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
      } sink;
      CFecEncoder enc;
      enc.SetSender(&sink);
      enc.SetMediaID(9);
      enc.Init(8, 2, 512);
      std::vector<BYTE> frame(64 + 3000, 1);
      enc.PacketizeFrame(frame.data() + 64, 3000, TRUE);
      const std::set<long> before = Tasks();
      std::vector<std::unique_ptr<CVideoRemote>> v;
      for (int i = 0; i < 16; ++i) {
        v.push_back(std::make_unique<CVideoRemote>(9, nullptr));
        if (!sink.pkts.empty()) v.back()->ProcessRecvVideoData(sink.pkts[0].data(), UINT(sink.pkts[0].size()));
      }
      // The views' FEC and play-out cache threads, not the doubles'. Each
      // FEC thread starts its cache thread: wait until all 32 are there.
      std::set<long> mine;
      for (int tries = 0; tries < 1000 && mine.size() < 32; ++tries) {
        if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mine = TasksSince(before);
      }
      double c0 = ThreadsCpu(mine), p0 = CpuSeconds();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      views = ThreadsCpu(mine) - c0;
      viewsProcess = CpuSeconds() - p0;
      viewThreads = double(mine.size());
      // Then a short stream that plays out: the caches step while their
      // delay grows on the dry queue (to MaxVideoCache), then sleep.
      sink.pkts.clear();
      for (int f = 0; f < 30; ++f) enc.PacketizeFrame(frame.data() + 64, 900, f == 0);
      for (auto& view : v)
        for (auto& p : sink.pkts) view->ProcessRecvVideoData(p.data(), UINT(p.size()));
      auto asleep = [&] {
        for (auto& view : v)
          if (!view->GetPlayoutCache()->IsIdle() || view->GetPlayoutCache()->GetSteps() == 0) return false;
        return true;
      };
      const auto d0 = Clock::now();
      while (!asleep() && Clock::now() - d0 < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      drySleepMs = asleep() ? std::chrono::duration<double, std::milli>(Clock::now() - d0).count() : -1;
      c0 = ThreadsCpu(mine);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      afterStream = ThreadsCpu(mine) - c0;
      v.clear();
    }
    {
      // Partner: 16 threads that poll every millisecond.
      std::atomic<bool> stop{false};
      std::vector<std::thread> t;
      for (int i = 0; i < 16; ++i)
        t.emplace_back([&] {
          while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
      double c0 = CpuSeconds();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      polling = CpuSeconds() - c0;
      stop = true;
      for (auto& th : t) th.join();
    }
  }
  state.counters["engine_idle_core_pct"] = engine * 100;
  state.counters["engine_threads"] = threads;
  state.counters["process_with_doubles_core_pct"] = process * 100;
  state.counters["fec16_idle_core_pct"] = views * 100;
  state.counters["fec16_threads"] = viewThreads;
  state.counters["fec16_process_core_pct"] = viewsProcess * 100;
  state.counters["fec16_after_stream_core_pct"] = afterStream * 100;
  state.counters["fec16_stream_end_to_sleep_ms"] = drySleepMs;
  state.counters["poll16_core_pct"] = polling * 100;
  state.counters["ratio_fec16_to_poll16"] = polling > 0 ? views / polling : 0;
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// B for the break: counts its login results.
struct BreakReceiver : SelfNotified {
  std::atomic<int> ok{0}, failed{0};
  void OnLoginResult(BOOL r) override { (r ? ok : failed)++; }
};

bool Loud(const std::vector<short>& pcm) {
  for (short v : pcm)
    if (v > 1000 || v < -1000) return true;
  return false;
}

// The engine's threads wait on the manual clock: keep it moving while they
// stop.
void UninitWhileClockMoves(CMediaControl& a, CMediaControl& b) {
  veltest::WhileClockMoves(
      [&] {
        b.Uninit();
        a.Uninit();
      },
      20);
}

void BM_RelayBreakToSound(benchmark::State& state) {
  PlatformTest_UseManualClock();
  PlatformTest_MediaUseVirtualDevices(1, 1);
  PlatformTest_MediaCaptureTone(0, 440, 8000);
  double soundMs = 0, linkMs = 0, packetMs = 0;
  int n = 0;
  for (auto _ : state) {
    Servers s;
    CMediaControl a;
    BreakReceiver b;
    a.Init();
    b.Init();
    b.SetNotify(&b);
    a.SetForceTcp(TRUE);
    b.SetForceTcp(TRUE);
    a.LoginMediaServer(kIdA, "127.0.0.1", s.control.Port(), kAccess);
    b.LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess);
    if (!s.control.WaitUntil([&] { return s.control.IsRelayClient(kIdA) && s.control.IsRelayClient(kIdB); })) {
      state.SkipWithError("no relay mode");
      break;
    }
    int off = 0, codec = 7;
    a.GetAudioStream()->SetParam(4, &off);
    a.GetAudioStream()->SetParam(107, &codec);
    a.GetAudioStream()->StartCapture(0);
    b.StartRecvAudio(kIdA, 0);
    b.GetAudioStream()->StartPlay(0);
    s.control.WaitUntil([&] { return s.control.Receivers(kIdA, true).size() == 1; });
    s.control.SendStartSendAudio(kIdA);
    // One 20 ms step: A captures and sends; its packet is relayed to B
    // before B plays the next step.
    auto step = [&] {
      int sent = s.stream.PacketsFrom(kIdA, 4), relayed = s.control.RelayedTo(kIdB);
      PlatformTest_MediaAdvance(20, 20);
      if (s.stream.WaitUntil([&] { return s.stream.PacketsFrom(kIdA, 4) > sent; }, 100))
        s.control.WaitUntil([&] { return s.control.RelayedTo(kIdB) > relayed; }, 100);
    };
    for (int i = 0; i < 100; ++i) step();
    bool heard = Loud(PlatformTest_MediaPlayed(0, true));
    if (!heard) {
      state.SkipWithError("B does not hear A before the break");
      break;
    }
    // The break: B's link drops, connections are refused for 1 s.
    s.control.SetRefuse(true);
    s.control.WaitUntil([&] { return s.control.Listening(); });  // refusing now
    const ULONGLONG t0 = PlatformTest_ClockNow();
    s.control.DropClient(kIdB);
    s.control.WaitUntil([&] { return b.failed > 0; });
    ULONGLONG linkBack = 0, soundBack = 0;
    bool silent = false, refused = true;
    int relayAtLogin = 0;
    ULONGLONG firstRelay = 0;
    for (int i = 0; i < 300 && !soundBack; ++i) {
      if (refused && PlatformTest_ClockNow() - t0 >= 1000) {
        s.control.SetRefuse(false);
        s.control.WaitUntil([&] { return s.control.Listening(); });
        refused = false;
      }
      step();
      if (!linkBack && s.control.Logins(kIdB) == 2) {
        linkBack = PlatformTest_ClockNow();
        relayAtLogin = s.control.RelayedTo(kIdB);
      }
      if (linkBack && !firstRelay && s.control.RelayedTo(kIdB) > relayAtLogin) firstRelay = PlatformTest_ClockNow();
      const bool loud = Loud(PlatformTest_MediaPlayed(0, true));
      if (!loud) silent = true;
      if (silent && loud && linkBack) soundBack = PlatformTest_ClockNow();
    }
    if (!soundBack) {
      state.SkipWithError("sound does not come back");
    } else {
      soundMs += double(soundBack - t0);
      linkMs += double(linkBack - t0);
      packetMs += double(firstRelay - t0);
      ++n;
    }
    UninitWhileClockMoves(a, b);
  }
  PlatformTest_UseRealClock();
  if (!n) return;
  state.counters["sound_back_ms"] = soundMs / n;
  state.counters["second_login_ms"] = linkMs / n;
  state.counters["first_packet_back_ms"] = packetMs / n;
  state.counters["ratio"] = linkMs > 0 ? soundMs / linkMs : 0;
}
BENCHMARK(BM_RelayBreakToSound)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A peer that notes its transport mode and the server's start of its audio.
struct ModePeer : SelfNotified {
  std::atomic<int> mode{-1}, sendOn{0};
  void OnLoginResult(BOOL) override {}
  void OnTransportMode(BOOL udp) override { mode = udp ? 1 : 0; }
  void OnStartSendAudio(BOOL) override { sendOn++; }
};

// The same onset through two controls and the doubles on loopback, UDP mode.
// Each 1 ms step settles the devices and engine threads; when A sent, the
// stream double has forwarded it and B's reader has taken it in before the
// next step, so the figure does not depend on real time.
double MouthToEarControls(int codec, std::string* error) {
  StartToneDevices();
  double delay = -1;
  {
    Servers s;
    ModePeer a, b;
    a.Init();
    b.Init();
    a.SetNotify(&a);
    b.SetNotify(&b);
    a.LoginMediaServer(kIdA, "127.0.0.1", s.control.Port(), kAccess);
    b.LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess);
    // The probes pass every 200 ms of the clock, answered in real time.
    bool udp = false;
    for (int i = 0; i < 40 && !udp; i++) {
      PlatformTest_MediaSettle(1000);
      PlatformTest_AdvanceClock(200);
      s.stream.WaitQuiet();
      s.control.WaitQuiet();
      udp = s.control.WaitUntil([&] { return a.mode == 1 && b.mode == 1; }, 100);
    }
    if (!udp) {
      *error = "no UDP mode";
    } else {
      int off = 0;
      a.GetAudioStream()->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
      a.GetAudioStream()->SetParam(AUDIO_PARAM_CODEC, &codec);
      b.StartRecvAudio(kIdA, 0);
      b.GetAudioStream()->StartPlay(1);
      const ULONGLONG start = PlatformTest_ClockNow();
      a.GetAudioStream()->StartCapture(0);
      s.control.WaitUntil([&] { return s.control.Receivers(kIdA, true).size() == 1; });
      s.control.SendStartSendAudio(kIdA);
      if (!s.control.WaitUntil([&] { return a.sendOn > 0; })) {
        *error = "A is not told to send";
      } else {
        for (int ms = 0; ms < 1800; ms++) {
          PlatformTest_MediaAdvance(1, 1);
          s.stream.WaitQuiet();
          PlatformTest_MediaSettle(1000);
        }
        delay = PlayedOnsetAfter(1, start + 1000);
        if (delay < 0) *error = "B does not hear A";
      }
    }
    a.GetAudioStream()->StopCapture();
    b.GetAudioStream()->StopPlay();
    UninitWhileClockMoves(a, b);
  }
  PlatformTest_UseRealClock();
  return delay;
}

void BM_MouthToEarThroughControl(benchmark::State& state) {
  const int codec = int(state.range(0));
  double control = 0, engines = 0, enginesMin = 0, enginesMax = 0, sameSetup = 0;
  std::string error;
  // The bare engines land one 20 ms frame early or late now and then (which
  // of A's capture and B's play runs first within a step): the median of 5.
  auto median = [&](bool asAudioBench, double* lo, double* hi) {
    std::vector<double> runs;
    for (int i = 0; i < 5; i++) runs.push_back(MouthToEarEngines(codec, asAudioBench));
    std::sort(runs.begin(), runs.end());
    if (lo) *lo = runs.front();
    if (hi) *hi = runs.back();
    return runs[2];
  };
  for (auto _ : state) {
    control = MouthToEarControls(codec, &error);
    engines = median(true, &enginesMin, &enginesMax);
    sameSetup = median(false, nullptr, nullptr);
  }
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["delay_ms"] = control;
  state.counters["engines_only_ms"] = engines;
  state.counters["engines_only_min_ms"] = enginesMin;
  state.counters["engines_only_max_ms"] = enginesMax;
  state.counters["engines_as_control_ms"] = sameSetup;
  state.counters["added_over_engines_as_control_ms"] = control - sameSetup;
  state.counters["added_by_control_ms"] = control - engines;
  state.counters["ratio_to_engines"] = engines > 0 ? control / engines : 0;
  state.counters["stand_in_ms"] = 222;
}
BENCHMARK(BM_MouthToEarThroughControl)->Arg(7)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
