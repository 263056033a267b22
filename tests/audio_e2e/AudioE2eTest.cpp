// Two processes, A and B, each run CAudioStream on virtual devices under its
// own manual clock, bound to CStreamControl and through it to the UDP stream
// double (B asks the control double for A's audio). The test process starts
// the doubles and steps both clients 20 ms at a time over pipes: A captures
// and sends, then B (once A's packets have reached it) plays. At the end B
// writes what its speaker played; its correlation with A's microphone signal,
// after aligning the delay, must reach the floor.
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

#include "AudioStream.h"
#include "MediaProtocol.h"
#include "MediaServerDouble.h"
#include "StreamControl.h"
#include "TestData.h"
#include "platform_test.h"
#include "tcpwire.h"

namespace {

constexpr WORD kIdA = 1, kIdB = 2;
constexpr uint32_t kAccess = 0x5A5A;
constexpr double kFloor = 0.6;  // normalised correlation after alignment

std::vector<short> LoadSpeech() {
    std::vector<int16_t> s = testdata::Pcm("signals/speech.pcm");
    return std::vector<short>(s.begin(), s.end());
}

// ---- the client process ----------------------------------------------------------

struct Client : IStreamControlSink, IMediaSender {
    CStreamControl transport;
    CAudioStream stream;
    uint32_t link = 0;
    std::thread reader;
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<int> received{0}, sent{0};  // counted on the stream and capture threads
    int mode = -1;

    int SendControlData(BYTE* buf, int len) override { return tcpwire_send(link, buf, len) == len ? 1 : 0; }
    void NotifyTransportMode(BOOL bUdp) override {
        std::lock_guard<std::mutex> g(mu);
        mode = bUdp ? 1 : 0;
        cv.notify_all();
    }
    void OnRecvVideoPacket(BYTE*, int) override {}
    void OnRecvAudioPacket(BYTE* p, int n) override {
        stream.PlayPacket(p, UINT(n));
        std::lock_guard<std::mutex> g(mu);
        received++;
        cv.notify_all();
    }
    void OnRecvAudioReport(BYTE* p, int n) override { stream.OnLossReport(p, UINT(n)); }
    void SendAudioReports() override {}
    BOOL SendMediaData(BYTE* p, int n) override {
        sent++;
        return transport.SendData(p, n);
    }
    BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
    BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }

    template <class P>
    bool Wait(P pred) {
        std::unique_lock<std::mutex> lk(mu);
        return cv.wait_for(lk, std::chrono::seconds(5), pred);
    }
};

int RunClient(bool isA, uint16_t controlPort, const std::vector<WORD>& streamPorts, const char* outPath) {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    if (isA) PlatformTest_MediaCaptureSamples(0, LoadSpeech(), 16000, true);
    tcpwire_startup();
    Client c;
    WORD id = isA ? kIdA : kIdB;
    c.link = tcpwire_create();
    if (!tcpwire_connect(c.link, "127.0.0.1", controlPort)) return 2;
    BYTE msg[64];
    tcpwire_send(c.link, msg, MdBuildLogin(msg, id, kAccess));
    BYTE reply[200];
    if (tcpwire_recv_block(c.link, reply, sizeof reply) != 138) return 3;
    c.reader = std::thread([&c] {
        std::vector<BYTE> buf(MD_RECV_CAPACITY);
        for (;;) {
            int n = tcpwire_recv_block(c.link, buf.data(), int(buf.size()));
            if (n <= 0) return;
        }
    });
    if (!c.stream.Init()) return 4;
    c.stream.Bind(id, &c);
    int off = 0, codec = 7;
    c.stream.SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
    c.transport.SetSink(&c);
    std::vector<WORD> ports = streamPorts;
    ports.push_back(0);
    c.transport.ConnectStreamServer(id, "127.0.0.1", ports.data());
    // The probe passes every 200 ms of the manual clock; the answers come in
    // real time.
    bool udp = false;
    for (int i = 0; i < 20 && !udp; i++) {
        PlatformTest_WaitForTimedWaiters(1, 1000);
        PlatformTest_AdvanceClock(200);
        std::unique_lock<std::mutex> lk(c.mu);
        udp = c.cv.wait_for(lk, std::chrono::milliseconds(100), [&] { return c.mode == 1; });
    }
    if (!udp) return 5;
    if (isA) {
        c.stream.SetParam(AUDIO_PARAM_CODEC, &codec);
        if (c.stream.StartCapture(0) != 1) return 6;
        c.stream.EnableSend(TRUE);
    } else {
        BYTE req[16];
        tcpwire_send(c.link, req, MdBuildStartRecv(req, false, kIdA, 0));
        c.stream.AddRemoteAudio(kIdA, nullptr);
        if (c.stream.StartPlay(0) != 1) return 6;
    }
    printf("ready\n");
    fflush(stdout);

    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        if (strncmp(line, "quit", 4) == 0) break;
        int want = 0;
        if (sscanf(line, "step %d", &want) == 1 && !isA) c.Wait([&] { return c.received >= want; });
        if (!PlatformTest_MediaAdvance(20, 20)) return 7;
        printf("ok %d %d\n", c.sent.load(), c.received.load());
        fflush(stdout);
    }
    c.stream.StopCapture();
    c.stream.StopPlay();
    if (!isA && outPath) {
        std::vector<short> played = PlatformTest_MediaPlayed(0, false);
        FILE* f = fopen(outPath, "wb");
        if (!f) return 8;
        fwrite(played.data(), 2, played.size(), f);
        fclose(f);
    }
    // The stream thread waits on the manual clock: keep it moving until the
    // transport has stopped.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        c.transport.DeconnectStreamServer();
        stopped = true;
    });
    while (!stopped) {
        PlatformTest_WaitForTimedWaiters(1, 50);
        PlatformTest_AdvanceClock(50);
    }
    stopper.join();
    tcpwire_disconnect(c.link);
    if (c.reader.joinable()) c.reader.join();
    tcpwire_closesocket(&c.link);
    c.stream.Uninit();
    tcpwire_cleanup();
    return 0;
}

