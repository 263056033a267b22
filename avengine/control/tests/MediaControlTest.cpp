// The full and the video-only media control against the media-server
// doubles, on the manual clock: wire sizes, dispatch, refused logins,
// reconnects with their 2 s rhythm and the 5 s resend of unconfirmed
// requests, keep-alives, two controls in one process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "ControlTestUtil.h"
#include "FecEncoder.h"
#include "FecLedger.h"
#include "MediaControl.h"
#include "MediaControlLite.h"
#include "MediaProtocol.h"
#include "MediaTrace.h"
#include "StreamPacket.h"
#include "TestWait.h"
#include "VideoApiDouble.h"
#include "platform_test.h"

using namespace ctltest;

namespace {

constexpr WORD kIdA = 11, kIdB = 12;
constexpr uint32_t kAccess = 0x3C3C;
// Threads of a logged-in control that block on the clock: the control
// thread and the stream thread.
constexpr int kThreads = 2;

class MediaControlTest : public ::testing::Test {
 protected:
  // In the constructor so that members of derived fixtures are made on the
  // manual clock and the virtual devices.
  MediaControlTest() {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    video.Install();
  }
  // Logs in and waits for the accepted reply and the UDP stream path.
  void LoginAndConnect(IMediaControl& mc, CStreamControl& transport, Notify& n, Servers& s, WORD id) {
    mc.SetNotify(&n);
    ASSERT_TRUE(mc.LoginMediaServer(id, "127.0.0.1", s.control.Port(), kAccess));
    ASSERT_TRUE(n.Wait([&] { return !n.logins.empty(); }));
    ASSERT_TRUE(n.logins[0].first);
    ASSERT_TRUE(AdvanceUntilAnswered(s, [&] { return transport.GetChosenPort() != 0; }, 3000));
  }
  videodouble::VideoApiDouble video;
};

// A full control logged in as kIdB against its own server doubles, shut
// down after the test.
class MediaControlLoggedInTest : public MediaControlTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mc.Init());
    LoginAndConnect(mc, mc.Transport(), n, s, kIdB);
  }
  void TearDown() override {
    WhileClockRuns([&] { mc.Uninit(); });
  }
  Servers s{kAccess};
  CMediaControl mc;
  Notify n;
};

ST_RECV_VIDEO_PARAM View(WORD id, DWORD value = 0) { return ST_RECV_VIDEO_PARAM{id, value, 0, nullptr, 0}; }

TEST_F(MediaControlLoggedInTest, EveryClientMessageHasItsWireSize) {
  EXPECT_EQ(mc.StartRecvAudio(kIdA, 7), 1);
  EXPECT_EQ(mc.StopRecvAudio(kIdA), 1);
  EXPECT_EQ(mc.StartRecvVideo(View(kIdA, 9)), 1);
  EXPECT_EQ(mc.StartRecvVideo(View(kIdA, 9)), 1);  // one view, one request
  IVideoRemote* view = mc.GetVideoRemote(kIdA);
  ASSERT_NE(view, nullptr);
  RECT big{0, 0, 320, 240};
  view->SetPreviewPos(&big);
  EXPECT_EQ(mc.SetRender(kIdA, FALSE), 1);
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Paused(kIdB).count(kIdA) == 1; }));
  EXPECT_EQ(mc.SetRender(kIdA, TRUE), 1);
  EXPECT_EQ(mc.StopRecvVideo(kIdA), 1);
  EXPECT_EQ(mc.StopRecvVideo(kIdB), 1);  // the own id also goes to the server
  EXPECT_EQ(mc.StartRecvAudio(0, 1), 0);
  mc.SetForceTcp(TRUE);  // 0x1127
  ASSERT_TRUE(AdvanceUntil([&] { return mc.LastKeepAliveAnswer() != 0; }, 2000, kThreads));
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.CountOf(kIdB, REQUEST_MD_TCP_RELAY) >= 1 &&
                                               s.CountOf(kIdB, REQUEST_MD_STOP_RECV_VIDEO) == 2 &&
                                               s.CountOf(kIdB, REQUEST_MD_KEEPALIVE) >= 1; }));
  const std::map<uint16_t, size_t> sizes = {
      {REQUEST_MD_HELLO, 2},  {REQUEST_MD_LOGIN, 16},  {REQUEST_MD_START_RECV_AUDIO, 16},
      {REQUEST_MD_STOP_RECV_AUDIO, 12}, {REQUEST_MD_START_RECV_VIDEO, 16}, {REQUEST_MD_STOP_RECV_VIDEO, 12},
      {REQUEST_MD_CHANGE_VIDEO_SIZE, 16}, {REQUEST_MD_PAUSE_RECV_VIDEO, 13}, {REQUEST_MD_KEEPALIVE, 10},
      {REQUEST_MD_TCP_RELAY, 11}, {NOTIFY_MD_UDP_DATA, 0}};
  auto log = s.control.Log(kIdB);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].cmd, REQUEST_MD_HELLO);
  EXPECT_EQ(log[1].cmd, REQUEST_MD_LOGIN);
  for (auto& e : log) {
    ASSERT_TRUE(sizes.count(e.cmd)) << std::hex << e.cmd;
    if (e.cmd != NOTIFY_MD_UDP_DATA) {
      EXPECT_EQ(e.size, sizes.at(e.cmd)) << std::hex << e.cmd;
    }
  }
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO), 1);
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_PAUSE_RECV_VIDEO), 2);
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_CHANGE_VIDEO_SIZE), 1);
  EXPECT_TRUE(s.control.Paused(kIdB).empty());
}

