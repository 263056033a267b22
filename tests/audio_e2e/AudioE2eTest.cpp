// Two processes, A and B, each drive the media engine through its exports
// only (libavengine.so) on virtual devices under its own manual clock,
// against the media-server doubles: B asks for A's audio, the server tells A
// to send. The test process starts the doubles and steps both clients 20 ms
// at a time over pipes: A captures and sends, then B (once A's packet has
// reached the server) plays. At the end B writes what its speaker played;
// its correlation with A's microphone signal, after aligning the delay, must
// reach the floor: in UDP mode, in relay mode (the stream server never
// answers) and with TCP forced.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioParams.h"
#include "MediaServerDouble.h"
#include "SteppedClient.h"
#include "StreamPacket.h"
#include "TestData.h"
#include "avengine.h"
#include "platform_test.h"

namespace {

constexpr WORD kIdA = 1, kIdB = 2;
constexpr uint32_t kAccess = 0x5A5A;
constexpr double kFloor = 0.6;  // normalised correlation after alignment

std::vector<short> LoadSpeech() {
    std::vector<int16_t> s = testdata::Pcm("signals/speech.pcm");
    return std::vector<short>(s.begin(), s.end());
}

// ---- the client process ----------------------------------------------------------

// What the media control reports, kept for the lockstep and the checks.
struct Notify : IMediaControlNotify, steppedclient::Signal {
  int loginOk = 0, loginFailed = 0, modes = 0, lastMode = -1, sendOn = 0;
  ULONGLONG modeAt = 0;
  void OnLoginResult(BOOL ok) override {
    Bump([&] { (ok ? loginOk : loginFailed)++; });
  }
  void OnTransportMode(BOOL udp) override {
    Bump([&] {
      modes++;
      lastMode = udp ? 1 : 0;
      modeAt = PlatformTest_ClockNow();
    });
  }
  void OnStartSendVideo(WORD, BOOL) override {}
  void OnChangeVideoSize(WORD, WORD) override {}
  void OnStopSendVideo(WORD, BOOL) override {}
  void OnStartSendAudio(BOOL) override {
    Bump([&] { sendOn++; });
  }
  void OnStopSendAudio(BOOL) override {}
};

enum class Mode { Udp, Relay, ForceTcp };

// One client process: the engine's exports only, on virtual devices and its
// own manual clock.
int RunClient(bool isA, Mode mode, uint16_t controlPort, const char* outPath) {
    PlatformTest_UseManualClock();
    const ULONGLONG start = PlatformTest_ClockNow();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    if (isA) PlatformTest_MediaCaptureSamples(0, LoadSpeech(), 16000, true);
    WORD id = isA ? kIdA : kIdB;
    IMediaControl* mc = OrvMedia_CreateMediaControl(0);
    if (!mc) return 2;
    Notify n;
    mc->SetNotify(&n);
    if (mode == Mode::ForceTcp) mc->SetForceTcp(TRUE);
    if (!mc->LoginMediaServer(id, "127.0.0.1", controlPort, kAccess)) return 3;
    if (!n.Wait([&] { return n.loginOk > 0; })) return 3;
    IAudioStream* audio = mc->GetAudioStream();
    int off = 0, codec = 7;
    audio->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
    // The probe passes every 200 ms of the manual clock; the answers come in
    // real time. Relay follows once 5 s of probing went unanswered.
    const int wantMode = mode == Mode::Udp ? 1 : 0;
    bool known = false;
    for (int i = 0; i < 40 && !known; i++) {
        PlatformTest_WaitForTimedWaiters(2, 1000);
        PlatformTest_AdvanceClock(200);
        known = n.Wait([&] { return n.lastMode == wantMode; }, 100);
    }
    if (!known) return 5;
    if (isA) {
        audio->SetParam(AUDIO_PARAM_CODEC, &codec);
        if (audio->StartCapture(0) != 1) return 6;
    } else {
        if (!mc->StartRecvAudio(kIdA, 0)) return 6;
        if (audio->StartPlay(0) != 1) return 6;
    }
    {
        std::lock_guard<std::mutex> g(n.mu);
        printf("ready %llu %d\n", (unsigned long long)(n.modeAt - start), n.modes);
    }
    fflush(stdout);

    bool stepped = true;
    steppedclient::Serve([&](const std::string& cmd) -> std::string {
      if (cmd == "sendon") return n.Wait([&] { return n.sendOn > 0; }) ? "ok" : "no";
      stepped = PlatformTest_MediaAdvance(20, 20);
      return stepped ? "ok" : "";
    });
    if (!stepped) return 7;
    audio->StopCapture();
    audio->StopPlay();
    if (!isA && outPath) {
        // What the speaker played, at 16 kHz: the device runs at the engine's
        // rate on DirectSound and at 48 kHz on waveOut.
        std::vector<short> played = PlatformTest_MediaPlayed(0, false);
        const int rate = PlatformTest_MediaPlayedRate(0);
        if (rate != 16000 && rate != 48000) return 9;
        std::vector<short> at16k;
        for (size_t i = 0; i < played.size(); i += size_t(rate / 16000)) at16k.push_back(played[i]);
        FILE* f = fopen(outPath, "wb");
        if (!f) return 8;
        fwrite(at16k.data(), 2, at16k.size(), f);
        fclose(f);
    }
    // The engine's threads wait on the manual clock: keep it moving until the
    // control is gone.
    steppedclient::WhileClockMoves([&] { OrvMedia_DestroyMediaControl(mc); });
    return 0;
}

// ---- the test process ------------------------------------------------------------

using Child = SteppedClient;

struct E2eCase {
    const char* name;
    Mode mode;
    bool breakLink;  // B's control link drops at 2 s and is refused for 1 s
};

class AudioE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(AudioE2e, MicrophoneOfAIsHeardInSpeakerOfB) {
    const E2eCase& param = GetParam();
    const std::vector<short> speech = LoadSpeech();  // fails here, naming the file, before any client starts
    mediadouble::StreamServerDouble streamServer;
    mediadouble::MediaControlDouble control;
    ASSERT_TRUE(streamServer.Start(1));
    if (param.mode == Mode::Relay) streamServer.SetHelloMode(mediadouble::HelloMode::Never);
    streamServer.SetControl(&control);
    control.SetStreamServer(&streamServer);
    control.SetAccessValue(kAccess);
    ASSERT_NE(control.Start(), 0);
    std::string cport = std::to_string(control.Port());
    std::string mode = std::to_string(int(param.mode));
    char outPath[] = "/tmp/audio_e2e_XXXXXX";
    int fd = mkstemp(outPath);
    ASSERT_GE(fd, 0);
    close(fd);

