// The audio stream over two engines on virtual devices, in one process:
// packets, loss reports and the recorder path.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <memory>

#include "AudioEngine.h"
#include "AudioStream.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

struct Sender : IMediaSender {
    std::vector<std::vector<BYTE>> sent;
    BOOL SendMediaData(BYTE* p, int n) override {
        sent.emplace_back(p, p + n);
        return TRUE;
    }
    BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
    BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
};

struct Recorder : IMediaRecordSink {
    std::vector<std::vector<BYTE>> packets;
    void OnAudioData(DWORD v, BYTE* p, int n) override {
        EXPECT_EQ(v, 1u);
        packets.emplace_back(p, p + n);
    }
    void OnVideoData(BOOL, BYTE*, int) override {}
};

class StreamTest : public VirtualDevices {
protected:
    void SetUp() override {
        VirtualDevices::SetUp();
        ASSERT_TRUE(s.Init());
        s.Bind(0x1234, &snd);
        int off = 0;
        s.SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
    }
    void TearDown() override {
        s.Uninit();
        VirtualDevices::TearDown();
    }
    CAudioStream s;
    Sender snd;
};

// Captured audio leaves as kind-4 packets: head {4, own id, codec | FEC << 5,
// sequence} then the payload; the engine's send switch alone sends nothing.
TEST_F(StreamTest, LocalFramesLeaveAsAudioPackets) {
    PlatformTest_MediaCaptureTone(0, 440.0, 6000.0);
    int codec = 7, on = 1;
    s.SetParam(AUDIO_PARAM_CODEC, &codec);
    ASSERT_EQ(s.StartCapture(0), 1);
    s.SetParam(AUDIO_PARAM_SEND, &on);
    Run(200);
    EXPECT_TRUE(snd.sent.empty());
    s.EnableSend(TRUE);
    int v = 0;
    s.GetParam(AUDIO_PARAM_SEND, &v);
    EXPECT_EQ(v, 1);
    Run(400);
    ASSERT_GE(snd.sent.size(), 18u);
    for (size_t i = 0; i < snd.sent.size(); i++) {
        const auto& p = snd.sent[i];
        ASSERT_EQ(p.size(), 86u);
        EXPECT_EQ(p[0], 4);
        EXPECT_EQ(LoadLE16(&p[1]), 0x1234);
        EXPECT_EQ(p[3], 7);
        if (i) {
            EXPECT_EQ(WORD(LoadLE16(&p[4]) - LoadLE16(&snd.sent[i - 1][4])), 1);
        }
    }
    // With FEC the multiple rides in the top bits of byte 3.
    int fec = 1;
    ASSERT_EQ(s.SetParam(AUDIO_PARAM_FEC_TYPE, &fec), 1);
    snd.sent.clear();
    Run(400);
    ASSERT_FALSE(snd.sent.empty());
    for (const auto& p : snd.sent) {
        EXPECT_EQ(p[3] & 0x1F, 7);
        EXPECT_NE(p[3] >> 5, 0);
    }
}

// A's packets given to B's stream are heard in B's speaker.
TEST_F(StreamTest, PacketsOfOneStreamPlayInAnother) {
    PlatformTest_MediaCaptureTone(0, 440.0, 8000.0);
    int codec = 7;
    s.SetParam(AUDIO_PARAM_CODEC, &codec);
    ASSERT_EQ(s.StartCapture(0), 1);
    s.EnableSend(TRUE);
    CAudioStream b;
    ASSERT_TRUE(b.Init());
    int off = 0;
    b.SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
    b.Bind(0x99, nullptr);
    ASSERT_TRUE(b.AddRemoteAudio(0x1234, &b));
    EXPECT_FALSE(b.AddRemoteAudio(0x1234, nullptr));  // exists: engine says no, entry updated
    ASSERT_EQ(b.StartPlay(1), 1);
    for (int i = 0; i < 100; i++) {
        Run(20);
        for (auto& p : snd.sent) b.PlayPacket(p.data(), UINT(p.size()));
        snd.sent.clear();
    }
    BYTE six[6] = {4, 0x34, 0x12, 7, 0, 0};
    b.PlayPacket(six, 6);  // empty payload: nothing to read
    b.PlayPacket(six, 5);
    std::vector<short> out = PlatformTest_MediaPlayed(1, false);
    ASSERT_GT(out.size(), size_t(PlatformTest_MediaPlayedRate(1)));  // more than a second
    EXPECT_GT(Rms(out.data() + out.size() / 2, out.size() / 2), 2000.0);
    AUDIO_REMOTE_ITEM* list = nullptr;
    EXPECT_EQ(b.GetRemoteList(nullptr), -1);
    ASSERT_EQ(b.GetRemoteList(&list), 1);
    EXPECT_EQ(list[0].wMediaID, 0x1234);
    EXPECT_EQ(list[0].pParam, nullptr);
    delete[] list;
    EXPECT_TRUE(b.HasRemoteAudio(0x1234));
    b.RemoveRemoteAudio(0x1234);
    EXPECT_FALSE(b.HasRemoteAudio(0x1234));
    EXPECT_EQ(b.GetRemoteList(&list), 0);
    b.Uninit();
}