TEST_F(MediaControlTest, OwnPreviewIsShownOnceAndHiddenWithoutAMessage) {
  Servers s(kAccess);
  CMediaControl mc;
  Notify n;
  ASSERT_TRUE(mc.Init());
  LoginAndConnect(mc, mc.Transport(), n, s, kIdB);
  ASSERT_TRUE(mc.GetVideoLocal()->StartCapture(0, 2, 0, 15, 85, 256, 85, 512, 1024, 320, 240));
  EXPECT_EQ(mc.StartRecvVideo(View(kIdB)), 1);
  EXPECT_EQ(mc.StartRecvVideo(View(kIdB)), 0);  // shown already
  auto* preview = static_cast<CVideoPreview*>(mc.GetVideoRemote(kIdB));
  ASSERT_NE(preview, nullptr);
  const size_t before = s.control.Log(kIdB).size();
  EXPECT_EQ(mc.SetRender(kIdB, FALSE), 1);
  EXPECT_FALSE(video.GetCapture(mc.VideoLocal().GetCapture()).renders.at(preview->GetPreviewID()));
  EXPECT_EQ(s.control.Log(kIdB).size(), before);  // nothing sent for the own view
  WhileClockRuns([&] { mc.Uninit(); });
  EXPECT_EQ(video.Captures(), 0);
}

TEST_F(MediaControlLoggedInTest, KeepAlivesStopOnceAnsweredForTwentySeconds) {
  ASSERT_TRUE(AdvanceUntil([&] { return mc.LastKeepAliveAnswer() != 0; }, 2000, kThreads));
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_KEEPALIVE), 1);
  const ULONGLONG answered = mc.LastKeepAliveAnswer();
  // The clock jumps; the control thread wakes at least every 2 s on its own.
  Settle(kThreads);
  PlatformTest_AdvanceClock(answered + 19900 - PlatformTest_ClockNow());
  Settle(kThreads);
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_KEEPALIVE), 1);
  PlatformTest_AdvanceClock(2000);
  EXPECT_TRUE(s.control.WaitUntil([&] { return s.CountOf(kIdB, REQUEST_MD_KEEPALIVE) == 2; }));
}

TEST_F(MediaControlTest, LoggedOutControlStaysQuietAndLogsInAgainAsNew) {
  // Both controls: out as kIdB, nothing reconnects; in again as kIdA, the
  // server sees the new login and its requests, the link lives.
  Servers s(kAccess);
  // Made before the controls, so that a case ended early by a failed
  // assertion never leaves a link thread reporting to a gone receiver.
  Notify notes[2];
  CMediaControl full;
  CMediaControlLite lite;
  struct Case {
    const char* name;
    IMediaControl* mc;
    CStreamControl* transport;
    bool full;  // reports its login, asks the server for views
    Notify* n;
  };
  const Case cases[] = {{"full", &full, &full.Transport(), true, &notes[0]},
                        {"video only", &lite, &lite.Transport(), false, &notes[1]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notify& n = *c.n;
    ASSERT_TRUE(c.mc->Init());
    c.mc->SetNotify(&n);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const WORD id = round == 0 ? kIdB : kIdA;
      const int logins = s.control.Count(REQUEST_MD_LOGIN), asId = s.control.Logins(id);
      ASSERT_TRUE(c.mc->LoginMediaServer(id, "127.0.0.1", s.control.Port(), kAccess));
      // The stream path: the UDP port chosen, or relay kept from the last
      // connection (as a new connection keeps it); running means that this
      // login's reply started it.
      ASSERT_TRUE(AdvanceUntilAnswered(s, [&] {
        return c.transport->IsRunning() && (c.transport->GetChosenPort() != 0 || c.transport->IsRelay());
      }, 3000));
      EXPECT_EQ(s.control.Count(REQUEST_MD_LOGIN) - logins, 1);
      EXPECT_EQ(s.control.Logins(id) - asId, 1);
      if (c.full) {
        ASSERT_TRUE(n.Wait([&] { return n.logins.size() == size_t(round + 1); }));
        EXPECT_TRUE(n.logins[size_t(round)].first);
      }
      if (c.full) {
        EXPECT_EQ(c.mc->StopRecvVideo(kIdA + kIdB), 1);
        ASSERT_TRUE(s.control.WaitUntil([&] { return s.CountOf(id, REQUEST_MD_STOP_RECV_VIDEO) == 1; }));
      }
      WhileClockRuns([&] { c.mc->LogoutMediaServer(); });
      EXPECT_FALSE(c.transport->IsRunning());
      // Out: no reconnect, no keep-alive over the next 10 s.
      const size_t sent = s.control.Log(id).size();
      const int accepts = s.control.Accepts();
      Advance(10000, 0);
      EXPECT_EQ(s.control.Log(id).size(), sent);
      EXPECT_EQ(s.control.Accepts(), accepts);
      if (c.full) {
        EXPECT_EQ(c.mc->StopRecvVideo(kIdA + kIdB), 0);  // no link: nothing sent
      }
    }
    if (c.full) {
      EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_STOP_RECV_VIDEO), 1);  // the first login's only
    }
    WhileClockRuns([&] { c.mc->Uninit(); });
  }
}

