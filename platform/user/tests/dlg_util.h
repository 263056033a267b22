// Helpers of the dialog and control tests: templates from tables, a dialog
// procedure that records what it is told, and screen points of controls.
#pragma once

#include <string>
#include <vector>

#include "test_util.h"

namespace dlgtest {

struct Note {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
// What the recording dialog procedure saw (WM_COMMAND, WM_INITDIALOG, WM_NOTIFY, WM_DRAWITEM,
// WM_MEASUREITEM, WM_HSCROLL, WM_VSCROLL, WM_TIMER, WM_SETFONT).
std::vector<Note>& Notes();
// The WM_COMMAND notifications seen, as (id, code) pairs, then cleared.
std::vector<std::pair<int, int>> TakeCommands();
// Extra behaviour for the recording procedure; return true when handled (result in *r).
using Hook = bool (*)(HWND, UINT, WPARAM, LPARAM, INT_PTR* r);
void SetHook(Hook h);
INT_PTR CALLBACK RecordProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

std::vector<BYTE> Template(const DLGDEF& d);
DLGDEF Def(const std::vector<DLGITEMDEF>& items, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
           const char* face = "VelmoraTestFixed", WORD points = 8);
// A modeless dialog from items (recording procedure), shown and painted.
HWND Make(const std::vector<DLGITEMDEF>& items, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
          const char* face = "VelmoraTestFixed", HWND owner = nullptr);
// Screen point at (dx, dy) inside a window's client area.
POINT At(HWND h, int dx, int dy);
void Key(UINT vk);                 // press and release, through the message loop
void KeyWith(UINT mod, UINT vk);   // with a modifier held
// Runs IsDialogMessage over the queued messages until idle (a modeless dialog's loop).
void Pump(HWND dlg);

class DlgTest : public usertest::UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace dlgtest
