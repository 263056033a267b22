// Prompt box: layout by button mode, countdown on the manual clock, the
// modeless answer and self-deletion, and a modal box run by a worker thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "PromptDlg.h"
#include "SkinTestSupport.h"
#include "TestWait.h"

using namespace skintest;

namespace {

std::atomic<int> g_deleted{0};
std::atomic<HWND> g_lastBox{nullptr};

class CCountedPrompt : public CPromptDlg {
 public:
  using CPromptDlg::CPromptDlg;
  ~CCountedPrompt() override { ++g_deleted; }
  BOOL OnInitDialog() override {
    BOOL r = CPromptDlg::OnInitDialog();
    g_lastBox = m_hWnd;
    return r;
  }
};

class PromptDlgTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    g_deleted = 0;
    g_lastBox = nullptr;
    ASSERT_TRUE(owner.Make(0, 0, 400, 300));
  }
  void TearDown() override {
    if (owner.m_hWnd) owner.DestroyWindow();
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  // A modeless box as the remote-control request makes it.
  CCountedPrompt* Modeless(int seconds, int mode, int data = 7) {
    auto* p = new CCountedPrompt("Title", "Message text", seconds, mode, &owner);
    EXPECT_TRUE(p->Create(IDD_PROMPT, &owner));
    p->SetNotifyData(data);
    p->SetModal(FALSE);
    p->CenterWindow();
    PlatformTest_AdvanceAndRun(20);  // the show timer
    return p;
  }
  static CRect ItemRect(HWND box, int id) {
    CRect rc;
    ::GetWindowRect(::GetDlgItem(box, id), rc);
    ::ScreenToClient(box, (POINT*)&rc.left);
    ::ScreenToClient(box, (POINT*)&rc.right);
    return rc;
  }
  static std::string Text(HWND box, int id) {
    char buf[100] = {};
    ::GetDlgItemText(box, id, buf, sizeof buf);
    return buf;
  }
  CTestParent owner;
};