// A loss report must hold its whole 39 bytes and name 32 statistic bytes
// or more before it reaches the adaptive FEC; short ones are ignored.
TEST_F(StreamTest, LossReportsNeedTheirFullLength) {
    int on = 1, codec = 7;
    s.SetParam(AUDIO_PARAM_CODEC, &codec);
    s.SetParam(AUDIO_PARAM_ADAPTIVE_FEC, &on);
    auto report = [](WORD id, WORD statsLen, BYTE loss) {
        std::vector<BYTE> r(ST_LOSS_REPORT_SIZE, 0);
        r[0] = ST_PACKET_LOSS_REPORT;
        StoreLE16(&r[1], id);
        StoreLE16(&r[3], 0x55);
        StoreLE16(&r[5], statsLen);
        r[7 + 24] = loss;
        return r;
    };
    // The adaptive FEC decides every 5 s and steps up after three lossy
    // decisions in a row.
    auto threeTimes = [&](const std::vector<BYTE>& r, UINT len) {
        for (int i = 0; i < 3; i++) {
            std::unique_ptr<BYTE[]> exact(new BYTE[len]);  // exactly len bytes: a read past them is a fault
            memcpy(exact.get(), r.data(), len);
            s.OnLossReport(exact.get(), len);
            PlatformTest_AdvanceClock(5001);
        }
    };
    int fec = -1;
    for (UINT len : {7u, 20u, 38u}) threeTimes(report(0x1234, 32, 40), len);
    threeTimes(report(0x4321, 32, 40), 39);
    threeTimes(report(0x1234, 31, 40), 39);
    s.GetParam(AUDIO_PARAM_FEC_TYPE, &fec);
    EXPECT_EQ(fec, 0);
    std::vector<BYTE> r40 = report(0x1234, 40, 40);
    r40.resize(47);
    threeTimes(r40, 47);
    s.GetParam(AUDIO_PARAM_FEC_TYPE, &fec);
    EXPECT_GT(fec, 0);
}

TEST_F(StreamTest, OutgoingLossReportsOnePerSource) {
    ASSERT_TRUE(s.AddRemoteAudio(7, nullptr));
    ASSERT_TRUE(s.AddRemoteAudio(3, nullptr));
    s.SendLossReports();
    ASSERT_EQ(snd.sent.size(), 2u);
    EXPECT_EQ(snd.sent[0].size(), 39u);
    EXPECT_EQ(LoadLE16(&snd.sent[0][1]), 3);
    EXPECT_EQ(LoadLE16(&snd.sent[1][1]), 7);
    EXPECT_EQ(LoadLE16(&snd.sent[0][3]), 0x1234);
    EXPECT_EQ(LoadLE16(&snd.sent[0][5]), 32);
}

// While recording, the mixed playback audio arrives as codec-7 packets of
// 80 bytes behind a head with media id 0 and a running counter.
TEST_F(StreamTest, RecorderGetsCodedBlocks) {
    PlatformTest_MediaCaptureTone(0, 440.0, 8000.0);
    Recorder rec;
    ASSERT_EQ(s.StartCapture(0), 1);
    ASSERT_EQ(s.StartPlay(0), 1);
    int on = 1;
    s.SetParam(AUDIO_PARAM_MONITOR, &on);  // hear ourselves, so the mix is not empty
    s.SetRecorder(TRUE, &rec);
    Run(600);
    ASSERT_GE(rec.packets.size(), 10u);
    for (size_t i = 0; i < rec.packets.size(); i++) {
        const auto& p = rec.packets[i];
        ASSERT_EQ(p.size(), 86u);
        EXPECT_EQ(p[0], 4);
        EXPECT_EQ(LoadLE16(&p[1]), 0);
        EXPECT_EQ(p[3], 7);
        EXPECT_EQ(LoadLE16(&p[4]), i);
    }
    s.SetRecorder(FALSE, nullptr);
    size_t n = rec.packets.size();
    Run(200);
    EXPECT_EQ(rec.packets.size(), n);
}

// A sink call may be under way on the engine's thread when the owner
// detaches: SetRecorder(FALSE, NULL) returns only after that call, and no
// call reaches the sink afterwards, so the owner may delete it at once.
TEST_F(StreamTest, DetachWaitsForARunningRecordCall) {
    struct Blocking : IMediaRecordSink {
        std::mutex mu;
        std::condition_variable cv;
        bool inside = false, release = false;
        int calls = 0;
        void OnAudioData(DWORD, BYTE*, int) override {
            std::unique_lock<std::mutex> lock(mu);
            ++calls;
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            inside = false;
        }
        void OnVideoData(BOOL, BYTE*, int) override {}
    } sink;
    s.SetRecorder(TRUE, &sink);
    BYTE block[80] = {};
    std::thread engine([&] { CAudioStream::AudioRecordCallback(&s, block, sizeof block); });
    {
        std::unique_lock<std::mutex> lock(sink.mu);
        ASSERT_TRUE(sink.cv.wait_for(lock, std::chrono::seconds(10), [&] { return sink.inside; }));
    }
    std::atomic<bool> detached{false};
    std::thread owner([&] {
        s.SetRecorder(FALSE, nullptr);
        detached = true;
    });
    // While the call runs the detach does not return (a detach that did not
    // wait would be back well within this bound).
    {
        std::unique_lock<std::mutex> lock(sink.mu);
        EXPECT_FALSE(sink.cv.wait_for(lock, std::chrono::milliseconds(150), [&] { return detached.load(); }));
        sink.release = true;
        sink.cv.notify_all();
    }
    owner.join();
    engine.join();
    EXPECT_TRUE(detached);
    EXPECT_FALSE(sink.inside);
    // Detached: a later engine call does not reach the sink.
    CAudioStream::AudioRecordCallback(&s, block, sizeof block);
    EXPECT_EQ(1, sink.calls);
}

}  // namespace
