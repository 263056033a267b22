// The controls demo dialog: one dialog holding every standard control (and a
// list view in icon view beside a multi-column list box), used
// by the velmora-controls program and by the screenshot test.
#pragma once

#include "windows.h"

namespace velcontrols {

enum {
  IDC_CHECK = 101,
  IDC_THREESTATE,
  IDC_RADIO1,
  IDC_RADIO2,
  IDC_PUSH,
  IDC_OWNERDRAW,
  IDC_NAME,
  IDC_PASSWORD,
  IDC_NUMBER,
  IDC_NOTES,
  IDC_LIST,
  IDC_DROPDOWN,
  IDC_DROPLIST,
  IDC_SIMPLE,
  IDC_VSCROLL,
  IDC_HSCROLL,
  IDC_ICON,
  IDC_STATUS,
  IDC_ICONS,
  IDC_COLUMNS,
};

// Template bytes of the dialog (built once).
const DLGTEMPLATE* DemoTemplate();
// The dialog procedure: fills the controls, answers the owner-drawn button and the scroll bars,
// and ends (modal) or destroys (modeless) the dialog on OK and Cancel.
INT_PTR CALLBACK DemoProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace velcontrols