// What the user asked for before the link logged in (a participant's
// video announced while the room's first records are handled, before the
// deferred start logs in) is asked for once the login is accepted: the
// request made without a link went nowhere.
TEST_F(MediaControlTest, WhatWasAskedForBeforeTheLoginIsAskedForOnceLoggedIn) {
  Servers s(kAccess);
  const struct {
    const char* name;
    uint16_t request;
    std::function<void(CMediaControl&)> ask;
  } cases[] = {
      {"video", REQUEST_MD_START_RECV_VIDEO, [](CMediaControl& mc) { mc.StartRecvVideo(View(kIdA, 6)); }},
      {"audio", REQUEST_MD_START_RECV_AUDIO, [](CMediaControl& mc) { mc.StartRecvAudio(kIdA, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notify n;
    CMediaControl mc;
    ASSERT_TRUE(mc.Init());
    const int before = s.CountOf(kIdB, c.request);
    c.ask(mc);
    LoginAndConnect(mc, mc.Transport(), n, s, kIdB);
    EXPECT_TRUE(s.control.WaitUntil([&] { return s.CountOf(kIdB, c.request) == before + 1; }));
    WhileClockRuns([&] { mc.Uninit(); });
  }
}

TEST_F(MediaControlTest, RefusedLoginStartsNothing) {
  Servers s(kAccess);
  CMediaControl mc;
  Notify n;
  ASSERT_TRUE(mc.Init());
  mc.SetNotify(&n);
  ASSERT_TRUE(mc.LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess + 1));
  ASSERT_TRUE(n.Wait([&] { return !n.logins.empty(); }));
  EXPECT_FALSE(n.logins[0].first);
  Advance(6000, 1);
  EXPECT_FALSE(mc.Transport().IsRunning());
  EXPECT_EQ(s.stream.HellosAnswered(), 0);
  EXPECT_EQ(s.control.Count(REQUEST_MD_TCP_RELAY), 0);
  EXPECT_EQ(n.Logins(TRUE), 0);
  WhileClockRuns([&] { mc.Uninit(); });
}

// How far the user's logout has come, and whether the held login reply has
// been handled. Relaxed: the test orders nothing between the two threads of
// its own, so that ThreadSanitizer sees only what the controls order.
std::atomic<int> g_logoutStep{0};  // 1: the stop flag set, 2: the stream stopped
std::atomic<bool> g_logoutWaitsForReply{false}, g_replyHandled{false};

void FollowTheLogout(int, const char* line) {
  if (std::strstr(line, "::LogoutMediaServer 1")) {
    g_logoutStep.store(1, std::memory_order_relaxed);
    if (g_logoutWaitsForReply.load(std::memory_order_relaxed))
      veltest::WaitUntil([] { return g_replyHandled.load(std::memory_order_relaxed); });
  } else if (std::strstr(line, "::LogoutMediaServer 2")) {
    g_logoutStep.store(2, std::memory_order_relaxed);
  }
}

// A control whose accepted login reply waits on the control thread, before
// it is handled, until the logout has come to a step; once handled, the
// control thread waits until the logout has stopped the stream, so that it
// takes no lock or clock the logout takes in between.
template <class Control>
class HeldReply : public Control {
 public:
  int until = 0;
  std::atomic<bool> held{false}, releasedInTime{false};

 protected:
  void OnServerMessage(const MdMessage& msg) override {
    const bool hold = msg.wCmdID == RESPONSE_MD_LOGIN && msg.wResult == 0 && !held;
    if (hold) {
      held = true;
      releasedInTime = veltest::WaitUntil([&] { return g_logoutStep.load(std::memory_order_relaxed) >= until; });
    }
    Control::OnServerMessage(msg);
    if (hold) {
      g_replyHandled.store(true, std::memory_order_relaxed);
      veltest::WaitUntil([] { return g_logoutStep.load(std::memory_order_relaxed) >= 2; });
    }
  }
};

enum class Meet {
  BeforeTheStreamStops,  // the logout has set the stop flag and waits for the reply before it stops the stream
  AfterTheStreamStopped,
};

template <class Control>
void LoginReplyMeetsTheLogout(Servers& s, Meet meet) {
  Notify n;
  HeldReply<Control> mc;
  ASSERT_TRUE(mc.Init());
  mc.SetNotify(&n);
  mc.until = meet == Meet::BeforeTheStreamStops ? 1 : 2;
  g_logoutStep = 0;
  g_replyHandled = false;
  g_logoutWaitsForReply = meet == Meet::BeforeTheStreamStops;
  CMediaTraceHookScope hook(FollowTheLogout);
  const int hellos = s.stream.HellosAnswered();
  ASSERT_TRUE(mc.LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess));
  ASSERT_TRUE(veltest::WaitUntil([&] { return mc.held.load(); }));
  WhileClockRuns([&] { mc.LogoutMediaServer(); });
  EXPECT_TRUE(mc.releasedInTime);
  // No stream thread is left running on the logged-out control, and the
  // reply told of no login.
  EXPECT_FALSE(mc.Transport().IsRunning());
  EXPECT_EQ(n.Logins(TRUE), 0);
  WhileClockRuns([&] { mc.Uninit(); });
  EXPECT_EQ(s.stream.HellosAnswered(), hellos);
}

// The user's logout (the program's end) on one thread, the login reply on
// the control thread: a reply handled once the logout has begun starts no
// stream, and the two never touch the transport's thread at once.
TEST_F(MediaControlTest, ALoginReplyThatMeetsTheLogoutStartsNoStream) {
  Servers s(kAccess);
  const struct {
    const char* name;
    void (*run)(Servers&, Meet);
    Meet meet;
  } cases[] = {
      {"full, before the stream stops", &LoginReplyMeetsTheLogout<CMediaControl>, Meet::BeforeTheStreamStops},
      {"full, after the stream stopped", &LoginReplyMeetsTheLogout<CMediaControl>, Meet::AfterTheStreamStopped},
      {"video only, before the stream stops", &LoginReplyMeetsTheLogout<CMediaControlLite>, Meet::BeforeTheStreamStops},
      {"video only, after the stream stopped", &LoginReplyMeetsTheLogout<CMediaControlLite>,
       Meet::AfterTheStreamStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run(s, c.meet);
  }
}

TEST_F(MediaControlTest, LoginInputIsChecked) {
  CMediaControl mc;
  ASSERT_TRUE(mc.Init());
  EXPECT_FALSE(mc.LoginMediaServer(kIdB, "1234567890123456", 5000, kAccess));  // 16 characters
  EXPECT_FALSE(mc.LoginMediaServer(kIdB, nullptr, 5000, kAccess));
  EXPECT_EQ(mc.StopRecvVideo(0), 0);
  EXPECT_EQ(mc.StopRecvAudio(0), 0);
  WhileClockRuns([&] { mc.Uninit(); });
}

TEST_F(MediaControlLoggedInTest, BrokenLinkRetriesEveryTwoSecondsThenAsksAgainUntilConfirmed) {
  mc.StartRecvAudio(kIdA, 5);
  mc.StartRecvVideo(View(kIdA, 6));
  ASSERT_TRUE(s.control.WaitUntil([&] { return mc.PendingAudio() == 0 && mc.PendingVideo() == 0 &&
                                               s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO) == 1; }));
  s.control.SetWithholdConfirmations(true);
  s.control.SetRefuse(true);
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Listening(); }));
  s.control.DropClient(kIdB);
  ASSERT_TRUE(n.Wait([&] { return n.logins.size() >= 2; }));
  // Each retry waits exactly 2 s: jump there and the failure is reported.
  for (size_t want = 3; want <= 5; ++want) {
    Settle(kThreads);
    PlatformTest_AdvanceClock(2000);
    ASSERT_TRUE(n.Wait([&] { return n.logins.size() >= want; })) << want;
  }
  {
    std::lock_guard<std::mutex> g(n.mu);
    for (size_t i = 2; i < n.logins.size(); ++i) {
      EXPECT_FALSE(n.logins[i].first);
      EXPECT_EQ(n.logins[i].second - n.logins[i - 1].second, 2000u) << i;
    }
  }
  const int audio0 = s.CountOf(kIdB, REQUEST_MD_START_RECV_AUDIO);
  const int video0 = s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO);
  const int relay0 = s.CountOf(kIdB, REQUEST_MD_TCP_RELAY);
  s.control.SetRefuse(false);
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Listening(); }));
  Settle(kThreads);
  PlatformTest_AdvanceClock(2000);
  ASSERT_TRUE(n.Wait([&] { return n.LoginsLocked(TRUE) >= 2; }));
  // At once after the readmitted login, then every 5 s while unconfirmed.
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO) == video0 + 1 &&
                                               s.CountOf(kIdB, REQUEST_MD_START_RECV_AUDIO) == audio0 + 1 &&
                                               s.CountOf(kIdB, REQUEST_MD_TCP_RELAY) == relay0 + 1; }));
  for (int round = 2; round <= 3; ++round) {
    Settle(kThreads);
    PlatformTest_AdvanceClock(4900);
    Settle(kThreads);
    EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO), video0 + round - 1);
    PlatformTest_AdvanceClock(200);
    ASSERT_TRUE(s.control.WaitUntil([&] { return s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO) == video0 + round &&
                                                 s.CountOf(kIdB, REQUEST_MD_START_RECV_AUDIO) == audio0 + round; }));
  }
  // Confirmed at the next round: never asked again.
  s.control.SetWithholdConfirmations(false);
  Settle(kThreads);
  PlatformTest_AdvanceClock(5100);
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO) == video0 + 4; }));
  ASSERT_TRUE(s.control.WaitUntil([&] { return mc.PendingVideo() == 0 && mc.PendingAudio() == 0; }));
  for (int i = 0; i < 4; ++i) {
    Settle(kThreads);
    PlatformTest_AdvanceClock(5100);
  }
  Settle(kThreads);
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO), video0 + 4);
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_START_RECV_AUDIO), audio0 + 4);
  EXPECT_FALSE(mc.ResendPending());
}

