// The "ComboBox" class: simple (edit over a list), drop-down (edit and an
// open-able list) and drop-down list (a field and an open-able list), owner
// drawn or not, with the CB_ messages and CBN_ notifications. The list of a
// drop-down combo is a popup list box shown under the field; the combo's
// window is as tall as its field, and the height it was created with is the
// height of the field and the open list together (CB_GETDROPPEDCONTROLRECT).
#include <algorithm>
#include <cstring>
#include <string>

#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

constexpr int kListId = 1000, kEditId = 1001;

struct Cb {
  HWND edit = nullptr, list = nullptr;
  bool dropped = false, focus = false, button_down = false, extended = false;
  bool syncing = false;  // the field is being set from the list
  int drop_h = 0;        // field and open list together
  int item_h = 16;       // field item height (CB_GETITEMHEIGHT -1)
  bool item_h_set = false;
  int dropped_width = 0;
  WNDPROC edit_proc = nullptr;
  std::string typed;  // the code-page character typed so far in a drop-down list
};

Cb* Get(HWND h) { return (Cb*)GetWindowLongPtrA(h, 0); }
DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
DWORD Kind(HWND h) { return Style(h) & 3; }
bool OwnerDraw(HWND h) { return Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
int FieldHeight(Cb* c) { return c->item_h + 6; }

RECT ButtonRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{rc.right - 2 - bw, 2, rc.right - 2, rc.bottom - 2};
}

