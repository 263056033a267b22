// Editing a board with the mouse and keys: selecting and toggling the
// topmost object, erasing the oldest one under a click, the text box that
// commits on the next press, a handle drag and a move as ops, the drawing
// right withdrawn in the middle of a move, the cursor of each state; and the
// growing text box itself.
#include "WBView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SlateModule.h"
#include "WBProtocol.h"
#include "platform_internal.h"
#include "platform_test.h"

using wbproto::Get16;
using wbproto::Get32;
using wbproto::Put16;
using wbproto::Put32;

namespace {

typedef std::vector<BYTE> Bytes;

// Records the ops as the frame passes them on: only while this participant
// holds the drawing right (the frame withdraws its own first).
struct Sent {
    std::vector<Bytes> ops;
    bool right = true;
};

void Record(void* user, CWBView*, const BYTE* op, int len)
{
    auto* s = static_cast<Sent*>(user);
    if (s->right)
        s->ops.emplace_back(op, op + len);
}

// The program's message loop: pre-translation by the window and its parents.
void Pump()
{
    MSG msg;
    for (int i = 0; i < 10000 && ::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
        if (CWnd::WalkPreTranslateTree(NULL, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

class CHost : public CWnd {
public:
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(BLACK_BRUSH)), "host",
                        WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
    }
};

class WBEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_UseManualClock();
        PlatformTest_MouseMove(1200, 1000);
        ASSERT_TRUE(host.Make());
        ctx.send = Record;
        ctx.sendUser = &sent;
        ctx.zoomNum = 100;
        ctx.tool = WB_TOOL_RECT;
        view = new CWBView;
        ASSERT_TRUE(view->Create(&ctx, CRect(0, 0, 400, 300), &host));
        view->OnInitialUpdate();
        ASSERT_TRUE(view->InitDocPages("board", 77, SIZE{600, 800}, 1, 0));
        PlatformTest_RunUntilIdle();
    }
    void TearDown() override
    {
        view->CancelCreate();
        delete view;
        host.DestroyWindow();
        PlatformTest_RunUntilIdle();
        PlatformTest_UseRealClock();
    }
    // A rectangle from a to b on page 0, as if it came from another participant.
    void AddRect(DWORD id, POINT a, POINT b)
    {
        CRectObj r(id);
        r.OnLButtonDown(a);
        r.OnLButtonUp(b);
        DWORD n = r.GetData(nullptr, 0);
        Bytes op(16 + n);
        op[0] = 1;
        Put32(&op[1], 1);
        Put16(&op[5], WORD(9 + n));
        op[9] = 3;
        Put32(&op[10], id);
        Put16(&op[14], WORD(n));
        r.GetData(&op[16], n);
        view->ProcessViewData(op.data(), int(op.size()));
    }
    void Tool(int tool)
    {
        ctx.tool = tool;
        view->OnToolChanged();
    }
    CPoint Screen(CPoint c)
    {
        view->ClientToScreen(&c);
        return c;
    }
    // Presses are 600 ms apart: never a double click.
    void Press(CPoint c, int button = 0)
    {
        PlatformTest_AdvanceClock(600);
        CPoint s = Screen(c);
        PlatformTest_MouseDown(s.x, s.y, button);
        PlatformTest_RunUntilIdle();
    }
    void Move(CPoint c)
    {
        CPoint s = Screen(c);
        PlatformTest_MouseMove(s.x, s.y);
        PlatformTest_RunUntilIdle();
    }
    void Release(CPoint c, int button = 0)
    {
        CPoint s = Screen(c);
        PlatformTest_MouseUp(s.x, s.y, button);
        PlatformTest_RunUntilIdle();
    }
    void Click(CPoint c)
    {
        Press(c);
        Release(c);
    }
    std::vector<DWORD> SelectedIds()
    {
        std::vector<DWORD> ids;
        for (int i = 0; i < view->GetSelectionCount(); ++i)
            ids.push_back(view->GetSelected(i)->GetId());
        return ids;
    }
    void Ctrl(bool down)
    {
        PlatformTest_Key(VK_CONTROL, down);
        PlatformTest_RunUntilIdle();
    }

    CHost host;
    WB_DRAW_CONTEXT ctx;
    Sent sent;
    CWBView* view = nullptr;
};

TEST_F(WBEditTest, SelectClickPicksTheNewerAndCtrlToggles)
{
    AddRect(1, {20, 20}, {120, 120});
    AddRect(2, {60, 60}, {160, 160});
    Tool(WB_TOOL_SELECT);
    Click(CPoint(80, 80));
    EXPECT_EQ(std::vector<DWORD>{2}, SelectedIds());
    EXPECT_EQ(WBS_SELECTIDLE, view->GetState());
    Ctrl(true);
    Click(CPoint(80, 80));
    EXPECT_TRUE(SelectedIds().empty());
    Click(CPoint(80, 80));
    EXPECT_EQ(std::vector<DWORD>{2}, SelectedIds());
    Ctrl(false);
    // A band over both selects both, newest first.
    Press(CPoint(5, 5));
    Move(CPoint(200, 200));
    Release(CPoint(200, 200));
    EXPECT_EQ((std::vector<DWORD>{2, 1}), SelectedIds());
    EXPECT_TRUE(sent.ops.empty());  // selecting stays local
}

TEST_F(WBEditTest, EraseClickErasesTheOlder)
{
    AddRect(1, {300, 300}, {350, 350});
    AddRect(2, {20, 20}, {120, 120});
    AddRect(3, {60, 60}, {160, 160});
    Tool(WB_TOOL_ERASE);
    EXPECT_EQ(WBS_ERASEIDLE, view->GetState());
    Click(CPoint(80, 80));
    ASSERT_EQ(1u, sent.ops.size());
    const Bytes& op = sent.ops[0];
    ASSERT_EQ(9u, op.size());
    EXPECT_EQ(2, op[0]);
    EXPECT_EQ(1, Get16(&op[3]));
    EXPECT_EQ(2u, Get32(&op[5]));
    EXPECT_EQ(nullptr, view->GetPageStore().FindObject(0, 2));
    EXPECT_EQ(2, view->GetPageStore().GetObjectCount());
    EXPECT_EQ(WBS_ERASEIDLE, view->GetState());
    // A click on nothing sends nothing.
    Click(CPoint(250, 30));
    EXPECT_EQ(1u, sent.ops.size());
}

TEST_F(WBEditTest, ChoosingEraseWithASelectionDeletesNothing)
{
    AddRect(1, {20, 20}, {120, 120});
    Tool(WB_TOOL_SELECT);
    Click(CPoint(50, 50));
    ASSERT_EQ(1, view->GetSelectionCount());
    Tool(WB_TOOL_ERASE);
    EXPECT_EQ(0, view->GetSelectionCount());
    EXPECT_EQ(1, view->GetPageStore().GetObjectCount());
    EXPECT_TRUE(sent.ops.empty());
}

TEST_F(WBEditTest, MoveAndHandleDragSendTheWholeDisplacement)
{
    AddRect(1, {20, 20}, {120, 120});
    Tool(WB_TOOL_SELECT);
    Click(CPoint(50, 50));
    Press(CPoint(50, 50));
    EXPECT_EQ(WBS_MOVING, view->GetState());
    EXPECT_EQ(LoadCursor(nullptr, IDC_SIZEALL), view->GetViewCursor());
    Move(CPoint(60, 55));
    Move(CPoint(80, 70));
    EXPECT_TRUE(sent.ops.empty());  // nothing while dragging
    Release(CPoint(80, 70));
    ASSERT_EQ(1u, sent.ops.size());
    const Bytes& mv = sent.ops[0];
    ASSERT_EQ(17u, mv.size());
    EXPECT_EQ(3, mv[0]);
    EXPECT_EQ(30, int(Get32(&mv[3])));
    EXPECT_EQ(20, int(Get32(&mv[7])));
    EXPECT_EQ(1u, Get32(&mv[13]));
    CDrawObj* o = view->GetPageStore().FindObject(0, 1);
    EXPECT_EQ(50, o->GetPoints()[0].x);
    EXPECT_EQ(40, o->GetPoints()[0].y);
    // The bottom-right handle (index 4) dragged by (10, 15).
    CPoint h = o->GetPoints()[4];
    Press(h);
    EXPECT_EQ(WBS_DRAGHANDLE, view->GetState());
    Move(CPoint(h.x + 4, h.y + 5));
    Move(CPoint(h.x + 10, h.y + 15));
    Release(CPoint(h.x + 10, h.y + 15));
    ASSERT_EQ(2u, sent.ops.size());
    const Bytes& dh = sent.ops[1];
    ASSERT_EQ(17u, dh.size());
    EXPECT_EQ(4, dh[0]);
    EXPECT_EQ(1u, Get32(&dh[3]));
    EXPECT_EQ(4, Get16(&dh[7]));
    EXPECT_EQ(10, int(Get32(&dh[9])));
    EXPECT_EQ(15, int(Get32(&dh[13])));
    EXPECT_EQ(h.x + 10, o->GetPoints()[4].x);
    EXPECT_EQ(WBS_SELECTIDLE, view->GetState());
}

TEST_F(WBEditTest, RightWithdrawnMidMoveFinishesLocallyWithoutOp)
{
    AddRect(1, {20, 20}, {120, 120});
    Tool(WB_TOOL_SELECT);
    Click(CPoint(50, 50));
    Press(CPoint(50, 50));
    Move(CPoint(80, 50));
    sent.right = false;
    view->SetOperateRight(FALSE);
    EXPECT_EQ(WBS_NORIGHT, view->GetState());
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), view->GetViewCursor());
    EXPECT_EQ(50, view->GetPageStore().FindObject(0, 1)->GetPoints()[0].x);
    Release(CPoint(90, 50));
    Click(CPoint(200, 200));
    EXPECT_TRUE(sent.ops.empty());
    EXPECT_EQ(50, view->GetPageStore().FindObject(0, 1)->GetPoints()[0].x);
    // Granted again: the tool's state comes back.
    sent.right = true;
    view->SetOperateRight(TRUE);
    EXPECT_EQ(WBS_SELECTIDLE, view->GetState());
}