    Child a, b;
    ASSERT_TRUE(a.Start({"--client", "A", cport, mode}));
    ASSERT_TRUE(b.Start({"--client", "B", cport, mode, outPath}));
    unsigned long long modeAtA = 0, modeAtB = 0;
    int modesA = 0, modesB = 0;
    ASSERT_EQ(sscanf(a.Read().c_str(), "ready %llu %d", &modeAtA, &modesA), 2);
    ASSERT_EQ(sscanf(b.Read().c_str(), "ready %llu %d", &modeAtB, &modesB), 2);
    EXPECT_EQ(modesB, 1);  // one mode report
    if (param.mode == Mode::Relay) {
        EXPECT_GE(modeAtB, 5000u);
        EXPECT_LE(modeAtB, 5400u);
    }
    ASSERT_TRUE(control.WaitUntil([&] { return control.Receivers(kIdA, true).size() == 1; }));
    // The server tells A to send; A confirms once its control took it.
    ASSERT_TRUE(control.SendStartSendAudio(kIdA));
    ASSERT_EQ(a.Ask("sendon"), "ok\n");

    // A leads by a few steps: B starts with packets in its jitter buffer.
    for (int i = 0; i < 10; i++) ASSERT_EQ(a.Ask("step"), "ok\n");
    // With a break, B must retry once (2 s of its clock) and get its sound
    // back; the correlation window starts after that.
    const int kSteps = param.breakLink ? 550 : 400;  // 11 s or 8 s
    const size_t windowStart = param.breakLink ? 7 : 4;
    const int kBreakAt = 100, kReadmitAt = 150;
    for (int i = 0; i < kSteps; i++) {
        if (param.breakLink && i == kBreakAt) {
            control.SetRefuse(true);
            ASSERT_TRUE(control.WaitUntil([&] { return control.Listening(); }));
            control.DropClient(kIdB);
        }
        if (param.breakLink && i == kReadmitAt) {
            control.SetRefuse(false);
            ASSERT_TRUE(control.WaitUntil([&] { return control.Listening(); }));
        }
        ASSERT_EQ(a.Ask("step"), "ok\n");
        // What A sent in this step (out before A answered) has passed the
        // doubles on to B, and B takes it in before it plays the step.
        ASSERT_TRUE(streamServer.WaitQuiet());
        ASSERT_TRUE(control.WaitQuiet());
        ASSERT_EQ(b.Ask("step"), "ok\n");
    }
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
    if (param.breakLink) EXPECT_EQ(control.Logins(kIdB), 2);  // back after one retry
    control.Stop();
    streamServer.Stop();
    if (param.mode != Mode::Udp) EXPECT_GT(streamServer.RelayedPacketsFrom(kIdA), 0);

    std::vector<short> played;
    FILE* f = fopen(outPath, "rb");
    ASSERT_TRUE(f);
    short buf[4096];
    size_t n;
    while ((n = fread(buf, 2, 4096, f)) > 0) played.insert(played.end(), buf, buf + n);
    fclose(f);
    unlink(outPath);
    ASSERT_GT(played.size(), 16u * 1000 * (windowStart + 3));

    // B's speaker at 16 kHz: the best normalised correlation with A's
    // looped speech over delays up to 1 s.
    std::vector<double> y(played.begin(), played.end());
    const size_t start = 16000 * windowStart, len = 16000 * 3;  // 3 s window, the play-out delay settled
    ASSERT_GT(y.size(), start + len);
    double best = 0;
    int bestLag = -1;
    for (int lag = 0; lag < 16000; lag += 1) {
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = start; i < start + len; i += 2) {
            double x = speech[(i - size_t(lag)) % speech.size()];
            sxy += x * y[i];
            sxx += x * x;
            syy += y[i] * y[i];
        }
        double r = (sxx > 0 && syy > 0) ? sxy / std::sqrt(sxx * syy) : 0;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    RecordProperty("correlation", std::to_string(best));
    RecordProperty("delay_ms", std::to_string(bestLag / 16));
    printf("%s: correlation %.3f at %d ms\n", param.name, best, bestLag / 16);
    EXPECT_GE(best, kFloor) << "best lag " << bestLag / 16 << " ms";
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioE2e,
                         ::testing::Values(E2eCase{"Udp", Mode::Udp, false}, E2eCase{"Relay", Mode::Relay, false},
                                           E2eCase{"ForceTcp", Mode::ForceTcp, false},
                                           E2eCase{"UdpThroughBreak", Mode::Udp, true}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && strcmp(argv[1], "--client") == 0) {
    try {
      return RunClient(strcmp(argv[2], "A") == 0, Mode(atoi(argv[4])), uint16_t(atoi(argv[3])),
                       argc >= 6 ? argv[5] : nullptr);
    } catch (const testdata::MissingFile& e) {
      fprintf(stderr, "%s\n", e.what());
      return 2;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
