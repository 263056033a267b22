// The "Button" class: push and default push buttons, check boxes (two and
// three states, automatic or not), radio buttons, group boxes and
// owner-drawn buttons, with the BM_ messages and BN_ notifications.
#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

struct Btn {
  UINT check = BST_UNCHECKED;
  bool pushed = false, focus = false, captured = false;
  HANDLE image = nullptr;
  UINT image_type = IMAGE_BITMAP;
};

Btn* Get(HWND h) { return (Btn*)GetWindowLongPtrA(h, 0); }
DWORD Type(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK; }
bool Checkable(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_3STATE || t == BS_AUTO3STATE ||
         t == BS_AUTORADIOBUTTON;
}

void DrawOwner(HWND h, HDC hdc, Btn* b, UINT action) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = (UINT)GetDlgCtrlID(h);
  dis.itemAction = action;
  dis.itemState = (b->pushed ? ODS_SELECTED : 0) | (b->focus ? ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
  dis.hwndItem = h;
  dis.hDC = hdc;
  GetClientRect(h, &dis.rcItem);
  HGDIOBJ old = SelectObject(hdc, ControlFont(h));
  SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
  SelectObject(hdc, old);
}

// The 13 x 13 check box and radio button marks of the classic look.
void DrawMark(HDC hdc, const RECT& box, bool radio, UINT check, bool pushed, bool enabled) {
  COLORREF face = (pushed || !enabled || check == BST_INDETERMINATE) ? GetSysColor(COLOR_3DFACE) : GetSysColor(COLOR_WINDOW);
  COLORREF ink = enabled && check != BST_INDETERMINATE ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  if (!radio) {
    RECT r = box;
    DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    HBRUSH f = CreateSolidBrush(face);
    FillRect(hdc, &r, f);
    DeleteObject(f);
    if (check) {
      static const int kTick[7] = {2, 3, 4, 3, 2, 1, 0};
      HBRUSH k = CreateSolidBrush(ink);
      for (int c = 0; c < 7; ++c) {
        RECT seg{box.left + 3 + c, box.top + 3 + kTick[c], box.left + 4 + c, box.top + 6 + kTick[c]};
        FillRect(hdc, &seg, k);
      }
      DeleteObject(k);
    }
    return;
  }
  // A round well: shadow above and left, light below and right, the face inside.
  auto disc = [&](int inset, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(hdc, b), op = SelectObject(hdc, p);
    Ellipse(hdc, box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
    SelectObject(hdc, ob);
    SelectObject(hdc, op);
    DeleteObject(b);
    DeleteObject(p);
  };
  disc(0, GetSysColor(COLOR_3DHIGHLIGHT));
  RECT clip = box;
  HRGN save = CreateRectRgn(0, 0, 0, 0);
  bool had = GetClipRgn(hdc, save) == 1;
  HRGN tri = CreateRectRgn(box.left, box.top, box.right - 4, box.bottom - 4);
  ExtSelectClipRgn(hdc, tri, RGN_AND);
  disc(0, GetSysColor(COLOR_3DSHADOW));
  disc(1, GetSysColor(COLOR_3DDKSHADOW));
  SelectClipRgn(hdc, had ? save : nullptr);
  DeleteObject(tri);
  DeleteObject(save);
  (void)clip;
  disc(2, face);
  if (check) disc(4, ink);
}

void DrawLabel(HWND h, HDC hdc, RECT r, UINT fmt, bool enabled) {
  char text[512];
  GetWindowTextA(h, text, sizeof(text));
  SetBkMode(hdc, TRANSPARENT);
  if (!enabled) {
    SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT s = r;
    OffsetRect(&s, 1, 1);
    DrawText(hdc, text, -1, &s, fmt);
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  }
  DrawText(hdc, text, -1, &r, fmt);
}

void Paint(HWND h, HDC hdc, Btn* b) {
  DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE), t = style & BS_TYPEMASK;
  RECT rc;
  GetClientRect(h, &rc);
  HGDIOBJ oldf = SelectObject(hdc, ControlFont(h));
  bool enabled = IsWindowEnabled(h);
  if (t == BS_OWNERDRAW) {
    SelectObject(hdc, oldf);
    DrawOwner(h, hdc, b, ODA_DRAWENTIRE);
    return;
  }
  UINT halign = style & BS_CENTER, valign = style & BS_VCENTER;
  bool pushlike = (style & BS_PUSHLIKE) && Checkable(t);
  // Check boxes and radio buttons ask for their colours as statics do.
  HBRUSH bg = ControlColor(h, hdc, Checkable(t) && !pushlike ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN);
  if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_USERBUTTON || pushlike) {
    bool down = b->pushed || (pushlike && b->check == BST_CHECKED);
    RECT r = rc;
    if (t == BS_DEFPUSHBUTTON) {
      FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    if (down && t != BS_PUSHBOX) {
      FrameRect(hdc, &r, GetSysColorBrush(COLOR_3DSHADOW));
      RECT in = r;
      InflateRect(&in, -1, -1);
      FillRect(hdc, &in, GetSysColorBrush(COLOR_3DFACE));
    } else {
      DrawFrameControl(hdc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    RECT tr = r;
    InflateRect(&tr, -2, -2);
    if (down) OffsetRect(&tr, 1, 1);
    if ((style & (BS_BITMAP | BS_ICON)) && b->image) {
      int iw = 16, ih = 16;
      if (b->image_type == IMAGE_BITMAP) {
        BITMAP bm{};
        GetObject(b->image, sizeof(bm), &bm);
        iw = bm.bmWidth, ih = bm.bmHeight;
        HDC mdc = CreateCompatibleDC(hdc);
        HGDIOBJ o = SelectObject(mdc, b->image);
        BitBlt(hdc, (tr.left + tr.right - iw) / 2, (tr.top + tr.bottom - ih) / 2, iw, ih, mdc, 0, 0, SRCCOPY);
        SelectObject(mdc, o);
        DeleteDC(mdc);
      } else {
        DrawIconEx(hdc, (tr.left + tr.right - 32) / 2, (tr.top + tr.bottom - 32) / 2, (HICON)b->image, 0, 0, 0,
                   nullptr, DI_NORMAL);
      }
    } else {
      UINT fmt = DT_SINGLELINE | DT_VCENTER;
      if (style & BS_MULTILINE) fmt = DT_WORDBREAK;
      fmt |= halign == BS_LEFT ? DT_LEFT : halign == BS_RIGHT ? DT_RIGHT : DT_CENTER;
      SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
      DrawLabel(h, hdc, tr, fmt, enabled);
    }
    if (b->focus) {
      RECT f = r;
      InflateRect(&f, -3, -3);
      DrawFocusRect(hdc, &f);
    }
  } else if (t == BS_GROUPBOX) {
    char text[256];
    GetWindowTextA(h, text, sizeof(text));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    RECT fr = rc;
    fr.top += tm.tmHeight / 2;
    DrawEdge(hdc, &fr, EDGE_ETCHED, BF_RECT);
    if (text[0]) {
      RECT tr{rc.left + 8, rc.top, rc.right - 8, rc.top + tm.tmHeight};
      RECT calc = tr;
      DrawText(hdc, text, -1, &calc, DT_SINGLELINE | DT_CALCRECT);
      tr.right = std::min(tr.right, calc.right + 2);
      tr.left -= 2;
      FillRect(hdc, &tr, bg);
      tr.left += 2;
      SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
      DrawLabel(h, hdc, tr, DT_SINGLELINE | DT_LEFT, enabled);
    }
  } else {
    FillRect(hdc, &rc, bg);
    const int box = 13;
    bool left_text = style & BS_LEFTTEXT;
    RECT br{rc.left, (rc.top + rc.bottom - box) / 2, rc.left + box, (rc.top + rc.bottom - box) / 2 + box};
    if (valign == BS_TOP) br.top = rc.top, br.bottom = rc.top + box;
    if (left_text) br.left = rc.right - box, br.right = rc.right;
    bool radio = t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
    DrawMark(hdc, br, radio, b->check, b->pushed, enabled);
    RECT tr = rc;
    if (left_text) tr.right = br.left - 4;
    else tr.left = br.right + 4;
    UINT fmt = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
    fmt |= halign == BS_CENTER ? DT_CENTER : halign == BS_RIGHT ? DT_RIGHT : DT_LEFT;
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    DrawLabel(h, hdc, tr, fmt, enabled);
    if (b->focus) {
      char text[256];
      GetWindowTextA(h, text, sizeof(text));
      RECT calc = tr;
      DrawText(hdc, text, -1, &calc, fmt | DT_CALCRECT);
      int hgt = calc.bottom - calc.top;
      RECT f{tr.left - 1, (tr.top + tr.bottom - hgt) / 2 - 1, calc.right + 1, (tr.top + tr.bottom + hgt) / 2 + 1};
      if (text[0]) DrawFocusRect(hdc, &f);
    }
  }
  SelectObject(hdc, oldf);
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

void SetPushed(HWND h, Btn* b, bool on) {
  if (b->pushed == on) return;
  b->pushed = on;
  if (Type(h) == BS_OWNERDRAW) {
    HDC dc = GetDC(h);
    DrawOwner(h, dc, b, ODA_SELECT);
    ReleaseDC(h, dc);
  } else {
    Redraw(h);
  }
}

// An owner-drawn button is asked to draw only its focus; others repaint.
void FocusChanged(HWND h, Btn* b) {
  if (Type(h) != BS_OWNERDRAW) {
    Redraw(h);
    return;
  }
  if (!IsWindowVisible(h)) return;
  HDC dc = GetDC(h);
  DrawOwner(h, dc, b, ODA_FOCUS);
  ReleaseDC(h, dc);
}

void Click(HWND h) {
  Btn* b = Get(h);
  if (!b) return;
  DWORD t = Type(h);
  if (t == BS_AUTOCHECKBOX) SendMessageA(h, BM_SETCHECK, b->check ? BST_UNCHECKED : BST_CHECKED, 0);
  else if (t == BS_AUTO3STATE) SendMessageA(h, BM_SETCHECK, (b->check + 1) % 3, 0);
  else if (t == BS_AUTORADIOBUTTON) {
    // The checked button becomes the group's tab stop, so Tab into the group lands on it.
    SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
    SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) | WS_TABSTOP);
    HWND parent = GetParent(h);
    for (HWND o = GetNextDlgGroupItem(parent, h, FALSE); o && o != h; o = GetNextDlgGroupItem(parent, o, FALSE))
      if ((GetWindowLongA(o, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        SendMessageA(o, BM_SETCHECK, 0, 0);
        SetWindowLongA(o, GWL_STYLE, GetWindowLongA(o, GWL_STYLE) & ~WS_TABSTOP);
      }
  }
  Notify(h, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Btn* b = Get(h);
  if (!b && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(h, 0, (LONG_PTR) new Btn());
      return DefWindowProcA(h, msg, wp, lp);
    case WM_NCDESTROY:
      SetWindowLongPtrA(h, 0, 0);
      SetControlFont(h, nullptr);
      delete b;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_GETDLGCODE: {
      switch (Type(h)) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    }
    case WM_SETFONT:
      SetControlFont(h, (HFONT)wp);
      if (lp) Redraw(h);
      return 0;
    case WM_GETFONT: return (LRESULT)ControlFont(h);
    case WM_NCHITTEST:
      if (Type(h) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc, b);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(h, (HDC)wp, b); return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      Redraw(h);
      return r;
    }
    case WM_LBUTTONDBLCLK: {
      DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE), t = style & BS_TYPEMASK;
      if ((style & BS_NOTIFY) || t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON || t == BS_OWNERDRAW) {
        Notify(h, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    }
    case WM_LBUTTONDOWN:
      if (Type(h) == BS_GROUPBOX) return 0;
      SetFocus(h);
      SetCapture(h);
      b->captured = true;
      SetPushed(h, b, true);
      return 0;
    case WM_MOUSEMOVE:
      if (b->captured) {
        RECT rc;
        GetClientRect(h, &rc);
        SetPushed(h, b, PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!b->captured) return 0;
      b->captured = false;
      bool inside = b->pushed;
      SetPushed(h, b, false);
      ReleaseCapture();
      if (inside) Click(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (b->captured) {
        b->captured = false;
        SetPushed(h, b, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && Type(h) != BS_GROUPBOX) SetPushed(h, b, true);
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && b->pushed) {
        SetPushed(h, b, false);
        Click(h);
      }
      return 0;
    case WM_CHAR: return 0;
    case WM_SETFOCUS:
      b->focus = true;
      FocusChanged(h, b);
      if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      if (b->captured) {
        b->captured = false;
        ReleaseCapture();
      }
      SetPushed(h, b, false);
      FocusChanged(h, b);
      if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK: return Checkable(Type(h)) ? b->check : 0;
    case BM_SETCHECK: {
      DWORD t = Type(h);
      if (!Checkable(t)) return 0;
      UINT v = (UINT)wp;
      if (v > BST_INDETERMINATE || (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE)) v = BST_CHECKED;
      if (b->check != v) {
        b->check = v;
        Redraw(h);
      }
      return 0;
    }
    case BM_GETSTATE:
      return (Checkable(Type(h)) ? b->check : 0) | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(h, b, wp != 0); return 0;
    case BM_SETSTYLE: {
      DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
      SetWindowLongA(h, GWL_STYLE, (LONG)((style & ~BS_TYPEMASK) | (wp & BS_TYPEMASK)));
      if (lp) Redraw(h);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(h) && IsWindowVisible(h)) Click(h);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = b->image;
      b->image = (HANDLE)lp;
      b->image_type = (UINT)wp;
      Redraw(h);
      return (LRESULT)old;
    }
    case BM_GETIMAGE: return (LRESULT)(wp == b->image_type ? b->image : nullptr);
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace veluser
