// Pictures of the command dialogs over the main window, for looking at and
// keeping as references (not a test):
//   commands_shots OUTDIR en|zh [WIDTHxHEIGHT]
// The chair's popup 1111, the chair password prompt, the room presets, a
// preset's transfer, and roomhop's window. On the headless screen by
// default; with DISPLAY set and VELMORA_DISPLAY=sdl on a real (or Xvfb)
// screen.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppGlobals.h"
#include "DlgChairPassword.h"
#include "DlgRoomConfig.h"
#include "LangText.h"
#include "MainCommands.h"
#include "PromptDlg.h"
#include "RelayRecords.h"
#include "RoomHopDlg.h"
#include "ShotTool.h"
#include "SkinHost.h"
#include "fuzz/RelayDispatchFuzz.h"
#include "platform_test.h"

namespace fs = std::filesystem;

namespace {

using namespace shots;

// roomhop's process layer: a caller that has ended, nothing started.
struct QuietSystem : IRoomHopSystem {
    void OpenCaller(DWORD, const std::string&) override {}
    bool CallerAlive() override { return true; }
    bool TerminateCaller() override { return true; }
    bool Launch(const std::vector<std::string>&, const std::string*) override { return true; }
    bool EventExists(const char*) override { return false; }
    DWORD OwnPid() override { return 1; }
};

void Step(int ms)
{
    PlatformTest_AdvanceAndRun(ULONGLONG(ms));
    Run();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: commands_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
        return 2;
    }
    g_out = argv[1];
    const std::string lang = argv[2];
    if (!StartScreen(argc == 4 ? argv[3] : nullptr, 1280, 800))
        return 1;
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    PlatformTest_UseManualClock();
    PlatformTest_CaptureOutput(TRUE);

    // A home of our own: the language files and a main ini with two presets.
    const fs::path home = fs::temp_directory_path() / ("commands_shots_" + std::to_string(getpid()));
    fs::create_directories(home / "Lng");
    for (const char* file : {"English.ini", "SimplifiedChinese.ini"})
        fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / file, home / "Lng" / file);
    const fs::path langFile = home / "Lng" / (lang == "en" ? "English.ini" : "SimplifiedChinese.ini");
    std::ofstream(home / "Velmora.ini")
        << "[ClientInfo]\nLanguage=" << (lang == "en" ? "English" : "Simplified Chinese")
        << "\n[RoomConfig]\nRoomCount=2\n"
           "RoomName0=Weekly Planning\nRoomIP0=10.0.0.5\nRoomID0=102\nUserName0=bob\nUserPassw0=secret\n"
           "PromptMsg0=To the planning meeting\n"
           "RoomName1=Design Review\nRoomIP1=10.0.0.7\nRoomID1=215\nUserName1=carol\nUserPassw1=other\n"
           "PromptMsg1=\n";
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

    // The main window of a chair, in a room of four, with the stand-in
    // panels (labelled): the dialogs are what these pictures show.
    relayfuzz::UserList users;
    users.Add(12, "alice", 0, 0);
    users.Add(200, "Dana", 1, 0);
    users.Add(204, "Emil", 1, 2);
    users.Add(208, "Farah", 1, 0);
    CONFERENCE_INFO info{};
    info.wUserID = 12;
    info.bUserType = 0;
    BYTE config[64] = {};
    config[16] = config[17] = 1;  // rights 17 and 18
    // The media start's box (no media server here) answers at once.
    SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    SetPanelFactory(&StandInFactory());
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

    bool ok = true;
    // Popup 1111 below its button's place, pictured once painted.
    {
        HMENU menu = BuildControlPanelPopup(frame, 1111);
        bool shot = false;
        PlatformTest_SetMenuIdleHook([&] {
            if (!shot)
                ok &= Shot("popup1111_" + lang), shot = true;
            PlatformTest_Key(VK_ESCAPE, TRUE);
            PlatformTest_Key(VK_ESCAPE, FALSE);
        });
        ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 300, height / 2 - 200, 0, frame->m_hWnd, nullptr);
        PlatformTest_SetMenuIdleHook(nullptr);
        ::DestroyMenu(menu);
        Run();
    }
    // The chair password prompt.
    {
        CDlgChairPassword dlg(frame);
        ok &= dlg.Create(IDD_CHAIR_PASSWORD, frame) != FALSE;
        Step(100);
        ok &= Shot("chair_password_" + lang);
        dlg.DestroyWindow();
    }
    // The presets, and the first one's transfer of Emil.
    {
        CDlgRoomConfig presets(frame);
        ok &= presets.Create(IDD_ROOM_CONFIG, frame) != FALSE;
        presets.CenterWindow();
        presets.ShowWindow(SW_SHOW);
        Step(100);
        ok &= Shot("room_presets_" + lang);
        CDlgRoomEdit edit(frame);
        edit.m_nMode = 3;
        edit.m_strings = presets.m_presets[0];
        edit.m_strings[3] = "Emil";
        ok &= edit.Create(IDD_ROOM_EDIT, frame) != FALSE;
        edit.CenterWindow();
        edit.ShowWindow(SW_SHOW);
        Step(100);
        ok &= Shot("room_transfer_" + lang);
        edit.DestroyWindow();
        presets.DestroyWindow();
    }
    // roomhop's window, its first step shown.
    {
        g_strRoomHopLangFile = langFile.c_str();
        QuietSystem system;
        CRoomHopDlg dlg(&system, g_strAppDir);
        char a0[] = "roomhop", a1[] = "4242", a2[] = "10.0.0.5", a3[] = "102", a4[] = "To the planning meeting",
             a5[] = "bob", a6[] = "";
        char* args[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
        ok &= dlg.ParseCommandLine(7, args, nullptr) != FALSE;
        dlg.m_bValid = TRUE;
        ok &= dlg.Create(IDD_ROOMHOP_DIALOG, nullptr) != FALSE;
        dlg.CenterWindow();
        dlg.ShowWindow(SW_SHOW);
        Step(100);
        ok &= Shot("roomhop_" + lang);
        dlg.DestroyWindow();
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