// ---- the test process ------------------------------------------------------------

std::string g_self;

struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;   // its stdin
    FILE* out = nullptr;  // its stdout
    bool Start(const std::vector<std::string>& args) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) || pipe(fromChild)) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(g_self.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(g_self.c_str(), argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = fdopen(toChild[1], "w");
        out = fdopen(fromChild[0], "r");
        return in && out;
    }
    std::string Ask(const std::string& cmd) {
        fprintf(in, "%s\n", cmd.c_str());
        fflush(in);
        return Read();
    }
    std::string Read() {
        char buf[128];
        if (!fgets(buf, sizeof buf, out)) return "";
        return buf;
    }
    int Finish() {
        fprintf(in, "quit\n");
        fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);  // a blocking wait for the child's end
        fclose(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(AudioE2e, MicrophoneOfAIsHeardInSpeakerOfB) {
    const std::vector<short> speech = LoadSpeech();  // fails here, naming the file, before any client starts
    tcpwire_startup();
    mediadouble::StreamServerDouble streamServer;
    mediadouble::MediaControlDouble control;
    ASSERT_TRUE(streamServer.Start(1));
    streamServer.SetControl(&control);
    control.SetStreamServer(&streamServer);
    control.SetAccessValue(kAccess);
    ASSERT_NE(control.Start(), 0);
    std::string ports = std::to_string(streamServer.Ports()[0]);
    std::string cport = std::to_string(control.Port());
    char outPath[] = "/tmp/audio_e2e_XXXXXX";
    int fd = mkstemp(outPath);
    ASSERT_GE(fd, 0);
    close(fd);

    Child a, b;
    ASSERT_TRUE(a.Start({"--client", "A", cport, ports}));
    ASSERT_TRUE(b.Start({"--client", "B", cport, ports, outPath}));
    ASSERT_EQ(a.Read(), "ready\n");
    ASSERT_EQ(b.Read(), "ready\n");
    ASSERT_TRUE(control.WaitUntil([&] { return control.Receivers(kIdA, true).size() == 1; }));

    const int kSteps = 300;  // 6 s
    for (int i = 0; i < kSteps; i++) {
        int sent = 0, recv = 0;
        ASSERT_EQ(sscanf(a.Ask("step").c_str(), "ok %d %d", &sent, &recv), 2);
        ASSERT_EQ(sscanf(b.Ask("step " + std::to_string(sent)).c_str(), "ok %d %d", &sent, &recv), 2);
    }
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
    control.Stop();
    streamServer.Stop();
    tcpwire_cleanup();

    std::vector<short> played;
    FILE* f = fopen(outPath, "rb");
    ASSERT_TRUE(f);
    short buf[4096];
    size_t n;
    while ((n = fread(buf, 2, 4096, f)) > 0) played.insert(played.end(), buf, buf + n);
    fclose(f);
    unlink(outPath);
    ASSERT_GT(played.size(), 48u * 5000);

    // B's speaker at 48 kHz back to 16 kHz, then the best normalised
    // correlation with A's looped speech over delays up to 1 s.
    std::vector<double> y;
    for (size_t i = 0; i < played.size(); i += 3) y.push_back(played[i]);
    const size_t start = 16000 * 2, len = 16000 * 3;  // 3 s window from 2 s on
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
    EXPECT_GE(best, kFloor) << "best lag " << bestLag / 16 << " ms";
}

}  // namespace

int main(int argc, char** argv) {
    g_self = argv[0];
    if (argc >= 5 && strcmp(argv[1], "--client") == 0) {
        std::vector<WORD> ports = {WORD(atoi(argv[4]))};
        try {
            return RunClient(strcmp(argv[2], "A") == 0, uint16_t(atoi(argv[3])), ports, argc >= 6 ? argv[5] : nullptr);
        } catch (const testdata::MissingFile& e) {
            fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
