#include "RemoteResources.h"

#include "DlgRemoteControl.h"
#include "DlgRemoteStop.h"
#include "DlgRemoteToolBar.h"
#include "restable.h"

namespace {

// Remote assistance: the controller's view, the controlled user's stop
// button and the controller's toolbar (both placed in pixels as they start).
const DLGDEF kRemote = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN | DS_SETFONT,
    0,
    0,
    0,
    320,
    278,
    "远程协助",
    "宋体",
    9,
    nullptr,
    0,
    nullptr};
const DLGITEMDEF kStopItems[] = {{"Button", "", IDC_RS_STOP, BS_OWNERDRAW, 0, 2, 2, 16, 16}};
const DLGDEF kStop = {
    WS_POPUP | DS_SETFONT, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 25, 25, "", "宋体", 9, kStopItems, 1, nullptr};
const DLGITEMDEF kBarItems[] = {
    {"Button", "", IDC_RT_DOCK, BS_OWNERDRAW, 0, 20, 0, 12, 12},
    {"Button", "", IDC_RT_COLOR, BS_OWNERDRAW, 0, 265, 0, 12, 12},
    {"Button", "", IDC_RT_MIN, BS_OWNERDRAW, 0, 277, 0, 12, 12},
    {"Button", "", IDC_RT_RESTORE, BS_OWNERDRAW, 0, 289, 0, 12, 12},
    {"Button", "", IDC_RT_CLOSE, BS_OWNERDRAW, 0, 301, 0, 12, 12},
};
const DLGDEF kBar = {WS_POPUP | DS_SETFONT,
                     WS_EX_TOOLWINDOW,
                     0,
                     0,
                     333,
                     13,
                     "",
                     "宋体",
                     9,
                     kBarItems,
                     int(sizeof kBarItems / sizeof kBarItems[0]),
                     nullptr};

}  // namespace

void RegisterRemoteResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_REMOTE_CONTROL, kRemote).Dialog(IDD_REMOTE_STOP, kStop).Dialog(IDD_REMOTE_TOOLBAR, kBar);
    return true;
  }();
  (void)done;
}