TEST_F(WBEditTest, TextBoxCommitsOnTheNextPressEmptySendsNothing)
{
    Tool(WB_TOOL_TEXT);
    Click(CPoint(50, 60));
    ASSERT_NE(nullptr, view->GetTextEdit().m_hWnd);
    EXPECT_EQ(WBS_DRAWING, view->GetState());
    CRect box;
    view->GetTextEdit().GetWindowRect(&box);
    view->ScreenToClient(&box);
    EXPECT_EQ(CPoint(50, 60), box.TopLeft());
    PlatformTest_TypeText("Hi");
    PlatformTest_RunUntilIdle();
    Click(CPoint(250, 200));
    ASSERT_EQ(1u, sent.ops.size());
    EXPECT_EQ(1, sent.ops[0][0]);
    EXPECT_EQ(10, sent.ops[0][9]);
    EXPECT_EQ(nullptr, view->GetTextEdit().m_hWnd);
    EXPECT_EQ(WBS_DRAWIDLE, view->GetState());
    CTextObj got(Get32(&sent.ops[0][10]));
    got.SetData(&sent.ops[0][16], Get16(&sent.ops[0][14]));
    EXPECT_STREQ("Hi", got.GetText());
    // An empty box makes no object.
    Click(CPoint(100, 100));
    Click(CPoint(250, 250));
    EXPECT_EQ(1u, sent.ops.size());
    EXPECT_EQ(1, view->GetPageStore().GetObjectCount());
}

