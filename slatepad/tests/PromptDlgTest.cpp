// The whiteboard's prompt box, run modally on a worker thread while this
// thread drives the manual clock and the mouse: its layout by button set,
// the answers (buttons, Esc, close box, countdown), dragging, and a box
// without its background bitmap.
#include "PromptDlg.h"
#include "SlateModule.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform_test.h"

namespace {

std::atomic<HWND> g_box{nullptr};
std::atomic<ULONGLONG> g_openedAt{0};  // the clock when the box set its timers
std::atomic<bool> g_moving{false};  // from the move command to WM_EXITSIZEMOVE

class CTestPrompt : public CPromptDlg {
public:
    CTestPrompt(int seconds, int set, UINT backId = IDB_PROMPT_BACK)
        : CPromptDlg("Close the board", "The board \"Plan\" is closed for everyone.", seconds, set)
    {
        m_nBackId = backId;
    }
    BOOL OnInitDialog() override
    {
        const BOOL r = CPromptDlg::OnInitDialog();
        g_openedAt = PlatformTest_ClockNow();
        g_box = m_hWnd;
        return r;
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        const LRESULT r = CPromptDlg::WindowProc(msg, wp, lp);
        if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_MOVE)
            g_moving = true;  // the drag has begun once the command is done
        if (msg == WM_EXITSIZEMOVE)
            g_moving = false;
        return r;
    }
};

class PromptDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_UseManualClock();
        SlateSetLangFile((std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/English.ini").c_str());
        g_box = nullptr;
        g_moving = false;
    }
    void TearDown() override
    {
        if (worker.joinable())
            worker.join();
        SlateSetLangFile("");
        PlatformTest_UseRealClock();
    }
    // Runs a box on the worker; returns it once it is up and shown.
    HWND Run(int seconds, int set, UINT backId = IDB_PROMPT_BACK)
    {
        result = -5;
        worker = std::thread([=, this] {
            CTestPrompt dlg(seconds, set, backId);
            result = dlg.DoModal();
            secondsLeft = dlg.GetSecondsLeft();
        });
        EXPECT_TRUE(Wait([] { return g_box.load() != nullptr; }));
        HWND box = g_box;
        // Both timers are set by now: one step makes the show timer due,
        // and the countdown stays a second off however long the box then
        // takes to show on a loaded machine.
        PlatformTest_AdvanceClock(10);
        EXPECT_TRUE(Wait([&] { return ::IsWindowVisible(box) != FALSE; }));
        return box;
    }
    INT_PTR Finish()
    {
        EXPECT_TRUE(Wait([&] { return result != -5; }));
        worker.join();
        g_box = nullptr;
        return result;
    }
    static bool Wait(const std::function<bool()>& cond)
    {
        return veltest::WaitUntil(cond, veltest::kWaitMs, [] { PlatformTest_RunUntilIdle(); });
    }
    static CRect ItemRect(HWND box, int id)
    {
        CRect rc;
        ::GetWindowRect(::GetDlgItem(box, id), &rc);
        ::ScreenToClient(box, (POINT*)&rc.left);
        ::ScreenToClient(box, (POINT*)&rc.right);
        return rc;
    }
    static std::string Text(HWND box, int id)
    {
        char buf[100] = {};
        ::GetDlgItemText(box, id, buf, sizeof buf);
        return buf;
    }
    std::thread worker;
    std::atomic<INT_PTR> result{-5};
    std::atomic<int> secondsLeft{-1};
};

