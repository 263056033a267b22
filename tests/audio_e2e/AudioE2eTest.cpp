// Two processes, A and B, each drive the media engine through its exports
// only (libavengine.so) on virtual devices under its own manual clock,
// against the media-server doubles: B asks for A's audio, the server tells A
// to send. The test process starts the doubles and steps both clients 20 ms
// at a time over pipes: A captures and sends, then B (once A's packet has
// reached the server) plays. At the end B writes what its speaker played;
// its correlation with A's microphone signal, after aligning the delay, must
// reach the floor: in UDP mode, in relay mode (the stream server never
// answers) and with TCP forced, and after B's control link broke and came
// back (in relay mode its sound travels over that link). B may also record
// what it plays into a record file (libtapewrite) and afterwards replay it
// (libtapeplay, the engine's play control): the replay must sound like what
// B heard live.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "MediaProtocol.h"
#include "MediaServerDouble.h"
#include "SteppedClient.h"
#include "StreamPacket.h"
#include "TestData.h"
#include "avengine.h"
#include "platform_test.h"
#include "play/tapeplay.h"
#include "write/tapewrite.h"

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
    void OnLoginResult(BOOL ok) override { Bump([&] { (ok ? loginOk : loginFailed)++; }); }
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
    void OnStartSendAudio(BOOL) override { Bump([&] { sendOn++; }); }
    void OnStopSendAudio(BOOL) override {}
};

enum class Mode { Udp, Relay, ForceTcp };

// The recorder's side: the engine's audio records go into a record file.
struct TapeSink : IMediaRecordSink {
    HRECWRITER writer = nullptr;
    void OnAudioData(DWORD, BYTE* p, int n) override { OrvRecWtr_Write(writer, REC_STREAM_AUDIO, 1, p, WORD(n)); }
    void OnVideoData(BOOL start, BYTE* p, int n) override {
        OrvRecWtr_Write(writer, REC_STREAM_VIDEO, start ? 1 : 0, p, WORD(n));
    }
};

// The player's side: audio records go to the play control; the count lets
// the replay keep the clock in step with the reader's delivery.
struct Player {
    IMediaPlayControl* play = nullptr;
    std::mutex mu;
    std::condition_variable cv;
    int delivered = 0;
    bool WaitDelivered(int n) {
        std::unique_lock<std::mutex> lk(mu);
        return cv.wait_for(lk, std::chrono::milliseconds(1000), [&] { return delivered >= n; });
    }
};

int DeliverRecord(DWORD_PTR user, WORD id, DWORD, BYTE* data, DWORD len, DWORD) {
    auto* p = reinterpret_cast<Player*>(user);
    if (id != REC_STREAM_AUDIO || !data) return 0;
    p->play->PlayAudioStrm(data, int(len));
    std::lock_guard<std::mutex> g(p->mu);
    p->delivered++;
    p->cv.notify_all();
    return 0;
}

// What the virtual speaker played, written at 16 kHz: the device runs at the
// engine's rate on DirectSound and at 48 kHz on waveOut.
bool WritePcm(const std::string& path, const std::vector<short>& played) {
    const int rate = PlatformTest_MediaPlayedRate(0);
    if (rate != 16000 && rate != 48000) return false;
    std::vector<short> pcm;
    for (size_t i = 0; i < played.size(); i += size_t(rate / 16000)) pcm.push_back(played[i]);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(pcm.data(), 2, pcm.size(), f);
    fclose(f);
    return true;
}

// B's recording played back through the play control (via the exports) on
// the same virtual speaker, paced by the record reader on the manual clock;
// what the speaker played goes to path.
int Replay(const std::string& recPath, int steps, const std::string& path) {
    PlatformTest_MediaPlayed(0, true);
    Player player;
    player.play = OrvMedia_CreateMediaPlayControl();
    if (!player.play) return 20;
    if (player.play->Init(0) != 1) return 21;
    HRECREADER reader = OrvRecRdr_Open(recPath.c_str(), &DeliverRecord, reinterpret_cast<DWORD_PTR>(&player));
    if (!reader) return 22;
    DWORD duration = 0;
    if (!OrvRecRdr_GetDuration(reader, &duration)) return 23;
    if (!OrvRecRdr_Play(reader)) return 23;
    // One record per 20 ms of B's speaker: before each step the records due
    // so far have reached the play control, as they would in real time.
    for (int i = 0; i < steps; i++) {
        if (!PlatformTest_MediaAdvance(20, 20)) return 24;
        player.WaitDelivered(std::min(i + 1, int(duration / 20) - 1));
    }
    steppedclient::WhileClockMoves([&] {
        OrvRecRdr_Close(reader);
        player.play->Uninit();
    });
    OrvMedia_DestroyMediaPlayControl(player.play);
    return WritePcm(path, PlatformTest_MediaPlayed(0, false)) ? 0 : 25;
}

