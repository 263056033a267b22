// What the main program hands to the start-up: the conference wrapper, the
// three login roads and, until the main window exists, the logged-in note.
#pragma once

#include "OrvApp.h"

// Fills app.m_parts. After a login, until the main frame exists, the
// program writes "logged in" and the conference name to its log, shows a
// prompt box saying so (closing by itself after [ClientInfo]
// LoggedInNoticeSeconds, default 10; 0 shows none) and ends with 0.
void SetUpProgram(COrvApp& app);

// Hands the skinned toolkit what it takes of the program: the UI font
// g_fontUI, the language texts and the trace log.
void SetUpToolkit();