void Layout(HWND h, Cb* c) {
  RECT rc;
  GetClientRect(h, &rc);
  int fh = FieldHeight(c);
  if (c->edit) {
    int right = Kind(h) == CBS_SIMPLE ? rc.right - 3 : ButtonRect(h).left - 1;
    SetWindowPos(c->edit, nullptr, 3, 3, std::max(0, right - 3), c->item_h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (Kind(h) == CBS_SIMPLE && c->list)
    SetWindowPos(c->list, nullptr, 0, fh, rc.right, std::max(0, (int)rc.bottom - fh), SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string ItemText(Cb* c, int i) {
  int n = (int)SendMessageA(c->list, LB_GETTEXTLEN, i, 0);
  if (n < 0) return {};
  std::string s((size_t)n + sizeof(ULONG_PTR) + 1, '\0');
  SendMessageA(c->list, LB_GETTEXT, i, (LPARAM)s.data());
  s.resize(strlen(s.c_str()));
  return s;
}

bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & CBS_HASSTRINGS); }

// The field shows the list's selection.
void SyncText(HWND h, Cb* c) {
  int cur = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
  if (c->edit) {
    std::string s = cur >= 0 && HasStrings(h) ? ItemText(c, cur) : std::string();
    c->syncing = true;
    SendMessageA(c->edit, WM_SETTEXT, 0, (LPARAM)s.c_str());
    c->syncing = false;
    SendMessageA(c->edit, EM_SETSEL, 0, -1);
  }
  InvalidateRect(h, nullptr, FALSE);
}

void Drop(HWND h, Cb* c) {
  if (c->dropped || Kind(h) == CBS_SIMPLE) return;
  Notify(h, CBN_DROPDOWN);
  if (!IsWindow(h)) return;
  RECT wr;
  GetWindowRect(h, &wr);
  int lh = std::max(c->drop_h - FieldHeight(c), GetSystemMetrics(SM_CYBORDER) * 2 + 1);
  int w = std::max((int)(wr.right - wr.left), c->dropped_width);
  int y = wr.bottom;
  MONITORINFO mi{sizeof(mi)};
  if (GetMonitorInfoA(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi) && y + lh > mi.rcWork.bottom &&
      wr.top - lh >= mi.rcWork.top)
    y = wr.top - lh;
  c->dropped = true;
  int cur = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
  SendMessageA(c->list, kListDropMode, TRUE, 0);
  SendMessageA(c->list, LB_SETTOPINDEX, std::max(cur, 0), 0);
  SetWindowPos(c->list, HWND_TOPMOST, wr.left, y, w, lh, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  SetCapture(c->list);
  InvalidateRect(h, nullptr, FALSE);
}

void Close(HWND h, Cb* c, bool ok) {
  if (!c->dropped) return;
  c->dropped = false;
  c->button_down = false;
  SendMessageA(c->list, kListDropMode, FALSE, 0);
  if (GetCapture() == c->list) ReleaseCapture();
  SetWindowPos(c->list, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(h, CBN_CLOSEUP);
}

void Step(HWND h, Cb* c, int delta) {
  int n = (int)SendMessageA(c->list, LB_GETCOUNT, 0, 0);
  if (n <= 0) return;
  int cur = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
  int to = std::clamp(cur < 0 ? 0 : cur + delta, 0, n - 1);
  if (to == cur) return;
  SendMessageA(c->list, LB_SETCURSEL, to, 0);
  SyncText(h, c);
  if (!c->dropped) Notify(h, CBN_SELCHANGE);
}

bool Key(HWND h, Cb* c, WPARAM vk) {
  bool alt = GetKeyState(VK_MENU) < 0;
  switch (vk) {
    case VK_F4:
      if (c->dropped) Close(h, c, true);
      else Drop(h, c);
      return true;
    case VK_UP:
    case VK_DOWN:
      if (alt || (c->extended && !c->dropped && vk == VK_DOWN)) {
        if (c->dropped) Close(h, c, true);
        else Drop(h, c);
        return true;
      }
      if (c->dropped) {
        SendMessageA(c->list, WM_KEYDOWN, vk, 0);
        return true;
      }
      Step(h, c, vk == VK_UP ? -1 : 1);
      return true;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      if (c->edit && (vk == VK_HOME || vk == VK_END) && !c->dropped) return false;
      if (c->dropped) SendMessageA(c->list, WM_KEYDOWN, vk, 0);
      else Step(h, c, vk == VK_PRIOR || vk == VK_HOME ? -1000000 : 1000000);
      return true;
    case VK_RETURN:
      if (c->dropped) {
        Close(h, c, true);
        return true;
      }
      return false;
    case VK_ESCAPE:
      if (c->dropped) {
        Close(h, c, false);
        return true;
      }
      return false;
  }
  return false;
}

LRESULT CALLBACK EditSubProc(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = GetParent(e);
  Cb* c = Get(h);
  if (!c || !c->edit_proc) return DefWindowProcA(e, msg, wp, lp);
  switch (msg) {
    case WM_KEYDOWN:
      if (Key(h, c, wp)) return 0;
      break;
    case WM_SYSKEYDOWN:
      if ((wp == VK_DOWN || wp == VK_UP) && Key(h, c, wp)) return 0;
      break;
    case WM_GETDLGCODE: {
      LRESULT r = CallWindowProcA(c->edit_proc, e, msg, wp, lp);
      auto* m = (MSG*)lp;
      if (c->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        r |= DLGC_WANTMESSAGE;
      return r;
    }
    case WM_SETFOCUS: {
      LRESULT r = CallWindowProcA(c->edit_proc, e, msg, wp, lp);
      if (!c->focus) {
        c->focus = true;
        Notify(h, CBN_SETFOCUS);
      }
      return r;
    }
    case WM_KILLFOCUS: {
      LRESULT r = CallWindowProcA(c->edit_proc, e, msg, wp, lp);
      if ((HWND)wp != h && c->focus) {
        Close(h, c, false);
        c->focus = false;
        Notify(h, CBN_KILLFOCUS);
      }
      return r;
    }
  }
  return CallWindowProcA(c->edit_proc, e, msg, wp, lp);
}

void Paint(HWND h, HDC hdc, Cb* c) {
  RECT rc;
  GetClientRect(h, &rc);
  HGDIOBJ oldf = SelectObject(hdc, ControlFont(h));
  bool enabled = IsWindowEnabled(h);
  RECT field{0, 0, rc.right, FieldHeight(c)};
  if (Kind(h) == CBS_SIMPLE) {
    FillRect(hdc, &rc, ControlColor(h, hdc, WM_CTLCOLORDLG));
  }
  HBRUSH bg = ControlColor(h, hdc, WM_CTLCOLORLISTBOX);
  RECT inner = field;
  InflateRect(&inner, -2, -2);
  FillRect(hdc, &inner, enabled ? bg : GetSysColorBrush(COLOR_3DFACE));
  DrawEdge(hdc, &field, EDGE_SUNKEN, BF_RECT);
  if (Kind(h) != CBS_SIMPLE) {
    RECT b = ButtonRect(h);
    b.bottom = field.bottom - 2;
    DrawFrameControl(hdc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (c->button_down ? DFCS_PUSHED | DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE));
    inner.right = b.left;
  }
  if (Kind(h) == CBS_DROPDOWNLIST) {
    int cur = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
    bool hot = c->focus && !c->dropped;
    RECT tr = inner;
    InflateRect(&tr, -1, -1);
    if (OwnerDraw(h)) {
      DRAWITEMSTRUCT dis{ODT_COMBOBOX, (UINT)GetDlgCtrlID(h), (UINT)cur, ODA_DRAWENTIRE,
                         (UINT)(ODS_COMBOBOXEDIT | (hot ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED)),
                         h, hdc, tr, cur >= 0 ? (ULONG_PTR)SendMessageA(c->list, LB_GETITEMDATA, cur, 0) : 0};
      SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
    } else {
      if (hot) FillRect(hdc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, !enabled ? GetSysColor(COLOR_GRAYTEXT)
                                 : hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
      if (cur >= 0) {
        std::string s = ItemText(c, cur);
        RECT t = tr;
        t.left += 2;
        DrawText(hdc, s.c_str(), (int)s.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      if (hot) DrawFocusRect(hdc, &tr);
    }
  }
  SelectObject(hdc, oldf);
}

int FontItemHeight(HWND h) { return std::max(1, (int)ControlFontMetrics(h).tmHeight + 2); }

void ResizeField(HWND h, Cb* c) {
  if (Kind(h) != CBS_SIMPLE) {
    RECT wr;
    GetWindowRect(h, &wr);
    SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, FieldHeight(c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Layout(h, c);
  InvalidateRect(h, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Cb* c = Get(h);
  if (!c && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(h, 0, (LONG_PTR) new Cb());
      // The scroll bar styles belong to the list, not to the combo's own frame.
      SetWindowLongA(h, GWL_STYLE, (LONG)(Style(h) & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcA(h, msg, wp, lp);
    case WM_CREATE: {
      auto* cs = (CREATESTRUCTA*)lp;
      DWORD s = cs->style;
      c->drop_h = cs->cy;
      c->item_h = FontItemHeight(h);
      if (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX, (UINT)GetDlgCtrlID(h), (UINT)-1, 0, (UINT)c->item_h, 0};
        SendMessageA(GetParent(h), WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
        c->item_h = std::max(1, (int)mis.itemHeight);
      }
      DWORD ls = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL;
      if (s & CBS_SORT) ls |= LBS_SORT;
      if (s & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
      if (s & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
      if (s & CBS_HASSTRINGS) ls |= LBS_HASSTRINGS;
      if (s & CBS_NOINTEGRALHEIGHT) ls |= LBS_NOINTEGRALHEIGHT;
      if (s & CBS_DISABLENOSCROLL) ls |= LBS_DISABLENOSCROLL;
      int fh = FieldHeight(c);
      if ((s & 3) == CBS_SIMPLE) {
        c->list = CreateWindowExA(WS_EX_CLIENTEDGE, "ComboLBox", "", ls | WS_CHILD | WS_VISIBLE, 0, fh, cs->cx,
                                  std::max(0, cs->cy - fh), h, (HMENU)(UINT_PTR)kListId, cs->hInstance, (LPVOID)h);
      } else {
        c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", ls | WS_POPUP | WS_BORDER, 0, 0,
                                  cs->cx, std::max(1, cs->cy - fh), h, (HMENU)(UINT_PTR)kListId, cs->hInstance,
                                  (LPVOID)h);
      }
      if (!c->list) return -1;
      if ((s & 3) != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (s & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (s & CBS_LOWERCASE) es |= ES_LOWERCASE;
        c->edit = CreateWindowExA(0, "Edit", "", es, 3, 3, 10, c->item_h, h, (HMENU)(UINT_PTR)kEditId, cs->hInstance,
                                  nullptr);
        if (!c->edit) return -1;
        c->edit_proc = (WNDPROC)SetWindowLongPtrA(c->edit, GWLP_WNDPROC, (LONG_PTR)EditSubProc);
      }
      ResizeField(h, c);
      return 0;
    }
    case WM_DESTROY:
      if (c->list && Kind(h) != CBS_SIMPLE) DestroyWindow(c->list);
      c->list = nullptr;
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(h, 0, 0);
      SetControlFont(h, nullptr);
      delete c;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT r = DLGC_WANTARROWS | DLGC_WANTCHARS;
      auto* m = (MSG*)lp;
      if (c->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        r |= DLGC_WANTMESSAGE;
      return r;
    }
    case WM_SETFONT:
      SetControlFont(h, (HFONT)wp);
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wp, FALSE);
      if (c->list) SendMessageA(c->list, WM_SETFONT, wp, FALSE);
      if (!c->item_h_set && !OwnerDraw(h)) c->item_h = FontItemHeight(h);
      ResizeField(h, c);
      return 0;
    case WM_GETFONT: return (LRESULT)ControlFont(h);
    case WM_SIZE: Layout(h, c); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc, c);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(h, (HDC)wp, c); return 0;
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, (BOOL)wp);
      if (c->list) EnableWindow(c->list, (BOOL)wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      if (c->edit) {
        SetFocus(c->edit);
        return 0;
      }
      if (!c->focus) {
        c->focus = true;
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, CBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS:
      if (c->edit) return 0;
      if ((HWND)wp == c->list) return 0;
      Close(h, c, false);
      c->focus = false;
      InvalidateRect(h, nullptr, FALSE);
      Notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT b = ButtonRect(h);
      bool on_button = Kind(h) == CBS_DROPDOWNLIST ? pt.y < FieldHeight(c) : PtInRect(&b, pt);
      if (Kind(h) == CBS_SIMPLE || !on_button) return 0;
      SetFocus(c->edit ? c->edit : h);
      if (c->dropped) Close(h, c, true);
      else {
        c->button_down = true;
        Drop(h, c);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (c->button_down && !c->dropped) {
        c->button_down = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      if (Key(h, c, wp)) return 0;
      return 0;
    case WM_SYSKEYDOWN:
      if ((wp == VK_DOWN || wp == VK_UP) && Key(h, c, wp)) return 0;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_CHAR:
      if (Kind(h) == CBS_DROPDOWNLIST && c->list) {
        int before = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        SendMessageA(c->list, kListDropMode, FALSE, 0);
        // A double-byte character comes as two WM_CHARs: search once it is whole.
        bool whole = wp >= 0x20 && wp <= 0xFF && GatherTypedChar(c->typed, (unsigned char)wp);
        int i = whole ? (int)SendMessageA(c->list, LB_FINDSTRING, before, (LPARAM)c->typed.c_str()) : -1;
        if (c->dropped) SendMessageA(c->list, kListDropMode, TRUE, 0);
        if (i >= 0 && i != before) {
          SendMessageA(c->list, LB_SETCURSEL, i, 0);
          SyncText(h, c);
          if (!c->dropped) Notify(h, CBN_SELCHANGE);
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (!c->dropped) Step(h, c, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -1 : 1);
      return 0;
    case WM_COMMAND: {
      HWND from = (HWND)lp;
      UINT code = HIWORD(wp);
      if (from == c->edit && c->edit) {
        if (code == EN_CHANGE && !c->syncing) {
          // Text that did not come from the list leaves no item selected;
          // while the list is open, the first item it begins is selected.
          int i = -1;
          int n = (int)SendMessageA(c->edit, WM_GETTEXTLENGTH, 0, 0);
          if (c->dropped && n > 0) {
            std::string t((size_t)n + 1, '\0');
            SendMessageA(c->edit, WM_GETTEXT, t.size(), (LPARAM)t.data());
            i = (int)SendMessageA(c->list, LB_FINDSTRING, (WPARAM)-1, (LPARAM)t.c_str());
          }
          SendMessageA(c->list, LB_SETCURSEL, i, 0);
        }
        if (c->syncing) return 0;
        if (code == EN_CHANGE) Notify(h, CBN_EDITCHANGE);
        else if (code == EN_UPDATE) Notify(h, CBN_EDITUPDATE);
      } else if (from == c->list && c->list) {
        if (code == LBN_SELCHANGE) {
          SyncText(h, c);
          Notify(h, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
          Notify(h, CBN_DBLCLK);
        } else if (code == kListPicked) {
          Close(h, c, true);
        }
      }
      return 0;
    }
    case WM_SETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_SETTEXT, wp, lp);
      {
        int i = lp ? (int)SendMessageA(c->list, LB_FINDSTRINGEXACT, (WPARAM)-1, lp) : -1;
        if (i < 0) return CB_ERR;
        SendMessageA(c->list, LB_SETCURSEL, i, 0);
        SyncText(h, c);
        return TRUE;
      }
    case WM_GETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXT, wp, lp);
      {
        int cur = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        std::string s = cur >= 0 && HasStrings(h) ? ItemText(c, cur) : std::string();
        return CopyOut(s, (char*)lp, (int)std::min<WPARAM>(wp, 0x7FFFFFFF));
      }
    case WM_GETTEXTLENGTH:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXTLENGTH, 0, 0);
      {
        int cur = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        return cur >= 0 && HasStrings(h) ? (LRESULT)ItemText(c, cur).size() : 0;
      }

    case CB_ADDSTRING: return SendMessageA(c->list, LB_ADDSTRING, 0, lp);
    case CB_INSERTSTRING: return SendMessageA(c->list, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: {
      LRESULT r = SendMessageA(c->list, LB_DELETESTRING, wp, 0);
      InvalidateRect(h, nullptr, FALSE);
      return r;
    }
    case CB_RESETCONTENT:
      SendMessageA(c->list, LB_RESETCONTENT, 0, 0);
      if (c->edit) SendMessageA(c->edit, WM_SETTEXT, 0, (LPARAM) "");
      InvalidateRect(h, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETCOUNT: return SendMessageA(c->list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: {
      LRESULT r = SendMessageA(c->list, LB_GETCURSEL, 0, 0);
      return r < 0 ? CB_ERR : r;
    }
    case CB_SETCURSEL: {
      LRESULT r = SendMessageA(c->list, LB_SETCURSEL, wp, 0);
      SyncText(h, c);
      return r;
    }
    case CB_GETLBTEXT: return SendMessageA(c->list, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return SendMessageA(c->list, LB_GETTEXTLEN, wp, 0);
    case CB_FINDSTRING: return SendMessageA(c->list, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return SendMessageA(c->list, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING: {
      LRESULT r = SendMessageA(c->list, LB_SELECTSTRING, wp, lp);
      if (r >= 0) SyncText(h, c);
      return r;
    }
    case CB_GETITEMDATA: return SendMessageA(c->list, LB_GETITEMDATA, wp, 0);
    case CB_SETITEMDATA: return SendMessageA(c->list, LB_SETITEMDATA, wp, lp);
    case CB_GETTOPINDEX: return SendMessageA(c->list, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return SendMessageA(c->list, LB_SETTOPINDEX, wp, 0);
    case CB_LIMITTEXT:
      if (!c->edit) return CB_ERR;
      SendMessageA(c->edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessageA(c->edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      SendMessageA(c->edit, EM_SETSEL, (WPARAM)(int)(short)LOWORD(lp), (LPARAM)(int)(short)HIWORD(lp));
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wp) Drop(h, c);
      else Close(h, c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped;
    case CB_GETCOMBOBOXINFO: {
      auto* info = (COMBOBOXINFO*)lp;
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      RECT rc;
      GetClientRect(h, &rc);
      info->rcItem = RECT{2, 2, rc.right - 2, FieldHeight(c) - 2};
      if (Kind(h) == CBS_SIMPLE) {
        info->rcButton = RECT{0, 0, 0, 0};
        info->stateButton = STATE_SYSTEM_INVISIBLE;
      } else {
        info->rcButton = ButtonRect(h);
        info->rcButton.bottom = FieldHeight(c) - 2;
        info->rcItem.right = info->rcButton.left;
        info->stateButton = c->button_down ? STATE_SYSTEM_PRESSED : 0;
      }
      info->hwndCombo = h;
      info->hwndItem = c->edit;
      info->hwndList = c->list;
      return TRUE;
    }
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      RECT wr;
      GetWindowRect(h, &wr);
      wr.bottom = wr.top + std::max(c->drop_h, FieldHeight(c));
      *(RECT*)lp = wr;
      return TRUE;
    }
    case CB_SETITEMHEIGHT: {
      int ih = LOWORD(lp);
      if ((int)wp == -1) {
        if (ih <= 0 || ih > 255) return CB_ERR;
        c->item_h = ih;
        c->item_h_set = true;
        ResizeField(h, c);
        return CB_OKAY;
      }
      return SendMessageA(c->list, LB_SETITEMHEIGHT, wp, lp);
    }
    case CB_GETITEMHEIGHT:
      if ((int)wp == -1) return c->item_h;
      return SendMessageA(c->list, LB_GETITEMHEIGHT, wp, 0);
    case CB_SETEXTENDEDUI: c->extended = wp != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return c->extended;
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(h, &wr);
      return std::max(c->dropped_width, (int)(wr.right - wr.left));
    }
    case CB_SETDROPPEDWIDTH:
      c->dropped_width = (int)wp;
      return std::max(c->dropped_width, 0);
    case CB_DIR: return CB_ERR;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace veluser

BOOL WINAPI GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  return (BOOL)SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, (LPARAM)info);
}
