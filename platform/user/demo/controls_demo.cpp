#include "controls_demo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "commctrl.h"
#include "platform_internal.h"

namespace velcontrols {

namespace {

const DLGITEMDEF kItems[] = {
    {"Button", "Buttons", IDC_STATIC, BS_GROUPBOX, 0, 7, 4, 150, 98},
    {"Button", "&Check box", IDC_CHECK, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0, 15, 17, 70, 10},
    {"Button", "&Three state", IDC_THREESTATE, BS_AUTO3STATE | WS_TABSTOP, 0, 15, 31, 70, 10},
    {"Button", "Radio &1", IDC_RADIO1, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 15, 45, 70, 10},
    {"Button", "Radio &2", IDC_RADIO2, BS_AUTORADIOBUTTON, 0, 15, 59, 70, 10},
    {"Button", "&Push me", IDC_PUSH, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 92, 15, 58, 14},
    {"Button", "Owner", IDC_OWNERDRAW, BS_OWNERDRAW | WS_TABSTOP, 0, 92, 35, 58, 14},
    {"Static", "Icon:", IDC_STATIC, SS_LEFT, 0, 92, 60, 20, 8},
    {"Static", IDI_APPLICATION, IDC_ICON, SS_ICON, 0, 118, 55, 21, 20},
    {"Static", "Static text with a disabled look is &not here.", IDC_STATUS, SS_LEFT, 0, 15, 76, 135, 20},
    {"Button", "Text", IDC_STATIC, BS_GROUPBOX, 0, 165, 4, 158, 98},
    {"Static", "&Name:", IDC_STATIC, SS_LEFT, 0, 172, 18, 36, 8},
    {"Edit", "Velmora", IDC_NAME, ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE, 212, 16, 104, 12},
    {"Static", "Pass&word:", IDC_STATIC, SS_LEFT, 0, 172, 33, 36, 8},
    {"Edit", "secret", IDC_PASSWORD, ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, WS_EX_CLIENTEDGE, 212, 31, 104, 12},
    {"Static", "N&umber:", IDC_STATIC, SS_LEFT, 0, 172, 48, 36, 8},
    {"Edit", "42", IDC_NUMBER, ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP, WS_EX_CLIENTEDGE, 212, 46, 50, 12},
    {"Edit", "", IDC_NOTES, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
     172, 62, 144, 34},
    {"Button", "Lists", IDC_STATIC, BS_GROUPBOX, 0, 7, 104, 316, 88},
    {"ListBox", "", IDC_LIST, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE, 15, 117, 70, 68},
    {"ComboBox", "", IDC_DROPDOWN, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 93, 117, 80, 80},
    {"ComboBox", "", IDC_DROPLIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 93, 135, 80, 80},
    {"ScrollBar", "", IDC_HSCROLL, SBS_HORZ | WS_TABSTOP, 0, 93, 155, 80, 10},
    {"Static", "", IDC_STATIC, SS_ETCHEDHORZ, 0, 93, 171, 80, 1},
    {"Static", "Centred", IDC_STATIC, SS_CENTER, 0, 93, 176, 80, 8},
    {"ComboBox", "", IDC_SIMPLE, CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP, 0, 181, 117, 110, 68},
    {"ScrollBar", "", IDC_VSCROLL, SBS_VERT | WS_TABSTOP, 0, 299, 117, 10, 68},
    {"Button", "Views", IDC_STATIC, BS_GROUPBOX, 0, 7, 194, 316, 82},
    {WC_LISTVIEWA, "", IDC_ICONS, LVS_ICON | LVS_AUTOARRANGE | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_GROUP,
     WS_EX_CLIENTEDGE, 15, 206, 150, 64},
    {"ListBox", "", IDC_COLUMNS, LBS_MULTICOLUMN | LBS_NOTIFY | WS_HSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE,
     173, 206, 142, 64},
    {"Static", "", IDC_STATIC, SS_ETCHEDHORZ, 0, 7, 282, 316, 1},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 213, 288, 50, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 273, 288, 50, 14},
};

const char* const kNames[] = {"Alice", "Bob", "Carol", "Dave", "Eve", "Mallory", "Trent", "Victor", "Walter", "宋体"};

}  // namespace

const DLGTEMPLATE* DemoTemplate() {
  static std::vector<BYTE> bytes = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);  // the list view of the template
    DLGDEF d{};
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    d.cx = 330, d.cy = 308;
    d.title = "Velmora controls";
    d.fontFace = "MS Sans Serif";
    d.pointSize = 8;
    d.items = kItems;
    d.itemCount = (int)(sizeof(kItems) / sizeof(kItems[0]));
    std::vector<BYTE> b(BuildDialogTemplate(&d, nullptr, 0));
    BuildDialogTemplate(&d, b.data(), (DWORD)b.size());
    return b;
  }();
  return (const DLGTEMPLATE*)bytes.data();
}

