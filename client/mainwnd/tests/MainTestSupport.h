// Shared set-up of the main window's tests and benchmark: a program folder
// with the shipped language files and the built skins, the conference
// double with a room, the demo's participants and MCU nodes, the conference
// client wrapped so that its Poll calls are counted (and can be given
// results), a media control that records its calls, the main prompt box
// answered by the test, the stand-in panels made and their call log
// recorded.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfServerDouble.h"
#include "DebugLog.h"
#include "MainFrame.h"
#include "MainStart.h"
#include "Md5Base64.h"
#include "MnFrm.h"
#include "PromptDlg.h"
#include "SkinHost.h"
#include "avengine.h"
#include "platform_test.h"
#include "standins/StandInLog.h"
#include "standins/StandIns.h"
#include "TestWait.h"

namespace maintest {

namespace fs = std::filesystem;

// ---- the conference client, its Poll counted ----------------------------------------

struct PollCounter {
    std::mutex mu;
    int calls = 0;
    std::deque<int> forced;        // results given before the real client is asked
    std::function<void()> during;  // run inside the next Poll (as an observer would)
    std::vector<IConfManagerSink*> observers;
    // Polls running now, and clients destroyed while one ran (the caller
    // released the client under its own feet).
    int inside = 0;
    int destroyedInside = 0;
};
inline PollCounter& Polls()
{
    static PollCounter p;
    return p;
}

class CountingManager final : public IConfManager {
public:
    explicit CountingManager(IConfManager* real) : r(real) {}
    virtual ~CountingManager() = default;
    IConfManager* r;
    void SetObserver(IConfManagerSink* p) override
    {
        Polls().observers.push_back(p);
        r->SetObserver(p);
    }
    IConfUserList* GetUserList() override { return r->GetUserList(); }
    CONFERENCE_INFO* GetConfInfo() override { return r->GetConfInfo(); }
    int ConnectServers(const ST_SERVER_ADDR* a, int n, const char* v, char* sv) override
    {
        return r->ConnectServers(a, n, v, sv);
    }
    int Connect(const char* a, WORD p, const char* v, char* sv, ST_SERVER_ADDR** s) override
    {
        return r->Connect(a, p, v, sv, s);
    }
    int GetUpdateServerAddr(DWORD a, DWORD b, DWORD c, DWORD d, const char* v, DWORD id, ST_UPDATE_SERVER** u) override
    {
        return r->GetUpdateServerAddr(a, b, c, d, v, id, u);
    }
    int GetConfList(const char* u, const char* p, ST_CONF_LIST_ITEM** l, int* t) override
    {
        return r->GetConfList(u, p, l, t);
    }
    void FreeConfList() override { r->FreeConfList(); }
    ST_MCU_INFO* GetMCUList(int* n) override { return r->GetMCUList(n); }
    int Login(DWORD id, const char* u, const char* p, BYTE f) override { return r->Login(id, u, p, f); }
    WORD GetKickLeftTime() override { return r->GetKickLeftTime(); }
    int GetCachedData(BYTE* b, int n) override { return r->GetCachedData(b, n); }
    BOOL UpdateDevice(BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE f) override
    {
        return r->UpdateDevice(a, b, c, d, e, f);
    }
    BOOL ObtainLeading() override { return r->ObtainLeading(); }
    BOOL AbandonLeading() override { return r->AbandonLeading(); }
    BOOL AwardLeading(WORD u, BYTE s) override { return r->AwardLeading(u, s); }
    BOOL ObtainChair(const BYTE* p) override { return r->ObtainChair(p); }
    BOOL AbandonChair() override { return r->AbandonChair(); }
    BOOL LockConf(bool l) override { return r->LockConf(l); }
    BOOL KickUser(WORD u, WORD t, const char* s) override { return r->KickUser(u, t, s); }
    BOOL TransmitData(WORD d, WORD t, const void* p, WORD n) override { return r->TransmitData(d, t, p, n); }
    BOOL RecvVideo(WORD u) override { return r->RecvVideo(u); }
    BOOL BroadcastVideo(WORD u, BYTE s) override { return r->BroadcastVideo(u, s); }
    BOOL RequestSpeak(bool a) override { return r->RequestSpeak(a); }
    BOOL AwardSpeak(WORD u, BYTE s) override { return r->AwardSpeak(u, s); }
    BOOL SetConfMode(BYTE m) override { return r->SetConfMode(m); }
    BOOL SendCommand356() override { return r->SendCommand356(); }
    BOOL GetConfPrivateData(WORD o, WORD s) override { return r->GetConfPrivateData(o, s); }
    BOOL SetConfPrivateData(WORD o, WORD l, const void* p, BYTE f) override
    {
        return r->SetConfPrivateData(o, l, p, f);
    }
    BOOL GetUserPrivateData(WORD u, WORD o, WORD s) override { return r->GetUserPrivateData(u, o, s); }
    BOOL SetUserPrivateData(WORD u, WORD o, WORD l, const void* p, BYTE f) override
    {
        return r->SetUserPrivateData(u, o, l, p, f);
    }
    BOOL SetConfConfigInfo(WORD o, WORD l, const void* p, BYTE a, BYTE b) override
    {
        return r->SetConfConfigInfo(o, l, p, a, b);
    }
    void Close() override { r->Close(); }
    int Poll() override
    {
        if (auto f = std::move(Polls().during)) {
            Polls().during = nullptr;
            f();
        }
        {
            std::lock_guard<std::mutex> g(Polls().mu);
            ++Polls().calls;
            if (!Polls().forced.empty()) {
                int v = Polls().forced.front();
                Polls().forced.pop_front();
                return v;
            }
        }
        // Only the counter after the call: a release inside it has deleted this wrapper.
        ++Polls().inside;
        const int result = r->Poll();
        --Polls().inside;
        return result;
    }
};

inline IConfManager* CreateCounting()
{
    return new CountingManager(Zel_CreateConfManager());
}
inline void DestroyCounting(IConfManager* m)
{
    auto* c = static_cast<CountingManager*>(m);
    if (Polls().inside)
        ++Polls().destroyedInside;
    Zel_DestroyConfManager(c->r);
    delete c;
}

// ---- a media control that records its calls ---------------------------------------------

inline std::vector<std::string>& MediaCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The capture devices behind the fake controls: whether they open, and
// what they were asked (apart from the media calls).
struct FakeDevices {
    bool audioOk = true;
    bool videoOk = true;
    std::vector<std::string> calls;
};
inline FakeDevices& Devices()
{
    static FakeDevices d;
    return d;
}

class FakeAudioStream : public IAudioStream {
public:
    int StartCapture(int n) override
    {
        Devices().calls.push_back("audio.StartCapture(" + std::to_string(n) + ")");
        return Devices().audioOk ? 1 : 0;
    }
    void StopCapture() override { Devices().calls.push_back("audio.StopCapture()"); }
    int StartPlay(int n) override
    {
        Devices().calls.push_back("audio.StartPlay(" + std::to_string(n) + ")");
        return 1;
    }
    void StopPlay() override { Devices().calls.push_back("audio.StopPlay()"); }
    int GetParam(int, int*) override { return 0; }
    int SetParam(int, int*) override { return 0; }
    int GetRemoteVolume(WORD) override { return 0; }
    BOOL SetRemoteVolume(WORD, int) override { return TRUE; }
    int GetRemoteLevel(WORD) override { return 0; }
    void SetPlayDataCallback(void*, int (*)(void*, const BYTE*, int)) override {}
};

class FakeVideoLocal : public IVideoLocal {
public:
    BOOL StartCapture(int device, int encoder, int, int fps, int, int, int, int, int, int w, int h) override
    {
        Devices().calls.push_back("video.StartCapture(" + std::to_string(device) + ", " + std::to_string(encoder) +
                                  ", " + std::to_string(fps) + ", " + std::to_string(w) + "x" +
                                  std::to_string(h) + ")");
        return Devices().videoOk;
    }
    void SetVideoWidth(BYTE b) override { Devices().calls.push_back("video.SetVideoWidth(" + std::to_string(b) + ")"); }
    int ShowProperty(HWND) override { return 0; }
    int GetInputCount() override { return 1; }
    int GetInputName(int, char*, int) override { return 0; }
    int SetVideoInput(int) override { return 0; }
    int GetSizeCount() override { return 0; }
    int GetSize(int, int*) override { return 0; }
    void SetFec(BOOL, int, int) override {}
    void SetBitRate(int) override {}
    int SetFrameRate(int) override { return 0; }
    void StopCapture() override { Devices().calls.push_back("video.StopCapture()"); }
};

class FakeMediaControl : public IMediaControl {
public:
    void Note(const std::string& s) { MediaCalls().push_back(s); }
    BOOL Init() override { return TRUE; }
    void Uninit() override {}
    void SetNotify(IMediaControlNotify* p) override { Note(p ? "SetNotify(sink)" : "SetNotify(NULL)"); }
    IAudioStream* GetAudioStream() override { return &m_audio; }
    IVideoLocal* GetVideoLocal() override { return &m_video; }
    IVideoRemote* GetVideoRemote(WORD) override { return nullptr; }
    BOOL LoginMediaServer(WORD id, const char* host, WORD port, DWORD key) override
    {
        Note("Login(" + std::to_string(id) + ", " + (host ? host : "") + ":" + std::to_string(port) + ", " +
             std::to_string(key) + ")");
        return TRUE;
    }
    BOOL LogoutMediaServer() override
    {
        Note("LogoutMediaServer");
        return TRUE;
    }
    void SetForceTcp(BOOL on) override { Note("SetForceTcp(" + std::to_string(on) + ")"); }
    FakeAudioStream m_audio;
    FakeVideoLocal m_video;
    BOOL StartRecvAudio(WORD, DWORD) override { return TRUE; }
    BOOL StopRecvAudio(WORD) override { return TRUE; }
    BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM) override { return TRUE; }
    BOOL StopRecvVideo(WORD id) override
    {
        Note("StopRecvVideo(" + std::to_string(id) + ")");
        return TRUE;
    }
    BOOL SetRender(WORD, BOOL) override { return TRUE; }
    void SetRecorder(BOOL on, IMediaRecordSink*) override { Note(on ? "SetRecorder(1)" : "SetRecorder(0)"); }
    void SetRecordLocalAudio(BOOL) override {}
    void CloseSocket() override {}
    BOOL QueryReady() override { return TRUE; }
};

