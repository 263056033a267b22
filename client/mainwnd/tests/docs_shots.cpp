// Pictures of the main window with the documents of the room, for looking
// at and keeping (not a test):
//   docs_shots OUTDIR en|zh [WIDTHxHEIGHT]
// The whiteboard page in the document area with the document tree beside
// it, the tree's context menu, the share dialog, and a shared web page.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "DlgDocPanel.h"
#include "DlgDocShare.h"
#include "DocShareTree.h"
#include "PromptDlg.h"
#include <chrono>
#include <thread>

#include "WebServerDouble.h"
#include "WebShare.h"
#include "LangText.h"
#include "MainCommands.h"
#include "RelayRecords.h"
#include "ShotTool.h"
#include "SkinHost.h"
#include "fuzz/RelayDispatchFuzz.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "velweb.h"

namespace fs = std::filesystem;

namespace {

using namespace shots;

void Step(int ms)
{
    PlatformTest_AdvanceAndRun(ULONGLONG(ms));
    Run();
}

// Whether the window shows colour somewhere in its top left 400 x 300.
bool Shows(HWND wnd, COLORREF colour)
{
    HDC dc = ::GetDC(wnd);
    bool found = false;
    for (int y = 0; y < 300 && !found; y += 4)
        for (int x = 0; x < 400 && !found; x += 4)
            found = ::GetPixel(dc, x, y) == colour;
    ::ReleaseDC(wnd, dc);
    return found;
}

// Pumps in real time until cond holds, up to 10 s (pages come over the
// network and the engine draws them on its own thread); false if it never did.
template <class F> bool WaitFor(F cond, const char* what)
{
    for (int i = 0; i < 1000; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Run();
    }
    std::fprintf(stderr, "docs_shots: %s was not drawn in 10 s\n", what);
    return false;
}

}  // namespace


std::vector<BYTE> Entry(BYTE kind, BYTE id, BYTE type, BYTE parent, const std::string& name, const std::string& loc = "",
                        BYTE attr = 0)
{
    std::vector<BYTE> e(DOC_LIST_ENTRY_HEAD, 0);
    e[0] = kind;
    memset(&e[1], id, 16);
    e[17] = type;
    e[18] = 3;
    memset(&e[22], parent, 16);
    e[38] = attr;
    e[47] = BYTE(name.size());
    e[48] = BYTE(loc.size());
    e.insert(e.end(), name.begin(), name.end());
    e.insert(e.end(), loc.begin(), loc.end());
    return e;
}

