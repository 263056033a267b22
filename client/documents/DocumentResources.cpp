#include "DocumentResources.h"

#include "DlgWhiteBoard.h"
#include "DlgDocPanel.h"
#include "DlgDocShare.h"
#include "WebShare.h"
#include "DlgWebLink.h"
#include "restable.h"

namespace {

// The whiteboard page: an empty child the library's frame fills.
const DLGDEF kWhiteBoard = {WS_CHILD | DS_SETFONT, 0, 0, 0, 72, 84, "", "宋体", 9, nullptr, 0, nullptr};

// The document panel: the tree fills it.
const DLGDEF kDocPanel = {WS_CHILD | DS_SETFONT, 0, 0, 0, 70, 85, "", "宋体", 9, nullptr, 0, nullptr};

// The external-link dialog.
const DLGITEMDEF kWebLinkItems[] = {
    {"Static", "Address:", 1195, SS_LEFT, 0, 7, 10, 40, 10},
    {"Edit", "", IDC_WL_ADDRESS, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 48, 8, 150, 13},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 95, 28, 50, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 148, 28, 50, 14},
};
const DLGDEF kWebLink = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,     0,      0, 0, 206, 48, "Link", "宋体", 9, kWebLinkItems,
    int(sizeof kWebLinkItems / sizeof kWebLinkItems[0]), nullptr};

// The document-share dialog; the window moves its controls to pixels. The
// two options stay hidden.
const DLGITEMDEF kDocShareItems[] = {
    {"Static", "", IDC_DS_TITLE, SS_LEFT, 0, 7, 7, 80, 13},
    {"Button", "", IDC_DS_GROUP, BS_GROUPBOX, 0, 7, 25, 210, 35},
    {"Static", "", IDC_DS_LABEL, SS_LEFT, 0, 10, 38, 40, 12},
    {"Edit", "", IDC_DS_PATH, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 50, 36, 125, 12},
    {"Button", "...", IDC_DS_BROWSE, BS_PUSHBUTTON | WS_TABSTOP, 0, 178, 34, 36, 14},
    {"Button", "", IDC_DS_OPENHERE, BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 0, 16, 59, 100, 12},
    {"Button", "", IDC_DS_SAVE, BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 0, 118, 59, 100, 12},
    {"Button", "OK", IDC_DS_OK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 80, 65, 36, 14},
    {"Button", "Cancel", IDC_DS_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 124, 65, 36, 14},
    {"Button", "x", IDC_DS_CLOSE, BS_PUSHBUTTON, 0, 205, 3, 13, 13},
};
const DLGDEF kDocShare = {WS_POPUP | DS_SETFONT,
                          0,
                          0,
                          0,
                          228,
                          83,
                          "",
                          "宋体",
                          9,
                          kDocShareItems,
                          int(sizeof kDocShareItems / sizeof kDocShareItems[0]),
                          nullptr};

// The shared web pages' host: an empty child the frame fills.
const DLGDEF kWebShare = {
    WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 0, 0, 0, 122, 70, "", "宋体", 9, nullptr, 0, nullptr};

}  // namespace

void RegisterDocumentResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_WHITEBOARD, kWhiteBoard).Dialog(IDD_DOC_PANEL, kDocPanel).Dialog(IDD_WEB_LINK, kWebLink);
    table.Dialog(IDD_DOC_SHARE, kDocShare).Dialog(IDD_WEB_SHARE, kWebShare);
    return true;
  }();
  (void)done;
}