TEST_F(WBEditTest, TextDoneOpensTheNextBoxBelow)
{
    Tool(WB_TOOL_TEXT);
    Click(CPoint(40, 40));
    PlatformTest_TypeText("one");
    PlatformTest_RunUntilIdle();
    CRect box;
    view->GetTextEdit().GetWindowRect(&box);
    view->ScreenToClient(&box);
    view->SendMessage(WM_WB_TEXTDONE);
    ASSERT_EQ(1u, sent.ops.size());
    ASSERT_NE(nullptr, view->GetTextEdit().m_hWnd);
    CRect next;
    view->GetTextEdit().GetWindowRect(&next);
    view->ScreenToClient(&next);
    EXPECT_EQ(CPoint(box.left, box.bottom + 1), next.TopLeft());
    EXPECT_EQ(WBS_DRAWING, view->GetState());
}

// Text put on the clipboard, as another program's copy does (CF_TEXT, in the
// code page in use).
void PutOnClipboard(HWND owner, const std::string& text)
{
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_TEXT, block);
    ::CloseClipboard();
}

// A paste into a fresh text box is shown whole, as typed text is: the box
// grows to hold it and starts at its first character, drawn as the same text
// put into the box at once; typing after it keeps it so.
TEST_F(WBEditTest, APasteIntoAFreshTextBoxStaysInView)
{
    struct Case {
        const char* what;
        const char* utf8;
        UINT modifier, key;
        const char* typed;
    };
    const Case cases[] = {
        {"Ctrl+V", "Quarterly review, page 3", VK_CONTROL, 'V', ""},
        {"Shift+Insert, Chinese", "季度回顾第三页", VK_SHIFT, VK_INSERT, ""},
        {"pasted, then typed", "Quarterly review", VK_CONTROL, 'V', "!"},
        {"two lines", "first line\r\nsecond line", VK_CONTROL, 'V', ""},
    };
    Tool(WB_TOOL_TEXT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pasted = PlatformTest_AcpLiteralText(c.utf8);
        const std::string whole = pasted + c.typed;
        Click(CPoint(30, 40));
        CWBTextEdit& edit = view->GetTextEdit();
        ASSERT_NE(nullptr, edit.m_hWnd);
        PutOnClipboard(host.m_hWnd, pasted);
        PlatformTest_Key(c.modifier, TRUE);
        PlatformTest_Key(c.key, TRUE);
        PlatformTest_Key(c.key, FALSE);
        PlatformTest_Key(c.modifier, FALSE);
        Pump();
        PlatformTest_TypeText(c.typed);
        Pump();
        CString text;
        edit.GetWindowText(text);
        ASSERT_EQ(whole, std::string(text));
        // The first character at the left edge, the end inside the box, the
        // first line at the top.
        CRect fmt;
        edit.SendMessage(EM_GETRECT, 0, LPARAM(&fmt));
        const LRESULT first = edit.SendMessage(EM_POSFROMCHAR, 0), end = edit.SendMessage(EM_POSFROMCHAR, whole.size());
        EXPECT_EQ(fmt.left, short(LOWORD(first)));
        EXPECT_LT(short(LOWORD(end)), fmt.right);
        EXPECT_EQ(fmt.top, short(HIWORD(first)));
        EXPECT_LT(short(HIWORD(end)), fmt.bottom);
        // Drawn as the same text put in at once.
        ::HideCaret(edit.m_hWnd);
        PlatformTest_RunUntilIdle();
        std::vector<uint32_t> shown, fresh;
        int w = 0, h = 0;
        ASSERT_TRUE(PlatformTest_WindowPixels(edit.m_hWnd, shown, w, h));
        edit.SetWindowText(whole.c_str());
        PlatformTest_RunUntilIdle();
        ASSERT_TRUE(PlatformTest_WindowPixels(edit.m_hWnd, fresh, w, h));
        EXPECT_TRUE(shown == fresh) << "the box shows the text scrolled";
        Click(CPoint(300, 250));  // commits it
        ASSERT_FALSE(sent.ops.empty());
        CTextObj got(Get32(&sent.ops.back()[10]));
        got.SetData(&sent.ops.back()[16], Get16(&sent.ops.back()[14]));
        EXPECT_EQ(whole, std::string(got.GetText()));
    }
}

