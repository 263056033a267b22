// The main dialog's layouts on the headless screen with the stand-in panels:
// golden rectangles of every mode at one client size, with video and with
// a document in the main area, the chat split and strip, the training
// column, swaps, the main-area switches and the repaint rule.
#include "MainTestSupport.h"

#include <map>
#include <set>

using namespace maintest;

namespace {

using R = CRect;

// Client 1007 x 731 with L 204, P 63, S 30, A 30: a video area of 803 x 638,
// so thirds (267 x 212) and quarters (200 x 159) leave remainders.
const int kW = 1007, kH = 731;

struct Golden {
    const char* name;
    int command;                  // the menu command, 0: Relayout with the mode byte
    BYTE mode;
    std::map<int, CRect> rects;   // entries 3 to 20 with a size; the frame is common
};

const std::vector<Golden>& Goldens()
{
    static const std::vector<Golden> g = {
        {"single", 32900, 0, {{4, R(204, 63, 1007, 701)}}},
        {"four",
         32901,
         1,
         {{4, R(204, 63, 605, 382)}, {5, R(605, 63, 1006, 382)}, {6, R(204, 382, 605, 701)}, {7, R(605, 382, 1006, 701)}}},
        {"one plus four",
         32902,
         2,
         {{3, R(204, 543, 804, 702)},
          {4, R(204, 63, 804, 540)},
          {5, R(804, 63, 1004, 222)},
          {6, R(804, 222, 1004, 381)},
          {7, R(804, 381, 1004, 540)},
          {8, R(804, 540, 1004, 699)}}},
        {"one plus five",
         32903,
         3,
         {{4, R(204, 63, 738, 487)},
          {5, R(738, 63, 1005, 275)},
          {6, R(738, 275, 1005, 487)},
          {7, R(738, 487, 1005, 699)},
          {8, R(471, 487, 738, 699)},
          {9, R(204, 487, 471, 699)}}},
        {"one plus seven",
         32904,
         4,
         {{4, R(204, 63, 804, 540)},
          {5, R(804, 63, 1004, 222)},
          {6, R(804, 222, 1004, 381)},
          {7, R(804, 381, 1004, 540)},
          {8, R(804, 540, 1004, 699)},
          {9, R(604, 540, 804, 699)},
          {10, R(404, 540, 604, 699)},
          {11, R(204, 540, 404, 699)}}},
        {"two plus eight",
         32905,
         5,
         {{4, R(204, 222, 604, 540)},
          {5, R(604, 222, 1004, 540)},
          {6, R(204, 63, 404, 222)},
          {7, R(404, 63, 604, 222)},
          {8, R(604, 63, 804, 222)},
          {9, R(804, 63, 1004, 222)},
          {10, R(204, 540, 404, 699)},
          {11, R(404, 540, 604, 699)},
          {12, R(604, 540, 804, 699)},
          {13, R(804, 540, 1004, 699)}}},
        {"thirteen",
         32906,
         6,
         {{4, R(404, 222, 804, 540)},
          {5, R(204, 63, 404, 222)},
          {6, R(404, 63, 604, 222)},
          {7, R(604, 63, 804, 222)},
          {8, R(804, 63, 1004, 222)},
          {9, R(204, 222, 404, 381)},
          {10, R(204, 381, 404, 540)},
          {11, R(804, 222, 1004, 381)},
          {12, R(804, 381, 1004, 540)},
          {13, R(204, 540, 404, 699)},
          {14, R(404, 540, 604, 699)},
          {15, R(604, 540, 804, 699)},
          {16, R(804, 540, 1004, 699)}}},
        {"nine",
         32908,
         8,
         {{4, R(204, 63, 471, 275)},
          {5, R(471, 63, 738, 275)},
          {6, R(738, 63, 1005, 275)},
          {7, R(204, 275, 471, 487)},
          {8, R(471, 275, 738, 487)},
          {9, R(738, 275, 1005, 487)},
          {10, R(204, 487, 471, 699)},
          {11, R(471, 487, 738, 699)},
          {12, R(738, 487, 1005, 699)}}},
        {"sixteen",
         32909,
         9,
         {{4, R(204, 63, 404, 222)},   {5, R(404, 63, 604, 222)},   {6, R(604, 63, 804, 222)},
          {7, R(804, 63, 1004, 222)},  {8, R(204, 222, 404, 381)},  {9, R(404, 222, 604, 381)},
          {10, R(604, 222, 804, 381)}, {11, R(804, 222, 1004, 381)}, {12, R(204, 381, 404, 540)},
          {13, R(404, 381, 604, 540)}, {14, R(604, 381, 804, 540)},  {15, R(804, 381, 1004, 540)},
          {16, R(204, 540, 404, 699)}, {17, R(404, 540, 604, 699)},  {18, R(604, 540, 804, 699)},
          {19, R(804, 540, 1004, 699)}}},
        {"one plus three",
         0,
         10,
         {{3, R(204, 490, 738, 702)},
          {4, R(204, 63, 738, 702)},
          {5, R(738, 63, 1005, 275)},
          {6, R(738, 275, 1005, 487)},
          {7, R(738, 487, 1005, 699)}}},
    };
    return g;
}

class LayoutTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
        PanelsHiddenFlag() = FALSE;
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        ASSERT_NE(nullptr, m);
        m->MoveWindow(0, 0, kW, kH);
        CRect client;
        m->GetClientRect(&client);
        ASSERT_EQ(CRect(0, 0, kW, kH), client);
    }
    CRect Placed(CWnd* w)
    {
        CRect rc;
        w->GetWindowRect(&rc);
        m->ScreenToClient(&rc);
        return rc;
    }
    CRect Video(int i) { return Placed(m->m_pVideoWnd[i]->GetWnd()); }
    void Command(int id) { m->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    void Apply(const Golden& g)
    {
        if (g.command) {
            Command(g.command);
        } else {
            m->m_LayoutState.bLayoutMode = g.mode;
            m->Relayout(TRUE);
        }
    }
    GMnFrm* m = nullptr;
};