inline IMediaControl* CreateFakeMedia(int)
{
    MediaCalls().push_back("create");
    return new FakeMediaControl;
}
inline void DestroyFakeMedia(IMediaControl* p)
{
    MediaCalls().push_back("destroy");
    delete p;
}

// ---- the prompt box, answered by the test ---------------------------------------------

struct PromptCall {
    std::string title, message;
    int seconds, mode;
};
inline std::vector<PromptCall>& Prompts()
{
    static std::vector<PromptCall> p;
    return p;
}
// What the next prompt answers (and does while it is open).
inline std::function<int(const PromptCall&)>& PromptAnswer()
{
    static std::function<int(const PromptCall&)> f;
    return f;
}

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// ---- the program's start, shared with the client processes of two-client tests ------------

// The language file, the UI font and the skinned toolkit's texts, as the
// program sets them up.
inline void UseLanguageFile(const fs::path& file)
{
    g_strLangFile = file.c_str();
    if (!g_fontUI.GetSafeHandle()) {
        LOGFONT lf;
        if (!SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
            memset(&lf, 0, sizeof lf);
            lf.lfHeight = -11;
            strcpy(lf.lfFaceName, "System");
        }
        g_fontUI.CreateFontIndirect(&lf);
    }
    SkinHost host;
    host.uiFont = &g_fontUI;
    host.text = &LoadLangText;
    host.relabelDialog = &LoadDlgLangText;
    host.log = [](const char* line) { WriteLog("%s", line); };
    SetSkinHost(host);
}