// The characters of a UTF-8 text, a line break ("\r\n") as one.
int Utf8Characters(const std::string& s)
{
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((s[i] & 0xC0) != 0x80 && !(s[i] == '\n' && i > 0 && s[i - 1] == '\r'))
            ++n;
    return n;
}

std::string FileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A paste past what the box takes (256 bytes in the code page) keeps whole
// characters up to it, and the cut is told as the chat input tells its own:
// a notice at the box with the number of characters left out, in the
// language in use, once, and one line in the log. A paste that fits tells
// nothing; a paste into a full box keeps nothing and says so.
TEST_F(WBEditTest, APasteCutAtWhatTheBoxTakesIsToldAtTheBoxOnce)
{
    // The library's log, as the program has it: in the log folder beside it.
    char exe[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileName(nullptr, exe, sizeof exe);
    ASSERT_TRUE(n > 0 && n < sizeof exe);
    *(std::strrchr(exe, '\\') + 1) = 0;
    ::CreateDirectory((std::string(exe) + "log").c_str(), nullptr);
    SlateModuleUninit();  // as an unload and a load again: the log opens there
    SlateModuleInit();
    const std::string logPath = velmora::MapPath(SlateDataLogPath().c_str());
    ASSERT_FALSE(logPath.empty());
    std::string thirtyLines;
    for (int i = 0; i < 30; ++i)
        thirtyLines += "季度回顾：收入与支出\r\n";
    struct Case {
        const char* what;
        std::string utf8;
        bool again;  // pasted a second time into the same box
    };
    const Case cases[] = {
        {"300 ASCII bytes", std::string(300, 'x'), false},
        {"30 Chinese lines", thirtyLines, false},
        {"a paste that fits", "Quarterly review", false},
        {"into a box already full", thirtyLines, true},
    };
    Tool(WB_TOOL_TEXT);
    for (const char* lang : {"English", "SimplifiedChinese"}) {
        SlateSetLangFile((std::string(VELMORA_BIN_DIR) + "/Lng/" + lang + ".ini").c_str());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(lang) + ": " + c.what);
            const std::string pasted = PlatformTest_AcpLiteralText(c.utf8.c_str());
            Click(CPoint(30, 40));
            CWBTextEdit& edit = view->GetTextEdit();
            ASSERT_NE(nullptr, edit.m_hWnd);
            PutOnClipboard(host.m_hWnd, pasted);
            for (int time = 0; time < (c.again ? 2 : 1); ++time) {
                const size_t logged = FileText(logPath).size();
                const std::string before = [&] {
                    CString t;
                    edit.GetWindowText(t);
                    return std::string(t);
                }();
                PlatformTest_Key(VK_CONTROL, TRUE);
                PlatformTest_Key('V', TRUE);
                PlatformTest_Key('V', FALSE);
                PlatformTest_Key(VK_CONTROL, FALSE);
                Pump();
                CString text;
                edit.GetWindowText(text);
                const std::string kept = std::string(text).substr(before.size());
                // Whole characters of the paste, up to what the box takes.
                ASSERT_EQ(pasted.substr(0, kept.size()), kept);
                ASSERT_LE(text.GetLength(), CWBTextEdit::kLimit);
                const std::string lost = pasted.substr(kept.size());
                if (!lost.empty()) {  // its next character would not fit
                    EXPECT_GT(text.GetLength() + int(CharNextA(lost.c_str()) - lost.c_str()), CWBTextEdit::kLimit);
                }
                const std::string log = FileText(logPath).substr(logged);
                size_t lines = 0;
                for (size_t at = log.find("CWBTextEdit: a paste cut"); at != std::string::npos;
                     at = log.find("CWBTextEdit: a paste cut", at + 1))
                    ++lines;
                if (lost.empty()) {
                    EXPECT_FALSE(edit.Notice().IsShown());
                    EXPECT_EQ(0u, lines) << log;
                    continue;
                }
                const int leftOut = Utf8Characters(velmora::AcpToUtf8(lost));
                char want[512];
                snprintf(want, sizeof want, LoadLangText("CTRLS_WBTEXTCUT").c_str(), leftOut);
                ASSERT_TRUE(edit.Notice().IsShown());
                EXPECT_STREQ(want, edit.Notice().Text());
                EXPECT_EQ(edit.m_hWnd, edit.Notice().Box());
                EXPECT_NE(std::string::npos, std::string(want).find(std::to_string(leftOut))) << want;
                EXPECT_EQ(1u, lines) << log;
            }
            // Typing on puts the notice away; the box commits what it holds.
            PlatformTest_TypeText("!");
            Pump();
            EXPECT_FALSE(edit.Notice().IsShown());
            Click(CPoint(300, 250));
            EXPECT_EQ(nullptr, edit.m_hWnd);
        }
    }
    SlateSetLangFile("");
}