TEST_F(PromptDlgTest, ButtonSetsAndTheirAnswers)
{
    struct Case {
        int set;
        const char *ok, *cancel;
        int okX, okW;
        bool cancelShown;
        int answer;  // 0 Esc, 1 OK, 2 Cancel, 3 the close box
        INT_PTR expect;
    } cases[] = {
        {0, "OK", nullptr, 100, 55, false, 0, IDCANCEL},
        {1, "OK", "Cancel", 46, 60, true, 1, IDOK},
        {2, "Yes", "No", 46, 60, true, 2, IDCANCEL},
        {3, "OK", "Cancel", 46, 60, true, 3, IDCANCEL},  // template captions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        HWND box = Run(0, c.set);
        ASSERT_TRUE(box);
        CRect rc;
        ::GetWindowRect(box, &rc);
        EXPECT_EQ(CSize(260, 100), rc.Size());
        HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(COMPLEXREGION, ::GetWindowRgn(box, rgn));
        EXPECT_FALSE(::PtInRegion(rgn, 0, 0));  // a rounded corner
        ::DeleteObject(rgn);
        EXPECT_EQ(CRect(c.okX, 74, c.okX + c.okW, 96), ItemRect(box, IDOK));
        EXPECT_EQ(c.ok, Text(box, IDOK));
        EXPECT_EQ(c.cancelShown, ::IsWindowVisible(::GetDlgItem(box, IDCANCEL)) != 0);
        if (c.cancel) {
            EXPECT_EQ(c.cancel, Text(box, IDCANCEL));
        }
        EXPECT_EQ(CRect(230, 5, 250, 25), ItemRect(box, IDC_PROMPT_CLOSE));
        EXPECT_EQ("Close the board", Text(box, IDC_PROMPT_TITLE));
        EXPECT_TRUE(::GetWindowLong(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
        switch (c.answer) {
        case 0:
            ::PostMessage(::GetDlgItem(box, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        case 1:
        case 2: {
            CRect b;
            ::GetWindowRect(::GetDlgItem(box, c.answer == 1 ? IDOK : IDCANCEL), &b);
            PlatformTest_Click(b.CenterPoint().x, b.CenterPoint().y);
            break;
        }
        case 3: {
            CRect b;
            ::GetWindowRect(::GetDlgItem(box, IDC_PROMPT_CLOSE), &b);
            PlatformTest_Click(b.CenterPoint().x, b.CenterPoint().y);
            break;
        }
        }
        EXPECT_EQ(c.expect, Finish());
        EXPECT_FALSE(::IsWindow(box));
    }
}

TEST_F(PromptDlgTest, CountdownAnswersOkUnlessCancelledFirst)
{
    // A countdown of 1 answers OK a second after the box opened.
    HWND box = Run(1, 1);
    ASSERT_TRUE(box);
    const ULONGLONG opened = g_openedAt;
    EXPECT_TRUE(Wait([&] {
        PlatformTest_AdvanceClock(50);
        return result != -5;
    }));
    EXPECT_GE(PlatformTest_ClockNow() - opened, 950u);
    EXPECT_EQ(IDOK, Finish());
    // Cancelled before: IDCANCEL, and the countdown never fires.
    box = Run(1, 1);
    ASSERT_TRUE(box);
    ::PostMessage(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(IDCANCEL, Finish());
    EXPECT_EQ(1, secondsLeft.load());
    PlatformTest_AdvanceClock(3000);
    PlatformTest_RunUntilIdle();
}

TEST_F(PromptDlgTest, DraggedFromAnyInnerPoint)
{
    HWND box = Run(0, 1);
    ASSERT_TRUE(box);
    CRect before;
    ::GetWindowRect(box, &before);
    EXPECT_EQ(HTCAPTION, ::SendMessage(box, WM_NCHITTEST, 0, MAKELPARAM(before.left + 130, before.top + 60)));
    const CPoint from(before.left + 130, before.top + 32);  // between the title and the message
    PlatformTest_MouseMove(from.x, from.y);
    // A second past any earlier click, so that this press is no double
    // click. The drag follows the mouse once the box's thread has taken the
    // press.
    PlatformTest_AdvanceClock(1000);
    PlatformTest_MouseDown(from.x, from.y);
    auto movedBy = [&](CSize by) {
        CRect now;
        ::GetWindowRect(box, &now);
        return now.TopLeft() == before.TopLeft() + by;
    };
    ASSERT_TRUE(Wait([] { return g_moving.load(); }));
    PlatformTest_MouseMove(from.x + 15, from.y + 10);
    EXPECT_TRUE(movedBy(CSize(15, 10)));
    PlatformTest_MouseMove(from.x + 30, from.y + 20);
    EXPECT_TRUE(movedBy(CSize(30, 20)));
    PlatformTest_MouseUp(from.x + 40, from.y + 25);
    EXPECT_TRUE(movedBy(CSize(40, 25)));
    EXPECT_TRUE(Wait([] { return !g_moving.load(); }));
    // Released: further moves leave it where it is.
    PlatformTest_MouseMove(from.x + 60, from.y + 40);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(movedBy(CSize(40, 25)));
    ::PostMessage(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(IDOK, Finish());
}

TEST_F(PromptDlgTest, WithoutItsBackgroundTheBoxIsNotErased)
{
    HWND box = Run(0, 0, 9999);
    ASSERT_TRUE(box);
    HDC dc = ::GetDC(box);
    EXPECT_EQ(0, ::SendMessage(box, WM_ERASEBKGND, (WPARAM)dc, 0));
    ::ReleaseDC(box, dc);
    EXPECT_EQ("OK", Text(box, IDOK));
    ::PostMessage(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(IDOK, Finish());
    // With it: erased from the bitmap.
    box = Run(0, 0);
    dc = ::GetDC(box);
    EXPECT_EQ(1, ::SendMessage(box, WM_ERASEBKGND, (WPARAM)dc, 0));
    ::ReleaseDC(box, dc);
    ::PostMessage(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(IDOK, Finish());
}

}  // namespace