TEST_F(LayoutTest, EveryModeFillsItsGoldenRectanglesAndMovesTheWindowsThere)
{
    Open();
    const std::map<int, CRect> frame = {
        {0, R(0, 0, kW, 63)}, {1, R(0, 92, 204, 671)}, {2, R(0, 701, kW, kH)}, {21, R(0, 671, 204, 701)}};
    for (BYTE area : {BYTE(AREA_VIDEO), BYTE(AREA_DOCUMENT)}) {
        for (const Golden& g : Goldens()) {
            SCOPED_TRACE(std::string(g.name) + (area == AREA_VIDEO ? " with video" : " with a document"));
            m->m_LayoutState.bMainArea = area;
            m->m_LayoutState.bChatShown = m->m_LayoutState.bChatSaved = 0;
            Apply(g);
            // The single layout's command shows the chat: hide it again.
            if (m->m_LayoutState.bChatShown) {
                m->m_LayoutState.bChatShown = m->m_LayoutState.bChatSaved = 0;
                m->Relayout(FALSE);
            }
            EXPECT_EQ(g.mode, m->m_LayoutState.bLayoutMode);
            EXPECT_EQ(803, m->m_LayoutState.wVideoWidth);
            EXPECT_EQ(638, m->m_LayoutState.wVideoHeight);
            for (int i = 0; i < 22; i++) {
                CRect want;
                if (frame.count(i))
                    want = frame.at(i);
                else if (g.rects.count(i))
                    want = g.rects.at(i);
                EXPECT_EQ(want, CRect(m->m_rcLayout[i])) << "entry " << i;
            }
            // The content of the main area, then the windows in slot order.
            const bool video = area == AREA_VIDEO;
            CWnd* content = video ? m->m_pVideoWnd[0]->GetWnd() : m->m_pDocumentPanel;
            ASSERT_NE(nullptr, content);
            EXPECT_EQ(content, m->m_pMainAreaWnd);
            EXPECT_EQ(CRect(m->m_rcLayout[4]), Placed(content));
            const int k = video ? 4 : 5;
            for (int n = 5; n <= 20; n++)
                EXPECT_EQ(CRect(m->m_rcLayout[n]), Video(n - k)) << "slot " << n;
            // Window 16 never shows; with content in the main area it is not moved.
            if (video) {
                EXPECT_TRUE(Video(16).IsRectEmpty());
            }
            // Remainders of thirds and quarters stay uncovered at the right.
            int right = 0;
            for (int n = 3; n <= 20; n++)
                right = std::max(right, int(m->m_rcLayout[n].right));
            EXPECT_LE(right, kW);
            EXPECT_GE(right, kW - 3);
        }
    }
}