TEST_F(PromptDlgTest, LayoutByButtonMode) {
  struct Case { int mode; const char* ok; const char* cancel; int okX; bool cancelShown; };
  const Case cases[] = {{0, "OK", nullptr, 100, false}, {1, "OK", "Cancel", 46, true},
                        {2, "Yes", "No", 46, true}, {3, "OK", "Cancel", 46, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CCountedPrompt* p = Modeless(0, c.mode);
    HWND box = p->m_hWnd;
    EXPECT_TRUE(::IsWindowVisible(box));
    CRect rc;
    ::GetWindowRect(box, rc);
    EXPECT_EQ(CSize(260, 100), rc.Size());
    EXPECT_EQ(CRect(c.okX, 74, c.okX + 55, 96), ItemRect(box, IDOK));
    EXPECT_EQ(c.ok, Text(box, IDOK));
    EXPECT_EQ(c.cancelShown, ::IsWindowVisible(::GetDlgItem(box, IDCANCEL)) != 0);
    if (c.cancel) {
      EXPECT_EQ(c.cancel, Text(box, IDCANCEL));
    }
    EXPECT_EQ(CRect(230, 5, 250, 25), ItemRect(box, IDC_PROMPT_CLOSE));
    EXPECT_EQ("Title", Text(box, IDC_PROMPT_TITLE));
    EXPECT_EQ(HTCAPTION, ::SendMessage(box, WM_NCHITTEST, 0, MAKELPARAM(rc.left + 130, rc.top + 60)));
    EXPECT_TRUE(::GetWindowLong(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ::PostMessage(box, WM_COMMAND, IDOK, 0);
    PlatformTest_RunUntilIdle();
  }
  EXPECT_EQ(4, g_deleted.load());
}

// Wrapped messages of one to three lines end above the buttons (at y 74),
// with a few pixels to spare; a longer one is set smaller, and one longer
// still makes the box taller: never clipped or run under the buttons.
TEST_F(PromptDlgTest, MessageEndsAboveTheButtons) {
  const char* cases[] = {
      "Short message.",
      "Removed from the room: talking over the speaker again and again.",
      "Removed from the room: Repeatedly talking over the speaker, again and again, all day (back in 15 min).",
      "服务器没有为此客户端提供更新，请与会议管理员联系。",
      "您已被请出会议室：反复打断发言人，一次又一次，一整天都是这样（十五分钟后可以回来）。",
      // Longer than the smallest size holds: the box grows instead.
      "The server \"Demo conferenceAuroraDemo conference-7421\" cannot be used: give a host name or address, "
      "optionally followed by :port (1 to 65535); separate several servers with ;.",
      "服务器“Demo conferenceAuroraDemo conference-7421”无法使用：请填写主机名或地址，可在后面加上 :端口（1 到 "
      "65535）；多个服务器之间用 ; 隔开。",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto* p = new CCountedPrompt("Title", text, 0, 1, &owner);
    ASSERT_TRUE(p->Create(IDD_PROMPT, &owner));
    p->SetModal(FALSE);
    PlatformTest_AdvanceAndRun(20);
    HWND box = p->m_hWnd;
    const CRect ok = ItemRect(box, IDOK), cancel = ItemRect(box, IDCANCEL);
    CRect whole;
    ::GetClientRect(box, whole);
    EXPECT_EQ(ok.top + 26, whole.bottom) << "the buttons keep their distance from the bottom";
    int top = -1, bottom = -1;
    for (int y = 34; y < whole.bottom; ++y)
      for (int x = 6; x < 246; ++x) {
        if (ok.PtInRect(CPoint(x, y)) || cancel.PtInRect(CPoint(x, y))) continue;
        COLORREF c = PlatformTest_ClientPixel(box, x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 200) continue;
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    EXPECT_GE(top, 40);
    EXPECT_LE(bottom, ok.top - 3);
    ::DestroyWindow(box);
    PlatformTest_RunUntilIdle();
  }
}

TEST_F(PromptDlgTest, ModelessAnswersArePostedAndTheBoxDeletesItself) {
  struct Case { int how; WPARAM result; };  // 0 OK, 1 Cancel, 2 close box clicked
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 2}}) {
    SCOPED_TRACE(c.how);
    owner.results.clear();
    g_deleted = 0;
    HWND box = Modeless(0, 1, 40 + c.how)->m_hWnd;
    switch (c.how) {
      case 0: ::PostMessage(box, WM_COMMAND, IDOK, 0); break;
      case 1: ::PostMessage(box, WM_COMMAND, IDCANCEL, 0); break;
      case 2: {
        CRect rc;
        ::GetWindowRect(::GetDlgItem(box, IDC_PROMPT_CLOSE), rc);
        PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
        break;
      }
    }
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(::IsWindow(box));
    EXPECT_EQ(1, g_deleted.load());
    ASSERT_EQ(1u, owner.results.size());
    EXPECT_EQ(c.result, owner.results[0].first);
    EXPECT_EQ(40 + c.how, owner.results[0].second);
  }
}

TEST_F(PromptDlgTest, CountdownClosesWithOk) {
  struct Case { int seconds; bool closes; };
  for (const Case& c : {Case{3, true}, Case{0, false}, Case{-2, false}}) {
    SCOPED_TRACE(c.seconds);
    owner.results.clear();
    HWND box = Modeless(c.seconds, 1)->m_hWnd;
    PlatformTest_AdvanceAndRun(1000);
    PlatformTest_AdvanceAndRun(1000);
    EXPECT_TRUE(::IsWindow(box));
    PlatformTest_AdvanceAndRun(1000);
    EXPECT_EQ(!c.closes, ::IsWindow(box) != 0);
    if (c.closes) {
      ASSERT_EQ(1u, owner.results.size());
      EXPECT_EQ(1u, owner.results[0].first);
    } else {
      EXPECT_TRUE(owner.results.empty());
      ::DestroyWindow(box);
    }
  }
}

TEST_F(PromptDlgTest, OwnerGoneBeforeTheAnswerPostsNothing) {
  g_deleted = 0;
  HWND box = Modeless(0, 1)->m_hWnd;
  owner.DestroyWindow();  // takes its owned popups with it
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(::IsWindow(box));
  EXPECT_EQ(1, g_deleted.load());
  EXPECT_TRUE(owner.results.empty());
}

TEST_F(PromptDlgTest, MissingSkinsLeaveAWorkingBox) {
  auto empty = std::filesystem::path(::testing::TempDir()) / "velskin_prompt_noskins";
  std::filesystem::create_directories(empty);
  ::SetCurrentDirectory(empty.string().c_str());
  g_deleted = 0;
  HWND box = Modeless(0, 1, 3)->m_hWnd;
  EXPECT_TRUE(::IsWindowVisible(box));
  EXPECT_EQ("OK", Text(box, IDOK));
  CRect rc;
  ::GetWindowRect(::GetDlgItem(box, IDCANCEL), rc);
  PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(::IsWindow(box));
  EXPECT_EQ(1, g_deleted.load());
  ASSERT_EQ(1u, owner.results.size());
  EXPECT_EQ(2u, owner.results[0].first);
}

// The login road opens boxes from its worker threads: the box runs its own
// modal loop there while this thread keeps serving its windows.
TEST_F(PromptDlgTest, ModalBoxOnAWorkerThread) {
  struct Case { int seconds; int mode; int answer; INT_PTR expect; };  // answer: 0 none, 1 close box, 2 Esc
  for (const Case& c : {Case{3, 0, 0, IDOK}, Case{0, 0, 1, IDCANCEL}, Case{0, 2, 2, IDCANCEL}}) {
    SCOPED_TRACE(c.answer);
    g_lastBox = nullptr;
    std::atomic<INT_PTR> result{-5};
    std::thread worker([&] {
      CCountedPrompt dlg("Title", "From a worker", c.seconds, c.mode, NULL);
      result = dlg.DoModal();
    });
    // This thread keeps answering what the worker sends it (activation of
    // its windows) while it waits, as the user-interface thread does.
    auto waitFor = [&](auto cond) {
      return veltest::WaitUntil(cond, veltest::kWaitMs, [] { PlatformTest_RunUntilIdle(); });
    };
    ASSERT_TRUE(waitFor([&] { return g_lastBox.load() != nullptr; }));
    HWND box = g_lastBox;
    if (c.answer == 1) ::PostMessage(box, WM_COMMAND, IDC_PROMPT_CLOSE, 0);
    if (c.answer == 2) ::PostMessage(::GetDlgItem(box, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    ULONGLONG opened = PlatformTest_ClockNow();
    EXPECT_TRUE(waitFor([&] {
      if (c.answer == 0) PlatformTest_AdvanceClock(50);
      return result != -5;
    }));
    if (c.answer == 0) {
      EXPECT_GE(PlatformTest_ClockNow() - opened, 3000u);
    }
    worker.join();
    EXPECT_EQ(c.expect, result.load());
    EXPECT_FALSE(::IsWindow(box));
  }
}

}  // namespace