TEST_F(WBEditTest, DrawingToolsCursorsEscapeAndSameSpotRectangle)
{
    // State and cursor by tool.
    struct Case {
        int tool;
        int state;
        HCURSOR cursor;
    };
    const Case cases[] = {
        {WB_TOOL_RECT, WBS_DRAWIDLE, WBLoadCursor(1036)},
        {WB_TOOL_SELECT, WBS_SELECTIDLE, WBLoadCursor(1521)},
        {WB_TOOL_ERASE, WBS_ERASEIDLE, WBLoadCursor(1520)},
    };
    for (const Case& c : cases) {
        Tool(c.tool);
        Move(CPoint(200, 150));
        EXPECT_EQ(c.state, view->GetState()) << c.tool;
        EXPECT_EQ(c.cursor, view->GetViewCursor()) << c.tool;
    }
    // A polygon being drawn is dropped by Escape (the frame gives the board the focus).
    view->SetFocus();
    Tool(WB_TOOL_POLY);
    Click(CPoint(30, 30));
    ASSERT_EQ(WBS_DRAWING, view->GetState());
    PlatformTest_Key(VK_ESCAPE, TRUE);
    PlatformTest_Key(VK_ESCAPE, FALSE);
    Pump();
    EXPECT_EQ(WBS_DRAWIDLE, view->GetState());
    EXPECT_EQ(nullptr, view->GetActiveObject());
    EXPECT_TRUE(sent.ops.empty());
    // A rectangle pressed and released on one spot is an (empty) object, sent.
    Tool(WB_TOOL_RECT);
    Click(CPoint(90, 90));
    ASSERT_EQ(1u, sent.ops.size());
    EXPECT_EQ(38u, sent.ops[0].size());
}

