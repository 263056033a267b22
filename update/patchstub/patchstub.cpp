#include "patchstub.h"

#include "restable.h"

namespace {

HMODULE g_hModule = nullptr;
HWND g_hDialog = nullptr;

const DLGITEMDEF kUpdateItems[] = {
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 130, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 130, 24, 50, 14},
};
const DLGDEF kUpdateDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                              0,
                              0,
                              0,
                              187,
                              98,
                              "Update",
                              "System",
                              8,
                              kUpdateItems,
                              2,
                              nullptr};
const DLGITEMDEF kAboutItems[] = {
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 68, 66, 50, 14},
    {"Static", "Update stub library, version 1.0", -1, SS_LEFT, 0, 20, 20, 150, 10},
};
const DLGDEF kAboutDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                             0,
                             0,
                             0,
                             187,
                             98,
                             "About",
                             "System",
                             8,
                             kAboutItems,
                             2,
                             nullptr};

ResourceTable& Resources() {
  // Lives as long as the process: the library is never unmapped.
  static ResourceTable* table = [] {
    auto* t = new ResourceTable(g_hModule);
    t->Dialog(101, kUpdateDialog).Dialog(102, kAboutDialog);
    return t;
  }();
  return *table;
}

INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  // Its OK button does nothing: the box goes by its close box.
  if (msg == WM_CLOSE) {
    ::EndDialog(hDlg, 0);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK UpdateDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE:
      ::DestroyWindow(hDlg);
      if (g_hDialog == hDlg) g_hDialog = nullptr;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) ::DialogBoxParam(g_hModule, MAKEINTRESOURCE(102), hDlg, AboutDlgProc, 0);
      // Every other command, Cancel too, is consumed.
      return TRUE;
    default: return FALSE;
  }
}

// Process attach: the module handle, from an address inside the library.
__attribute__((constructor)) void Attach() {
  ::GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                      reinterpret_cast<LPCSTR>(&Attach), &g_hModule);
}

}  // namespace

int WINAPI UpdateStub_Start(DWORD) {
  UpdateStub_ShowDialog();
  return 1;
}

BOOL UpdateStub_ShowDialog() {
  Resources();
  g_hDialog = ::CreateDialogParam(g_hModule, MAKEINTRESOURCE(101), nullptr, UpdateDlgProc, 0);
  return ::ShowWindow(g_hDialog, SW_SHOW);
}

HWND PatchStubDialog() { return g_hDialog; }
