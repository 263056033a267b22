// What the main program hands to the start-up: the main window object (and
// with it the conference wrapper), the three login roads and the frame.
#pragma once

#include "OrvApp.h"

// Set to "1" in the program's environment by the handler of velmora: links
// when a link starts it: the login then changes no saved login.
inline constexpr char kLinkLoginVariable[] = "VELMORA_LINK_LOGIN";

// Fills app.m_parts. After a login the program writes "logged in" and the
// conference name to its log and opens the main frame; it then ends with 0
// when the frame closes.
void SetUpProgram(COrvApp& app);

// Hands the skinned toolkit what it takes of the program: the UI font
// g_fontUI, the language texts and the trace log.
void SetUpToolkit();
