// The stream player's header handling and the playback of a recorded
// stream: which headers open the player, which are ignored or refused, the
// notice to the play window, and the playback thread's opens.
#include <gtest/gtest.h>

#include <string>

#include "Log.h"
#include "StreamTestSupport.h"
#include "XEAVCptWith.h"
#include "XEPlayBack.h"
#include "platform_test.h"
#include "winuser.h"

using namespace streamtest;

namespace {

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTest_CaptureOutput(TRUE); }
  void TearDown() override {
    if (wnd) DestroyWindow(wnd);
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  std::string Out() { return out += PlatformTest_TakeDebugOutput(); }
  // The wParam of each 27782 waiting in the window's queue.
  std::vector<WPARAM> Notices() {
    std::vector<WPARAM> got;
    MSG m;
    while (PeekMessageA(&m, wnd, XE_WM_STREAM_KIND, XE_WM_STREAM_KIND, PM_REMOVE)) got.push_back(m.wParam);
    return got;
  }
  HWND MakeWindow() {
    wnd = CreateWindowExA(0, "STATIC", "play", WS_POPUP, 0, 0, 352, 288, nullptr, nullptr, nullptr, nullptr);
    return wnd;
  }

  CLog log{1, 1, nullptr, FALSE};
  HWND wnd = nullptr;
  std::string out;
};