// One client process: the engine's exports only, on virtual devices and its
// own manual clock.
int RunClient(bool isA, Mode mode, uint16_t controlPort, const char* outPath, bool record) {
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
    // B records what it plays, as the main program's recorder does.
    TapeSink tape;
    const std::string recPath = outPath ? std::string(outPath) + ".zelv" : std::string();
    if (record && !isA) {
        tape.writer = OrvRecWtr_Create(recPath.c_str());
        REC_FILE_INFO info{};
        REC_STREAM_TYPE at{REC_STREAM_AUDIO, "audio"};
        if (!tape.writer || !OrvRecWtr_SetFile(tape.writer, &info) || !OrvRecWtr_AStreTp(tape.writer, &at)) return 9;
        mc->SetRecorder(TRUE, &tape);
    }
    int steps = 0;
    {
        std::lock_guard<std::mutex> g(n.mu);
        printf("ready %llu %d\n", (unsigned long long)(n.modeAt - start), n.modes);
    }
    fflush(stdout);

    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        if (strncmp(line, "quit", 4) == 0) break;
        if (strncmp(line, "sendon", 6) == 0) {
            printf(n.Wait([&] { return n.sendOn > 0; }) ? "ok\n" : "no\n");
            fflush(stdout);
            continue;
        }
        if (!PlatformTest_MediaAdvance(20, 20)) return 7;
        steps++;
        printf("ok\n");
        fflush(stdout);
    }
    audio->StopCapture();
    audio->StopPlay();
    if (tape.writer) {
        mc->SetRecorder(FALSE, nullptr);
        OrvRecWtr_Close(tape.writer);
    }
    if (!isA && outPath && !WritePcm(outPath, PlatformTest_MediaPlayed(0, false))) return 8;
    steppedclient::WhileClockMoves([&] { OrvMedia_DestroyMediaControl(mc); });
    if (tape.writer) {
        int r = Replay(recPath, steps + 50, std::string(outPath) + ".replay");
        unlink(recPath.c_str());
        return r;
    }
    return 0;
}

// ---- the test process ------------------------------------------------------------

using Child = SteppedClient;

struct E2eCase {
    const char* name;
    Mode mode;
    bool breakLink;  // B's control link drops at 2 s and is refused for 1 s
    bool record;     // B records what it plays and replays it afterwards
};

std::vector<short> ReadPcm(const std::string& path) {
    std::vector<short> pcm;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return pcm;
    short buf[4096];
    size_t n;
    while ((n = fread(buf, 2, 4096, f)) > 0) pcm.insert(pcm.end(), buf, buf + n);
    fclose(f);
    unlink(path.c_str());
    return pcm;
}

// Speaker samples (16 kHz) as the correlation reads them.
std::vector<double> AsSamples(const std::vector<short>& pcm) { return std::vector<double>(pcm.begin(), pcm.end()); }

struct Match {
    double r = 0;
    int lag = 0;  // samples at 16 kHz by which y follows x
};