TEST_F(LayoutTest, TheChatSplitsTheMainAreaOrTakesTheStrip)
{
    Open();
    struct Case {
        const char* name;
        BYTE mode;
        BYTE chat;
        CRect content, chatRect;  // chatRect empty: hidden
    };
    const Case cases[] = {
        {"1+5, chat under three quarters", 3, 1, R(204, 63, 738, 381), R(204, 383, 738, 487)},
        {"1+3, chat under two thirds", 10, 1, R(204, 63, 738, 489), R(204, 491, 738, 702)},
        {"1+4, strip shown at flag 0", 2, 0, R(204, 63, 804, 540), R(204, 543, 804, 702)},
        {"1+4, strip hidden at flag 1", 2, 1, R(204, 63, 804, 702), R()},
        {"1+5, chat hidden at flag 0", 3, 0, R(204, 63, 738, 487), R()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->m_LayoutState.bMainArea = AREA_VIDEO;
        m->m_LayoutState.bChatShown = m->m_LayoutState.bChatSaved = c.chat;
        m->m_LayoutState.bLayoutMode = c.mode;
        m->Relayout(FALSE);
        EXPECT_EQ(c.content, Video(0));
        CWnd* chat = m->m_pChat->GetWnd();
        EXPECT_EQ(!c.chatRect.IsRectEmpty(), chat->IsWindowVisible() != FALSE);
        if (!c.chatRect.IsRectEmpty()) {
            EXPECT_EQ(c.chatRect, Placed(chat));
            EXPECT_EQ(c.chatRect, CRect(m->m_rcLayout[3]));
        }
    }
    // The chat command in layout 2 hides the strip; the main area then
    // reaches one pixel below the status bar's top.
    m->m_LayoutState.bChatShown = m->m_LayoutState.bChatSaved = 0;
    Command(32902);
    Command(32911);
    EXPECT_EQ(1, m->m_LayoutState.bChatShown);
    EXPECT_EQ(kH - 30 + 1, Video(0).bottom);
    EXPECT_FALSE(m->m_pChat->GetWnd()->IsWindowVisible());
}

// The control panel's chat button is told whether the chat is hidden as
// the layout shows it: from the start (1+5, chat hidden), after each press,
// and in 1+4, whose strip shows while the flag is 0.
TEST_F(LayoutTest, TheChatButtonIsToldWhetherTheChatShows)
{
    Open();
    auto lastTold = [] {
        std::string last;
        for (const std::string& c : StandInTakeCalls())
            if (c.rfind("CDlgControlPanel.SetChatHidden(", 0) == 0)
                last = c;
        return last;
    };
    ASSERT_EQ(LAYOUT_ONE_PLUS_FIVE, m->m_LayoutState.bLayoutMode);
    EXPECT_FALSE(m->m_pChat->GetWnd()->IsWindowVisible());
    EXPECT_EQ("CDlgControlPanel.SetChatHidden(1)", lastTold());
    struct Case {
        const char* name;
        BYTE mode;
        BYTE flagBefore;
        const char* told;  // after one press
    };
    const Case cases[] = {
        {"1+5: shown", LAYOUT_ONE_PLUS_FIVE, 0, "CDlgControlPanel.SetChatHidden(0)"},
        {"1+5: hidden", LAYOUT_ONE_PLUS_FIVE, 1, "CDlgControlPanel.SetChatHidden(1)"},
        {"1+4: strip hidden", LAYOUT_ONE_PLUS_FOUR, 0, "CDlgControlPanel.SetChatHidden(1)"},
        {"1+4: strip shown", LAYOUT_ONE_PLUS_FOUR, 1, "CDlgControlPanel.SetChatHidden(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->m_LayoutState.bMainArea = AREA_VIDEO;
        m->m_LayoutState.bLayoutMode = c.mode;
        m->m_LayoutState.bChatShown = m->m_LayoutState.bChatSaved = c.flagBefore;
        m->Relayout(FALSE);
        StandInTakeCalls();
        m->ToggleChatArea();
        EXPECT_EQ(c.told, lastTold());
        EXPECT_EQ(std::string(c.told).find("(0)") != std::string::npos,
                  m->m_pChat->GetWnd()->IsWindowVisible() != FALSE);
    }
}

TEST_F(LayoutTest, TrainingPutsContentInTheAreaAndOneOrTwoVideosInTheColumn)
{
    Open();
    const int c = 204 * 3 / 4;
    m->m_pVideoWnd[3]->SetMediaID(44);
    Command(32907);
    EXPECT_EQ(7, m->m_LayoutState.bLayoutMode);
    EXPECT_EQ(AREA_DOCUMENT, m->m_LayoutState.bMainArea);
    EXPECT_EQ(44, m->m_pVideoWnd[0]->GetMediaID());  // gathered into window 0
    EXPECT_EQ(0, m->m_pVideoWnd[0]->GetIndex());
    EXPECT_EQ(R(0, 63, 204, 63 + c), CRect(m->m_rcLayout[5]));
    EXPECT_EQ(R(0, 63 + 29 + c, 204, 671), CRect(m->m_rcLayout[1]));
    EXPECT_TRUE(CRect(m->m_rcLayout[6]).IsRectEmpty());
    EXPECT_EQ(R(204, 63, kW, 701), CRect(m->m_rcLayout[4]));
    EXPECT_EQ(CRect(m->m_rcLayout[5]), Video(0));
    EXPECT_FALSE(m->m_pControlPanel->GetModeButton()->GetCheckState());

    // A second video: the list moves below the second window.
    m->m_pVideoWnd[9]->SetMediaID(60);
    m->m_LayoutState.wMediaID[9] = 60;
    m->LayoutTraining(TRUE);
    EXPECT_EQ(60, m->m_pVideoWnd[1]->GetMediaID());
    EXPECT_EQ(R(0, 63 + c, 204, 63 + 2 * c), CRect(m->m_rcLayout[6]));
    EXPECT_EQ(63 + 2 * c + 49, m->m_rcLayout[1].top);
    EXPECT_EQ(CRect(m->m_rcLayout[6]), Video(1));

    // Leaving training: 1+4 with video and the strip.
    m->LeaveTrainingLayout();
    EXPECT_EQ(2, m->m_LayoutState.bLayoutMode);
    EXPECT_EQ(AREA_VIDEO, m->m_LayoutState.bMainArea);
    EXPECT_TRUE(m->m_pControlPanel->GetModeButton()->GetCheckState());
}

TEST_F(LayoutTest, TheActiveModeDoesNotRepaintAndOddClientsAreHandled)
{
    Open();
    m->LayoutNine(TRUE);
    m->ValidateRect(nullptr);
    m->LayoutNine(TRUE);  // the same mode: only the main area is invalidated
    CRect update;
    ::GetUpdateRect(m->m_hWnd, &update, FALSE);
    EXPECT_EQ(CRect(m->m_rcLayout[4]), update);
    m->ValidateRect(nullptr);
    m->LayoutSixteen(TRUE);
    ::GetUpdateRect(m->m_hWnd, &update, FALSE);
    EXPECT_EQ(R(204, 63, kW, 701), update);

    // A zero-sized client: Relayout does nothing.
    m->MoveWindow(0, 0, 0, 0);
    RECT sentinel = {1, 2, 3, 4};
    for (RECT& r : m->m_rcLayout)
        r = sentinel;
    m->Relayout(TRUE);
    EXPECT_EQ(CRect(sentinel), CRect(m->m_rcLayout[4]));

    // Narrower than the left column, lower than the panels: sizes 0, not
    // 16-bit wrap-arounds that throw windows off the screen.
    m->MoveWindow(0, 0, 150, 80);
    m->LayoutSixteen(TRUE);
    EXPECT_EQ(0, m->m_LayoutState.wVideoWidth);
    EXPECT_EQ(0, m->m_LayoutState.wVideoHeight);
    for (int i = 0; i < 17; i++) {
        CRect rc = Video(i);
        EXPECT_LE(rc.right, 1280) << i;
        EXPECT_LE(rc.bottom, 1024) << i;
    }
}

TEST_F(LayoutTest, SwapsExchangeEntriesIndexesAndIds)
{
    Open();
    IVideoWindow* a = m->m_pVideoWnd[2];
    IVideoWindow* b = m->m_pVideoWnd[5];
    a->SetMediaID(44);
    b->SetMediaID(60);
    CRect ra = Video(2), rb = Video(5);
    m->SwapVideoWindows(a, b);
    EXPECT_EQ(b, m->m_pVideoWnd[2]);
    EXPECT_EQ(a, m->m_pVideoWnd[5]);
    EXPECT_EQ(5, a->GetIndex());
    EXPECT_EQ(2, b->GetIndex());
    EXPECT_EQ(60, m->m_LayoutState.wMediaID[2]);
    EXPECT_EQ(44, m->m_LayoutState.wMediaID[5]);
    EXPECT_EQ(rb, Placed(a->GetWnd()));
    EXPECT_EQ(ra, Placed(b->GetWnd()));

    // A negative index leaves its side of the table as it was.
    IVideoWindow* c = m->m_pVideoWnd[3];
    IVideoWindow* d = m->m_pVideoWnd[6];
    c->SetIndex(-1);
    m->SwapVideoWindows(c, d);
    EXPECT_EQ(c, m->m_pVideoWnd[3]);
    EXPECT_EQ(c, m->m_pVideoWnd[6]);
    EXPECT_EQ(-1, d->GetIndex());
    c->SetIndex(3);
    m->m_pVideoWnd[6] = d;
    d->SetIndex(6);
    m->Relayout(FALSE);

    // Dragging: onto itself or onto empty dialog area changes nothing.
    // The video window calls BeginDrag on its button press; the release
    // reaches the dialog, which holds the capture.
    auto drag = [&](CPoint from, CPoint to) {
        PlatformTest_MouseMove(from.x, from.y);
        PlatformTest_RunUntilIdle();
        m->BeginDrag();
        EXPECT_TRUE(m->IsDragging());
        PlatformTest_MouseMove(to.x, to.y);
        PlatformTest_MouseUp(to.x, to.y);
        PlatformTest_RunUntilIdle();
        EXPECT_FALSE(m->IsDragging());
    };
    auto centre = [&](int i) {
        CRect rc;
        m->m_pVideoWnd[i]->GetWnd()->GetWindowRect(&rc);
        return rc.CenterPoint();
    };
    IVideoWindow* before[17];
    std::copy(std::begin(m->m_pVideoWnd), std::end(m->m_pVideoWnd), before);
    drag(centre(1), centre(1));
    CRect panel;
    m->m_pStatusBar->GetWnd()->GetWindowRect(&panel);
    drag(centre(1), panel.CenterPoint());
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), m->m_pVideoWnd));
    drag(centre(1), centre(3));
    EXPECT_EQ(before[3], m->m_pVideoWnd[1]);
    EXPECT_EQ(before[1], m->m_pVideoWnd[3]);
}

