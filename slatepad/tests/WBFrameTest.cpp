// The whiteboard frame through IWBFrame and whiteboard records: the drawing
// right opening one announced board, the 32-board limit, documents already
// shown, page keys at either end, zoom records, the pointer only in pointer
// mode, the tab strip's notifications, closing the last tab, a whiteboard
// file shared with its objects, and hostile records.
#include "WBFrame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "CmdMgr.h"
#include "DlgWBTools.h"
#include "SlateModule.h"
#include "WBProtocol.h"
#include "SlateTestSupport.h"
#include "gdiimage.h"
#include "platform_test.h"

using wbproto::Get16;
using wbproto::Get32;
using wbproto::Put16;
using wbproto::Put32;

namespace {

typedef std::vector<BYTE> Bytes;

class CTestFrame : public CWBFrame {
public:
    std::vector<Bytes> records;
    BOOL confirm = TRUE;
    std::vector<int> Kinds() const
    {
        std::vector<int> k;
        for (const Bytes& r : records)
            k.push_back(r[0]);
        return k;
    }

protected:
    void SendRecordBytes(const BYTE* rec, int len) override { records.emplace_back(rec, rec + len); }
    BOOL ConfirmCloseBoard() override { return confirm; }
    // Documents take the print route, which has no printer here.
    void ShowJobPrompt(const char* key) override { prompts.emplace_back(key); }

public:
    std::vector<std::string> prompts;
};

class CHost : public CWnd {
public:
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(BLACK_BRUSH)), "host",
                        WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
    }
};

Bytes ViewOpen(DWORD viewId, const BYTE* docId, DWORD w, DWORD h, WORD pages, WORD num = 100, WORD den = 100,
               const std::string& name = "Doc")
{
    Bytes r(56 + name.size(), 0);
    r[0] = WB_REC_VIEWOPEN;
    Put32(&r[1], viewId);
    if (docId)
        memcpy(&r[5], docId, 16);
    Put16(&r[33], num);
    Put16(&r[35], den);
    Put32(&r[37], w);
    Put32(&r[41], h);
    Put16(&r[47], pages);
    r[53] = BYTE(name.size());
    std::copy(name.begin(), name.end(), r.begin() + 56);
    return r;
}

class WBFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ASSERT_TRUE(host.Make());
        frame = new CTestFrame;
        ASSERT_TRUE(frame->Create(host.m_hWnd));
        RECT rc = {0, 0, 800, 600};
        frame->MoveWindow(&rc);
        frame->SendMessage(WM_WB_LOGIN_CLEAR);
        PlatformTest_RunUntilIdle();
    }
    void TearDown() override
    {
        frame->Uninit();
        delete frame;
        host.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    void Feed(const Bytes& r) { frame->ParseRecords(r.data(), int(r.size())); }
    void Grant()
    {
        frame->SetOperateRight(TRUE);
        PlatformTest_RunUntilIdle();
    }
    LRESULT Notify(int code)
    {
        NMHDR hdr = {frame->GetTabStrip().m_hWnd, IDC_WB_TABSTRIP, UINT(code)};
        return frame->SendMessage(WM_NOTIFY, IDC_WB_TABSTRIP, LPARAM(&hdr));
    }
    CWBViewManView* Man() { return frame->GetViewManager(); }

    CHost host;
    CTestFrame* frame = nullptr;
};

TEST_F(WBFrameTest, GrantingTheRightOpensOneAnnouncedBoard)
{
    EXPECT_FALSE(frame->HasOperateRight());
    EXPECT_EQ(0, Man()->GetBoardCount());
    Grant();
    ASSERT_EQ((std::vector<int>{WB_REC_VIEWOPEN, WB_REC_VIEWSELECT}), frame->Kinds());
    const Bytes& open = frame->records[0];
    ASSERT_EQ(56u + open[53], open.size());
    CWBView* v = Man()->GetCurrentBoard();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(v->GetViewId(), Get32(&open[1]));
    EXPECT_EQ(v->GetViewId(), Get32(&frame->records[1][1]));
    EXPECT_EQ(600u, Get32(&open[37]));
    EXPECT_EQ(800u, Get32(&open[41]));
    EXPECT_EQ(1, Get16(&open[47]));
    EXPECT_EQ(1, frame->GetTabStrip().GetTabCount());
    frame->records.clear();
    Grant();
    EXPECT_TRUE(frame->records.empty());
    EXPECT_EQ(1, Man()->GetBoardCount());
}

TEST_F(WBFrameTest, TheThirtyThirdBoardClosesTheCurrentOne)
{
    Grant();
    for (int i = 1; i < WB_MAX_BOARDS; ++i)
        frame->NewWhiteBoard();
    ASSERT_EQ(WB_MAX_BOARDS, Man()->GetBoardCount());
    DWORD current = Man()->GetCurrentBoard()->GetViewId();
    frame->records.clear();
    frame->NewWhiteBoard();
    ASSERT_EQ((std::vector<int>{WB_REC_VIEWCLOSE, WB_REC_VIEWOPEN, WB_REC_VIEWSELECT}), frame->Kinds());
    EXPECT_EQ(current, Get32(&frame->records[0][1]));
    EXPECT_EQ(nullptr, Man()->FindBoard(current));
    EXPECT_EQ(WB_MAX_BOARDS, Man()->GetBoardCount());
    // A received board at the limit closes the current one first, too.
    current = Man()->GetCurrentBoard()->GetViewId();
    frame->records.clear();
    Feed(ViewOpen(0xABCD, nullptr, 640, 480, 2));
    ASSERT_EQ(std::vector<int>{WB_REC_VIEWCLOSE}, frame->Kinds());
    EXPECT_EQ(current, Get32(&frame->records[0][1]));
    ASSERT_NE(nullptr, Man()->FindBoard(0xABCD));
    EXPECT_EQ(Man()->FindBoard(0xABCD), Man()->GetCurrentBoard());
    EXPECT_EQ(WB_MAX_BOARDS, frame->GetTabStrip().GetTabCount());
}