TEST_F(MediaControlLoggedInTest, ServerMessagesAreDispatchedOrIgnoredBySize) {
  const WORD ports[] = {1, 0};
  for (int len : {137, 139}) {  // a login reply of the wrong size changes nothing
    mediadouble::Bytes b(size_t(len) + 1);
    MdBuildLoginResponse(b.data(), 0, ports);
    b.resize(size_t(len));
    ASSERT_TRUE(s.control.SendRaw(kIdB, b));
  }
  s.control.SendStartSendAudio(kIdB);
  s.control.SendStopSendAudio(kIdB);
  s.control.SendStartSendVideo(kIdB);
  s.control.SendChangeVideoSize(kIdB, 1);
  s.control.SendStopSendVideo(kIdB);
  // A re-request notice for a video never asked for: nothing but a resend
  // that finds nothing pending.
  s.control.SendRecvListNotify(kIdB, 77, false);
  ASSERT_TRUE(n.Wait([&] { return n.stopVideo == 1; }));
  EXPECT_EQ(n.startAudio, 1);
  EXPECT_EQ(n.stopAudio, 1);
  EXPECT_EQ(n.startVideo, 1);
  EXPECT_EQ(n.sizeTypes, std::vector<WORD>{1});
  EXPECT_EQ(n.logins.size(), 1u);
  ASSERT_TRUE(AdvanceUntil([&] { return !mc.ResendPending(); }, 1000, kThreads));
  EXPECT_EQ(mc.PendingVideo(), 0u);
  EXPECT_EQ(s.CountOf(kIdB, REQUEST_MD_START_RECV_VIDEO), 0);
}

