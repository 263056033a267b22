// slatepad-controls: the whiteboard's strip controls in one window on the
// screen (SDL2 when a graphical session exists), for a person to try them.
// Started by hand; not installed.
//   slatepad-controls                    the window, until it is closed
//   slatepad-controls --lang zh          with Chinese board names (en, the default: English)
//   slatepad-controls --shot out.png     the window drawn once, saved as a PNG, then exit
//   slatepad-controls --page dialogs     the dialog controls instead of the strips (a shot
//                                        shows the palette open and a prompt box)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogDemo.h"
#include "StripDemo.h"
#include "platform_test.h"

namespace {

class CStripDemoApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        const char* shot = nullptr;
        const slatedemo::DemoTexts* texts = &slatedemo::kEnglish;
        bool dialogs = false;
        std::vector<std::string> argv;
        std::string arg;
        bool quoted = false, any = false;
        for (const char* p = m_lpCmdLine ? m_lpCmdLine : ""; *p; ++p) {
            if (*p == '"') {
                quoted = !quoted;
                any = true;
            } else if (*p == ' ' && !quoted) {
                if (any)
                    argv.push_back(arg);
                arg.clear();
                any = false;
            } else {
                arg += *p;
                any = true;
            }
        }
        if (any)
            argv.push_back(arg);
        for (size_t i = 0; i < argv.size(); ++i) {
            if (argv[i] == "--shot" && i + 1 < argv.size()) {
                shot = argv[++i].c_str();
            } else if (argv[i] == "--page" && i + 1 < argv.size()) {
                const std::string page = argv[++i];
                if (page != "strips" && page != "dialogs")
                    return Fail("--page takes strips or dialogs");
                dialogs = page == "dialogs";
            } else if (argv[i] == "--lang" && i + 1 < argv.size()) {
                texts = slatedemo::DemoTextsFor(argv[++i].c_str());
                if (!texts)
                    return Fail("--lang takes en or zh");
            } else {
                return Fail("usage: slatepad-controls [--lang en|zh] [--page strips|dialogs] [--shot file.png]");
            }
        }
        std::string path = shot ? std::filesystem::absolute(shot).string() : "";
        ::InitCommonControls();
        // The skinned controls read their skins from the working folder:
        // the program's own, as the whiteboard's host program runs.
        char self[MAX_PATH];
        const DWORD n = ::GetModuleFileName(NULL, self, sizeof self);
        if (n > 0 && n < sizeof self) {
            if (char* slash = std::strrchr(self, '\\')) {
                *slash = 0;
                ::SetCurrentDirectory(self);
            }
        }
        if (dialogs) {
            const slatedemo::DialogTexts& dt =
                texts == &slatedemo::kChinese ? slatedemo::kDialogChinese : slatedemo::kDialogEnglish;
            m_dialogs = new slatedemo::CDialogDemoWnd(dt);
            if (!m_dialogs->Make(40, 30))
                return Fail("the window could not be made");
            if (!shot) {
                m_pMainWnd = m_dialogs;
                return TRUE;
            }
            BOOL ok = m_dialogs->SaveShot(path.c_str(), TRUE);
            m_dialogs->DestroyWindow();
            std::printf("%s %s (%s)\n", ok ? "saved" : "could not save", path.c_str(),
                        PlatformTest_DisplayName().c_str());
            m_nExit = ok ? 0 : 1;
            return FALSE;
        }
        m_wnd = new slatedemo::CStripDemoWnd(*texts);
        if (!m_wnd->Make(40, 30))
            return Fail("the window could not be made");
        if (!shot) {
            m_pMainWnd = m_wnd;
            return TRUE;
        }
        PlatformTest_RunUntilIdle();
        BOOL ok = PlatformTest_SaveWindowPng(m_wnd->m_hWnd, path.c_str());
        m_wnd->DestroyWindow();
        std::printf("%s %s (%s)\n", ok ? "saved" : "could not save", path.c_str(),
                    PlatformTest_DisplayName().c_str());
        m_nExit = ok ? 0 : 1;
        return FALSE;
    }
    int ExitInstance() override
    {
        delete m_wnd;
        m_wnd = nullptr;
        delete m_dialogs;
        m_dialogs = nullptr;
        return m_nExit;
    }

private:
    BOOL Fail(const char* why)
    {
        std::fprintf(stderr, "slatepad-controls: %s\n", why);
        m_nExit = 2;
        return FALSE;
    }
    slatedemo::CStripDemoWnd* m_wnd = nullptr;
    slatedemo::CDialogDemoWnd* m_dialogs = nullptr;
    int m_nExit = 0;
};

CStripDemoApp theApp;

}  // namespace