TEST_F(LayoutTest, MainAreaSwitchesAndEmptyWindowsRepaint)
{
    Open();
    Command(32903);
    Command(32845);
    EXPECT_EQ(AREA_MEDIA, m->m_LayoutState.bMainArea);
    EXPECT_EQ(m->m_pMediaShare->GetWnd(), m->m_pMainAreaWnd);
    EXPECT_EQ(CRect(m->m_rcLayout[4]), Placed(m->m_pMediaShare->GetWnd()));
    Command(32844);
    EXPECT_EQ(AREA_SCREEN, m->m_LayoutState.bMainArea);
    EXPECT_EQ(m->m_pAppShare->GetWnd(), m->m_pMainAreaWnd);
    Command(32843);
    EXPECT_EQ(AREA_DOCUMENT, m->m_LayoutState.bMainArea);
    Command(32842);
    EXPECT_EQ(AREA_VIDEO, m->m_LayoutState.bMainArea);
    // Not in the training layout.
    Command(32907);
    Command(32842);
    EXPECT_EQ(AREA_DOCUMENT, m->m_LayoutState.bMainArea);
    // One video after training lays out the main area alone, which keeps
    // the documents training put there; "Main area: video" brings the large
    // video window back into it.
    Command(32900);
    EXPECT_EQ(0, m->m_LayoutState.bLayoutMode);
    EXPECT_EQ(AREA_DOCUMENT, m->m_LayoutState.bMainArea);
    Command(32842);
    EXPECT_EQ(AREA_VIDEO, m->m_LayoutState.bMainArea);
    const CRect area(m->m_rcLayout[4]);  // the chat one video shows takes its last quarter
    EXPECT_EQ(R(area.left, area.top, area.right, area.top + area.Height() * 3 / 4), Video(0));

    // Empty windows after a shown one are repainted.
    Command(32903);
    Command(32842);
    m->m_pVideoWnd[0]->SetMediaID(44);
    PlatformTest_RunUntilIdle();
    m->RepaintEmptyWindows();
    CRect update;
    EXPECT_TRUE(::GetUpdateRect(m->m_pVideoWnd[1]->GetWnd()->m_hWnd, &update, FALSE));
    EXPECT_FALSE(::GetUpdateRect(m->m_pVideoWnd[2]->GetWnd()->m_hWnd, &update, FALSE));
}

}  // namespace