// ---- the text box ----------------------------------------------------------

class CCellEdit : public CWBTextEdit {
protected:
    CSize GetCharCell() override { return CSize(10, 15); }
};

class WBTextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ASSERT_TRUE(host.Make());
        POINT at = {20, 30};
        ASSERT_TRUE(edit.Create(&at, &host, WB_TEXTEDIT_ID));
        edit.SetFocus();
        PlatformTest_RunUntilIdle();
    }
    void TearDown() override
    {
        edit.DestroyWindow();
        host.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    CSize BoxSize()
    {
        CRect r;
        edit.GetWindowRect(&r);
        return r.Size();
    }
    void Type(const char* text)
    {
        PlatformTest_TypeText(text);
        PlatformTest_RunUntilIdle();
    }
    void Key(UINT vk)
    {
        PlatformTest_Key(vk, TRUE);
        PlatformTest_Key(vk, FALSE);
        PlatformTest_RunUntilIdle();
    }
    CHost host;
    CCellEdit edit;
};

TEST_F(WBTextEditTest, GrowsCharacterByCharacter)
{
    Type("a");
    EXPECT_EQ(CSize(41, 19), BoxSize());
    Type("b");
    EXPECT_EQ(CSize(51, 19), BoxSize());
    Type("c");
    EXPECT_EQ(CSize(61, 19), BoxSize());
    CRect r;
    edit.GetWindowRect(&r);
    host.ScreenToClient(&r);
    EXPECT_EQ(CPoint(20, 30), r.TopLeft());  // grows without moving
}

TEST_F(WBTextEditTest, EnterAddsALineBackspaceTakesItAway)
{
    Type("ab");
    Key(VK_RETURN);
    EXPECT_EQ(34, BoxSize().cy);
    Type("c");
    EXPECT_EQ(34, BoxSize().cy);
    Key(VK_BACK);
    Key(VK_BACK);
    EXPECT_EQ(19, BoxSize().cy);
}

TEST_F(WBTextEditTest, TheTwoHundredFiftySeventhCharacterIsRefused)
{
    Type(std::string(257, 'x').c_str());
    EXPECT_EQ(256, edit.GetWindowTextLength());
    EXPECT_EQ(1, edit.CountLines(nullptr));
}

}  // namespace
