#include "OrvApp.h"

#include "DebugLog.h"
#include "platform_internal.h"
#include "velweb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int s_argc = 0;
char** s_argv = nullptr;

// glibc hands the argument vector to the program's initialisers: keep it,
// so that the password can be wiped where the process list reads it (unless
// the program took its arguments aside already).
void KeepArguments(int argc, char** argv, char**)
{
    if (s_argv)
        return;
    s_argc = argc;
    s_argv = argv;
}
__attribute__((section(".init_array"), used)) void (*s_keepArguments)(int, char**, char**) = KeepArguments;

// Copies text into a field of size+1 bytes; FALSE when it does not fit.
BOOL CopyField(char* field, size_t max, const char* text)
{
    size_t n = strlen(text);
    if (n > max)
        return FALSE;
    memcpy(field, text, n + 1);
    return TRUE;
}

BOOL ReadPasswordLine(FILE* in, char* field, const char** refusal)
{
    *refusal = "no password on standard input";
    if (!in)
        return FALSE;
    char line[LOGIN_TEXT_MAX + 3];
    if (!fgets(line, sizeof line, in))
        return FALSE;
    *refusal = "the password on standard input is too long";
    size_t n = strlen(line);
    bool ended = n > 0 && line[n - 1] == '\n';
    if (!ended && !feof(in)) {
        // Longer than the field: refuse, and drop the rest of the line.
        int c;
        while ((c = fgetc(in)) != EOF && c != '\n') {}
        memset(line, 0, sizeof line);
        return FALSE;
    }
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
    BOOL ok = CopyField(field, LOGIN_TEXT_MAX, line);
    memset(line, 0, sizeof line);
    return ok;
}

}  // namespace

void TakeArgumentsAside(int argc, char** argv)
{
    // The kept copy; its password is wiped once parsed.
    char** copy = static_cast<char**>(malloc((size_t(argc) + 1) * sizeof(char*)));
    if (!copy)
        abort();
    for (int i = 0; i < argc; i++)
        copy[i] = strdup(argv[i]);
    copy[argc] = nullptr;
    if (argc >= 4 && strcmp(argv[3], "-") != 0)
        memset(argv[3], 0, strlen(argv[3]));
    s_argc = argc;
    s_argv = copy;
}

int AppArgc()
{
    return s_argc;
}
char** AppArgv()
{
    return s_argv;
}

BOOL ParseLoginArguments(int argc, char** argv, LoginData* data, char eventName[EVENT_NAME_MAX + 1],
                         FILE* passwordInput, const char** refusal)
{
    const char* dummy = nullptr;
    if (!refusal)
        refusal = &dummy;
    *refusal = nullptr;
    if (argc < 4) {
        WriteLog("Bad command params\n");
        return FALSE;
    }
    WriteLog("Command Line Params Count = %d", argc);
    for (int i = 0; i < argc; i++) {
        // An over-long entry is refused below and not echoed here.
        size_t limit = i == 6 ? EVENT_NAME_MAX : LOGIN_TEXT_MAX;
        if (i == 3)
            WriteLog(" %s", LOG_SECRET);
        else if (i > 0 && strlen(argv[i]) > limit)
            WriteLog(" <%zu characters>", strlen(argv[i]));
        else
            WriteLog(" %s", argv[i]);
    }
    WriteLog("\n");

    LoginData d{};
    char ev[EVENT_NAME_MAX + 1] = {};
    BOOL ok = CopyField(d.szServer, LOGIN_TEXT_MAX, argv[1]) && CopyField(d.szUserName, LOGIN_TEXT_MAX, argv[2]);
    const char* tooLong = "the command line text is too long";
    *refusal = tooLong;
    if (ok) {
        if (!strcmp(argv[3], "-"))
            ok = ReadPasswordLine(passwordInput, d.szPassword, refusal);
        else
            ok = CopyField(d.szPassword, LOGIN_TEXT_MAX, argv[3]);
    }
    // The password leaves the argument vector whatever happens next.
    memset(argv[3], 0, strlen(argv[3]));
    if (!ok) {
        WriteLog("Command line text too long or password missing\n");
        memset(&d, 0, sizeof d);
        return FALSE;
    }
    if (argc >= 5)
        d.dwConfID = DWORD(strtol(argv[4], nullptr, 10));
    d.dwFlag = 0;
    if (argc >= 6)
        d.dwFlag = DWORD(strtol(argv[5], nullptr, 10));
    *refusal = tooLong;
    if (argc >= 7 && !CopyField(ev, EVENT_NAME_MAX, argv[6])) {
        WriteLog("Command line event name too long\n");
        memset(&d, 0, sizeof d);
        return FALSE;
    }
    *refusal = nullptr;
    *data = d;
    memcpy(eventName, ev, sizeof ev);
    memset(&d, 0, sizeof d);
    return TRUE;
}

void RecordInstallPath(const CString& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Zel", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        DWORD disp = 0;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Zel", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &key, &disp) != ERROR_SUCCESS)
            key = nullptr;
    }
    if (!key)
        return;
    BYTE buf[260];
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueEx(key, "InstallPath", nullptr, &type, buf, &size) != ERROR_SUCCESS)
        RegSetValueEx(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>((LPCSTR)path),
                      DWORD(path.GetLength() + 1));
    RegCloseKey(key);
}