TEST_F(MediaControlTest, VideoOnlyControlLogsInWithoutHelloAndNeverSpins) {
  Servers s(kAccess);
  CMediaControlLite lite;
  Notify n;
  ASSERT_TRUE(lite.Init());
  lite.SetNotify(&n);
  ASSERT_TRUE(lite.LoginMediaServer(kIdA, "127.0.0.1", s.control.Port(), kAccess));
  ASSERT_TRUE(AdvanceUntilAnswered(s, [&] { return lite.Transport().GetChosenPort() != 0; }, 3000));
  auto log = s.control.Log(kIdA);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].cmd, REQUEST_MD_LOGIN);
  EXPECT_EQ(log[0].size, 16u);
  EXPECT_TRUE(n.logins.empty());  // the video-only control reports no login
  EXPECT_EQ(lite.GetAudioStream(), nullptr);
  EXPECT_EQ(lite.StartRecvAudio(kIdB, 1), 0);
  EXPECT_EQ(lite.StartRecvVideo(View(kIdB)), 0);
  EXPECT_EQ(lite.StartRecvVideo(View(kIdA)), 0);  // no pipeline yet: no renderer
  EXPECT_EQ(lite.StartRecvVideo(View(kIdA)), 0);  // shown already
  EXPECT_NE(lite.GetVideoRemote(kIdA), nullptr);
  EXPECT_EQ(lite.StopRecvVideo(kIdA), 1);
  // A server that hangs up before any reply: after the break one attempt at
  // once, then one per 2 s of the clock, never a spin. The clock moves until
  // the client itself has tried again (counted on its own thread before it
  // blocks), so a slow double cannot make it overshoot into one more retry;
  // the double's accept is then awaited in real time.
  const int accepts = s.control.Accepts();
  const DWORD tries = lite.ConnectAttempts();
  s.control.SetHangUp(true);
  s.control.DropClient(kIdA);
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Accepts() >= accepts + 1; }));
  EXPECT_EQ(lite.ConnectAttempts(), tries + 1);
  for (DWORD k = 2; k <= 4; ++k) {
    const ULONGLONG from = PlatformTest_ClockNow();
    ASSERT_TRUE(AdvanceUntil([&] { return lite.ConnectAttempts() >= tries + k; }, 10000, kThreads)) << k;
    EXPECT_GE(PlatformTest_ClockNow() - from, 1900u) << k;  // a pause, not a spin
    ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Accepts() >= accepts + int(k); })) << k;
  }
  Settle(kThreads);
  EXPECT_EQ(lite.ConnectAttempts() - tries, 4u);
  EXPECT_EQ(s.control.Accepts() - accepts, 4);
  WhileClockRuns([&] { lite.Uninit(); });
}

