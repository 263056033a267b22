// Mixer volume classes on the virtual devices' lines (never a real mixer).
#include "AudioProc.h"
#include "EngineTestUtil.h"
#include "Volume.h"

using namespace enginetest;

namespace {

struct VolumeTest : ::testing::Test {
    void SetUp() override { PlatformTest_MediaUseVirtualDevices(1, 1); }
};

TEST_F(VolumeTest, InputFollowsTheSelectedSourceAndIgnoresOutOfRange) {
    CVolumeIn in;
    ASSERT_EQ(in.Open(0), 1);
    EXPECT_EQ(in.GetSelectedSource(), 0);
    EXPECT_EQ(in.GetMaximum(), 65535);
    EXPECT_EQ(in.GetMinimum(), 0);
    EXPECT_EQ(in.GetEnabled(), 1);
    in.SetCurrentVolume(12345);
    EXPECT_EQ(in.GetCurrentVolume(), 12345);
    EXPECT_EQ(PlatformTest_MediaGetLineVolume(true, 0), 12345u);
    in.SetCurrentVolume(65536);  // one above the maximum
    EXPECT_EQ(in.GetCurrentVolume(), 12345);
    EXPECT_EQ(in.Open(3), 0);  // no such device: stays closed
    EXPECT_EQ(in.GetCurrentVolume(), -1);
}

TEST_F(VolumeTest, MultiplexerNamingNoSourceLeavesNoneSelected) {
    PlatformTestMixerLine line;
    line.muxMatches = FALSE;
    PlatformTest_MediaSetMixerLine(true, 0, line);
    CVolumeIn in;
    ASSERT_EQ(in.Open(0), 1);
    EXPECT_EQ(in.GetSelectedSource(), -1);
    EXPECT_EQ(in.GetCurrentVolume(), -1);
    EXPECT_EQ(in.GetMaximum(), -1);
}

TEST_F(VolumeTest, OutputDisabledLineAndMissingMute) {
    CVolumeOut out;
    ASSERT_EQ(out.Open(0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 1);
    out.SetCurrentVolume(20000);
    EXPECT_EQ(out.GetCurrentVolume(), 20000);
    EXPECT_EQ(out.SetMute(TRUE), 1);
    EXPECT_TRUE(out.GetMute());
    EXPECT_EQ(out.Open(0, MIXERLINE_COMPONENTTYPE_SRC_LINE), 0);

    PlatformTestMixerLine line;
    line.volumeDisabled = TRUE;
    line.hasMute = FALSE;
    PlatformTest_MediaSetMixerLine(false, 0, line);
    ASSERT_EQ(out.Open(0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 1);
    EXPECT_EQ(out.GetMaximum(), -1);
    EXPECT_EQ(out.GetMinimum(), -1);
    EXPECT_EQ(out.GetSteps(), -1);
    out.SetCurrentVolume(100);
    EXPECT_EQ(PlatformTest_MediaGetLineVolume(false, 0), 20000u);
    EXPECT_EQ(out.GetMute(), FALSE);
    EXPECT_EQ(out.SetMute(TRUE), 0);
}

// Change messages reach the hidden windows; the callbacks run while this
// thread pumps its messages.
struct Changes {
    std::vector<int> volume, mute, source;
    static void Volume(int v, void* u) { static_cast<Changes*>(u)->volume.push_back(v); }
    static void Mute(int v, void* u) { static_cast<Changes*>(u)->mute.push_back(v); }
    static void Source(int v, void* u) { static_cast<Changes*>(u)->source.push_back(v); }
};

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST_F(VolumeTest, ChangesByOthersReachTheCallbacks) {
    setenv("VELMORA_DISPLAY", "headless", 0);
    Changes out, in;
    CVolumeOut vo;
    vo.SetVolumeCallback(&Changes::Volume, &out);
    vo.SetMuteCallback(&Changes::Mute, &out);
    ASSERT_EQ(vo.Open(0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 1);
    ASSERT_NE(vo.GetMessageWindow(), nullptr);
    CVolumeIn vi;
    vi.SetVolumeCallback(&Changes::Volume, &in);
    vi.SetSourceCallback(&Changes::Source, &in);
    ASSERT_EQ(vi.Open(0), 1);
    PlatformTest_MediaSetLineVolume(false, 0, 1234);
    PlatformTest_MediaSetLineMute(0, TRUE);
    PlatformTest_MediaSetLineVolume(true, 0, 4321);
    EXPECT_TRUE(out.volume.empty());  // nothing until the messages are pumped
    Pump();
    EXPECT_EQ(out.volume, std::vector<int>{1234});
    EXPECT_EQ(out.mute, std::vector<int>{1});
    EXPECT_EQ(in.volume, std::vector<int>{4321});
    PlatformTestMixerLine line;
    line.muxMatches = FALSE;
    PlatformTest_MediaSetMixerLine(true, 0, line);
    Pump();
    EXPECT_EQ(in.source, std::vector<int>{-1});
    vo.SetCurrentVolume(777);  // our own change is announced too
    Pump();
    EXPECT_EQ(out.volume.back(), 777);
    vo.Close();
    PlatformTest_MediaSetLineVolume(false, 0, 99);
    Pump();
    EXPECT_EQ(out.volume.back(), 777);
}

// Percent mapping of the pair: 50 % of 0..65535 sets 32767 and reads 49;
// 100 % sets 65534 (single-precision 0.01).
TEST_F(VolumeTest, PairPercentages) {
    CVolumePair pair;
    ASSERT_TRUE(pair.OpenOut(0));
    ASSERT_TRUE(pair.OpenIn(0));
    struct { int percent; DWORD set; int back; } cases[] = {{50, 32767, 49}, {100, 65534, 99}, {0, 0, 0}, {10, 6553, 9}};
    for (const auto& c : cases) {
        pair.SetOutPercent(c.percent);
        EXPECT_EQ(PlatformTest_MediaGetLineVolume(false, 0), c.set) << c.percent;
        EXPECT_EQ(pair.GetOutPercent(), c.back) << c.percent;
        pair.SetInPercent(c.percent);
        EXPECT_EQ(PlatformTest_MediaGetLineVolume(true, 0), c.set) << c.percent;
        EXPECT_EQ(pair.GetInPercent(), c.back) << c.percent;
    }
}

}  // namespace
