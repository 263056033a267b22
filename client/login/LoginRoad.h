// The login road (CLoginRoad): the state machine over the login dialog and
// the room list, the login result texts and the update launch; the
// application's start-up runs it through its login-road part (SetUpProgram).
// Also the road's shared pieces: the prompt box it shows and the helpers of
// its dialogs. It logs in with the program's conference wrapper,
// g_pConfSession.
#pragma once

#include "OrvApp.h"
#include "ConfSession.h"

#include <functional>

class CLoginRoad {
 public:
  // The road's steps, each with the number it had as a plain int.
  enum class Step {
    AutoLogin = -1,   // the first saved login, without a dialog
    LoginDialog = 0,  // the login dialog and the room list request
    ChooseRoom = 1,   // the only room, or the room list dialog
    EnterRoom = 2,    // the login into the chosen room
    Done = 3,         // logged in, or given up
  };

  // login: the command line's login, which fills in the login dialog when
  // the road runs with fromCommandLine 1.
  // fromLink: a velmora: link started the program (its handler says so);
  // such a login leaves the saved logins as they are, so that a web page
  // cannot put its own server at the top of the login dialog's list.
  explicit CLoginRoad(const LoginData& login, BOOL fromLink = FALSE) : m_login(login), m_bFromLink(fromLink) {}

  // The login dialog, the room list and the login; TRUE when logged in.
  // folder is the program folder (for the update check).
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

 private:
  const LoginData& m_login;
  BOOL m_bFromLink;
};

// A modal prompt box titled with CTRLS_Zel, no countdown, one button, no
// parent (no main window exists on the login road).
void ShowRoadPrompt(const CString& message);
// No person can see the screen (headless for want of a graphical session).
bool NobodyAtTheScreen();
// Installs ShowRoadPrompt-style boxes for the wrapper's own messages.
void InstallRoadPrompts();

// Language name of the running application ("English" when none).
CString AppLanguageName();


// Waits for a worker thread of a dialog while answering what it sends to
// this thread's windows (it may be enabling controls or closing the dialog).
void WaitForWorker(HANDLE thread);

// TRUE when some '.' stands neither first nor last.
BOOL HasInnerDot(const char* text);
// Opens a web address in the browser (nothing without an inner dot). The
// address goes to the browser as one argument, http or https only; a bare
// host name gets "http://".
void OpenBrowser(const char* url);
// A message box with the system's text for the thread's last error.
void ShowLastError();