// A link whose first connection is found broken by a send (what a failed
// SendLinkData does on any thread) while its socket stays open.
class SendBreaksLink : public CMediaControlLink {
 public:
  SendBreaksLink() : CMediaControlLink("CMediaControlLite", false) {}
  ~SendBreaksLink() override { CloseLink(); }
  std::atomic<int> breaks{0};

 protected:
  void OnServerMessage(const MdMessage&) override {}
  void OnLinkFailed(bool bWasConnected) override { breaks += bWasConnected; }
  bool WaitAfterBreak(bool) override { return true; }
  DWORD OnIdle(DWORD) override {
    if (m_bConnected && !m_bMarked.exchange(true)) m_bConnected = FALSE;
    return INFINITE;
  }

 private:
  std::atomic<bool> m_bMarked{false};
};

TEST_F(MediaControlTest, ABreakFoundBySendingWaitsLikeABreakFoundByReceiving) {
  Servers s(kAccess);
  SendBreaksLink link;
  ASSERT_TRUE(link.StartLink(kIdA, "127.0.0.1", s.control.Port(), kAccess));
  ASSERT_TRUE(AdvanceUntil([&] { return link.breaks == 1; }, 3000, 1));
  EXPECT_EQ(link.ConnectAttempts(), 1u);  // not straight back in
  const ULONGLONG from = PlatformTest_ClockNow();
  ASSERT_TRUE(AdvanceUntil([&] { return link.ConnectAttempts() >= 2; }, 5000, 1));
  EXPECT_GE(PlatformTest_ClockNow() - from, 1900u);
  WhileClockRuns([&] { link.CloseLink(); });
  EXPECT_EQ(link.breaks, 1);
}

TEST_F(MediaControlTest, FullAndVideoOnlyControlsSendSideBySide) {
  Servers s(kAccess);
  auto full = std::make_unique<CMediaControl>();
  auto lite = std::make_unique<CMediaControlLite>();
  Notify nf, nl;
  ASSERT_TRUE(full->Init());
  ASSERT_TRUE(lite->Init());
  full->SetNotify(&nf);
  lite->SetNotify(&nl);
  ASSERT_TRUE(full->LoginMediaServer(kIdA, "127.0.0.1", s.control.Port(), kAccess));
  ASSERT_TRUE(lite->LoginMediaServer(kIdB, "127.0.0.1", s.control.Port(), kAccess));
  ASSERT_TRUE(AdvanceUntilAnswered(s, [&] { return full->Transport().GetChosenPort() && lite->Transport().GetChosenPort(); }, 3000));
  for (IMediaControl* mc : {static_cast<IMediaControl*>(full.get()), static_cast<IMediaControl*>(lite.get())}) {
    mc->GetVideoLocal()->SetFec(FALSE, 0, 0);
    ASSERT_TRUE(mc->GetVideoLocal()->StartCapture(0, 2, 0, 15, 85, 256, 85, 512, 1024, 320, 240));
  }
  s.control.SendStartSendVideo(kIdA);
  s.control.SendStartSendVideo(kIdB);
  ASSERT_TRUE(nf.Wait([&] { return nf.startVideo == 1; }));
  ASSERT_TRUE(nl.Wait([&] { return nl.startVideo == 1; }));
  VIDEO_CAP_HANDLE hf = full->VideoLocal().GetCapture(), hl = lite->VideoLocal().GetCapture();
  ASSERT_TRUE(video.EmitFrame(hf, videodouble::Bytes(3000, 1), true));
  ASSERT_TRUE(video.EmitFrame(hl, videodouble::Bytes(100, 2), true));
  EXPECT_TRUE(s.stream.WaitUntil([&] {
    return s.stream.PacketsFrom(kIdA, ST_PACKET_VIDEO) == 3 && s.stream.PacketsFrom(kIdB, ST_PACKET_VIDEO) == 1;
  }));
  WhileClockRuns([&] { full->Uninit(); });
  full.reset();
  ASSERT_TRUE(video.EmitFrame(hl, videodouble::Bytes(100, 3), false));
  EXPECT_TRUE(s.stream.WaitUntil([&] { return s.stream.PacketsFrom(kIdB, ST_PACKET_VIDEO) == 2; }));
  // After the server's stop nothing leaves, plain or FEC.
  s.control.SendStopSendVideo(kIdB);
  ASSERT_TRUE(nl.Wait([&] { return nl.stopVideo == 1; }));
  lite->GetVideoLocal()->SetFec(TRUE, 8, 2);
  video.EmitFrame(hl, videodouble::Bytes(5000, 4), true);
  lite->GetVideoLocal()->SetFec(FALSE, 0, 0);
  video.EmitFrame(hl, videodouble::Bytes(5000, 4), true);
  Advance(200, 2);
  EXPECT_EQ(s.stream.PacketsFrom(kIdB, ST_PACKET_VIDEO), 2);
  WhileClockRuns([&] { lite->Uninit(); });
}