// The best normalised correlation of y over [start, start + len) with x
// delayed by lag, for lags in [minLag, maxLag).
template <class X>
Match BestMatch(X x, const std::vector<double>& y, size_t start, size_t len, int minLag, int maxLag) {
    Match best;
    for (int lag = minLag; lag < maxLag; lag++) {
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = start; i < start + len; i += 2) {
            double v = x(long(i) - lag);
            sxy += v * y[i];
            sxx += v * v;
            syy += y[i] * y[i];
        }
        double r = (sxx > 0 && syy > 0) ? sxy / std::sqrt(sxx * syy) : 0;
        if (r > best.r) best = Match{r, lag};
    }
    return best;
}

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
    std::vector<std::string> argsB{"--client", "B", cport, mode, outPath};
    if (param.record) argsB.push_back("record");
    ASSERT_TRUE(b.Start(argsB));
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
    constexpr int kLeadSteps = 10;
    for (int i = 0; i < kLeadSteps; i++) ASSERT_EQ(a.Ask("step"), "ok\n");
    // With a break, B must retry once (2 s of its clock) and get its sound
    // back; the correlation window starts after that.
    const int kSteps = param.breakLink ? 550 : 400;  // 11 s or 8 s
    const size_t windowStart = param.breakLink ? 7 : 4;
    const int kBreakAt = 100, kReadmitAt = 150;
    // B is back once its second login re-asked for A's audio. Its retry
    // falls due on its own clock and runs in real time; until the double has
    // seen the request, each step waits for it.
    auto reRequests = [&] {
        int n = 0;
        for (const auto& e : control.Log(kIdB)) n += e.cmd == REQUEST_MD_START_RECV_AUDIO;
        return n;
    };
    const int requestsBefore = param.breakLink ? reRequests() : 0;
    bool back = !param.breakLink;
    int backAt = -1;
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
        const bool linkDown = i >= kBreakAt && !back;
        ASSERT_EQ(a.Ask("step"), "ok\n");
        // What A sent in this step (out before A answered) has passed the
        // doubles on to B, and B takes it in before it plays the step.
        ASSERT_TRUE(streamServer.WaitQuiet());
        ASSERT_TRUE(control.WaitQuiet());
        ASSERT_EQ(b.Ask("step"), "ok\n");
        if (linkDown && i >= kReadmitAt &&
            control.WaitUntil([&] { return control.Logins(kIdB) == 2 && reRequests() > requestsBefore; }, 100)) {
            back = true;
            backAt = i;
        }
    }
    if (param.breakLink) {
        // One retry, 2 s of B's clock after the break, brings it back.
        EXPECT_TRUE(back);
        EXPECT_GE(backAt, kBreakAt + 95);
        EXPECT_LE(backAt, kBreakAt + 110);
    }
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
    if (param.breakLink) {
        EXPECT_EQ(control.Logins(kIdB), 2);  // back after one retry
    }
    control.Stop();
    streamServer.Stop();
    if (param.mode != Mode::Udp) {
        EXPECT_GT(streamServer.RelayedPacketsFrom(kIdA), 0);
    }

    const std::vector<short> played = ReadPcm(outPath);
    const std::vector<short> replayed = param.record ? ReadPcm(std::string(outPath) + ".replay") : std::vector<short>();
    unlink(outPath);
    ASSERT_GT(played.size(), 16u * 1000 * (windowStart + 3));

    // B's speaker at 16 kHz, then the best normalised correlation with A's
    // looped speech over delays up to 1 s. B plays its sample i while A's
    // microphone takes sample i plus A's lead, so the delay counts from
    // there: after a break B's jitter buffer refills only to its depth, and
    // B may then play A's sound less than the lead after A took it.
    const std::vector<double> y = AsSamples(played);
    const size_t start = 16000 * windowStart, len = 16000 * 3;  // 3 s window, the play-out delay settled
    ASSERT_GT(y.size(), start + len);
    const long lead = 16 * 20 * kLeadSteps;
    const Match m =
        BestMatch([&](long i) { return double(speech[size_t(i + lead) % speech.size()]); }, y, start, len, 0, 16000);
    RecordProperty("correlation", std::to_string(m.r));
    RecordProperty("delay_ms", std::to_string(m.lag / 16));
    printf("%s: correlation %.3f at %d ms\n", param.name, m.r, m.lag / 16);
    // B's sound follows A's microphone in every case, recording included.
    EXPECT_GE(m.r, kFloor) << "best lag " << m.lag / 16 << " ms";

    if (param.record) {
        // The recording, replayed as source 0 of the play control, sounds
        // like what B heard live: most seconds from the second to the
        // seventh correlate, each at its own delay within a second either
        // way (the reader's pacing may shift it; a pause in the speech
        // correlates with nothing).
        const std::vector<double> z = AsSamples(replayed);
        ASSERT_GT(z.size(), size_t(16000 * 8)) << "replayed " << replayed.size() << " samples";
        int good = 0, chunks = 0;
        for (size_t s0 = 16000 * 2; s0 < 16000 * 7; s0 += 16000, chunks++) {
            const Match rm = BestMatch([&](long i) { return i >= 0 && size_t(i) < y.size() ? y[size_t(i)] : 0.0; }, z,
                                       s0, 16000, -16000, 16000);
            printf("%s: replay second %zu correlation %.3f at %d ms\n", param.name, s0 / 16000, rm.r, rm.lag / 16);
            good += rm.r >= kFloor;
        }
        RecordProperty("replay_seconds_matching", std::to_string(good));
        EXPECT_GE(good * 2, chunks + 1) << good << " of " << chunks << " seconds match";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioE2e,
                         ::testing::Values(E2eCase{"Udp", Mode::Udp, false, false},
                                           E2eCase{"Relay", Mode::Relay, false, false},
                                           E2eCase{"ForceTcp", Mode::ForceTcp, false, false},
                                           E2eCase{"UdpThroughBreak", Mode::Udp, true, false},
                                           E2eCase{"RelayAfterBreak", Mode::Relay, true, false},
                                           E2eCase{"UdpRecordReplay", Mode::Udp, false, true}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "--client") == 0) {
        try {
            return RunClient(strcmp(argv[2], "A") == 0, Mode(atoi(argv[4])), uint16_t(atoi(argv[3])),
                             argc >= 6 ? argv[5] : nullptr, argc >= 7 && strcmp(argv[6], "record") == 0);
        } catch (const testdata::MissingFile& e) {
            fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