namespace {

TEST_F(LayoutTest, TheSplitterFollowsTheMouseWithinItsLimitsAndMovesTheBoundary)
{
    Open();
    ASSERT_TRUE(m->MayArrangeLayout());
    Command(32902);  // 1+4: the chat strip at (204, 543, 804, 702)
    CWnd* chat = m->m_pChat->GetWnd();
    ASSERT_TRUE(chat->IsWindowVisible());
    ASSERT_EQ(R(204, 543, 804, 702), Placed(chat));
    auto screen = [&](int x, int y) {
        CPoint p(x, y);
        m->ClientToScreen(&p);
        return p;
    };
    // The hot band is the 8 pixels above the chat; between the main area
    // and the strip the dialog itself is under the mouse.
    CPoint out = screen(500, 300), in = screen(500, 541);
    PlatformTest_MouseMove(in.x, in.y);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(m->m_bSplitHover);
    PlatformTest_MouseDown(in.x, in.y);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(m->m_bSplitDragging);
    CPoint chatTop = screen(204, 543);
    EXPECT_EQ(R(chatTop.x, chatTop.y - 4, chatTop.x + 600, chatTop.y), m->m_rcSplitBand);
    EXPECT_EQ(63 + 10, m->m_nSplitMinY);
    EXPECT_EQ(702 - 10, m->m_nSplitMaxY);
    // 100 pixels up is followed; past the main area's top + 10 it is not.
    CPoint up = screen(500, 441), far = screen(500, 50);
    PlatformTest_MouseMove(up.x, up.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(chatTop.y - 100, m->m_rcSplitBand.bottom);
    PlatformTest_MouseMove(far.x, far.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(chatTop.y - 100, m->m_rcSplitBand.bottom);
    PlatformTest_MouseUp(far.x, far.y);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(m->m_bSplitDragging);
    EXPECT_EQ(443, Placed(chat).top);
    EXPECT_EQ(440, Video(0).bottom);
    EXPECT_EQ(443, m->m_LayoutState.wChatTop);
    EXPECT_EQ(1024, m->m_LayoutState.wScreenHeight);
    // Away from the band the arrow comes back.
    PlatformTest_MouseMove(out.x, out.y);
    PlatformTest_RunUntilIdle();

    // Over the screen broadcast, timer 9889 repaints the band and the
    // chat's controls once.
    Command(32844);
    ASSERT_EQ(m->m_pAppShare->GetWnd(), m->m_pMainAreaWnd);
    CPoint in2 = screen(500, 541);
    PlatformTest_AdvanceAndRun(1000);  // not a double click
    PlatformTest_MouseMove(in2.x, in2.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseDown(in2.x, in2.y);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(m->m_bSplitDragging);
    CPoint down = screen(500, 561);
    PlatformTest_MouseMove(down.x, down.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(down.x, down.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(563, Placed(chat).top);
    StandInTakeCalls();
    PlatformTest_AdvanceAndRun(250);
    PlatformTest_AdvanceAndRun(1000);
    int redraws = 0;
    for (const std::string& l : StandInTakeCalls())
        redraws += l.find("CDlgChat.RedrawControls()") != std::string::npos;
    EXPECT_EQ(1, redraws);
}

TEST_F(LayoutTest, FullScreenFormsAndEscapeLeaveThemInOrder)
{
    Open();
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    auto screenRect = [&](CWnd* w) {
        CRect rc;
        w->GetWindowRect(&rc);
        return rc;
    };
    ASSERT_NE(nullptr, Frame());
    // A frame smaller than the screen, which full screen leaves and comes
    // back to.
    Frame()->MoveWindow(40, 30, 1100, 900);
    PlatformTest_RunUntilIdle();
    const CRect frameBefore = screenRect(Frame());
    ASSERT_EQ(CRect(40, 30, 1140, 930), frameBefore);
    // One video over the screen, asked for by its window (0x9409).
    m->m_pVideoWnd[2]->SetMediaID(60);
    m->m_pVideoWnd[2]->PostFullScreen(TRUE);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(m->m_bVideoFullScreen);
    EXPECT_EQ(60, m->m_LayoutState.wFullVideoID);
    EXPECT_EQ(m->m_pVideoWnd[2], m->m_pFullScreenVideo);
    EXPECT_EQ(cx, screenRect(m->m_pVideoWnd[2]->GetWnd()).Width());
    EXPECT_EQ(cy, screenRect(m->m_pVideoWnd[2]->GetWnd()).Height());
    EXPECT_TRUE(Video(0).IsRectEmpty());
    EXPECT_FALSE(m->m_pControlPanel->GetWnd()->IsWindowVisible());
    EXPECT_TRUE(m->m_bFrameFullScreen);
    {
        // The frame's client area covers the screen.
        CRect client;
        Frame()->GetClientRect(&client);
        Frame()->ClientToScreen(&client);
        EXPECT_EQ(CRect(0, 0, cx, cy), client);
    }
    // A layout command leaves it first.
    MSG cmd = {m->m_hWnd, WM_COMMAND, 32908, 0, 0, {}};
    m->PreTranslateMessage(&cmd);
    EXPECT_FALSE(m->m_bVideoFullScreen);
    EXPECT_EQ(0, m->m_LayoutState.wFullVideoID);
    EXPECT_TRUE(m->m_pControlPanel->GetWnd()->IsWindowVisible());

    // An id no window shows: an empty window across the screen.
    m->SetVideoFullScreen(999, TRUE);
    EXPECT_EQ(nullptr, m->m_pFullScreenVideo);
    EXPECT_EQ(cx, screenRect(m->m_pVideoWnd[0]->GetWnd()).Width());
    // Escape leaves single-video full screen, then hidden panels.
    Command(32910);
    EXPECT_TRUE(PanelsHiddenFlag());
    MSG esc = {m->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(m->PreTranslateMessage(&esc));
    EXPECT_FALSE(m->m_bVideoFullScreen);
    EXPECT_TRUE(PanelsHiddenFlag());
    EXPECT_EQ(0, m->m_wLeftWidth);
    EXPECT_EQ(CPoint(0, 0), CRect(m->m_rcLayout[4]).TopLeft());
    EXPECT_TRUE(m->PreTranslateMessage(&esc));
    EXPECT_FALSE(PanelsHiddenFlag());
    EXPECT_EQ(204, m->m_wLeftWidth);
    EXPECT_EQ(0u, m->m_LayoutState.dwPanelsHidden);
    EXPECT_FALSE(m->m_bFrameFullScreen);
    // The frame is back where it was.
    EXPECT_EQ(frameBefore, screenRect(Frame()));

    // The main area over the whole screen (document): 32924.
    Command(32843);
    Command(32924);
    EXPECT_TRUE(m->m_bFullScreen);
    EXPECT_EQ(1u, m->m_LayoutState.dwFullScreen);
    EXPECT_EQ(CRect(0, 0, cx, cy), Placed(m->m_pDocumentPanel));
    EXPECT_FALSE(m->m_pStatusBar->GetWnd()->IsWindowVisible());
    m->SetFullScreen(FALSE);
    EXPECT_EQ(0u, m->m_LayoutState.dwFullScreen);
    EXPECT_TRUE(m->m_pStatusBar->GetWnd()->IsWindowVisible());
    // The hidden panels' switch showed the chat under the content.
    const CRect doc = Placed(m->m_pDocumentPanel), area = m->m_rcLayout[4];
    EXPECT_EQ(CRect(area.left, area.top, area.right, area.top + area.Height() * 3 / 4), doc);
}

}  // namespace

namespace {

TEST_F(LayoutTest, TheStandInLayoutButtonSendsThePopupsCommands)
{
    Open();
    auto* panel = dynamic_cast<CStandInControlPanel*>(m->m_pControlPanel->GetWnd());
    ASSERT_NE(nullptr, panel);
    // "9 videos" is the seventh entry: Down seven times, then Enter.
    bool sawChecked = false;
    PlatformTest_SetMenuIdleHook([&] {
        static int step = 0;
        (void)step;
        if (!panel->m_hLayoutMenu)
            return;
        sawChecked = ::GetMenuState(panel->m_hLayoutMenu, 32903, MF_BYCOMMAND) & MF_CHECKED;
        for (int i = 0; i < 7; i++) {
            PlatformTest_Key(VK_DOWN, TRUE);
            PlatformTest_Key(VK_DOWN, FALSE);
        }
        PlatformTest_Key(VK_RETURN, TRUE);
        PlatformTest_Key(VK_RETURN, FALSE);
    });
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CStandInControlPanel::IDC_LAYOUT_BUTTON, BN_CLICKED), 0);
    PlatformTest_SetMenuIdleHook(nullptr);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(sawChecked);  // the active layout is checked
    EXPECT_EQ(LAYOUT_NINE, m->m_LayoutState.bLayoutMode);
    EXPECT_EQ(nullptr, panel->m_hLayoutMenu);
}

// Every layout and both full-screen forms at 1280 x 1024 with the stand-ins,
// in both languages: the same entries as at the golden size, the windows at
// their entries, the videos side by side inside the client, and the same
// rectangles whatever the language; full screen covers the screen. The
// pictures are saved to $VELMORA_LAYOUT_SHOTS when set; with a graphical
// session (Xvfb) the same pictures come from the SDL2 screen too, at
// 1280 x 1024 and 1024 x 768 (names with "_sdl").
TEST_F(LayoutTest, PicturesOfEveryLayoutAndBothFullScreenForms)
{
    const char* dir = getenv("VELMORA_LAYOUT_SHOTS");
    // The rectangles of each layout at each screen size, from its first language.
    std::map<std::string, std::vector<CRect>> seen;
    for (const PicturePass& pass : PicturePasses(dir)) {
        SCOPED_TRACE(pass.tag);
        if (!EnterPicturePass(pass))
            continue;
        Open();
        // Frame full size; some windows with videos.
        if (CWnd* frame = m->GetParent())
            frame->MoveWindow(0, 0, pass.cx, pass.cy);
        PlatformTest_RunUntilIdle();
        for (int i = 0; i < 17; i++)
            m->AttachVideo(WORD(200 + 4 * (i % 3) + i / 3), 1);
        CRect client;
        m->GetClientRect(&client);
        EXPECT_GE(client.Width(), pass.cx - 16);
        EXPECT_GE(client.Height(), pass.cy - 64);
        auto shot = [&](const std::string& name) {
            SavePassPicture(pass, dir, std::string(dir ? dir : "") + "/layout_" + name + "_" + pass.tag + ".png");
        };
        // The entries that have a size: those of the golden table; the main
        // area and the slots hold their windows; the slots lie inside the
        // client, beside the main area and each other.
        auto check = [&](const std::string& name, const std::set<int>& sized) {
            SCOPED_TRACE(name);
            std::set<int> got;
            for (int n = 3; n <= 20; n++)
                if (!CRect(m->m_rcLayout[n]).IsRectEmpty())
                    got.insert(n);
            EXPECT_EQ(sized, got);
            const bool video = m->m_LayoutState.bMainArea == AREA_VIDEO;
            ASSERT_NE(nullptr, m->m_pMainAreaWnd);
            // A chat inside the main area takes its lower part, a pixel or two below the content.
            CRect content(m->m_rcLayout[4]), chat(m->m_rcLayout[3]), split;
            const CRect placed = Placed(m->m_pMainAreaWnd);
            if (split.IntersectRect(chat, content) && placed.bottom < chat.top && placed.bottom >= chat.top - 2)
                content.bottom = placed.bottom;
            EXPECT_EQ(content, placed);
            const int k = video ? 4 : 5;
            for (int n = 5; n <= 20; n++) {
                const CRect slot(m->m_rcLayout[n]);
                if (slot.IsRectEmpty())
                    continue;
                EXPECT_EQ(slot, Video(n - k)) << "slot " << n;
                CRect inside;
                EXPECT_TRUE(inside.IntersectRect(slot, client) && inside == slot) << "slot " << n;
                for (int o = 4; o < n; o++) {
                    CRect overlap;
                    EXPECT_FALSE(overlap.IntersectRect(slot, CRect(m->m_rcLayout[o]))) << "slots " << o << ", " << n;
                }
            }
            std::vector<CRect> all(std::begin(m->m_rcLayout), std::end(m->m_rcLayout));
            const std::string key = name + "@" + std::to_string(pass.cx);
            if (!seen.count(key))
                seen[key] = all;
            else
                EXPECT_EQ(seen[key], all) << "the other language's rectangles";
        };
        const struct {
            int id;
            const char* name;
        } modes[] = {{32900, "0_single"},   {32901, "1_four"},  {32902, "2_one_plus_four"}, {32903, "3_one_plus_five"},
                     {32904, "4_one_plus_seven"}, {32905, "5_two_plus_eight"}, {32906, "6_thirteen"},
                     {32907, "7_training"}, {32908, "8_nine"}, {32909, "9_sixteen"}};
        for (const auto& mode : modes) {
            Command(mode.id);
            std::set<int> sized;
            for (const Golden& g : Goldens())
                if (g.command == mode.id)
                    for (const auto& e : g.rects)
                        sized.insert(e.first);
            if (mode.id == 32907)
                sized = {4, 5, 6};  // the document, then the column's two videos
            // The single layout's command shows the chat beside the video.
            if (m->m_LayoutState.bChatShown && !CRect(m->m_rcLayout[3]).IsRectEmpty())
                sized.insert(3);
            check(mode.name, sized);
            shot(mode.name);
        }
        m->m_LayoutState.bLayoutMode = LAYOUT_ONE_PLUS_THREE;
        m->Relayout(TRUE);
        check("10_one_plus_three", {3, 4, 5, 6, 7});
        shot("10_one_plus_three");
        const CRect screen(0, 0, pass.cx, pass.cy);
        auto onScreen = [](CWnd* w) {
            CRect rc;
            w->GetWindowRect(&rc);
            return rc;
        };
        Command(32903);
        Command(32843);
        Command(32924);
        ASSERT_NE(nullptr, m->m_pMainAreaWnd);
        EXPECT_EQ(screen, onScreen(m->m_pMainAreaWnd));
        EXPECT_FALSE(m->m_pControlPanel->GetWnd()->IsWindowVisible());
        shot("fullscreen_main_area");
        m->SetFullScreen(FALSE);
        Command(32842);
        m->m_pVideoWnd[1]->PostFullScreen(TRUE);
        PlatformTest_RunUntilIdle();
        EXPECT_EQ(screen, onScreen(m->m_pVideoWnd[1]->GetWnd()));
        EXPECT_FALSE(m->m_pControlPanel->GetWnd()->IsWindowVisible());
        shot("fullscreen_video");
        m->SetVideoFullScreen(0, FALSE);
        Command(32910);
        // No panels: the main area starts at the client's corner.
        EXPECT_FALSE(m->m_pControlPanel->GetWnd()->IsWindowVisible());
        EXPECT_EQ(CPoint(0, 0), CRect(m->m_rcLayout[4]).TopLeft());
        shot("panels_hidden");
        Command(32910);
        LeavePicturePass(pass);
    }
}

}  // namespace

namespace {

TEST_F(LayoutTest, VideosArrivingAndLeavingRearrangeTheTrainingColumn)
{
    Open();
    Command(32907);
    const int c = 204 * 3 / 4;
    m->AttachVideo(200, 1);  // window 0
    EXPECT_TRUE(CRect(m->m_rcLayout[6]).IsRectEmpty());
    m->AttachVideo(204, 1);  // window 1: the column gets its second place
    EXPECT_EQ(R(0, 63 + c, 204, 63 + 2 * c), CRect(m->m_rcLayout[6]));
    EXPECT_EQ(CRect(m->m_rcLayout[6]), Video(1));
    EXPECT_EQ(63 + 2 * c + 49, m->m_rcLayout[1].top);
    // Window 0 left empty: window 1's video moves up, the list follows.
    m->DetachVideo(200);
    EXPECT_EQ(204, m->m_pVideoWnd[0]->GetMediaID());
    EXPECT_EQ(CRect(m->m_rcLayout[5]), Video(0));
    EXPECT_TRUE(CRect(m->m_rcLayout[6]).IsRectEmpty());
    EXPECT_EQ(63 + 29 + c, m->m_rcLayout[1].top);
}

}  // namespace
