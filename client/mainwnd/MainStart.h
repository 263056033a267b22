// The main window's part of the program's start-up: the main window object
// before the login (its conference wrapper is the one the login uses), the
// frame after it, and an orderly end when the process is asked to stop.
#pragma once

#include "afxwin.h"

// Creates g_pMainFrm (once) and makes it the program's conference wrapper.
// With mediaLater its media control (the media engine) is not made with it
// but at the interface thread's first idle moment (a thread timer, so after
// the login dialog's first paint), or by MakeMainMediaControl when the room
// starts first: nothing before the room uses it.
void CreateMainObject(bool mediaLater = false);
// Makes the main object's media control now when it was left for later and
// is still missing; nothing otherwise.
void MakeMainMediaControl();
// Creates the frame (which creates the main dialog and starts the room),
// titles it and shows it maximised. FALSE when it could not be created.
BOOL ShowMainFrame(const CString& title);
// SIGTERM and SIGINT close the frame as a lost link does: no question, the
// release, exit status 0; a lost display likewise, with a line on the
// console and *exitCode set to 1. Before the frame exists the login road is
// cancelled: the connect interrupted, its boxes answered Cancel, no new box
// shown (ProgramEnding). Installed once by the program, at its start, on the
// thread that runs the login road.
void InstallEndHandler(int* exitCode = nullptr);
// TRUE once the program was asked to end: the login road shows no more boxes.
bool ProgramEnding();
