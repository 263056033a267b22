// The layout state and the relayed records: a received state applied by
// field group (ignored when short, long, identical or naming no operation),
// the presenter's record taken only from a presenter, the records' bytes as
// the conference double receives them, the splitter on synthetic mouse
// input and the full-screen forms.
#include "MainTestSupport.h"

#include "RelayRecords.h"
#include "deskshare.h"

using namespace maintest;

namespace {

const int kW = 1007, kH = 731;

class LayoutStateTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
        PanelsHiddenFlag() = FALSE;
    }
    void TearDown() override
    {
        RECT screen = {0, 0, 1280, 1024};
        PlatformTest_SetMonitors(&screen, 1);
        PanelsHiddenFlag() = FALSE;
        if (g_pMainFrm)
            g_pMainFrm->m_pConfRecorder = nullptr;  // the fixture's own
        MainWindowFixture::TearDown();
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        ASSERT_NE(nullptr, m);
        m->MoveWindow(0, 0, kW, kH);
    }
    CRect Placed(CWnd* w)
    {
        CRect rc;
        w->GetWindowRect(&rc);
        m->ScreenToClient(&rc);
        return rc;
    }
    // The records the double received, in order: (destination, type, payload).
    struct Sent {
        WORD dest, type;
        std::vector<BYTE> payload;
    };
    bool WaitSent(int count)
    {
        return m_server.WaitForRequests(CMD_REQ_TRANSMIT_DATA, m_sent + count, 5000);
    }
    Sent Last()
    {
        std::vector<BYTE> p = m_server.LastRequest(CMD_REQ_TRANSMIT_DATA);
        Sent s{};
        if (p.size() < 18)
            return s;
        s.dest = WORD(p[10] | p[11] << 8);
        s.type = WORD(p[14] | p[15] << 8);
        WORD len = WORD(p[16] | p[17] << 8);
        s.payload.assign(p.begin() + 18, p.begin() + 18 + std::min<size_t>(len, p.size() - 18));
        return s;
    }
    void MarkSent() { m_sent = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA); }
    void SetPresenter(WORD user, BYTE status)
    {
        m->m_pUserList->Lock();
        if (ST_USER_INFO* u = m->m_pUserList->FindUser(user))
            u->bLeadingStatus = status;
        m->m_pUserList->Unlock();
    }
    GMnFrm* m = nullptr;
    int m_sent = 0;
    CStandInRecorder m_recorder;
};