static void Scroll(HWND dlg, HWND bar, WORD code, int track) {
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(bar, SB_CTL, &si);
  int pos = si.nPos;
  switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= (int)si.nPage; break;
    case SB_PAGEDOWN: pos += (int)si.nPage; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = track; break;
    default: return;
  }
  SetScrollPos(bar, SB_CTL, pos, TRUE);
  char buf[64];
  snprintf(buf, sizeof(buf), "Scroll bar at %d.", GetScrollPos(bar, SB_CTL));
  SetDlgItemTextA(dlg, IDC_STATUS, buf);
}

INT_PTR CALLBACK DemoProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      for (const char* name : kNames) {
        const char* n = velmora::AcpLiteral(name);  // the table is UTF-8
        SendDlgItemMessageA(dlg, IDC_LIST, LB_ADDSTRING, 0, (LPARAM)n);
        SendDlgItemMessageA(dlg, IDC_DROPDOWN, CB_ADDSTRING, 0, (LPARAM)n);
        SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_ADDSTRING, 0, (LPARAM)n);
        SendDlgItemMessageA(dlg, IDC_SIMPLE, CB_ADDSTRING, 0, (LPARAM)n);
      }
      SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, 1, 0);
      SendDlgItemMessageA(dlg, IDC_DROPDOWN, CB_SETCURSEL, 0, 0);
      SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_SETCURSEL, 2, 0);
      SendDlgItemMessageA(dlg, IDC_SIMPLE, CB_SETCURSEL, 3, 0);
      CheckDlgButton(dlg, IDC_CHECK, BST_CHECKED);
      CheckDlgButton(dlg, IDC_THREESTATE, BST_INDETERMINATE);
      CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO2, IDC_RADIO1);
      SetDlgItemTextA(dlg, IDC_NOTES, velmora::AcpLiteral("Multi-line edit.\r\nType here: 中文 too.\r\nThird line\r\nFourth line"));
      SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
      SetScrollInfo(GetDlgItem(dlg, IDC_HSCROLL), SB_CTL, &si, TRUE);
      SetScrollInfo(GetDlgItem(dlg, IDC_VSCROLL), SB_CTL, &si, TRUE);
      // Icons with labels that wrap, and a list that flows into columns.
      HWND icons = GetDlgItem(dlg, IDC_ICONS);
      HIMAGELIST il = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 3, 1);
      for (LPCSTR id : {IDI_APPLICATION, IDI_QUESTION, IDI_ASTERISK}) ImageList_AddIcon(il, LoadIcon(nullptr, id));
      SendMessageA(icons, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)il);
      const char* const rooms[] = {"Lobby", "Room on floor two", "Help desk", "Studio", "Annex"};
      for (int i = 0; i < 5; ++i) {
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = i;
        it.iImage = i % 3;
        it.pszText = (LPSTR)rooms[i];
        SendMessageA(icons, LVM_INSERTITEMA, 0, (LPARAM)&it);
      }
      ListView_SetItemState(icons, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      SendDlgItemMessageA(dlg, IDC_COLUMNS, LB_SETCOLUMNWIDTH, 70, 0);
      for (int i = 1; i <= 16; ++i)
        SendDlgItemMessageA(dlg, IDC_COLUMNS, LB_ADDSTRING, 0, (LPARAM)("Seat " + std::to_string(i)).c_str());
      SendDlgItemMessageA(dlg, IDC_COLUMNS, LB_SETCURSEL, 5, 0);
      SetDlgItemTextA(dlg, IDC_STATUS, "Tab, arrows, Enter and Escape work as in any dialog.");
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = (DRAWITEMSTRUCT*)lp;
      if (!dis || dis->CtlID != IDC_OWNERDRAW) return FALSE;
      RECT r = dis->rcItem;
      HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 64, 128) : RGB(0, 96, 160));
      FillRect(dis->hDC, &r, b);
      DeleteObject(b);
      DrawEdge(dis->hDC, &r, (dis->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      SetBkMode(dis->hDC, TRANSPARENT);
      SetTextColor(dis->hDC, RGB(255, 255, 255));
      DrawText(dis->hDC, "Owner drawn", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      if (dis->itemState & ODS_FOCUS) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(dis->hDC, &r);
      }
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (lp) Scroll(dlg, (HWND)lp, LOWORD(wp), (short)HIWORD(wp));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
        case IDCANCEL:
          if (GetWindowLongPtrA(dlg, DWLP_USER)) EndDialog(dlg, LOWORD(wp));
          else DestroyWindow(dlg);
          return TRUE;
        case IDC_PUSH:
          if (HIWORD(wp) == BN_CLICKED) SetDlgItemTextA(dlg, IDC_STATUS, "Push button clicked.");
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace velcontrols