TEST_F(WBFrameTest, DocumentAlreadyShownIsOnlySelected)
{
    BYTE doc[16] = {7, 1, 2, 3};
    Feed(ViewOpen(0x100, doc, 640, 480, 2));
    Feed(ViewOpen(0x200, nullptr, 640, 480, 1));
    ASSERT_EQ(2, Man()->GetBoardCount());
    EXPECT_EQ(0x200u, Man()->GetCurrentBoard()->GetViewId());
    // Without the right: nothing changes.
    Feed(ViewOpen(0x300, doc, 640, 480, 2));
    EXPECT_EQ(2, Man()->GetBoardCount());
    EXPECT_EQ(0x200u, Man()->GetCurrentBoard()->GetViewId());
    EXPECT_TRUE(frame->records.empty());
    // With it: selected and the selection announced.
    frame->Context().tool = WB_TOOL_SELECT;
    Grant();
    frame->records.clear();
    Feed(ViewOpen(0x300, doc, 640, 480, 2));
    EXPECT_EQ(2, Man()->GetBoardCount());
    EXPECT_EQ(0x100u, Man()->GetCurrentBoard()->GetViewId());
    ASSERT_EQ(std::vector<int>{WB_REC_VIEWSELECT}, frame->Kinds());
    EXPECT_EQ(0x100u, Get32(&frame->records[0][1]));
}

TEST_F(WBFrameTest, PageKeysAtEitherEndSendNothing)
{
    Feed(ViewOpen(0x100, nullptr, 640, 480, 3));
    Grant();
    frame->records.clear();
    frame->OnKeyDown(VK_PRIOR);
    EXPECT_TRUE(frame->records.empty());
    frame->OnKeyDown(VK_NEXT);
    frame->OnKeyDown(VK_NEXT);
    ASSERT_FALSE(frame->records.empty());
    EXPECT_EQ(2, Man()->GetCurrentBoard()->GetCurPage());
    EXPECT_EQ(2, frame->GetPageSelection());
    EXPECT_EQ((std::vector<std::string>{"1/3", "2/3", "3/3"}), frame->GetPageEntries());
    int pageRecords = 0;
    for (const Bytes& r : frame->records)
        pageRecords += r[0] == WB_REC_PAGEINDEX;
    EXPECT_EQ(2, pageRecords);
    frame->records.clear();
    frame->OnKeyDown(VK_NEXT);
    EXPECT_TRUE(frame->records.empty());
    // A received page index shows the page.
    Bytes pi = {WB_REC_PAGEINDEX, 0, 1, 0, 0, 1, 0};
    Feed(pi);
    EXPECT_EQ(1, Man()->GetCurrentBoard()->GetCurPage());
    EXPECT_EQ(1, frame->GetPageSelection());
}

TEST_F(WBFrameTest, ZoomRecordsAndZoomCommands)
{
    Feed(ViewOpen(0x100, nullptr, 640, 480, 1));
    CWBView* v = Man()->GetCurrentBoard();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(100, v->GetZoomNum());
    Bytes z = {WB_REC_ZOOM, 150, 0, 100, 0};
    Feed(z);
    EXPECT_EQ(150, v->GetZoomNum());
    EXPECT_EQ(CSize(960, 720), v->GetTotalSize());
    Bytes zero = {WB_REC_ZOOM, 150, 0, 0, 0};
    Feed(zero);
    EXPECT_EQ(100, frame->Context().zoomDen);
    EXPECT_EQ(150, v->GetZoomNum());
    // A view-open with denominator 0 keeps the settings.
    Feed(ViewOpen(0x200, nullptr, 640, 480, 1, 300, 0));
    EXPECT_EQ(150, frame->Context().zoomNum);
    EXPECT_EQ(100, frame->Context().zoomDen);
    // The page bar's 300 % (6100) is a zoom command like any other.
    Grant();
    frame->records.clear();
    frame->SendMessage(WM_COMMAND, 6100);
    EXPECT_EQ(300, frame->Context().zoomNum);
    ASSERT_FALSE(frame->records.empty());
    const Bytes& sent = frame->records.back();
    EXPECT_EQ(WB_REC_ZOOM, sent[0]);
    EXPECT_EQ(300, Get16(&sent[1]));
    EXPECT_EQ(100, Get16(&sent[3]));
}