TEST_F(LayoutStateTest, ReceivedStatesApplyByFieldGroup)
{
    Open();
    m->m_pConfRecorder = &m_recorder;
    ST_LAYOUT_STATE s = m->m_LayoutState;
    const ST_LAYOUT_STATE before = m->m_LayoutState;
    BYTE longer[61] = {};
    memcpy(longer, &s, sizeof s);
    m->ApplyLayoutState(&s, 59);
    m->ApplyLayoutState(longer, 61);
    m->ApplyLayoutState(&s, 60);  // identical
    EXPECT_EQ(0, memcmp(&before, &m->m_LayoutState, sizeof before));
    EXPECT_EQ(0, m_recorder.m_nCommands);

    // No operation for mode 11 or main area 3: ignored.
    for (auto bad : {std::pair<BYTE, BYTE>{11, 2}, {3, 3}}) {
        ST_LAYOUT_STATE b = s;
        b.bLayoutMode = bad.first;
        b.bMainArea = bad.second;
        m->ApplyLayoutState(&b, 60);
        EXPECT_EQ(0, memcmp(&before, &m->m_LayoutState, sizeof before));
    }

    // A new mode relayouts in it and is recorded.
    ST_LAYOUT_STATE nine = s;
    nine.bLayoutMode = LAYOUT_NINE;
    m->ApplyLayoutState(&nine, 60);
    EXPECT_EQ(LAYOUT_NINE, m->m_LayoutState.bLayoutMode);
    EXPECT_EQ(CRect(204, 63, 471, 275), CRect(m->m_rcLayout[4]));
    EXPECT_GT(m_recorder.m_nCommands, 0);

    // A swap-only state exchanges the windows, no start and no stop.
    IVideoWindow* w1 = m->m_pVideoWnd[1];
    IVideoWindow* w2 = m->m_pVideoWnd[2];
    w1->SetMediaID(200);
    w2->SetMediaID(204);
    m->m_LayoutState.wMediaID[1] = 200;
    m->m_LayoutState.wMediaID[2] = 204;
    const int starts = m_server.RequestCount(CMD_REQ_RECV_VIDEO);
    PlatformTest_TakeConsoleOutput();
    ST_LAYOUT_STATE swap = m->m_LayoutState;
    swap.wMediaID[1] = 204;
    swap.wMediaID[2] = 200;
    m->ApplyLayoutState(&swap, 60);
    EXPECT_EQ(w2, m->m_pVideoWnd[1]);
    EXPECT_EQ(w1, m->m_pVideoWnd[2]);
    EXPECT_EQ(204, m->m_LayoutState.wMediaID[1]);
    EXPECT_EQ(200, m->m_LayoutState.wMediaID[2]);
    EXPECT_EQ(0, CountOf(PlatformTest_TakeConsoleOutput(), "RecvVideo"));
    EXPECT_EQ(starts, m_server.RequestCount(CMD_REQ_RECV_VIDEO));

    // An id no window shows: requested, its slot reserved, and the video
    // lands there when it arrives.
    ST_LAYOUT_STATE fresh = m->m_LayoutState;
    fresh.wMediaID[4] = 208;
    m->ApplyLayoutState(&fresh, 60);
    EXPECT_TRUE(m_server.WaitForRequests(CMD_REQ_RECV_VIDEO, starts + 1, 5000));
    EXPECT_EQ(208, m->m_LayoutState.wMediaID[4]);
    EXPECT_EQ(m->m_pVideoWnd[4]->GetWnd()->m_hWnd, m->AttachVideo(208, 9));
    EXPECT_EQ(208, m->m_pVideoWnd[4]->GetMediaID());

    // The chat top as a proportion of the screen: 500 of 1024 on a
    // 768-pixel screen is 375; the main area ends one pixel above (in
    // layout 2, whose chat strip shows at flag 0).
    ST_LAYOUT_STATE strip = m->m_LayoutState;
    strip.bLayoutMode = LAYOUT_ONE_PLUS_FOUR;
    m->ApplyLayoutState(&strip, 60);
    ASSERT_TRUE(m->m_pChat->GetWnd()->IsWindowVisible());
    RECT small = {0, 0, 1024, 768};
    PlatformTest_SetMonitors(&small, 1);
    ASSERT_EQ(768, ::GetSystemMetrics(SM_CYSCREEN));
    ST_LAYOUT_STATE split = m->m_LayoutState;
    split.wChatTop = 500;
    split.wScreenHeight = 1024;
    m->ApplyLayoutState(&split, 60);
    EXPECT_EQ(375, Placed(m->m_pChat->GetWnd()).top);
    EXPECT_EQ(374, Placed(m->m_pMainAreaWnd).bottom);
    // A top beyond the client area is kept inside it.
    split.wChatTop = 60000;
    split.wScreenHeight = 1;
    m->ApplyLayoutState(&split, 60);
    EXPECT_LE(Placed(m->m_pChat->GetWnd()).top, kH);
    m->m_pConfRecorder = nullptr;
}

// The screen recorder's area follows every layout while a record runs.
class AreaRecorder : public IScreenRecorder {
public:
    BOOL Start(const RECT*, IScreenDataSink*) override { return TRUE; }
    void SetRect(const RECT* p) override
    {
        m_rect = *p;
        m_calls++;
    }
    void Stop() override {}
    CRect m_rect;
    int m_calls = 0;
};