// The main window object, then the login to room 101 on the local server:
// 0, or the step that failed (2 connect, 3 room list, 4 login).
inline int LogInToRoom(const char* user, const char* password)
{
    CreateMainObject();
    char err[256] = {};
    if (!g_pMainFrm || g_pMainFrm->Connect("127.0.0.1", err) != 0)
        return 2;
    ST_CONF_LIST_ITEM* list = nullptr;
    int count = 0;
    if (!g_pMainFrm->GetConfList(user, password, &list, count))
        return 3;
    delete[] list;
    WORD left = 0;
    return g_pMainFrm->Login(101, user, password, left, 0) == 0 ? 0 : 4;
}

// The main window object gone, with the program's conference wrapper.
inline void DeleteMainWindow()
{
    if (g_pMainFrm) {
        if (g_pMainFrm->m_hWnd)
            g_pMainFrm->DestroyWindow();
        delete g_pMainFrm;
    }
    g_pConfSession = nullptr;
    PlatformTest_RunUntilIdle();
}

// A client process's end: its frame closed and the main window object gone,
// on the thread that owns them.
inline void EndClientWindows()
{
    if (HWND frame = ::FindWindow(nullptr, "Velmora"))
        ::DestroyWindow(frame);
    PlatformTest_RunUntilIdle();
    DeleteMainWindow();
}