TEST_F(WBFrameTest, PointerSentOnlyInPointerMode)
{
    Grant();
    CWBView* v = Man()->GetCurrentBoard();
    frame->records.clear();
    Bytes op(19, 0);
    op[0] = WB_VIEWOP_POINTER;
    CWBFrame::SendViewData(frame, v, op.data(), 19);
    EXPECT_TRUE(frame->records.empty());
    frame->SetPointerMode(TRUE);
    CWBFrame::SendViewData(frame, v, op.data(), 19);
    ASSERT_EQ(1u, frame->records.size());
    EXPECT_EQ(size_t(WB_POINTER_REC_SIZE), frame->records[0].size());
    EXPECT_EQ(WB_REC_POINTER, frame->records[0][0]);
    // Without the right nothing leaves.
    frame->SetOperateRight(FALSE);
    CWBFrame::SendViewData(frame, v, op.data(), 19);
    EXPECT_EQ(1u, frame->records.size());
}

TEST_F(WBFrameTest, TabNotificationsNeedTheRightAndALogin)
{
    Feed(ViewOpen(0x100, nullptr, 640, 480, 1));
    EXPECT_EQ(-1, Notify(TSN_CLOSE));
    EXPECT_EQ(1, Man()->GetBoardCount());
    Grant();
    ASSERT_EQ(1, Man()->GetBoardCount());  // a board was open: no new one
    frame->records.clear();
    frame->confirm = FALSE;
    EXPECT_EQ(0, Notify(TSN_CLOSE));
    EXPECT_EQ(1, Man()->GetBoardCount());
    frame->confirm = TRUE;
    EXPECT_EQ(0, Notify(TSN_CLOSE));
    EXPECT_EQ(0, Man()->GetBoardCount());
    ASSERT_EQ(std::vector<int>{WB_REC_VIEWCLOSE}, frame->Kinds());
    EXPECT_EQ(0x100u, Get32(&frame->records[0][1]));
    // The last tab gone: the strip hides and the frame shows its edge lines
    // (the left one under the palette, the right one beside the strip's place).
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(frame->GetTabStrip().IsWindowVisible());
    CRect rc;
    frame->CWnd::GetClientRect(&rc);
    EXPECT_EQ(RGB(148, 148, 148), PlatformTest_ClientPixel(frame->m_hWnd, rc.right - 1, 40));
    EXPECT_EQ(RGB(148, 148, 148), PlatformTest_ClientPixel(frame->m_hWnd, rc.right - 2, 40));
    EXPECT_NE(RGB(148, 148, 148), PlatformTest_ClientPixel(frame->m_hWnd, rc.right - 3, 40));
}

