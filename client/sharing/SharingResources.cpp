#include "SharingResources.h"

#include "DlgAppShare.h"
#include "DlgFileTransfer.h"
#include "DlgMediaShare.h"
#include "DlgRemoteControl.h"
#include "DlgRemoteStop.h"
#include "DlgRemoteToolBar.h"
#include "DlgSelectUser.h"
#include "DlgWhiteBoard.h"
#include "DlgDocPanel.h"
#include "DlgDocShare.h"
#include "WebShare.h"
#include "DlgWebLink.h"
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
const DLGDEF kFile = {WS_POPUP | DS_SETFONT, 0, 0, 0, 400, 233, "", "宋体", 9, kFileItems,
                      int(sizeof kFileItems / sizeof kFileItems[0]), nullptr};

const DLGITEMDEF kSelectItems[] = {
    {"Static", "", IDC_SU_TITLE, SS_LEFT, 0, 7, 5, 100, 13},
    {"Button", "", IDC_SU_CLOSE, BS_PUSHBUTTON, 0, 180, 3, 13, 13},
    {WC_LISTVIEW, "", IDC_SU_LIST, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 4,
     23, 192, 80},
    {"Button", "Select all", IDC_SU_SELECTALL, BS_CHECKBOX | WS_TABSTOP, 0, 5, 102, 53, 12},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 67, 116, 37, 15},
    {"Button", "Cancel", IDC_SU_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 112, 116, 37, 15},
};
const DLGDEF kSelect = {WS_POPUP | DS_SETFONT, 0, 0, 0, 200, 133, "", "宋体", 9, kSelectItems,
                        int(sizeof kSelectItems / sizeof kSelectItems[0]), nullptr};

// 185 x 140 units; the window places its controls in a strip at its bottom.
const DLGITEMDEF kMediaItems[] = {
    {"Button", "", IDC_MS_PLAY, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 125, 14, 14},
    {"Button", "", IDC_MS_PAUSE, BS_OWNERDRAW | WS_TABSTOP, 0, 16, 125, 14, 14},
    {"Button", "", IDC_MS_STOP, BS_OWNERDRAW | WS_TABSTOP, 0, 32, 125, 14, 14},
    {"Button", "", IDC_MS_OPEN, BS_OWNERDRAW | WS_TABSTOP, 0, 48, 125, 14, 14},
    {"Button", "", IDC_MS_QUALITY, BS_OWNERDRAW | WS_TABSTOP, 0, 64, 125, 14, 14},
    {TRACKBAR_CLASS, "", IDC_MS_SLIDER, TBS_HORZ | TBS_NOTICKS | TBS_BOTH | WS_TABSTOP, 0, 80, 125, 100, 13},
};
const DLGDEF kMedia = {WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 0, 0, 0, 185, 140, "", "宋体", 9, kMediaItems,
                       int(sizeof kMediaItems / sizeof kMediaItems[0]), nullptr};

// The screen-broadcast area: an empty child; the main dialog's layout sizes it.
const DLGDEF kAppShare = {WS_CHILD | DS_SETFONT, 0, 0, 0, 39, 27, "", "宋体", 9, nullptr, 0, nullptr};

// Remote assistance: the controller's view, the controlled user's stop
// button and the controller's toolbar (both placed in pixels as they start).
const DLGDEF kRemote = {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                            WS_CLIPCHILDREN | DS_SETFONT,
                        0, 0, 0, 320, 278, "远程协助", "宋体", 9, nullptr, 0, nullptr};
const DLGITEMDEF kStopItems[] = {{"Button", "", IDC_RS_STOP, BS_OWNERDRAW, 0, 2, 2, 16, 16}};
const DLGDEF kStop = {WS_POPUP | DS_SETFONT, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 25, 25, "", "宋体", 9,
                      kStopItems, 1, nullptr};
const DLGITEMDEF kBarItems[] = {
    {"Button", "", IDC_RT_DOCK, BS_OWNERDRAW, 0, 20, 0, 12, 12},
    {"Button", "", IDC_RT_COLOR, BS_OWNERDRAW, 0, 265, 0, 12, 12},
    {"Button", "", IDC_RT_MIN, BS_OWNERDRAW, 0, 277, 0, 12, 12},
    {"Button", "", IDC_RT_RESTORE, BS_OWNERDRAW, 0, 289, 0, 12, 12},
    {"Button", "", IDC_RT_CLOSE, BS_OWNERDRAW, 0, 301, 0, 12, 12},
};
const DLGDEF kBar = {WS_POPUP | DS_SETFONT, WS_EX_TOOLWINDOW, 0, 0, 333, 13, "", "宋体", 9, kBarItems,
                     int(sizeof kBarItems / sizeof kBarItems[0]), nullptr};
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
const DLGDEF kWebLink = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 206, 48, "Link", "宋体", 9,
                         kWebLinkItems, int(sizeof kWebLinkItems / sizeof kWebLinkItems[0]), nullptr};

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
const DLGDEF kDocShare = {WS_POPUP | DS_SETFONT, 0, 0, 0, 228, 83, "", "宋体", 9, kDocShareItems,
                          int(sizeof kDocShareItems / sizeof kDocShareItems[0]), nullptr};

// The shared web pages' host: an empty child the frame fills.
const DLGDEF kWebShare = {WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 0, 0, 0, 122, 70, "", "宋体", 9, nullptr, 0,
                          nullptr};

}  // namespace

void RegisterSharingResources()
{
    static ResourceTable table;
    static const bool done = [] {
        table.Dialog(IDD_FILE_TRANSFER, kFile).Dialog(IDD_SELECT_USER, kSelect).Dialog(IDD_MEDIA_SHARE, kMedia);
        table.Dialog(IDD_APP_SHARE, kAppShare);
        table.Dialog(IDD_REMOTE_CONTROL, kRemote).Dialog(IDD_REMOTE_STOP, kStop).Dialog(IDD_REMOTE_TOOLBAR, kBar);
        table.Dialog(IDD_WHITEBOARD, kWhiteBoard).Dialog(IDD_DOC_PANEL, kDocPanel).Dialog(IDD_WEB_LINK, kWebLink);
        table.Dialog(IDD_DOC_SHARE, kDocShare).Dialog(IDD_WEB_SHARE, kWebShare);
        table.BitmapFile(IDB_MS_SLIDER_AFTER, "skins\\ZelPLAY\\SliderAfter.bmp")
            .BitmapFile(IDB_MS_SLIDER_THUMB, "skins\\ZelPLAY\\SliderThumb.bmp")
            .BitmapFile(IDB_MS_SLIDER_BEFORE, "skins\\ZelPLAY\\SliderBefore.bmp");
        return true;
    }();
    (void)done;
}
