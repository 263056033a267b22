// Pictures of a board's text box taking a paste, for looking at (not a
// test): wbtext_shots OUTDIR en|zh [WIDTHxHEIGHT]. A board with the text tool,
// a click, text pasted with Ctrl+V (English or Chinese), then a character
// typed after it, then the box committed by a click; then thirty lines
// pasted into a fresh box, cut at what it takes, and the notice of the cut. On the headless screen by
// default; with DISPLAY set and VELMORA_DISPLAY=sdl on a real (or Xvfb)
// screen, read back from what SDL2 shows.
#include "ShotTool.h"
#include "SlateModule.h"
#include "WBView.h"

#include <cstring>

using namespace shots;

namespace {

class CHost : public CWnd {
public:
    BOOL Make(int w, int h)
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(GRAY_BRUSH)), "board",
                        WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr);
    }
};

void Click(CWnd* view, CPoint c)
{
    view->ClientToScreen(&c);
    PlatformTest_MouseDown(c.x, c.y, 0);
    Run();
    PlatformTest_MouseUp(c.x, c.y, 0);
    Run();
}

bool PutOnClipboard(HWND owner, const std::string& text)
{
    if (!::OpenClipboard(owner))
        return false;
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_TEXT, block);
    ::CloseClipboard();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: wbtext_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
        return 2;
    }
    g_out = argv[1];
    const std::string tag = argv[2];
    if (!StartScreen(argc == 4 ? argv[3] : nullptr, 0, 0))
        return 1;
    // The library's font, texts and notices, as the program sets it up.
    SlateModuleInit();
    SlateSetLangFile(
        (std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" + (tag == "zh" ? "SimplifiedChinese" : "English") + ".ini")
            .c_str());
    const std::string pasted =
        PlatformTest_AcpLiteralText(tag == "zh" ? "季度回顾，第三页：收入与支出" : "Quarterly review, page 3");
    RECT screen = {};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &screen, 0);
    CHost host;
    if (!host.Make(std::min<int>(screen.right - screen.left, 720), std::min<int>(screen.bottom - screen.top, 420)))
        return 1;
    WB_DRAW_CONTEXT ctx;
    ctx.zoomNum = 100;
    ctx.tool = WB_TOOL_TEXT;
    CWBView* view = new CWBView;
    CRect client;
    host.GetClientRect(&client);
    client.DeflateRect(10, 10);
    if (!view->Create(&ctx, client, &host))
        return 1;
    view->OnInitialUpdate();
    if (!view->InitDocPages("board", 1, SIZE{1000, 800}, 1, 0))
        return 1;
    view->OnToolChanged();
    Run();
    bool ok = true;
    Click(view, CPoint(40, 50));
    ok &= PutOnClipboard(host.m_hWnd, pasted);
    PlatformTest_Key(VK_CONTROL, TRUE);
    PlatformTest_Key('V', TRUE);
    PlatformTest_Key('V', FALSE);
    PlatformTest_Key(VK_CONTROL, FALSE);
    ok &= Shot("wbtext_pasted_" + tag);
    PlatformTest_TypeText("!");
    ok &= Shot("wbtext_pasted_typed_" + tag);
    Click(view, CPoint(40, 200));  // commits the box and opens the next
    ok &= Shot("wbtext_committed_" + tag);
    // Thirty lines pasted into a fresh box: what it takes is kept, the cut is
    // told at the box.
    Click(view, CPoint(300, 40));
    Click(view, CPoint(300, 40));
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += tag == "zh" ? "季度回顾：收入与支出\r\n" : "Quarterly review, page 3\r\n";
    ok &= PutOnClipboard(host.m_hWnd, PlatformTest_AcpLiteralText(lines.c_str()));
    PlatformTest_Key(VK_CONTROL, TRUE);
    PlatformTest_Key('V', TRUE);
    PlatformTest_Key('V', FALSE);
    PlatformTest_Key(VK_CONTROL, FALSE);
    ok &= Shot("wbtext_cut_" + tag);
    ok &=
        view->GetTextEdit().Notice().IsShown() || (std::fprintf(stderr, "wbtext_shots: no notice of the cut\n"), false);
    view->CancelCreate();
    delete view;
    host.DestroyWindow();
    Run();
    return ok ? 0 : 1;
}