TEST_F(PlayerTest, HeadersOpenIgnoreOrRefuse) {
  CXEAVCptWith player(&log);
  ASSERT_NE(MakeWindow(), nullptr);
  player.SetPlayWindow(wnd, 0);
  EXPECT_FALSE(player.IsOpen()) << "closed after construction";

  const Bytes av = Header(3, true, true);
  struct Step {
    const char* name;
    Bytes header;
    bool ok;       // Open succeeded
    BYTE mediaId;  // afterwards
    bool open;
    std::vector<WPARAM> notices;
  } steps[] = {
      {"audio and video", av, true, 3, true, {}},
      {"the same header again", av, true, 3, true, {}},
      {"three bytes", Bytes{BYTE(4 << 2 | 3), 0, 0}, false, 3, true, {}},
      {"blocks that do not add up",
       [&] {
         Bytes h = Header(4, true, true);
         h.pop_back();
         return h;
       }(),
       false,
       3,
       true,
       {}},
      {"picture too wide", Header(4, false, true, 4097), false, 3, true, {}},
      {"audio only", Header(4, true, false), true, 4, true, {XE_STREAM_NO_VIDEO}},
      {"video only", Header(5, false, true), true, 5, true, {XE_STREAM_NO_AUDIO}},
      {"same id, other picture", Header(5, false, true, 176), true, 5, true, {XE_STREAM_NO_AUDIO}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const HRESULT hr = player.Open(s.header.data(), int(s.header.size()));
    EXPECT_EQ(SUCCEEDED(hr), s.ok);
    EXPECT_EQ(player.MediaId(), s.mediaId);
    EXPECT_EQ(bool(player.IsOpen()), s.open);
    EXPECT_EQ(Notices(), s.notices);
  }
  const std::string o = Out();
  EXPECT_EQ(Count(o, "CXEAVCptWith::Open() the header is Equal size=" + std::to_string(av.size())), 1u) << o;
  EXPECT_EQ(Count(o, "CXEAVCptWith::Open() the header is Error size=3 "), 1u) << o;
  EXPECT_EQ(Count(o, "Header success mediaId="), 4u) << o;
  EXPECT_FALSE(SUCCEEDED(player.Open(nullptr, 40)));
}

TEST_F(PlayerTest, FramesRefusedWhileClosed) {
  CXEAVCptWith player(&log);
  CSampleAllocator alloc;
  INSSBuffer* frame = nullptr;
  ASSERT_EQ(alloc.Alloc(16, &frame), S_OK);
  EXPECT_EQ(player.OnFrame(frame, 0), E_FAIL) << "closed after construction";
  const Bytes h = Header(1, false, true);
  ASSERT_TRUE(SUCCEEDED(player.Open(h.data(), int(h.size()))));
  EXPECT_EQ(player.OnFrame(frame, 0), S_OK);
  EXPECT_EQ(player.OnFrame(nullptr, 0), E_FAIL);
  player.Close();
  EXPECT_EQ(player.OnFrame(frame, 0), E_FAIL);
  EXPECT_FALSE(player.HasVideo());
  EXPECT_EQ(player.MediaId(), CXEAVCptWith::kNoMedia);
  // The next header opens it again, even the one it had before.
  ASSERT_TRUE(SUCCEEDED(player.Open(h.data(), int(h.size()))));
  EXPECT_TRUE(player.IsOpen());
  frame->Release();
}

TEST_F(PlayerTest, AdjustPlayAreaNeedsAWindow) {
  CXEAVCptWith player(&log);
  EXPECT_FALSE(player.AdjustPlayArea());
  ASSERT_NE(MakeWindow(), nullptr);
  player.SetPlayWindow(wnd, 1);
  EXPECT_TRUE(player.AdjustPlayArea());
  EXPECT_EQ(player.AudioDevice(), 1);
}

// Waits until the playback thread has opened the player n times in all.
bool WaitOpens(PlayerTest* t, std::string& out, size_t n) {
  return WaitUntil([&] {
    out += PlatformTest_TakeDebugOutput();
    return Count(out, "Header success mediaId=") >= n;
  });
}

TEST_F(PlayerTest, PlaybackOpensOncePerMediaId) {
  CXEPlayBack pb(&log);
  ASSERT_TRUE(pb.StartPlayBack(nullptr, 0));
  EXPECT_FALSE(pb.StartPlayBack(nullptr, 0)) << "a second start while playing";
  const Bytes h5 = Header(5, false, true), h5b = Header(5, true, true), h6 = Header(6, true, false);
  std::string o;
  // Two headers of media id 5 (the repeat of a recording, even with other
  // bytes), then one of 6: two opens.
  EXPECT_TRUE(pb.HanldePlayData(1, h5.data(), int(h5.size())));
  ASSERT_TRUE(WaitOpens(this, o, 1));
  EXPECT_TRUE(pb.HanldePlayData(1, h5b.data(), int(h5b.size())));
  EXPECT_TRUE(pb.HanldePlayData(1, h6.data(), int(h6.size())));
  ASSERT_TRUE(WaitOpens(this, o, 2));
  ASSERT_TRUE(WaitUntil([&] { return pb.Player()->MediaId() == 6; }));
  EXPECT_EQ(Count(o, "Header success mediaId=5"), 1u) << o;
  EXPECT_EQ(Count(o, "Header success mediaId=6"), 1u) << o;

  // Short records and unknown kinds.
  const BYTE nine[9] = {};
  EXPECT_FALSE(pb.HanldePlayData(0, nine, 9));
  EXPECT_FALSE(pb.HanldePlayData(1, nine, 9));
  EXPECT_FALSE(pb.HanldePlayData(0, nullptr, 40));
  EXPECT_TRUE(pb.HanldePlayData(3, h6.data(), int(h6.size())));
  o += PlatformTest_TakeDebugOutput();
  EXPECT_EQ(Count(o, "CXEPlayBack::HanldePlayData Unkonw Data len=" + std::to_string(h6.size())), 1u) << o;

  // After a stop and a start the next header is taken whatever its id.
  EXPECT_TRUE(pb.StopPlayBack());
  EXPECT_FALSE(pb.StopPlayBack());
  EXPECT_FALSE(pb.HanldePlayData(1, h6.data(), int(h6.size()))) << "no player after stop";
  ASSERT_TRUE(pb.StartPlayBack(nullptr, 0));
  EXPECT_TRUE(pb.HanldePlayData(1, h6.data(), int(h6.size())));
  ASSERT_TRUE(WaitOpens(this, o, 3));
  EXPECT_EQ(Count(o, "Header success mediaId=6"), 2u) << o;
}

}  // namespace
