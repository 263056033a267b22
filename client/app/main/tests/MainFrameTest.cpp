// The frame: its minimum size, the whole program ending in order when asked
// to stop, and pictures of the main window (English and Chinese, headless
// and on the SDL2 screen under Xvfb) with a notice and a tooltip.
#include "MainTestSupport.h"

#include <sys/wait.h>

#include "ChildProcess.h"
#include "LogText.h"
#include "PictureCompare.h"
#include "ScopeExit.h"
#include "SkinToolTip.h"
#include "TestWait.h"

using namespace maintest;

namespace {

class MainFrameTest : public MainWindowFixture {};

TEST_F(MainFrameTest, MinimumTrackingSizeIs800By600)
{
    PlatformTest_UseManualClock();
    LogIn();
    OpenFrame();
    MINMAXINFO mmi = {};
    ::SendMessage(m_frame, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    EXPECT_EQ(800, mmi.ptMinTrackSize.x);
    EXPECT_EQ(600, mmi.ptMinTrackSize.y);
    // Maximised on the 1280 x 1024 screen, the main dialog fills the client area.
    CRect frameClient, dlg;
    ::GetClientRect(m_frame, &frameClient);
    g_pMainFrm->GetWindowRect(&dlg);
    EXPECT_EQ(frameClient.Size(), dlg.Size());
    EXPECT_TRUE(::IsZoomed(m_frame));
}

TEST_F(MainFrameTest, TheProgramShowsTheMainWindowAndEndsInOrderOnSigterm)
{
    // The program's own folder: its settings and language files.
    std::ofstream(m_home / "Velmora.ini")
        << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << m_server.Port()
        << "\nPromptSeconds=1\nClientTitle=Velmora\n";
    fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", m_home / "skins");
    setenv("VELMORA_DISPLAY", "headless", 1);
    int before = m_server.AcceptedConnections();
    // The restart form: the event named last lives from the login until
    // the window shows.
    std::string event = "E" + std::to_string(getpid());
    ChildProcess p;
    ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "alice", "-", "101", "0", event}));
    p.Send("Aurora-7421");
    const fs::path log = m_home / "log" / "Velmora.log";
    auto trace = [&] { return veltest::ReadText(log.string()); };
    ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find("OrvAp::IntIntnce 7") != std::string::npos; }, 30000))
        << trace();
    EXPECT_TRUE(veltest::WaitUntil([&] {
        HANDLE h = ::OpenEvent(SYNCHRONIZE, FALSE, event.c_str());
        if (h)
            ::CloseHandle(h);
        return h == nullptr;
    }));
    EXPECT_TRUE(m_server.WaitForLoggedIn(1, 10000));
    EXPECT_EQ(before + 1, m_server.AcceptedConnections());
    p.Signal(SIGTERM);
    int st = p.Finish();
    ASSERT_TRUE(WIFEXITED(st)) << p.Output();
    EXPECT_EQ(0, WEXITSTATUS(st)) << p.Output();
    EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    const std::string out = trace();
    EXPECT_NE(std::string::npos, out.find("GCMainFrame::OnCreate 6"));
    EXPECT_NE(std::string::npos, out.find("GMnFram::Release 18,"));
    EXPECT_EQ(std::string::npos, out.find("Aurora-7421"));
}

TEST_F(MainFrameTest, OnTheSdlScreenSigtermStillEndsInOrder)
{
    std::ofstream(m_home / "Velmora.ini")
        << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << m_server.Port()
        << "\nPromptSeconds=1\nClientTitle=Velmora\n";
    fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", m_home / "skins");
    const fs::path log = m_home / "log" / "Velmora.log";
    auto trace = [&] { return veltest::ReadText(log.string()); };
    {
        pid_t xvfb = -1;
        std::string why;
        int display = usertest::StartXvfb(xvfb, why);
        if (display < 0)
            GTEST_SKIP() << "no Xvfb: " << why;
        veltest::ScopeExit stopX([&] {
            if (xvfb > 0) {
                kill(xvfb, SIGTERM);
                waitpid(xvfb, nullptr, 0);
            }
        });
        setenv("VELMORA_DISPLAY", "sdl", 1);
        std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        ChildProcess p;
        p.TakeErrorsToo();
        bool started = p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "alice", "-", "101"});
        setenv("VELMORA_DISPLAY", "headless", 1);
        if (oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        ASSERT_TRUE(started);
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find("OrvAp::IntIntnce 7") != std::string::npos; }, 30000))
            << trace() << p.Output();
        // The SDL screen does not take the signal over: the frame ends in order.
        p.Signal(SIGTERM);
        int st = p.Finish();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace() << p.Output();
        EXPECT_EQ(0, WEXITSTATUS(st)) << trace() << p.Output();
        EXPECT_NE(std::string::npos, trace().find("GMnFram::Release 18,")) << trace();
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    }
}

