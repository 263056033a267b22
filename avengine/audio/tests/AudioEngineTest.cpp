// The audio engine on virtual devices: parameters, capture to payloads,
// monitor, record and play-data paths.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "AudioEngine.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

struct Sink {
    std::vector<AUDIO_FRAME> frames;
    std::vector<std::vector<BYTE>> payloads;
    std::vector<int> recordLens, playLens;
    std::vector<short> played;
    static int Data(void* user, AUDIO_FRAME* f) {
        auto* s = static_cast<Sink*>(user);
        s->frames.push_back(*f);
        s->payloads.emplace_back(f->pData, f->pData + f->dwLength);
        return int(f->dwLength);
    }
    static int Record(void* user, BYTE* data, int len) {
        static_cast<Sink*>(user)->recordLens.push_back(len);
        return 0;
    }
    static int Play(void* user, const BYTE* data, int len) {
        auto* s = static_cast<Sink*>(user);
        s->playLens.push_back(len);
        const short* p = reinterpret_cast<const short*>(data);
        s->played.insert(s->played.end(), p, p + len / 2);
        return 0;
    }
};

class EngineTest : public VirtualDevices {
protected:
    void SetUp() override {
        VirtualDevices::SetUp();
        e = CreateAudioManager();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(GetCurrentAudioManager(), e);
        int off = 0;
        e->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);  // keep the virtual line where the test puts it
    }
    void TearDown() override {
        DestroyAudioManager(e);
        EXPECT_EQ(GetCurrentAudioManager(), nullptr);
        VirtualDevices::TearDown();
    }
    int Get(int id) {
        int v = -12345;
        EXPECT_EQ(e->GetParam(id, &v), 1) << id;
        return v;
    }
    int Set(int id, int v) { return e->SetParam(id, &v); }
    CAudioEngine* e = nullptr;
};

TEST_F(EngineTest, ParametersAsListed) {
    struct { int id, def; } defaults[] = {
        {AUDIO_PARAM_MUTE, 0}, {AUDIO_PARAM_MONITOR, 0}, {AUDIO_PARAM_SEND, 0}, {AUDIO_PARAM_RECORD_LOCAL, 0},
        {AUDIO_PARAM_SILENCE_SUPPRESSION, 0}, {AUDIO_PARAM_FEC_TYPE, 0}, {AUDIO_PARAM_FEC_TYPE_COUNT, 7},
        {AUDIO_PARAM_ADAPTIVE_FEC, 0}, {AUDIO_PARAM_CODEC, 15}};
    for (const auto& d : defaults) EXPECT_EQ(Get(d.id), d.def) << d.id;
    EXPECT_EQ(Set(AUDIO_PARAM_MUTE, 1), 0);
    EXPECT_EQ(Get(AUDIO_PARAM_MUTE), 1);
    EXPECT_EQ(e->DevControl().AudioProc().GetCaptureMute(), TRUE);
    EXPECT_EQ(Set(AUDIO_PARAM_MUTE, 0), 0);
    EXPECT_EQ(Set(AUDIO_PARAM_MONITOR, 1), 1);
    EXPECT_TRUE(e->HasSource(0));
    EXPECT_EQ(Set(AUDIO_PARAM_MONITOR, 0), 1);
    EXPECT_FALSE(e->HasSource(0));
    // In order: parameter, value set, result of the set, value read back.
    struct { int id, value, setResult, readBack; } sets[] = {
        {AUDIO_PARAM_SEND, 1, 0, 1}, {AUDIO_PARAM_SILENCE_SUPPRESSION, 1, 1, 1}, {AUDIO_PARAM_ADAPTIVE_FEC, 1, 1, 1},
        {AUDIO_PARAM_CODEC, 7, 1, 7}, {AUDIO_PARAM_FEC_TYPE, 2, 1, 2}, {AUDIO_PARAM_FEC_TYPE_COUNT, 3, 0, 7},
        // Device parameters pass through: gain levels and volumes.
        {AUDIO_PARAM_AGC_LEVEL, 2, 1, 2}, {AUDIO_PARAM_AGC_LEVEL, 4, 1, 0}, {AUDIO_PARAM_ANS_LEVEL, 2, 1, 2},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(Set(c.id, c.value), c.setResult) << c.id << " = " << c.value;
        EXPECT_EQ(Get(c.id), c.readBack) << c.id << " = " << c.value;
    }
    ASSERT_EQ(e->StartPlay(0), 1);
    EXPECT_EQ(Set(AUDIO_PARAM_SPEAKER_VOLUME, 50), 1);
    EXPECT_EQ(Get(AUDIO_PARAM_SPEAKER_VOLUME), 49);
    int v;
    EXPECT_EQ(e->SetParam(55, &v), 0);
    EXPECT_EQ(e->GetParam(55, &v), 0);
}