TEST_F(LayoutStateTest, TheScreenRecorderTakesTheMainAreaOrTheChatPanel)
{
    Open();
    AreaRecorder area;
    m->m_pScreenRecorder = &area;
    m->m_bScreenRecording = TRUE;
    m->Relayout(FALSE);
    EXPECT_EQ(0, area.m_calls) << "no record runs";
    m->m_pConfRecorder = &m_recorder;

    // Client rectangles at 1007 x 731: one large video's main area is
    // (204, 63)-(1007, 701) and its chat split puts the panel at 543-701;
    // in 1+4 the main area ends at 540 above the strip at 543-702.
    struct Row {
        BYTE mode, area, chatFlag;
        CRect want;
    } rows[] = {
        {LAYOUT_ONE, AREA_DOCUMENT, 1, {204, 63, 1007, 701}},  // content and chat inside the main area
        {LAYOUT_ONE, AREA_DOCUMENT, 0, {204, 63, 1007, 701}},  // chat hidden: still the main area
        {LAYOUT_ONE, AREA_SCREEN, 0, {204, 63, 1007, 701}},
        {LAYOUT_ONE, AREA_VIDEO, 1, {204, 543, 1007, 701}},  // the chat panel only
        {LAYOUT_ONE, AREA_MEDIA, 1, {204, 543, 1007, 701}},
        {LAYOUT_ONE, AREA_VIDEO, 0, {0, 0, 0, 0}},                 // no chat shown: nothing
        {LAYOUT_ONE_PLUS_FOUR, AREA_DOCUMENT, 0, {204, 63, 804, 702}},  // main area and the strip below
        {LAYOUT_ONE_PLUS_FOUR, AREA_VIDEO, 0, {204, 543, 804, 702}},    // the strip
        {LAYOUT_ONE_PLUS_FOUR, AREA_VIDEO, 1, {0, 0, 0, 0}},            // strip hidden
    };
    for (const Row& r : rows) {
        m->m_LayoutState.bLayoutMode = r.mode;
        m->m_LayoutState.bMainArea = r.area;
        m->m_LayoutState.bChatShown = r.chatFlag;
        const int before = area.m_calls;
        m->Relayout(FALSE);
        ASSERT_GT(area.m_calls, before);
        CRect got = area.m_rect;
        if (!got.IsRectEmpty())
            m->ScreenToClient(&got);
        EXPECT_EQ(r.want, got) << "mode " << int(r.mode) << ", main area " << int(r.area) << ", chat flag "
                               << int(r.chatFlag);
    }
    m->m_pScreenRecorder = nullptr;
    m->m_bScreenRecording = FALSE;
    m->m_pConfRecorder = nullptr;
}

TEST_F(LayoutStateTest, TheLayoutRecordCarriesTheStateOnceAndPrunedWhenAsked)
{
    Open();
    MarkSent();
    m->m_pConfInfo->bLeadingStatus = 2;
    ASSERT_TRUE(m->IsPresenter());
    CStandInUserList* list = dynamic_cast<CStandInUserList*>(m->m_pUserListDlg->GetWnd());
    ASSERT_NE(nullptr, list);
    list->SetUserBroadcastVideo(200, 1);
    m->m_pVideoWnd[1]->SetMediaID(200);
    m->m_pVideoWnd[2]->SetMediaID(204);
    m->m_LayoutState.wMediaID[1] = 200;
    m->m_LayoutState.wMediaID[2] = 204;

    // Setting 1 = 1: ids not broadcast are zeroed; 2 keeps them.
    m->m_pConfConfig[0] = 1;
    m->SendLayoutState(TRUE);
    ASSERT_TRUE(WaitSent(1));
    Sent s = Last();
    EXPECT_EQ(0, s.dest);
    EXPECT_EQ(258, s.type);
    ASSERT_EQ(60u, s.payload.size());
    ST_LAYOUT_STATE got;
    memcpy(&got, s.payload.data(), 60);
    EXPECT_EQ(200, got.wMediaID[1]);
    EXPECT_EQ(0, got.wMediaID[2]);
    EXPECT_EQ(1024, got.wScreenHeight);
    EXPECT_EQ(m->m_LayoutState.bLayoutMode, got.bLayoutMode);

    m->m_pConfConfig[0] = 2;
    m->SendLayoutState(FALSE);
    ASSERT_TRUE(WaitSent(2));
    memcpy(&got, Last().payload.data(), 60);
    EXPECT_EQ(204, got.wMediaID[2]);
    EXPECT_EQ(0, memcmp(&got, &m->m_LayoutState, 60));
    // The same state again: nothing, unless forced.
    m->SendLayoutState(FALSE);
    m->SendLayoutState(TRUE);
    ASSERT_TRUE(WaitSent(3));
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(m_sent + 3, m_server.RequestCount(CMD_REQ_TRANSMIT_DATA));
    // Not the presenter, or setting 0: nothing.
    m->m_pConfInfo->bLeadingStatus = 0;
    m->m_LayoutState.bChatShown ^= 1;
    m->SendLayoutState(TRUE);
    m->m_pConfInfo->bLeadingStatus = 2;
    m->m_pConfConfig[0] = 0;
    m->SendLayoutState(TRUE);
    m->SendCameraCommand(204 + 1, 3);  // a marker the double must see next
    ASSERT_TRUE(WaitSent(4));
    EXPECT_EQ(263, Last().type);
}