// ---- pictures ---------------------------------------------------------------------------

const fs::path kShots = fs::path(VELMORA_BIN_DIR).parent_path() / "shots";

class MainWindowPictures : public MainWindowFixture {
protected:
    // The room open, a notice holding and the tooltip of the control
    // panel's mode button shown.
    void Open(const char* lang)
    {
        WriteIni(lang);
        UseLanguage(lang);
        PlatformTest_UseManualClock();
        LogIn();
        OpenFrame();
        PlatformTest_AdvanceAndRun(500);
        GMnFrm* m = g_pMainFrm;
        m->m_noticePopup.ShowNotice(LoadLangText("CTRLS_TOOLTIP_RECORD"));
        for (int i = 0; i < 6; i++)
            PlatformTest_AdvanceAndRun(10);
        CHoverBitmapButton* mode = m->m_pControlPanel->GetModeButton();
        mode->SetTipText(LoadLangText("CTRLS_USERLIST"), LoadLangText("CTRLS_FILELIST"));
        CRect rc;
        mode->GetWindowRect(&rc);
        PlatformTest_MouseMove(rc.CenterPoint().x, rc.CenterPoint().y);
        PlatformTest_AdvanceAndRun(450);
        PlatformTest_RunUntilIdle();
    }
};

TEST_F(MainWindowPictures, HeadlessInEnglishAndChinese)
{
    fs::create_directories(kShots);
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        Open(lang);
        EXPECT_TRUE(g_skinToolTip.IsVisible());
        ASSERT_NE(nullptr, g_pMainFrm->m_noticePopup.GetNotice());
        std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
        fs::path png = kShots / ("main_window_" + tag + ".png");
        EXPECT_TRUE(PlatformTest_SaveDesktopPng(png.c_str()));
        // The room's colour shows between the panels; the control panel's
        // band across the top.
        CRect client;
        g_pMainFrm->GetClientRect(&client);
        EXPECT_EQ(RGB(52, 78, 120), PlatformTest_ClientPixel(g_pMainFrm->m_pControlPanel->GetWnd()->m_hWnd, 2, 40));
        CloseFrame();
        delete g_pMainFrm;
        g_pConfSession = nullptr;
        g_skinToolTip.Hide();
    }
}

TEST_F(MainWindowPictures, OnTheSdlScreenUnderXvfb)
{
    fs::create_directories(kShots);
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen on Xvfb: " << sdl.why;
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        Open(lang);
        std::vector<uint32_t> screen;
        int w = 0, h = 0;
        ASSERT_TRUE(PlatformTest_PresentAndScreenshot(screen, w, h));
        EXPECT_EQ(1280, w);
        EXPECT_EQ(1024, h);
        HBITMAP b = ::CreateBitmap(w, h, 1, 32, screen.data());
        std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
        PlatformTest_SaveBitmapPng(b, (kShots / ("main_window_sdl_" + tag + ".png")).c_str());
        ::DeleteObject(b);
        // What the SDL screen shows is the composed desktop.
        std::vector<uint32_t> desktop;
        int dw = 0, dh = 0;
        ASSERT_TRUE(PlatformTest_DesktopPixels(desktop, dw, dh));
        for (auto& px : screen)
            px &= 0xFFFFFF;
        for (auto& px : desktop)
            px &= 0xFFFFFF;
        EXPECT_LT(picturetest::DifferentShare(screen, desktop), 0.01);
        CloseFrame();
        delete g_pMainFrm;
        g_pConfSession = nullptr;
        g_skinToolTip.Hide();
    }
}

}  // namespace