TEST_F(MediaControlTest, ReceivedVideoReachesItsViewAndTheRecorder) {
  Servers s(kAccess);
  CMediaControl mc;
  Notify n;
  RecordSink sink;
  ASSERT_TRUE(mc.Init());
  LoginAndConnect(mc, mc.Transport(), n, s, kIdB);
  ASSERT_EQ(mc.StartRecvVideo(View(kIdA)), 1);
  mc.SetRecorder(TRUE, &sink);
  auto* view = static_cast<CVideoRemote*>(mc.GetVideoRemote(kIdA));
  ASSERT_NE(view, nullptr);
  mediadouble::Bytes pkt(6 + 50, 0x5A);
  WriteVideoPieceHead(pkt.data(), kIdA, true, true, 1, 0);
  s.stream.SendToClient(kIdB, pkt);
  mediadouble::Bytes other = pkt;
  StoreLE16(other.data() + 1, 99);  // nobody shows 99
  s.stream.SendToClient(kIdB, other);
  ASSERT_TRUE(AdvanceUntil([&] { return video.FrameCount(view->GetDecodeID()) == 1; }, 1000, kThreads, 10));
  EXPECT_EQ(video.Frames(view->GetDecodeID())[0], mediadouble::Bytes(50, 0x5A));
  EXPECT_EQ(sink.VideoCount(), 1u);
  WhileClockRuns([&] { mc.Uninit(); });
}

struct PacketCounter : IMediaSender {
  int count = 0;
  BOOL SendMediaData(BYTE*, int) override { return ++count, TRUE; }
  BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
  BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
};

TEST_F(MediaControlTest, VideoOfAReachesBsViewByteIdenticalAndInOrder) {
  Servers s(kAccess);
  CMediaControl a, b;
  Notify na, nb;
  ASSERT_TRUE(a.Init());
  ASSERT_TRUE(b.Init());
  LoginAndConnect(a, a.Transport(), na, s, kIdA);
  LoginAndConnect(b, b.Transport(), nb, s, kIdB);
  const int threads = 4;
  ASSERT_EQ(b.StartRecvVideo(View(kIdA)), 1);
  auto* view = static_cast<CVideoRemote*>(b.GetVideoRemote(kIdA));
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Receivers(kIdA, false).size() == 1; }));
  a.GetVideoLocal()->SetFec(FALSE, 0, 0);
  ASSERT_TRUE(a.GetVideoLocal()->StartCapture(0, 2, 0, 15, 85, 256, 85, 512, 1024, 320, 240));
  s.control.SendStartSendVideo(kIdA);
  ASSERT_TRUE(na.Wait([&] { return na.startVideo == 1; }));
  VIDEO_CAP_HANDLE h = a.VideoLocal().GetCapture();
  std::vector<Bytes> sent;
  for (int i = 0; i < 5; ++i) {
    sent.emplace_back(size_t(700 + 1300 * i), uint8_t(0x10 + i));
    ASSERT_TRUE(video.EmitFrame(h, sent.back(), i == 0));
  }
  ASSERT_TRUE(video.WaitFrames(view->GetDecodeID(), sent.size()));
  EXPECT_EQ(video.Frames(view->GetDecodeID()), sent);  // byte-identical, in order

  // FEC 8+2 with 5 % seeded loss on what the server forwards: B's view gets
  // exactly the frames whose blocks the code can restore (worked out from
  // the packets the double forwarded or lost), whole and in order. Six
  // frames after the 60 push out their ends and the parity of their groups.
  NetModelConfig lossy;
  lossy.lossRate = 0.05;
  lossy.seed = 7;
  s.stream.SetNetwork(lossy);
  a.GetVideoLocal()->SetFec(TRUE, 8, 2);
  std::vector<Bytes> fecSent;
  PacketCounter twin;  // the same frames through a second encoder: the packet count
  CFecEncoder twinEnc;
  twinEnc.SetSender(&twin);
  twinEnc.Init(8, 2, 512);
  for (int i = 0; i < 66; ++i) {
    fecSent.emplace_back(i < 60 ? size_t(400 + 97 * i) : 2000, uint8_t(0x40 + i));
    ASSERT_TRUE(video.EmitFrame(h, fecSent.back(), i % 15 == 0));
    Bytes room(STREAM_HEAD_ROOM + fecSent.back().size());
    std::copy(fecSent.back().begin(), fecSent.back().end(), room.begin() + STREAM_HEAD_ROOM);
    twinEnc.PacketizeFrame(room.data() + STREAM_HEAD_ROOM, int(fecSent.back().size()), i % 15 == 0);
  }
  FecLedger ledger(8);
  ASSERT_TRUE(s.stream.WaitUntil([&] { return int(s.stream.ForwardedPackets().size()) == twin.count; }));
  for (const auto& f : s.stream.ForwardedPackets())
    if (f.to == kIdB) ledger.Note(f.pkt.data(), f.pkt.size(), f.lost);
  std::vector<Bytes> expect = sent;
  for (int f : ledger.Restorable())
    if (f <= 60) expect.push_back(fecSent[size_t(f - 1)]);  // frame i is numbered i + 1
  // The control and stream threads of both, and B's play-out cache.
  AdvanceUntil([&] { return video.FrameCount(view->GetDecodeID()) >= expect.size(); }, 3000, threads + 1, 30);
  auto got = video.Frames(view->GetDecodeID());
  RecordProperty("fec_frames_with_loss", int(got.size() - sent.size()));
  RecordProperty("fec_frames_restorable", int(expect.size() - sent.size()));
  EXPECT_GT(ledger.Lost(), 0);
  EXPECT_GE(expect.size(), sent.size() + 55);
  got.resize(std::min(got.size(), expect.size()));  // frames of the six behind may follow
  EXPECT_TRUE(got == expect) << "got " << got.size() << " frames, expected " << expect.size();

  WhileClockRuns([&] {
    a.Uninit();
    b.Uninit();
  });
}