// A participant without the drawing right who clicks another board's tab:
// the strip keeps the shown board's tab selected, and the board stays.
TEST_F(WBFrameTest, AClickOnAnotherTabWithoutTheRightLeavesTheShownBoardSelected)
{
    Feed(ViewOpen(0x100, nullptr, 640, 480, 1));
    Feed(ViewOpen(0x200, nullptr, 640, 480, 1));
    PlatformTest_RunUntilIdle();
    CCustomTabCtrl& strip = frame->GetTabStrip();
    ASSERT_EQ(2, strip.GetTabCount());
    ASSERT_TRUE(strip.IsWindowVisible());
    CWBView* shown = Man()->GetCurrentBoard();
    ASSERT_NE(nullptr, shown);
    const int selected = strip.GetSelectedIndex(), curId = strip.GetCurSelId();
    ASSERT_EQ(int(shown->GetViewId()), curId);
    RECT r;
    ASSERT_EQ(0, strip.GetTabRect(1 - selected, &r));
    CPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    strip.ClientToScreen(&at);
    PlatformTest_Click(at.x, at.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(selected, strip.GetSelectedIndex());
    EXPECT_EQ(curId, strip.GetCurSelId());
    EXPECT_EQ(shown, Man()->GetCurrentBoard());
    // With the right the same click switches boards.
    Grant();
    PlatformTest_Click(at.x, at.y + 1);  // moved: no double click
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(1 - selected, strip.GetSelectedIndex());
    EXPECT_NE(shown, Man()->GetCurrentBoard());
}

TEST_F(WBFrameTest, HostileRecordsAreUsedUp)
{
    Feed(ViewOpen(0x100, nullptr, 100000, 100000, 1));
    Feed(ViewOpen(0x101, nullptr, 0, 480, 1));
    EXPECT_EQ(0, Man()->GetBoardCount());
    Feed(ViewOpen(0x102, nullptr, 640, 480, 1));
    ASSERT_EQ(1, Man()->GetBoardCount());
    // Records for unknown boards change nothing.
    Bytes close = {WB_REC_VIEWCLOSE, 1, 2, 3, 4};
    Bytes sel = {WB_REC_VIEWSELECT, 1, 2, 3, 4};
    Feed(close);
    Feed(sel);
    EXPECT_EQ(1, Man()->GetBoardCount());
    Bytes closeIt = {WB_REC_VIEWCLOSE, 0x02, 0x01, 0, 0};
    Feed(closeIt);
    EXPECT_EQ(0, Man()->GetBoardCount());
    EXPECT_FALSE(frame->GetTabStrip().IsWindowVisible());
}

TEST_F(WBFrameTest, SharedWhiteboardFileAnnouncedThenItsObjects)
{
    Grant();
    CWBView* first = Man()->GetCurrentBoard();
    frame->Context().tool = WB_TOOL_RECT;
    for (int i = 0; i < 3; ++i) {
        auto* r = new CRectObj(100 + i);
        r->OnLButtonDown(POINT{10 * i + 5, 5});
        r->OnLButtonUp(POINT{10 * i + 50, 60});
        first->GetPageStore().AddObject(0, r);
    }
    std::string path = ::testing::TempDir() + "wbframe_share_" + std::to_string(getpid()) + ".gwb";
    ASSERT_TRUE(first->SaveToFile(path.c_str()));
    frame->records.clear();
    EXPECT_TRUE(frame->ShareFile(path.c_str(), nullptr, FALSE));
    ASSERT_EQ((std::vector<int>{WB_REC_VIEWOPEN, WB_REC_VIEWSELECT, WB_REC_VIEWDATA}), frame->Kinds());
    CWBView* shared = Man()->GetCurrentBoard();
    ASSERT_NE(first, shared);
    EXPECT_EQ("wbframe_share_" + std::to_string(getpid()), std::string(shared->GetTitle()));
    const Bytes& data = frame->records[2];
    EXPECT_EQ(shared->GetViewId(), Get32(&data[1]));
    EXPECT_EQ(WB_VIEWOP_ADD, data[7]);
    EXPECT_EQ(3u, Get32(&data[8]));
    // Not a whiteboard file, no right: not opened.
    EXPECT_TRUE(frame->ShareFile("/nonexistent/picture.doc", nullptr, FALSE));
    EXPECT_EQ(2, Man()->GetBoardCount());
    frame->SetOperateRight(FALSE);
    EXPECT_FALSE(frame->ShareFile(path.c_str(), nullptr, FALSE));
}

// The file exchange as the frame drives it.
struct RecordingTransfers : slatetest::RecordingFileMgr {
    BOOL StartSendFiles(CWBView* view, DWORD viewId, const BYTE*, BYTE attribute, BYTE boardFiles, const char* name,
                        const SIZE* size, char**, WORD count, DWORD, BOOL announce) override
    {
        Add("send " + std::string(view ? "board" : "none") + " " + std::to_string(viewId != 0) + " " +
            std::to_string(attribute) + " " + std::to_string(boardFiles) + " " + name + " " +
            std::to_string(size->cx) + "x" + std::to_string(size->cy) + " " + std::to_string(count) + " " +
            std::to_string(announce));
        return TRUE;
    }
    BOOL StartRecvFiles(CWBView*, DWORD viewId, const BYTE*, DWORD password, BYTE attribute, char**, WORD count,
                        const char* location, DWORD, const char*, int) override
    {
        Add("recv " + std::to_string(viewId) + " " + std::to_string(password) + " " + std::to_string(attribute) + " " +
            std::to_string(count) + " " + location);
        return TRUE;
    }
    void StopSend(DWORD viewId) override { Add("stopsend " + std::to_string(viewId)); }
    void StopRecv(DWORD viewId) override { Add("stoprecv " + std::to_string(viewId)); }
};

std::string SmallPicture(const std::string& name)
{
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -48, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    memset(bits, 0x80, 64 * 48 * 3);
    velmora::SaveBitmapJpeg(bmp, path.c_str(), 80);
    DeleteObject(bmp);
    return path;
}

TEST_F(WBFrameTest, SharedFilesRouteByExtension)
{
    RecordingTransfers files;
    frame->SetFileTrsCore(&files);
    Grant();
    int boards = Man()->GetBoardCount();
    frame->records.clear();
    // A picture opens at once and is announced when its upload is done.
    std::string jpg = SmallPicture("photo.jpg");
    EXPECT_TRUE(frame->ShareFile(jpg.c_str(), nullptr, FALSE));
    EXPECT_EQ(boards + 1, Man()->GetBoardCount());
    EXPECT_TRUE(frame->records.empty());
    ASSERT_EQ(files.Get().size(), 1u);
    EXPECT_EQ(files.Get()[0], "send board 1 0 0 " + std::to_string(getpid()) + "_photo 64x48 1 1");
    // Capital letters and other files take the printing route: no board.
    std::string upper = SmallPicture("SHOT.JPG");
    for (const std::string& p : {upper, std::string("/nonexistent/notes.doc")}) {
        EXPECT_TRUE(frame->ShareFile(p.c_str(), nullptr, FALSE)) << p;
        EXPECT_EQ(boards + 1, Man()->GetBoardCount()) << p;
    }
    EXPECT_EQ(files.Get().size(), 1u);
    // Into the document store: no board, the document flag as attribute.
    files.calls.clear();
    BYTE folder[16] = {3};
    EXPECT_EQ(1, frame->ShareDocument(jpg.c_str(), folder, 1));
    EXPECT_EQ(1, frame->ShareDocument(nullptr, folder, 1));
    EXPECT_EQ(1, frame->ShareDocument(upper.c_str(), folder, 1));
    // Here the extension's case does not matter: the picture's size decides.
    EXPECT_EQ(files.Get(), (std::vector<std::string>{"send none 0 1 0 " + std::to_string(getpid()) + "_photo 64x48 1 0",
                                                     "send none 0 1 0 " + std::to_string(getpid()) + "_SHOT 64x48 1 0"}));
    EXPECT_EQ(boards + 1, Man()->GetBoardCount());
    frame->SetFileTrsCore(nullptr);
}

TEST_F(WBFrameTest, ReceivedBoardsDownloadAndCancelWhenClosed)
{
    RecordingTransfers files;
    frame->SetFileTrsCore(&files);
    Bytes open = ViewOpen(0x5151, (const BYTE*)"\x07" "docid-7-xxxxxx", 640, 480, 3);
    Put32(&open[21], 6749);
    open[52] = 1;          // attribute
    Put16(&open[49], 3);   // page files
    std::string loc = "127.0.0.1:9000:0;";
    open[55] = BYTE(loc.size());
    open.insert(open.end(), loc.begin(), loc.end());
    Feed(open);
    EXPECT_EQ(files.Get(), std::vector<std::string>{"recv 20817 6749 1 3 127.0.0.1:9000:0;"});
    files.calls.clear();
    Bytes close = {WB_REC_VIEWCLOSE, 0, 0, 0, 0};
    Put32(&close[1], 0x5151);
    Feed(close);
    EXPECT_EQ(files.Get(), (std::vector<std::string>{"stopsend 20817", "stoprecv 20817"}));

    // The 33rd board closes the current one and cancels its transfers.
    Grant();
    for (int i = 1; i < WB_MAX_BOARDS; ++i)
        frame->NewWhiteBoard();
    DWORD current = Man()->GetCurrentBoard()->GetViewId();
    files.calls.clear();
    frame->NewWhiteBoard();
    EXPECT_EQ(files.Get(), (std::vector<std::string>{"stopsend " + std::to_string(current),
                                                     "stoprecv " + std::to_string(current)}));

    // A board's upload done: announced with the server's answer.
    DWORD id = Man()->GetCurrentBoard()->GetViewId();
    frame->records.clear();
    BYTE doc[16] = {0x42};
    frame->AnnounceDocBoard(id, doc, 6749, 0, 0, "127.0.0.1:9000:0;");
    ASSERT_EQ((std::vector<int>{WB_REC_VIEWOPEN, WB_REC_VIEWSELECT}), frame->Kinds());
    const Bytes& rec = frame->records[0];
    EXPECT_EQ(0x42, rec[5]);
    EXPECT_EQ(6749u, Get32(&rec[21]));
    ASSERT_EQ(rec.size(), 56u + rec[53] + rec[54] + rec[55]);
    EXPECT_EQ(std::string(rec.end() - rec[55], rec.end()), "127.0.0.1:9000:0;");

    // A document from the list opens, is announced and downloads.
    files.calls.clear();
    frame->records.clear();
    ST_DOC_OPEN_INFO info = {{0x43}, 77, 1, 320, 240, 2, "Deck", "127.0.0.1:9000:0;"};
    EXPECT_EQ(1, frame->OpenSharedDocument(&info));
    ASSERT_EQ((std::vector<int>{WB_REC_VIEWCLOSE, WB_REC_VIEWOPEN, WB_REC_VIEWSELECT}), frame->Kinds());
    ASSERT_EQ(files.Get().size(), 3u);  // the closed board's cancels, then the download
    EXPECT_EQ(files.Get()[2].substr(files.Get()[2].find(' ', 5)), " 77 1 2 127.0.0.1:9000:0;");
    frame->records.clear();
    EXPECT_EQ(1, frame->OpenSharedDocument(&info));  // shown already: only selected
    EXPECT_EQ(std::vector<int>{WB_REC_VIEWSELECT}, frame->Kinds());
    frame->SetFileTrsCore(nullptr);
}

// A board whose pages were turned while they were uploading is announced
// with the page it shows: the announcement itself opens it at page 0.
TEST_F(WBFrameTest, AnAnnouncedBoardTellsItsPageAfterTheOpen)
{
    Feed(ViewOpen(0x300, nullptr, 640, 480, 3));
    Grant();
    ASSERT_EQ(Man()->GetCurrentBoard()->GetViewId(), 0x300u);
    for (int turned : {0, 2}) {
        SCOPED_TRACE(turned);
        for (int i = 0; i < turned; ++i)
            frame->SendMessage(WM_COMMAND, ID_WB_NEXTPAGE);
        ASSERT_EQ(Man()->GetCurrentBoard()->GetCurPage(), turned);
        frame->records.clear();
        BYTE doc[16] = {0x44};
        frame->AnnounceDocBoard(0x300, doc, 6749, 0, 0, "127.0.0.1:9000:0;");
        if (turned == 0) {
            EXPECT_EQ((std::vector<int>{WB_REC_VIEWOPEN, WB_REC_VIEWSELECT}), frame->Kinds());
        } else {
            ASSERT_EQ((std::vector<int>{WB_REC_VIEWOPEN, WB_REC_VIEWSELECT, WB_REC_PAGEINDEX}), frame->Kinds());
            EXPECT_EQ(Get32(&frame->records[2][1]), 0x300u);
            EXPECT_EQ(Get16(&frame->records[2][5]), 2);
        }
    }
}

// The room learns of boards in the order the presenter showed them, however
// their uploads end, so that every tab strip lists them as hers does, and is
// then shown the board she shows. She shares a photo and then a deck (both
// upload) and opens a blank board, drawn on while they upload. A board whose
// upload is refused holds up none shown after it.
TEST_F(WBFrameTest, BoardsAreAnnouncedInTheOrderTheyWereShown)
{
    RecordingTransfers files;
    frame->SetFileTrsCore(&files);
    const std::string photo = SmallPicture("photo.jpg"), deck = SmallPicture("deck.jpg");
    struct Case {
        const char* what;
        bool backToFirst;                   // she shows the first board again before the uploads end
        std::vector<std::string> ends;      // "<board> done|refused", the uploads' ends in order
        std::vector<std::string> after[2];  // the records after each end
    };
    const std::vector<Case> cases = {
        {"the later upload ends first",
         false,
         {"deck done", "photo done"},
         {{}, {"open photo", "open deck", "open blank", "select blank", "data blank"}}},
        {"in order, back on the first board",
         true,
         {"photo done", "deck done"},
         {{"open photo", "select first"}, {"open deck", "open blank", "data blank", "select first"}}},
        {"the earlier upload is refused",
         false,
         {"photo refused", "deck done"},
         {{}, {"open deck", "open blank", "select blank", "data blank"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->SendMessage(WM_WB_LOGIN_CLEAR);
        frame->SetOperateRight(FALSE);
        Grant();
        std::map<DWORD, std::string> names;
        names[Man()->GetCurrentBoard()->GetViewId()] = "first";
        for (const std::string& p : {photo, deck}) {
            ASSERT_TRUE(frame->ShareFile(p.c_str(), nullptr, FALSE));
            names[Man()->GetCurrentBoard()->GetViewId()] = p == photo ? "photo" : "deck";
        }
        frame->NewWhiteBoard();
        CWBView* blank = Man()->GetCurrentBoard();
        names[blank->GetViewId()] = "blank";
        auto* r = new CRectObj(100);
        r->OnLButtonDown(POINT{5, 5});
        r->OnLButtonUp(POINT{50, 60});
        blank->GetPageStore().AddObject(0, r);
        if (c.backToFirst) {
            frame->GetTabStrip().SelectTabById(int(WBFirstBoardId(0)));
            Notify(-551);
            ASSERT_EQ(WBFirstBoardId(0), Man()->GetCurrentBoard()->GetViewId());
        }
        frame->records.clear();
        for (size_t i = 0; i < c.ends.size(); ++i) {
            const std::string board = c.ends[i].substr(0, c.ends[i].find(' '));
            DWORD id = 0;
            for (const auto& [vid, name] : names)
                if (name == board)
                    id = vid;
            BYTE doc[16] = {BYTE(0x50 + i)};
            if (c.ends[i].ends_with("refused"))
                frame->DropAnnouncement(id);
            else
                frame->AnnounceDocBoard(id, doc, 6749, 0, 0, "127.0.0.1:9000:0;");
            std::vector<std::string> got;
            for (const Bytes& rec : frame->records) {
                static const std::map<int, std::string> kinds = {{WB_REC_VIEWDATA, "data"},
                                                                 {WB_REC_VIEWOPEN, "open"},
                                                                 {WB_REC_VIEWCLOSE, "close"},
                                                                 {WB_REC_VIEWSELECT, "select"},
                                                                 {WB_REC_PAGEINDEX, "page"}};
                got.push_back((kinds.count(rec[0]) ? kinds.at(rec[0]) : std::to_string(rec[0])) + " " +
                              names[Get32(&rec[1])]);
            }
            EXPECT_EQ(c.after[i], got) << c.ends[i];
            frame->records.clear();
        }
    }
    frame->SetFileTrsCore(nullptr);
}

TEST_F(WBFrameTest, ViewDataReachesTheBoardByViewId)
{
    Feed(ViewOpen(0x100, nullptr, 640, 480, 1));
    Feed(ViewOpen(0x200, nullptr, 640, 480, 1));
    CRectObj r(55);
    r.OnLButtonDown(POINT{5, 5});
    r.OnLButtonUp(POINT{50, 50});
    DWORD n = r.GetData(nullptr, 0);
    Bytes rec(7 + 16 + n);
    rec[0] = WB_REC_VIEWDATA;
    Put32(&rec[1], 0x100);
    Put16(&rec[5], WORD(16 + n));
    BYTE* op = &rec[7];
    op[0] = 1;
    Put32(op + 1, 1);
    Put16(op + 5, WORD(9 + n));
    op[9] = 3;
    Put32(op + 10, 55);
    Put16(op + 14, WORD(n));
    r.GetData(op + 16, n);
    Feed(rec);
    EXPECT_EQ(1, Man()->FindBoard(0x100)->GetPageStore().GetObjectCount());
    EXPECT_EQ(0, Man()->FindBoard(0x200)->GetPageStore().GetObjectCount());
}

}  // namespace

namespace {

class WBViewManTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ASSERT_TRUE(host.Make());
        man = new CWBViewManView;
        ASSERT_TRUE(man->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 400), &host, IDC_WB_VIEWMAN));
        ctx.zoomNum = 100;
    }
    void TearDown() override
    {
        man->DestroyWindow();
        delete man;
        host.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    CWBView* Blank(const char* title = nullptr)
    {
        char* none[] = {nullptr};
        return man->CreateBoard(&ctx, 1, title, none);
    }
    CHost host;
    WB_DRAW_CONTEXT ctx;
    CWBViewManView* man = nullptr;
};

// A blank board is numbered past every board open here, one another member
// made and named among them, so that no two open boards share a name; ids
// always differ.
TEST_F(WBViewManTest, TitlesNumberPastEveryOpenBoardAndIdsDiffer)
{
    SlateSetLangFile((std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/English.ini").c_str());
    const std::string pattern = LoadLangText("CTRLS_WB");
    CWBView* a = Blank();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(WBBoardTitle(pattern, 1), a->GetTitle());
    DWORD first = a->GetViewId();
    CWBView* b = Blank();
    EXPECT_EQ(WBBoardTitle(pattern, 2), b->GetTitle());
    EXPECT_TRUE(man->RemoveBoard(first));
    EXPECT_FALSE(man->RemoveBoard(first));
    CWBView* c = Blank();
    EXPECT_EQ(WBBoardTitle(pattern, 3), c->GetTitle());
    EXPECT_NE(first, c->GetViewId());
    EXPECT_STREQ("Mine", Blank("Mine")->GetTitle());
    // Another member's board, announced under its own name and id.
    CWBView* theirs = man->CreateDocBoard(&ctx, 0x1234, WBBoardTitle(pattern, 7).c_str(), SIZE{400, 300}, 1, 0);
    ASSERT_NE(nullptr, theirs);
    EXPECT_EQ(WBBoardTitle(pattern, 8), Blank()->GetTitle());
    char* none[] = {nullptr};
    EXPECT_EQ(0x55u, man->CreateBoard(&ctx, 1, nullptr, none, 0x55)->GetViewId());
    EXPECT_EQ(6, man->GetBoardCount());
    // The language text is a pattern with one number, nothing else is read.
    EXPECT_EQ("Board 3 %s 100%", WBBoardTitle("Board %d %s 100%%", 3));
    EXPECT_EQ("7 %d", WBBoardTitle("%d %d", 7));
    struct Case {
        const char* pattern;
        const char* title;
        int number;
    } cases[] = {{"Board %d", "Board 12", 12}, {"Board %d", "Board 12 ", -1}, {"Board %d", "Board ", -1},
                 {"Board %d", "Board x", -1},  {"%d %d", "7 %d", 7},          {"no number", "no number", -1},
                 {"白板%d", "白板3", 3},       {"Board %d%%", "Board 4%", 4}};
    for (const Case& k : cases)
        EXPECT_EQ(k.number, WBBoardNumber(k.pattern, k.title)) << k.pattern << " / " << k.title;
}

TEST_F(WBViewManTest, SelectRemoveAndFailedDocBoards)
{
    CWBView* a = Blank();
    CWBView* b = Blank();
    man->SelectBoard(a->GetViewId());
    EXPECT_EQ(a, man->GetCurrentBoard());
    EXPECT_TRUE(a->IsWindowVisible());
    man->SelectBoard(a->GetViewId());  // again: nothing
    man->SelectBoard(0xDEAD);          // unknown: the current stays
    EXPECT_EQ(a, man->GetCurrentBoard());
    man->SelectBoard(b->GetViewId());
    EXPECT_FALSE(a->IsWindowVisible());
    EXPECT_TRUE(b->IsWindowVisible());
    CRect rb, rm;
    b->GetWindowRect(&rb);
    man->GetWindowRect(&rm);
    EXPECT_EQ(rm.TopLeft(), rb.TopLeft());
    // Removing the current board leaves none current.
    EXPECT_TRUE(man->RemoveBoard(b->GetViewId()));
    EXPECT_EQ(nullptr, man->GetCurrentBoard());
    // A document board whose pages cannot be prepared is not kept.
    EXPECT_EQ(nullptr, man->CreateDocBoard(&ctx, 9, "doc", SIZE{0, 0}, 1, 0));
    EXPECT_EQ(1, man->GetBoardCount());
    BYTE id[16] = {1, 2, 3};
    CWBView* d = man->CreateDocBoard(&ctx, 9, "doc", SIZE{640, 480}, 2, 0);
    ASSERT_NE(nullptr, d);
    d->SetDocId(id);
    EXPECT_EQ(d, man->FindBoardByDocId(id));
    EXPECT_EQ(d, man->FindBoard(9));
    EXPECT_EQ(nullptr, man->CreateBoard(nullptr, 1, nullptr, nullptr));
    man->RemoveAllBoards();
    EXPECT_EQ(0, man->GetBoardCount());
}

TEST_F(WBViewManTest, PaintsTheGroundAndEdgeLines)
{
    man->Invalidate();
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(COLORREF(0x616161), PlatformTest_ClientPixel(man->m_hWnd, 1, 100));
    EXPECT_EQ(COLORREF(0x949494), PlatformTest_ClientPixel(man->m_hWnd, 498, 100));
    EXPECT_EQ(g_clrLibGrey, PlatformTest_ClientPixel(man->m_hWnd, 250, 100));
}

}  // namespace

namespace {

std::string MenuText(HMENU m, UINT pos)
{
    char t[128] = {};
    GetMenuString(m, pos, t, sizeof t, MF_BYPOSITION);
    return t;
}

}  // namespace

// The style menu after ReloadTexts in each language: three submenus titled
// by their keys, owner-drawn items 22 pixels high with the command ids in
// order, then the zoom entries; each item drawn is kept as a picture.
TEST_F(WBFrameTest, StyleMenuRebuiltWithTheTexts)
{
    const struct {
        const char* title;
        std::vector<UINT> ids;
    } subs[] = {
        {"CTRLS_PENWI", {5771, 5772, 5773, 5774, 5776, 5778, 5780}},
        {"CTRLS_BLS", {5782, 5783, 5784, 5785, 5786}},
        {"CTRLS_FILLMODE", {5787, 5791, 5788, 5789, 5790, 5792, 5793}},
    };
    const std::vector<std::pair<UINT, std::string>> zooms = {
        {5825, "25%"},  {5850, "50%"},  {5875, "75%"},  {5900, "100%"}, {5925, "125%"},
        {5950, "150%"}, {5975, "175%"}, {6000, "200%"}, {6200, "400%"}};
    for (const char* lang : {"English", "SimplifiedChinese"}) {
        SCOPED_TRACE(lang);
        SlateSetLangFile((std::string(VELMORA_BIN_DIR) + "/Lng/" + lang + ".ini").c_str());
        HMENU before = frame->GetStyleMenu();
        frame->ReloadTexts();
        HMENU m = frame->GetStyleMenu();
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(IsMenu(before) && before != m);  // the old one is gone
        ASSERT_EQ(GetMenuItemCount(m), 3 + 1 + int(zooms.size()));
        // Each owner-drawn item as drawn, one under the other.
        int rows = 19, w = 190, h = 22;
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h * rows, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP sheet = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, sheet);
        int row = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(MenuText(m, UINT(i)), LoadLangText(subs[i].title));
            HMENU sub = GetSubMenu(m, i);
            ASSERT_NE(sub, nullptr);
            ASSERT_EQ(GetMenuItemCount(sub), int(subs[i].ids.size()));
            for (size_t k = 0; k < subs[i].ids.size(); ++k) {
                UINT id = subs[i].ids[k];
                EXPECT_EQ(GetMenuItemID(sub, int(k)), id);
                EXPECT_TRUE(GetMenuState(sub, UINT(k), MF_BYPOSITION) & MF_OWNERDRAW) << id;
                MEASUREITEMSTRUCT mis = {ODT_MENU, 0, id, 0, 0, id};
                frame->SendMessage(WM_MEASUREITEM, 0, LPARAM(&mis));
                EXPECT_EQ(mis.itemHeight, 22u) << id;
                DRAWITEMSTRUCT dis = {ODT_MENU, 0, id, ODA_DRAWENTIRE, UINT(row == 1 ? ODS_SELECTED : 0),
                                      HWND(sub), dc, {0, row * h, w, row * h + h}, id};
                frame->SendMessage(WM_DRAWITEM, 0, LPARAM(&dis));
                ++row;
            }
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        // Drawn: not one colour.
        const uint32_t* px = static_cast<const uint32_t*>(bits);
        int differing = 0;
        for (int i = 0; i < w * h * row; ++i)
            differing += (px[i] & 0xFFFFFF) != (px[0] & 0xFFFFFF);
        EXPECT_GT(differing, 500);
        std::string shot = std::string(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "/tmp/") + "stylemenu_" +
                           lang + ".png";
        EXPECT_TRUE(PlatformTest_SaveBitmapPng(sheet, shot.c_str())) << shot;
        DeleteObject(sheet);
        EXPECT_EQ(GetMenuItemID(m, 3), 5800u);
        EXPECT_EQ(MenuText(m, 3), LoadLangText("CTRLS_AUTO"));
        for (size_t z = 0; z < zooms.size(); ++z) {
            EXPECT_EQ(GetMenuItemID(m, int(4 + z)), zooms[z].first);
            EXPECT_EQ(MenuText(m, UINT(4 + z)), zooms[z].second);
        }
    }
    SlateSetLangFile("");
}

// Command states: tool commands and the board commands need the right; the
// current tool's command is checked and its palette button follows when the
// tool changes by command; 32810 is checked with any drawing tool.
TEST_F(WBFrameTest, CommandStatesFollowTheToolAndTheRight)
{
    struct State : CCmdUI {
        int enabled = -1, checked = -1;
        void Enable(BOOL on) override { enabled = on ? 1 : 0; }
        void SetCheck(int c) override { checked = c; }
    };
    auto ask = [&](UINT id) {
        State s;
        s.m_nID = id;
        s.DoUpdate(frame, FALSE);
        return s;
    };
    auto button = [&](UINT buttonId) {
        CWnd* b = frame->GetTools()->GetDlgItem(int(buttonId));
        return b ? int(b->SendMessage(BM_GETCHECK)) : -1;
    };
    for (UINT id : {32775u, 32806u, UINT(ID_WB_NEWBOARD), UINT(ID_WB_OPEN), UINT(ID_WB_PREVPAGE), UINT(ID_WB_NEXTPAGE)})
        EXPECT_EQ(ask(id).enabled, 0) << id;
    EXPECT_EQ(ask(ID_WB_ALWAYS).enabled, 1);
    Grant();
    const struct {
        UINT cmd, button;
        int drawing;  // 32810's check
    } tools[] = {{32775, 2062, 0}, {32779, 2061, 0}, {32793, 2088, 1}, {32800, 2092, 1}, {32806, 2087, 1}};
    for (const auto& t : tools) {
        frame->SendMessage(WM_COMMAND, t.cmd);
        EXPECT_EQ(ask(t.cmd).enabled, 1) << t.cmd;
        EXPECT_EQ(ask(t.cmd).checked, 1) << t.cmd;
        EXPECT_EQ(ask(ID_WB_DRAWTOOL).checked, t.drawing) << t.cmd;
        for (const auto& other : tools) {
            EXPECT_EQ(button(other.button), other.cmd == t.cmd ? 1 : 0) << t.cmd << " button " << other.button;
            if (other.cmd != t.cmd) {
                EXPECT_EQ(ask(other.cmd).checked, 0) << t.cmd << " asks " << other.cmd;
            }
        }
    }
    for (UINT id : {UINT(ID_WB_NEWBOARD), UINT(ID_WB_OPEN), UINT(ID_WB_PREVPAGE), UINT(ID_WB_NEXTPAGE)})
        EXPECT_EQ(ask(id).enabled, 1) << id;
}