// ---- the fixture ---------------------------------------------------------------------------

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        static int n = 0;
        m_home =
            fs::path(::testing::TempDir()) / ("velmainwnd_" + std::to_string(getpid()) + "_" + std::to_string(n++));
        fs::remove_all(m_home);
        fs::create_directories(m_home / "Lng");
        for (const char* lang : {"English.ini", "SimplifiedChinese.ini"})
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang, m_home / "Lng" / lang);
        ASSERT_TRUE(fs::exists(fs::path(VELMORA_BIN_DIR) / "skins" / "res" / "195.bmp")) << "skins missing";
        setenv("VELMORA_HOME", m_home.c_str(), 1);
        ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
        ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);

        confdouble::Account alice;
        alice.name = "alice";
        alice.digest = MD5String("Aurora-7421");
        alice.userId = 12;  // media ids are user ids plus the camera channel 0..3
        alice.userType = 0;
        m_server.AddAccount(alice);
        m_server.AddRoom(101, "Project Aurora", 20, 3);
        const char* names[] = {"Dana (demo)", "Emil (demo)", "Farah (demo)"};
        for (int i = 0; i < 3; i++) {
            ST_USER_INFO u{};
            u.wUserID = WORD(200 + 4 * i);
            strcpy(u.szUserName, names[i]);
            u.bUserType = 1;
            m_server.AddRosterUser(u);
        }
        m_server.ConfInfo().wMCUID = 1;
        m_server.AddMCU(2, 1, "North Site", 1);
        m_server.AddMCU(3, 1, "South Site", 2);
        m_server.AddMCU(4, 3, "South Annex", 0);
        m_server.AddMCU(9, 8, "Elsewhere", 0);  // not below the conference's node
        ASSERT_NE(0, m_server.Start());
        WriteIni("English.ini");

        ResetAppGlobals();
        g_strAppDir = ProgramDrivePath();
        UseLanguage("English.ini");
        PlatformTest_CaptureOutput(TRUE);
        PlatformTest_TakeConsoleOutput();
        SetConfManagerFactory(&CreateCounting, &DestroyCounting);
        SetMediaControlFactory(&CreateFakeMedia, &DestroyFakeMedia);
        Polls().calls = 0;
        Polls().forced.clear();
        Polls().observers.clear();
        Polls().inside = 0;
        Polls().destroyedInside = 0;
        MediaCalls().clear();
        Devices() = FakeDevices{};
        Prompts().clear();
        PromptAnswer() = nullptr;
        SetPromptBoxRunner([](const CString& title, const CString& message, int seconds, int mode, CWnd*) {
            PromptCall c{std::string(title), std::string(message), seconds, mode};
            Prompts().push_back(c);
            return PromptAnswer() ? PromptAnswer()(c) : IDOK;
        });
        StandInRecord(true);
        SetPanelFactory(&StandInFactory());
    }
    void TearDown() override
    {
        DiscardMainWindow();
        SetPanelFactory(nullptr);
        StandInRecord(false);
        SetPromptBoxRunner(nullptr);
        SetMediaControlFactory(nullptr, nullptr);
        SetConfManagerFactory(nullptr, nullptr);
        SetSkinHost(SkinHost{});
        PlatformTest_CaptureOutput(FALSE);
        PlatformTest_UseRealClock();
        m_server.Stop();
        ::SetCurrentDirectory(m_oldDir);
        fs::remove_all(m_home);
    }

    void WriteIni(const char* lang)
    {
        std::ofstream(m_home / "Velmora.ini")
            << "[ClientInfo]\nLanguage=" << (std::string(lang) == "English.ini" ? "English" : "Simplified Chinese")
            << "\nclientversion=1.0.0.1\nport=" << m_server.Port() << "\nClientTitle=Velmora\n";
    }
    void UseLanguage(const char* lang) { UseLanguageFile(m_home / "Lng" / lang); }

    // The program's start: the main window object, then the login.
    void LogIn(const char* user = "alice", const char* password = "Aurora-7421")
    {
        ASSERT_EQ(0, LogInToRoom(user, password));
    }
    void OpenFrame()
    {
        ASSERT_TRUE(ShowMainFrame("Velmora"));
        m_frame = ::FindWindow(nullptr, "Velmora");
        PlatformTest_RunUntilIdle();
    }
    void CloseFrame()
    {
        if (m_frame && ::IsWindow(m_frame))
            ::DestroyWindow(m_frame);
        m_frame = nullptr;
        PlatformTest_RunUntilIdle();
    }
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(CWnd::FromHandlePermanent(m_frame)); }
    // The frame closed and the main window object gone (with the program's
    // conference wrapper), so the next login starts afresh.
    void DiscardMainWindow()
    {
        CloseFrame();
        DeleteMainWindow();
    }

    // ---- pictures of the main window ----
    // Headless at 1280 x 1024 and, when the pictures are kept (dir set) and a
    // graphical session (Xvfb) is there, the SDL2 screen at 1280 x 1024 and
    // 1024 x 768; each in English and Chinese.
    struct PicturePass {
        bool sdl;
        int cx, cy;
        const char* lang;
        std::string tag;  // "en", "zh_sdl_1024", ...
    };
    static std::vector<PicturePass> PicturePasses(const char* dir)
    {
        std::vector<std::pair<int, int>> sdlSizes;
        if (dir && *dir && getenv("DISPLAY"))
            sdlSizes = {{1280, 1024}, {1024, 768}};
        std::vector<PicturePass> out;
        for (int i = -1; i < int(sdlSizes.size()); i++)
            for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
                PicturePass p{i >= 0, i >= 0 ? sdlSizes[i].first : 1280, i >= 0 ? sdlSizes[i].second : 1024, lang,
                              std::string(lang) == "English.ini" ? "en" : "zh"};
                if (p.sdl)
                    p.tag += "_sdl_" + std::to_string(p.cx);
                out.push_back(p);
            }
        return out;
    }
    // The pass's screen and language; false (a failure added) when the SDL
    // screen cannot start.
    bool EnterPicturePass(const PicturePass& p)
    {
        RECT screenRect = {0, 0, p.cx, p.cy};
        PlatformTest_SetMonitors(&screenRect, 1);
        if (p.sdl) {
            std::string err;
            if (!PlatformTest_UseSdlDisplay(&err)) {
                ADD_FAILURE() << "SDL screen: " << err;
                return false;
            }
        }
        WriteIni(p.lang);
        UseLanguage(p.lang);
        return true;
    }
    // The main window gone, back on the standard headless screen.
    void LeavePicturePass(const PicturePass& p)
    {
        DiscardMainWindow();
        if (p.sdl)
            PlatformTest_UseHeadlessDisplay();
        RECT standard = {0, 0, 1280, 1024};
        PlatformTest_SetMonitors(&standard, 1);
    }
    // What the pass's screen shows (the SDL2 window's own pixels there),
    // as wide as the screen; saved to path when pictures are kept.
    static void SavePassPicture(const PicturePass& p, const char* dir, const std::string& path)
    {
        PlatformTest_RunUntilIdle();
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (p.sdl) {
            ASSERT_TRUE(PlatformTest_PresentAndScreenshot(px, w, h));
            EXPECT_EQ(p.cx, w);
            for (uint32_t& c : px)
                c &= 0xFFFFFF;
            HBITMAP b = ::CreateBitmap(w, h, 1, 32, px.data());
            EXPECT_TRUE(PlatformTest_SaveBitmapPng(b, path.c_str())) << path;
            ::DeleteObject(b);
            return;
        }
        ASSERT_TRUE(PlatformTest_DesktopPixels(px, w, h));
        EXPECT_EQ(p.cx, w);
        if (dir && *dir) {
            EXPECT_TRUE(PlatformTest_SaveDesktopPng(path.c_str())) << path;
        }
    }

    fs::path m_home;
    char m_oldDir[1024] = {};
    confdouble::ConfServerDouble m_server;
    HWND m_frame = nullptr;
};