// The user-interface thread asks for and drops audio and video, switches
// views and the recorder, while the control thread dispatches the server's
// notices, confirmations, commands and relayed packets and the link breaks
// and comes back: nothing is lost track of (run under ThreadSanitizer too).
TEST_F(MediaControlLoggedInTest, UserCallsRaceDispatchAndReconnects) {
  RecordSink sink;
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread clock([&] {
    while (!stop) {
      PlatformTest_WaitForTimedWaiters(kThreads, 2);
      PlatformTest_AdvanceClock(100);
    }
  });
  std::thread server([&] {
    for (int i = 0; !stop; ++i) {
      const WORD id = WORD(20 + i % 4);
      s.control.SendRecvListNotify(kIdB, id, i % 2 == 0);
      Bytes b(200);
      b.resize(size_t(MdBuildMediaIdResponse(
          b.data(), i % 2 ? RESPONSE_MD_START_RECV_VIDEO : RESPONSE_MD_START_RECV_AUDIO, 0, id)));
      s.control.SendRaw(kIdB, b);
      Bytes pkt(6 + 40, 1);
      WriteVideoPieceHead(pkt.data(), id, true, true, WORD(i), 0);
      Bytes relay(10 + pkt.size());
      MdBuildUdpData(relay.data(), pkt.data(), int(pkt.size()));
      s.control.SendRaw(kIdB, relay);
      if (i % 3 == 0) s.control.SendStartSendVideo(kIdB);
      if (i % 3 == 1) s.control.SendStopSendVideo(kIdB);
      if (i % 50 == 49) s.control.DropClient(kIdB);
      rounds = i + 1;
      s.control.WaitUntil([&] { return stop.load(); }, 1);
    }
  });
  // Until the server has sent 300 rounds and the link came back twice.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int i = 0; (rounds < 300 || s.control.Logins(kIdB) < 3) && std::chrono::steady_clock::now() < until; ++i) {
    const WORD id = WORD(20 + i % 4);
    mc.StartRecvAudio(id, DWORD(i));
    mc.StartRecvVideo(View(id, DWORD(i)));
    mc.SetRender(id, i % 2);
    mc.SetRecorder(i % 3 == 0, &sink);
    if (i % 2) mc.StopRecvAudio(id);
    if (i % 4 == 3) mc.StopRecvVideo(id);
    mc.PendingAudio();
    mc.PendingVideo();
  }
  for (WORD id = 20; id < 24; ++id) {
    mc.StopRecvAudio(id);
    mc.StopRecvVideo(id);
  }
  EXPECT_EQ(mc.WantedVideo(), 0u);
  EXPECT_EQ(mc.PendingVideo(), 0u);
  EXPECT_GE(s.control.Logins(kIdB), 3);
  stop = true;
  server.join();
  clock.join();
  mc.SetRecorder(FALSE, nullptr);
}

}  // namespace
