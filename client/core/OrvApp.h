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

// Reads the arguments (argv[0] is the program) into data and eventName.
// FALSE: an ordinary start (fewer than three arguments; *refusal NULL), or
// a login that cannot be made (*refusal says why: a text too long for its
// field, which is refused rather than cut, or no password line). A password
// of "-" is read as one line from passwordInput. Once copied, the password
// argument is overwritten in argv so that the process list no longer shows it.
BOOL ParseLoginArguments(int argc, char** argv, LoginData* data, char eventName[EVENT_NAME_MAX + 1],
                         FILE* passwordInput, const char** refusal = nullptr);

// Records the program path as "InstallPath" under Software\Zel in the
// user's registry store, only when the value is missing.
void RecordInstallPath(const CString& path);

// Creates a folder (a program path; an existing one is fine) and makes it
// its owner's alone; FALSE, with a trace line naming it, when that fails.
BOOL MakePrivateFolder(const CString& winPath);

// Start-up roads chosen by the command line.
enum StartRoad {
    ROAD_ORDINARY = 0,   // the login dialog
    ROAD_PREFILLED = 1,  // the login dialog filled in from the command line
    ROAD_DIRECT = 2,     // the logging-in dialog, no questions
};

// What the window-free start-up calls around itself: the main window object,
// the login road and the frame; and the about box. The program fills them in
// from the libraries above this one (the login road's, SetUpProgram). Each
// may be empty (skipped; an empty login road counts as failed).
struct StartupParts {
    std::function<void()> createMainObject;
    std::function<BOOL(StartRoad road, const LoginData& login)> loginRoad;
    // Creates the frame, titles it and shows it maximised.
    std::function<BOOL(const CString& title)> showFrame;
    // Creates and shows a modeless about box; the application owns it.
    std::function<CWnd*()> makeAboutBox;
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
    BOOL ParseCommandLine(const char** refusal = nullptr);
    void RegisterInstallPath(CString path) { RecordInstallPath(path); }
    void LoadLanguage(CString name) { m_strLanguage = ChooseLanguage(name); }

    // Shows a fresh about box (m_parts.makeAboutBox) in place of an earlier one.
    void OnAppAbout();
    // Destroys the about box, if any; also at exit.
    void CloseAboutBox();

    CString m_strLanguage;
    LoginData m_loginData;
    CWnd* m_pAboutBox;  // the modeless about box, owned; NULL when none
    char m_szEventName[EVENT_NAME_MAX + 1];
    // The named event of a restart, held from the login until the program
    // ends: roomhop looks for it every 100 ms, and a frame shown in a few
    // milliseconds would let it go between two looks.
    HANDLE m_hReportEvent = nullptr;
    StartupParts m_parts;
    int m_nExitCode = 1;
};

// The program's arguments as its starter hands them over: the starter has
// already wiped a password from the process's own argument list, which every
// user of the machine can read, and passes its copy. A copy of them is kept
// for AppArgc and AppArgv, and a password given as the fourth entry (not
// "-", which brings it on standard input) is wiped from the array given, so
// that the kept copy, whose password is wiped once the login has read it, is
// the only one left.
void TakeArgumentsAside(int argc, char** argv);
// The arguments TakeArgumentsAside kept (none before it ran).
int AppArgc();
char** AppArgv();