// The main window's own video rotation, run until its thread has posted one
// swap of `window` to `id`: the id's camera is listed, the rotation holds
// only that window and that id, and the manual clock moves on a second at a
// time until the post waits in the window's queue. The rotation thread is
// stopped again; the swap stays posted and pending.
inline bool PostRotationSwap(GMnFrm* m, IVideoWindow* window, WORD id)
{
    CVideoCycle* cycle = m->GetVideoCycle();
    cycle->Close();
    m->m_pUserList->Lock();
    if (ST_USER_INFO* u = m->m_pUserList->FindUser(WORD(id & ~3)))
        u->device.bHasVideo |= BYTE(1 << (id & 3));
    m->m_pUserList->Unlock();
    cycle->PushBackVideo(id);
    if (cycle->GetQueue() != std::vector<WORD>{id})
        return false;
    cycle->AddCycleWindow(window);
    MSG msg;
    const bool posted = veltest::WaitUntil(
        [&] {
            if (::PeekMessage(&msg, m->m_hWnd, WM_CYCLE_SWAP, WM_CYCLE_SWAP, PM_NOREMOVE))
                return true;
            PlatformTest_AdvanceClock(1000);
            return false;
        },
        10000);
    cycle->RemoveAllCycleWindow();
    return posted && WORD(msg.lParam) == id;
}

}  // namespace maintest