TEST_F(LayoutStateTest, TheOtherRecordsHaveTheirBytes)
{
    Open();
    MarkSent();
    const WORD own = m->GetMyUserID();
    struct Case {
        const char* name;
        std::function<void()> send;
        WORD dest, type;
        std::vector<BYTE> bytes;
    };
    std::string id36 = "0123456789abcdef0123456789abcdef0123";
    std::string id37 = id36 + "X";
    std::vector<BYTE> idField(id36.begin(), id36.end());
    idField.push_back(0);
    std::string longName(300, 'n');
    auto offer = [&](BYTE kind, const std::string& name) {
        // kind, id; a file offer (kind 0) then its size (10000), name length, name and a zero.
        const size_t n = kind == 0 ? std::min<size_t>(name.size(), 255) : 0;
        std::vector<BYTE> b(1 + idField.size() + (kind == 0 ? 6 + n : 0), 0);
        b[0] = kind;
        auto at = std::copy(idField.begin(), idField.end(), b.begin() + 1);
        if (kind == 0) {
            const BYTE size[4] = {0x10, 0x27, 0, 0};
            at = std::copy(size, size + 4, at);
            *at++ = BYTE(n);
            std::copy(name.begin(), name.begin() + n, at);
        }
        return b;
    };
    m->m_pConfInfo->GwScrnPwd = 0x04030201;
    const Case cases[] = {
        {"camera command to the owner", [&] { m->SendCameraCommand(206, 4); }, 204, 263, {2, 4}},
        {"screen broadcast on", [&] { m->SendScreenBroadcast(1, 12, 0xA1B2C3D4); }, 0, 264,
         {1, 0, 12, 0, 0xD4, 0xC3, 0xB2, 0xA1}},
        {"media share stopped", [&] { m->SendMediaShare(0, 12, 0x55); }, 0, 266, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"media share again", [&] { m->SendMediaShare(2, 12, 0x55); }, 0, 266, {2, 0, 12, 0, 0x55, 0, 0, 0}},
        {"grant", [&] { m->SendGrantControl(200, 1); }, 200, 267, {1}},
        {"request", [&] { m->SendRequestControl(204, 0); }, 204, 268, {0}},
        {"control reply", [&] { m->SendControlReply(208, 1); }, 208, 269, {1, 1, 2, 3, 4}},
        {"file offer, empty name", [&] { m->SendFileOffer(0, id36.c_str(), "", 10000, 0); }, 0, 270, offer(0, "")},
        {"file offer, name cut at 255", [&] { m->SendFileOffer(200, id36.c_str(), longName.c_str(), 10000, 0); },
         200, 270, offer(0, longName)},
        {"37-character id ends in a zero", [&] { m->SendFileOffer(200, id37.c_str(), nullptr, 0, 1); }, 200, 270,
         offer(1, "")},
        {"file answer", [&] { m->SendFileReply(204, id37.c_str(), 2); }, 204, 271, offer(2, "")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        ASSERT_TRUE(WaitSent(++n));
        Sent s = Last();
        EXPECT_EQ(c.dest, s.dest);
        EXPECT_EQ(c.type, s.type);
        EXPECT_EQ(c.bytes, s.payload);
    }
    EXPECT_EQ(44u, offer(0, "").size());

    // The own cameras go to the device page; a reply to someone who left
    // ends the assistance; neither leaves the machine.
    StandInTakeCalls();
    m->SendCameraCommand(WORD(own + 1), 2);
    m->SendControlReply(999, 1);
    std::string calls;
    for (const std::string& l : StandInTakeCalls())
        calls += l + "\n";
    EXPECT_EQ(1, CountOf(calls, "ControlCamera(1, 2)"));
    EXPECT_EQ(1, CountOf(calls, "StopRemoteControl()"));
    m->SendGrantControl(200, 0);
    ASSERT_TRUE(WaitSent(++n));
    EXPECT_EQ(267, Last().type);
    // While the own screen is broadcast, a grant reaches the screen library too.
    m->m_bScreenBroadcast = 1;
    StandInTakeCalls();
    m->SendGrantControl(200, 1);
    ASSERT_TRUE(WaitSent(++n));
    calls.clear();
    for (const std::string& l : StandInTakeCalls())
        calls += l + "\n";
    EXPECT_EQ(1, CountOf(calls, "AllowInput(200, 1)")) << calls;
    m->m_bScreenBroadcast = 0;
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(m_sent + n, m_server.RequestCount(CMD_REQ_TRANSMIT_DATA));
}

TEST_F(LayoutStateTest, OnlyAPresentersLayoutIsFollowed)
{
    Open();
    m->m_bMediaConnected = 1;
    m->m_pConfConfig[0] = 2;
    ST_LAYOUT_STATE s = m->m_LayoutState;
    s.bLayoutMode = LAYOUT_SIXTEEN;
    // From a participant who is not the presenter: nothing stored or applied.
    m->OnTransmitData(200, 0, 258, reinterpret_cast<const BYTE*>(&s), 60);
    EXPECT_EQ(LAYOUT_ONE_PLUS_FIVE, m->m_LayoutState.bLayoutMode);
    EXPECT_FALSE(m->m_bPresenterLayoutPending);
    // From the presenter while following: applied at once.
    SetPresenter(200, 2);
    m->OnTransmitData(200, 0, 258, reinterpret_cast<const BYTE*>(&s), 60);
    EXPECT_EQ(LAYOUT_SIXTEEN, m->m_LayoutState.bLayoutMode);
    // Not following: stored with the pending flag, applied when following again.
    m->SendMessage(WM_COMMAND, 32914, 0);
    EXPECT_TRUE(m->IsNotFollowing());
    s.bLayoutMode = LAYOUT_FOUR;
    m->OnTransmitData(200, 0, 258, reinterpret_cast<const BYTE*>(&s), 60);
    EXPECT_EQ(LAYOUT_SIXTEEN, m->m_LayoutState.bLayoutMode);
    EXPECT_TRUE(m->m_bPresenterLayoutPending);
    m->SendMessage(WM_COMMAND, 32914, 0);
    EXPECT_FALSE(m->IsNotFollowing());
    EXPECT_EQ(LAYOUT_FOUR, m->m_LayoutState.bLayoutMode);
    EXPECT_FALSE(m->m_bPresenterLayoutPending);
    // A short record: neither stored nor applied.
    s.bLayoutMode = LAYOUT_NINE;
    m->OnTransmitData(200, 0, 258, reinterpret_cast<const BYTE*>(&s), 59);
    EXPECT_FALSE(m->m_bPresenterLayoutPending);
    EXPECT_EQ(LAYOUT_FOUR, m->m_LayoutState.bLayoutMode);

    // Editing rights follow the presenter changes.
    StandInTakeCalls();
    m->SendMessage(WM_PRESENTER_EVENT, 200, 2);
    m->SendMessage(WM_PRESENTER_EVENT, m->GetMyUserID(), 2);
    m->SendMessage(WM_PRESENTER_EVENT, 200, 0);
    std::string calls;
    for (const std::string& l : StandInTakeCalls())
        calls += l + "\n";
    EXPECT_NE(std::string::npos, calls.find("SetOperateRight(0)"));
    EXPECT_NE(std::string::npos, calls.find("SetOperateRight(1)"));
}

}  // namespace
