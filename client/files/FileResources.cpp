#include "FileResources.h"

#include "DlgFileTransfer.h"
#include "DlgSelectUser.h"
#include "restable.h"

namespace {

// Places in dialog units; the windows move their controls to pixels as they start.
const DLGITEMDEF kFileItems[] = {
    {"Static", "", IDC_FT_TITLE, SS_LEFT, 0, 7, 5, 100, 13},
    {"Button", "", IDC_FT_CLOSE, BS_PUSHBUTTON, 0, 383, 3, 13, 13},
    {"Button", "Accept", IDC_FT_ACCEPT, BS_PUSHBUTTON | WS_TABSTOP, 0, 5, 23, 37, 14},
    {"Button", "Refuse", IDC_FT_REFUSE, BS_PUSHBUTTON | WS_TABSTOP, 0, 43, 23, 37, 14},
    {"Button", "Stop", IDC_FT_STOPRECV, BS_PUSHBUTTON | WS_TABSTOP, 0, 81, 23, 37, 14},
    {"Button", "Open folder", IDC_FT_OPENDIR, BS_PUSHBUTTON | WS_TABSTOP, 0, 119, 23, 60, 14},
    {WC_LISTVIEW, "", IDC_FT_RECVLIST, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 5,
     42, 192, 170},
    {"Button", "Send", IDC_FT_SEND, BS_PUSHBUTTON | WS_TABSTOP, 0, 5, 216, 37, 13},
    {"Button", "Stop", IDC_FT_STOPSEND, BS_PUSHBUTTON | WS_TABSTOP, 0, 43, 216, 37, 14},
    {WC_LISTVIEW, "", IDC_FT_SENDLIST, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 197,
     42, 192, 170},
    {"Button", "Hide", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 0, 197, 216, 37, 13},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON, 0, 240, 216, 37, 13},
};
const DLGDEF kFile = {WS_POPUP | DS_SETFONT,
                      0,
                      0,
                      0,
                      400,
                      233,
                      "",
                      "宋体",
                      9,
                      kFileItems,
                      int(sizeof kFileItems / sizeof kFileItems[0]),
                      nullptr};

const DLGITEMDEF kSelectItems[] = {
    {"Static", "", IDC_SU_TITLE, SS_LEFT, 0, 7, 5, 100, 13},
    {"Button", "", IDC_SU_CLOSE, BS_PUSHBUTTON, 0, 180, 3, 13, 13},
    {WC_LISTVIEW, "", IDC_SU_LIST, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 4,
     23, 192, 80},
    {"Button", "Select all", IDC_SU_SELECTALL, BS_CHECKBOX | WS_TABSTOP, 0, 5, 102, 53, 12},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 67, 116, 37, 15},
    {"Button", "Cancel", IDC_SU_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 112, 116, 37, 15},
};
const DLGDEF kSelect = {WS_POPUP | DS_SETFONT,
                        0,
                        0,
                        0,
                        200,
                        133,
                        "",
                        "宋体",
                        9,
                        kSelectItems,
                        int(sizeof kSelectItems / sizeof kSelectItems[0]),
                        nullptr};

}  // namespace

void RegisterFileResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_FILE_TRANSFER, kFile).Dialog(IDD_SELECT_USER, kSelect);
    return true;
  }();
  (void)done;
}