// Captured speech leaves as G.722.1 payloads in consecutive sequence; with
// mute nothing reaches the processor or the meter, with send off no callback.
TEST_F(EngineTest, CaptureToPayloadsMuteAndSend) {
    PlatformTest_MediaCaptureTone(0, 440.0, 6000.0);
    Sink sink;
    Set(AUDIO_PARAM_CODEC, 7);
    ASSERT_EQ(e->StartCapture(0, &sink, &Sink::Data), 1);
    Run(200);
    EXPECT_TRUE(sink.frames.empty());  // send is off
    Set(AUDIO_PARAM_SEND, 1);
    Run(400);
    ASSERT_GE(sink.frames.size(), 18u);
    for (size_t i = 0; i < sink.frames.size(); i++) {
        EXPECT_EQ(sink.frames[i].dwCodecId, 7u);
        EXPECT_EQ(sink.payloads[i].size(), 80u);
        if (i) {
            EXPECT_EQ(sink.frames[i].dwSequence, sink.frames[i - 1].dwSequence + 1);
        }
    }
    EXPECT_GT(Get(AUDIO_PARAM_CAPTURE_LEVEL), 0);
    size_t before = sink.frames.size();
    Set(AUDIO_PARAM_MUTE, 1);
    Run(200);
    EXPECT_EQ(sink.frames.size(), before);
    EXPECT_EQ(0, Get(AUDIO_PARAM_CAPTURE_LEVEL));  // nothing heard while muted
    Set(AUDIO_PARAM_MUTE, 0);
    Run(200);
    EXPECT_GT(sink.frames.size(), before);
}

// Monitor: the own voice is played back through mixer source 0 and also
// reaches the play-data callback; record with codec 1 delivers 640-byte PCM
// pieces, with codec 7 80-byte G.722.1 frames.
TEST_F(EngineTest, MonitorRecordAndPlayDataPaths) {
    PlatformTest_MediaCaptureTone(0, 440.0, 8000.0);
    Sink sink;
    ASSERT_EQ(e->StartPlay(0), 1);
    ASSERT_EQ(e->StartCapture(0, &sink, &Sink::Data), 1);
    e->SetPlayDataCallback(&sink, &Sink::Play);
    Run(200);
    EXPECT_TRUE(sink.playLens.empty());  // no source: nothing delivered
    Set(AUDIO_PARAM_MONITOR, 1);
    e->SetRecordCallback(&sink, 1, &Sink::Record);
    Run(1000);
    ASSERT_FALSE(sink.recordLens.empty());
    for (int l : sink.recordLens) EXPECT_EQ(l, 640);
    ASSERT_FALSE(sink.playLens.empty());
    size_t n = sink.played.size();
    EXPECT_GT(Rms(sink.played.data() + n / 2, n / 2), 2000.0);
    std::vector<short> out = PlatformTest_MediaPlayed(0, false);
    EXPECT_GT(Rms(out.data() + out.size() / 2, out.size() / 2), 2000.0);  // heard in the speaker

    sink.recordLens.clear();
    e->SetRecordCallback(&sink, 7, &Sink::Record);
    Run(400);
    ASSERT_FALSE(sink.recordLens.empty());
    for (int l : sink.recordLens) EXPECT_EQ(l, 80);
    e->SetRecordCallback(nullptr, 1, nullptr);
    sink.recordLens.clear();
    Run(100);
    EXPECT_TRUE(sink.recordLens.empty());
}

// The play-data receiver is swapped on another thread while the player
// delivers: once SetPlayDataCallback returns, the old receiver is never
// called again (a recorder frees it right after), and the new one is.
TEST_F(EngineTest, PlayDataReceiverSwappedWhilePlayingIsNeverCalledAfterItsRemoval) {
    PlatformTest_MediaCaptureTone(0, 440.0, 8000.0);
    Sink capture;
    ASSERT_EQ(e->StartPlay(0), 1);
    ASSERT_EQ(e->StartCapture(0, &capture, &Sink::Data), 1);
    Set(AUDIO_PARAM_MONITOR, 1);
    struct Receiver {
        std::atomic<bool> removed{false};
        std::atomic<int> calls{0}, late{0};
        static int Play(void* user, const BYTE*, int) {
            auto* r = static_cast<Receiver*>(user);
            r->calls++;
            if (r->removed) r->late++;
            return 0;
        }
    };
    std::atomic<bool> stop{false};
    std::atomic<int> late{0}, swaps{0}, called{0};
    std::thread swapper([&] {
        while (!stop) {
            Receiver r;
            e->SetPlayDataCallback(&r, &Receiver::Play);
            while (!stop && r.calls == 0) std::this_thread::yield();
            e->SetPlayDataCallback(nullptr, nullptr);
            r.removed = true;
            std::this_thread::yield();
            late += r.late;
            called += r.calls > 0;
            swaps++;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (swaps < 20 && std::chrono::steady_clock::now() < deadline) Run(20);
    stop = true;
    swapper.join();
    EXPECT_GE(swaps.load(), 20);
    EXPECT_GE(called.load(), swaps.load() - 1);  // the last may have been stopped before its first call
    EXPECT_EQ(0, late.load());
}

// Record-local with the monitor off: the record path carries the own voice
// although no remote source plays.
TEST_F(EngineTest, RecordLocalAddsTheOwnVoice) {
    PlatformTest_MediaCaptureTone(0, 440.0, 8000.0);
    Sink sink;
    ASSERT_EQ(e->StartPlay(0), 1);
    ASSERT_EQ(e->StartCapture(0, &sink, &Sink::Data), 1);
    ASSERT_TRUE(e->AddSource(42));
    Set(AUDIO_PARAM_RECORD_LOCAL, 1);
    e->SetPlayDataCallback(&sink, &Sink::Play);
    Run(1000);
    size_t n = sink.played.size();
    ASSERT_GT(n, 0u);
    EXPECT_GT(Rms(sink.played.data() + n / 2, n / 2), 2000.0);
    std::vector<short> out = PlatformTest_MediaPlayed(0, false);
    EXPECT_LT(Rms(out.data() + out.size() / 2, out.size() / 2), 100.0);  // but not played
}

}  // namespace
