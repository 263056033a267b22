// The application object of the main program and its window-free start-up.
#pragma once

#include "AppGlobals.h"

#include <cstdio>
#include <functional>

// The login given on the command line (copied byte for byte into the
// logging-in dialog).
#pragma pack(push, 1)
struct LoginData {
    char szServer[260];  // one server, or several separated by ';'
    char szUserName[260];
    char szPassword[260];  // plain text
    DWORD dwConfID;
    DWORD dwFlag;  // handed to the conference login as one byte
};
#pragma pack(pop)
static_assert(sizeof(LoginData) == 788);
static_assert(offsetof(LoginData, dwConfID) == 780);

#define LOGIN_TEXT_MAX 259
#define EVENT_NAME_MAX 39

// The application UI font, made from the icon-title font.
extern CFont g_fontUI;

// Reads the arguments (argv[0] is the program) into data and eventName.
// FALSE: an ordinary start (fewer than three arguments, or a text too long
// for its field, which is refused rather than cut). A password of "-" is
// read as one line from passwordInput. Once copied, the password argument
// is overwritten in argv so that the process list no longer shows it.
BOOL ParseLoginArguments(int argc, char** argv, LoginData* data, char eventName[EVENT_NAME_MAX + 1],
                         FILE* passwordInput);

// Records the program path as "InstallPath" under Software\Zel in the
// user's registry store, only when the value is missing.
void RecordInstallPath(const CString& path);

// Start-up roads chosen by the command line.
enum StartRoad {
    ROAD_ORDINARY = 0,   // the login dialog
    ROAD_PREFILLED = 1,  // the login dialog filled in from the command line
    ROAD_DIRECT = 2,     // the logging-in dialog, no questions
};

// What the window-free start-up calls around itself: the main window object,
// the login road and the frame. Each may be empty (skipped; an empty login
// road counts as failed).
struct StartupParts {
    std::function<void()> createMainObject;
    std::function<BOOL(StartRoad road, const LoginData& login)> loginRoad;
    // Creates the frame, titles it and shows it maximised.
    std::function<BOOL(const CString& title)> showFrame;
};

class COrvApp : public CWinApp {
public:
    COrvApp();

    // Start-up with m_parts (the program fills them in); FALSE ends the
    // program with m_nExitCode (1 unless the road set another).
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Until the main window exists, messages go only to their own window's
    // tree (the class library's walk expects a main window).
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Start-up in its fixed order; FALSE ends the program without a main window.
    BOOL RunStartup(const StartupParts& parts);
    // Reads the process's own arguments; see ParseLoginArguments.
    BOOL ParseCommandLine();
    void RegisterInstallPath(CString path) { RecordInstallPath(path); }
    void LoadLanguage(CString name) { m_strLanguage = ChooseLanguage(name); }

    // The login road: the login dialog (fromCommandLine 1: filled in from
    // m_loginData), the room list and the login; TRUE when logged in.
    BOOL Login(const char* folder, int fromCommandLine);
    // A modal prompt box with the text for a login result.
    static void ShowLoginError(int result, WORD leftTime);
    // Text key of a login result (for 4096 a format of minutes and seconds).
    static const char* LoginErrorKey(int result);
    static CString LoginErrorText(int result, WORD leftTime);
    // After a version mismatch: starts the updater copy when an update is
    // offered. Non-zero when it was started; 0 after a message; else the
    // record count.
    static int CheckUpdate(const char* folder);
    static BOOL LaunchUpdater(const char* address, WORD port, int confId, int password, const char* fileIdText,
                              const char* folder);
    void OnAppAbout();

    CString m_strLanguage;
    LoginData m_loginData;
    void* m_pAboutBox;  // the modeless about box (a later window)
    char m_szEventName[EVENT_NAME_MAX + 1];
    StartupParts m_parts;
    std::function<void()> m_onExit;
    int m_nExitCode = 1;
};

// The process's argument vector, kept at program start.
int AppArgc();
char** AppArgv();