BOOL MakePrivateFolder(const CString& winPath)
{
    std::string path = velmora::MapPath(winPath);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        WriteLog("Folder not created: %s (%s)\n", path.c_str(), strerror(errno));
        return FALSE;
    }
    if (chmod(path.c_str(), 0700) != 0) {
        WriteLog("Folder not made private: %s (%s)\n", path.c_str(), strerror(errno));
        return FALSE;
    }
    return TRUE;
}

COrvApp::COrvApp() : CWinApp(nullptr), m_loginData{}, m_pAboutBox(nullptr), m_szEventName{} {}

BOOL COrvApp::ParseCommandLine(const char** refusal)
{
    if (refusal)
        *refusal = nullptr;
    if (!s_argv)
        return FALSE;
    return ParseLoginArguments(s_argc, s_argv, &m_loginData, m_szEventName, stdin, refusal);
}

namespace {

void MakeUiFont()
{
    LOGFONT lf;
    if (!SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
        memset(&lf, 0, sizeof lf);
        lf.lfHeight = -11;
        lf.lfCharSet = DEFAULT_CHARSET;
        strcpy(lf.lfFaceName, "System");
    }
    if (!g_fontUI.GetSafeHandle())
        g_fontUI.CreateFontIndirect(&lf);
}

}  // namespace

BOOL COrvApp::RunStartup(const StartupParts& parts)
{
    char module[260] = {};
    GetModuleFileName(nullptr, module, sizeof module);
    std::string modulePath = module;
    g_strAppDir = modulePath.substr(0, modulePath.find_last_of('\\') + 1).c_str();
    g_strMainIni = g_strAppDir + "Velmora.ini";

    LoadLanguage("");
    SetRegistryKey("Local AppWizard-Generated Applications");

    CString folder = ProgramDrivePath();
    SetCurrentDirectory(folder);
    // The two outside COM servers of the Windows build are not registered
    // here: nothing on this system uses them.

    // The temp folder holds copies of programs that are run later: the
    // user's alone.
    MakePrivateFolder(folder + "temp");

    CString ini = folder + "Velmora.ini";
    g_bAutoLogin = GetPrivateProfileInt("LoginInfo", "AutoLogin", 0, ini);
    g_bVerOlympic = GetPrivateProfileInt("LoginInfo", "VerOlympic", 0, ini);

    RegisterInstallPath(folder + "Velmora.exe");
    MakeUiFont();
    ::SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    if (parts.createMainObject)
        parts.createMainObject();
    WriteLog("OrvAp::IntIntnce 1\n");

    StartRoad road = ROAD_ORDINARY;
    const char* refusal = nullptr;
    if (ParseCommandLine(&refusal)) {
        road = s_argc == 4 ? ROAD_PREFILLED : ROAD_DIRECT;
    } else if (refusal) {
        // A login asked for on the command line that cannot be made: no
        // dialog waits for someone who started the program to log in alone.
        ConsoleMessage(refusal);
        return FALSE;
    }
    BOOL loggedIn = parts.loginRoad ? parts.loginRoad(road, m_loginData) : FALSE;
    // The password is not kept once the login road is done with it.
    memset(m_loginData.szPassword, 0, sizeof m_loginData.szPassword);
    if (!loggedIn) {
        // Not logged in because the updater took over: a success.
        if (g_bUpdaterStarted)
            m_nExitCode = 0;
        return FALSE;
    }

    if (m_szEventName[0])
        m_hReportEvent = CreateEvent(nullptr, TRUE, FALSE, m_szEventName);
    // Pages are drawn by the web engine; their cookies and storage are kept
    // in a folder of the system user's alone (none kept when it cannot be
    // made).
    CString webFolder;
    webFolder.Format("%sweb-%u", (LPCSTR)folder, unsigned(getuid()));
    velweb::Browser::UseEngine(true, MakePrivateFolder(webFolder) ? velmora::MapPath(webFolder) : std::string());
    // What the engine's own processes print is for the log, not the user's terminal.
    velweb::Browser::SetEngineOutput([](const std::string& line) { WriteLog("web engine: %s\n", line.c_str()); });
    WriteLog("OrvAp::IntIntnce 5\n");

    char title[128] = {};
    GetPrivateProfileString("ClientInfo", "ClientTitle", "", title, sizeof title, ini);
    BOOL shown = parts.showFrame ? parts.showFrame(CString(title)) : TRUE;
    WriteLog("OrvAp::IntIntnce 6\n");
    WriteLog("OrvAp::IntIntnce 7\n");
    FlushTraceLog();  // start-up is over: its lines are on file for whoever waits for them
    return shown;
}

BOOL COrvApp::InitInstance()
{
    AfxInitRichEdit();
    Enable3dControls();
    m_nExitCode = 1;
    return RunStartup(m_parts);
}

int COrvApp::ExitInstance()
{
    CloseAboutBox();
    if (m_hReportEvent) {
        CloseHandle(m_hReportEvent);
        m_hReportEvent = nullptr;
    }
    CWinApp::ExitInstance();
    return m_nExitCode;
}

void COrvApp::OnAppAbout()
{
    CloseAboutBox();
    if (m_parts.makeAboutBox)
        m_pAboutBox = m_parts.makeAboutBox();
}

void COrvApp::CloseAboutBox()
{
    if (!m_pAboutBox)
        return;
    m_pAboutBox->DestroyWindow();
    delete m_pAboutBox;
    m_pAboutBox = nullptr;
}

BOOL COrvApp::PreTranslateMessage(MSG* pMsg)
{
    if (!GetMainWnd())
        return pMsg->hwnd ? CWnd::WalkPreTranslateTree(nullptr, pMsg) : FALSE;
    return CWinApp::PreTranslateMessage(pMsg);
}