// Names travel in the code page.
std::string Acp(const char* utf8)
{
    return velmora::AcpLiteral(utf8);
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: docs_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
        return 2;
    }
    g_out = argv[1];
    const std::string lang = argv[2];
    if (!StartScreen(argc == 4 ? argv[3] : nullptr, 1280, 800))
        return 1;
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    PlatformTest_UseManualClock();
    PlatformTest_CaptureOutput(TRUE);

    const fs::path home = fs::temp_directory_path() / ("docs_shots_" + std::to_string(getpid()));
    fs::create_directories(home / "Lng");
    for (const char* file : {"English.ini", "SimplifiedChinese.ini"})
        fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / file, home / "Lng" / file);
    const fs::path langFile = home / "Lng" / (lang == "en" ? "English.ini" : "SimplifiedChinese.ini");
    std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nLanguage=" << (lang == "en" ? "English" : "Simplified Chinese")
                                        << "\n";
    setenv("VELMORA_HOME", home.c_str(), 1);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strAppDir = (home.string() + "/").c_str();
    g_strMainIni = (home / "Velmora.ini").c_str();
    g_strLangFile = langFile.c_str();
    LOGFONT lf = {};
    ::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
    g_fontUI.CreateFontIndirect(&lf);
    SkinHost host;
    host.uiFont = &g_fontUI;
    host.text = &LoadLangText;
    host.relabelDialog = &LoadDlgLangText;
    SetSkinHost(host);
    // The shared pages are drawn by the web engine, as in the program.
    velweb::Browser::UseEngine(true);
    webdouble::WebServerDouble webServer;
    if (!webServer.Start()) {
        fprintf(stderr, "docs_shots: the web double did not start\n");
        return 1;
    }

    relayfuzz::UserList users;
    users.Add(12, "alice", 0, 2);
    users.Add(200, "Dana", 1, 0);
    users.Add(204, "Emil", 1, 0);
    CONFERENCE_INFO info{};
    info.wUserID = 12;
    info.bLeadingStatus = 2;
    BYTE config[64] = {};
    SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    GMnFrm* frame = new GMnFrm;
    frame->m_pUserList = &users;
    frame->m_pConfInfo = &info;
    frame->m_pConfConfig = config;
    HWND parent = ::CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                   nullptr, nullptr);
    frame->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
    frame->MoveWindow(0, 0, width, height);
    frame->ShowWindow(SW_SHOW);
    Step(300);
    frame->CreateSidePanels();
    bool ok = frame->m_pDocPanel && frame->m_pWhiteBoard;
    if (ok) {
        // The room's documents as the data server lists them.
        auto* panel = static_cast<CDlgDocPanel*>(frame->m_pDocPanel);
        std::vector<BYTE> wb, web;
        for (auto e : {Entry(1, 1, 1, 0, lang == "en" ? std::string("Quarterly review") : Acp("季度回顾")),
                       Entry(1, 2, 2, 1, lang == "en" ? std::string("Figures.ppt") : Acp("数据.ppt")), Entry(1, 3, 2, 1, "Photo.jpg"),
                       Entry(1, 4, 2, 0, lang == "en" ? std::string("Minutes.txt") : Acp("会议纪要.txt"))})
            wb.insert(wb.end(), e.begin(), e.end());
        for (auto e : {Entry(0, 5, 1, 0, lang == "en" ? std::string("Links") : Acp("链接")),
                       Entry(0, 6, 2, 5, "https://example.org/plan", "", 2),
                       Entry(0, 7, 2, 0, lang == "en" ? std::string("Budget (web)") : Acp("预算(网页)"), "127.0.0.1:8080")})
            web.insert(web.end(), e.begin(), e.end());
        panel->GetTree()->OnListResult(wb.data(), int(wb.size()));
        panel->GetTree()->OnListResult(web.data(), int(web.size()));
        frame->m_pWhiteBoard->NewWhiteBoard();
        frame->ShowDocumentArea();
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAB_FILELIST, BN_CLICKED), 0);
        Step(300);
        ok &= Shot("main_board_tree_" + lang);

        // The tree's context menu on the first folder.
        CDocShareTree* tree = panel->GetTree();
        HTREEITEM folder = tree->GetChildItem(tree->WBRoot());
        CRect r;
        tree->GetItemRect(folder, &r, TRUE);
        bool shot = false;
        PlatformTest_SetMenuIdleHook([&] {
            if (!shot)
                ok &= Shot("tree_menu_" + lang), shot = true;
            PlatformTest_Key(VK_ESCAPE, TRUE);
            PlatformTest_Key(VK_ESCAPE, FALSE);
        });
        tree->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 4, r.top + 4));
        PlatformTest_SetMenuIdleHook(nullptr);
        Run();

        // The share dialog over the main window.
        CDlgDocShare share(1, frame);
        ok &= share.Create(IDD_DOC_SHARE, frame) != FALSE;
        share.CenterWindow();
        Step(100);
        ok &= Shot("doc_share_" + lang);
        share.DestroyWindow();

        // A web document opened for everyone: the shared pages in the document area.
        frame->m_pWebShare->OpenUrl(webServer.Url("/00000007-0007-0707-0707-070707070707/temp_ppt.htm").c_str());
        frame->m_LayoutState.bDocPanel = 2;
        frame->Relayout(TRUE);
        Step(300);
        // Loaded and drawn: both its pictures show.
        if (auto* dlg = dynamic_cast<CDlgWebShare*>(frame->m_pWebShare)) {
            ok &= WaitFor(
                [&] {
                    CWebView* v = dlg->Frame().Views().GetActivePage();
                    return v && !v->GetBusy() && v->Url() != "about:blank" &&
                        Shows(v->GetSafeHwnd(), RGB(220, 40, 40)) && Shows(v->GetSafeHwnd(), RGB(40, 60, 220));
                },
                "the deck page");
        }
        Step(100);
        ok &= Shot("main_web_" + lang);

        // A long page: the view's scroll bar; the mouse resting on the
        // refresh button shows its tooltip.
        if (auto* dlg = dynamic_cast<CDlgWebShare*>(frame->m_pWebShare)) {
            dlg->Frame().EnableControl(1);
            CWebView* v = dlg->Frame().Views().GetActivePage();
            if (v)
                v->Navigate2(webServer.Url("/big.htm").c_str());
            // Loaded and drawn: its first pictures show.
            ok &= v &&
                WaitFor(
                      [&] {
                          return !v->GetBusy() && Shows(v->GetSafeHwnd(), RGB(0, 200, 120)) &&
                              Shows(v->GetSafeHwnd(), RGB(80, 140, 120));
                      },
                      "the long page");
            Step(100);
            CToolBarCtrl& bar = dlg->Frame().ToolBar().GetToolBarCtrl();
            CRect rc;
            bar.GetItemRect(bar.CommandToIndex(ID_WEB_REFRESH), &rc);
            bar.ClientToScreen(&rc);
            PlatformTest_MouseMove(rc.CenterPoint().x, rc.CenterPoint().y);
            // The tooltip comes after its delay (real time), up to 3 s.
            HWND tips = HWND(bar.SendMessage(TB_GETTOOLTIPS));
            for (int i = 0; tips && i < 300 && !::IsWindowVisible(tips); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                Step(10);
            }
            ok &= Shot("main_web_long_" + lang);

            // A page as a browser draws it: colours from an outside style
            // sheet, a line written by its script, a picture and a form.
            webServer.Serve("/shot.css", "text/css",
                            "body{font-family:sans-serif;margin:16px;background:#f4f6fa}"
                            "h1{color:#1040c0;border-bottom:3px solid #1040c0}"
                            "#line{background:#ffd000;padding:6px;font-weight:bold}"
                            "form{margin-top:12px;padding:8px;border:1px solid #999;background:#fff}");
            webServer.Serve("/shot.htm", "text/html; charset=utf-8",
                            "<html><head><meta charset=\"utf-8\"><title>Room plan</title>"
                            "<link rel=\"stylesheet\" href=\"/shot.css\"></head><body>"
                            "<h1>Room plan \xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4</h1><p id=\"line\"></p>"
                            "<p><img src=\"/pic/red.bmp\" width=\"64\" height=\"48\"> A picture.</p>"
                            "<form><label>Name <input name=\"n\" value=\"Dana\"></label> "
                            "<select><option>North</option></select> <button>Book</button></form>"
                            "<script>document.getElementById('line').textContent = "
                            "'Written by the script at ' + new Date(0).toISOString().slice(0, 10);</script>"
                            "</body></html>");
            if (v)
                v->Navigate2(webServer.Url("/shot.htm").c_str());
            // Loaded and drawn: the sheet's background and the picture show.
            ok &= v &&
                WaitFor(
                      [&] {
                          return !v->GetBusy() && v->Url().find("/shot.htm") != std::string::npos &&
                              Shows(v->GetSafeHwnd(), RGB(0xf4, 0xf6, 0xfa)) &&
                              Shows(v->GetSafeHwnd(), RGB(220, 40, 40));
                      },
                      "the styled page");
            PlatformTest_MouseMove(width / 2, height - 4);
            Step(100);
            ok &= Shot("main_web_page_" + lang);

            // The form filled in as a user does: a click into the name
            // field, its text typed over at the keyboard.
            webServer.Serve("/form.htm", "text/html; charset=utf-8",
                            "<html><head><meta charset=\"utf-8\"><title>Booking</title>"
                            "<link rel=\"stylesheet\" href=\"/shot.css\"></head><body><h1>Booking</h1>"
                            "<form action=\"/booked.htm\" method=\"get\"><label>Name <input id=\"n\" name=\"n\""
                            " style=\"width:220px\"></label> <button>Book</button></form>"
                            "<p id=\"echo\">&nbsp;</p><script>document.getElementById('n').oninput = function () {"
                            "document.getElementById('echo').textContent = 'Typed: ' + this.value; };</script>"
                            "</body></html>");
            if (v)
                v->Navigate2(webServer.Url("/form.htm").c_str());
            ok &= v &&
                WaitFor(
                      [&] {
                          return !v->GetBusy() && v->Url().find("/form.htm") != std::string::npos &&
                              Shows(v->GetSafeHwnd(), RGB(0xf4, 0xf6, 0xfa));
                      },
                      "the form page");
            if (v) {
                // The field sits right of its label, under the heading.
                POINT field{130, 90};
                ::ClientToScreen(v->GetSafeHwnd(), &field);
                PlatformTest_Click(field.x, field.y);
                Step(100);
                PlatformTest_TypeText("Dana Okafor");
                Step(100);
                // The page's own script echoes what reached the field.
                auto echoed = std::make_shared<std::string>();
                ok &= WaitFor(
                    [&] {
                        v->Browser().RunScriptForTest("document.getElementById('echo').textContent",
                                                      [echoed](const std::string& t) { *echoed = t; });
                        return *echoed == "Typed: Dana Okafor";
                    },
                    "the typed text");
                Step(100);
            }
            ok &= Shot("main_web_form_" + lang);

            // An address too long for the others typed into the box: not
            // opened, and why is told at the box (the chat is hidden).
            CWebFrame& f = dlg->Frame();
            CRect box;
            f.AddressBox().GetWindowRect(&box);
            PlatformTest_Click(box.left + 20, box.CenterPoint().y);
            f.AddressBox().SetWindowText("");
            PlatformTest_TypeText((webServer.Url("/") + std::string(280, 'a')).c_str());
            Step(100);
            CRect go;
            bar.GetItemRect(bar.CommandToIndex(ID_WEB_GO), &go);
            bar.ClientToScreen(&go);
            PlatformTest_Click(go.CenterPoint().x, go.CenterPoint().y);
            Step(100);
            ok &= f.Notice().IsShown() || (fprintf(stderr, "docs_shots: no tip at the address box\n"), false);
            ok &= Shot("main_web_refused_" + lang);
            // What a follower sees when the presenter's page goes where he
            // cannot follow: his box shows the page he stays on.
            f.HideNotice();
            if (v) {
                f.AddressBox().SetWindowText(v->Url().c_str());
                std::vector<BYTE> p =
                    webshare::NavigateTooLong(v->GetPageId(), webServer.Url("/") + std::string(300, 'b'));
                f.OnShareData(p.data(), int(p.size()));
            }
            Step(100);
            ok &= f.Notice().IsShown() || (fprintf(stderr, "docs_shots: no tip for the follower\n"), false);
            ok &= Shot("main_web_left_behind_" + lang);
        }
    }
    frame->Release();
    if (frame->m_hWnd)
        frame->DestroyWindow();
    delete frame;
    ::DestroyWindow(parent);
    Run();
    fs::remove_all(home);
    if (!ok)
        std::fprintf(stderr, "a picture was not taken\n");
    return ok ? 0 : 1;
}
