// The record player's application: its start-up, the process-wide folder,
// ini and language strings, the shared font and background picture, then
// the main dialog run modally.
#pragma once

#include "SkinPicture.h"
#include "afxwin.h"

class CPlayerApp : public CWinApp {
 public:
  CPlayerApp();
  BOOL InitInstance() override;
  int ExitInstance() override;

  // The record file named on the command line (empty: none).
  CString m_strStartFile;
  CString m_strAppDir;
  CString m_strLanguage;
  CSkinPicture m_background;
  int m_nExitCode = 0;

  // The language whose file says it is `wanted` (empty: the main ini's
  // [ClientInfo] Language, "English" by default) among <folder>Lng\*.ini;
  // the name is written back to the main ini.
  void ChooseLanguage(const char* wanted);
};

#include "PlayerGlobals.h"

// Opens the product's home page in the user's browser: only an address
// with a '.' that is neither its first nor its last character, and only
// http or https, handed to the desktop's launcher as one argument. FALSE
// when nothing was started.
BOOL OpenHomePage(const char* url);
