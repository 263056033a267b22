// The "Static" class: text with its alignments and prefix handling, icons,
// bitmaps, filled and etched rectangles and frames, owner-drawn statics,
// and the STN_ notifications of SS_NOTIFY.
#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

struct Stc {
  HANDLE image = nullptr;
  UINT image_type = IMAGE_BITMAP;
};

Stc* Get(HWND h) { return (Stc*)GetWindowLongPtrA(h, 0); }

void Paint(HWND h, HDC hdc, Stc* s) {
  DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE), t = style & SS_TYPEMASK;
  RECT rc;
  GetClientRect(h, &rc);
  if (t == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_STATIC;
    dis.CtlID = (UINT)GetDlgCtrlID(h);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
    dis.hwndItem = h;
    dis.hDC = hdc;
    dis.rcItem = rc;
    HGDIOBJ old = SelectObject(hdc, ControlFont(h));
    SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
    SelectObject(hdc, old);
    return;
  }
  HGDIOBJ oldf = SelectObject(hdc, ControlFont(h));
  HBRUSH bg = ControlColor(h, hdc, WM_CTLCOLORSTATIC);
  switch (t) {
    case SS_BLACKRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW)); break;
    case SS_WHITERECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DHIGHLIGHT)); break;
    case SS_BLACKFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DHIGHLIGHT)); break;
    case SS_ETCHEDHORZ: DrawEdge(hdc, &rc, EDGE_ETCHED, BF_TOP); break;
    case SS_ETCHEDVERT: DrawEdge(hdc, &rc, EDGE_ETCHED, BF_LEFT); break;
    case SS_ETCHEDFRAME: DrawEdge(hdc, &rc, EDGE_ETCHED, BF_RECT); break;
    case SS_ICON:
      FillRect(hdc, &rc, bg);
      if (s->image) DrawIconEx(hdc, 0, 0, (HICON)s->image, 0, 0, 0, nullptr, DI_NORMAL);
      break;
    case SS_BITMAP:
      FillRect(hdc, &rc, bg);
      if (s->image) {
        BITMAP bm{};
        GetObject(s->image, sizeof(bm), &bm);
        HDC mdc = CreateCompatibleDC(hdc);
        HGDIOBJ o = SelectObject(mdc, s->image);
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) x = (rc.right - bm.bmWidth) / 2, y = (rc.bottom - bm.bmHeight) / 2;
        BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mdc, 0, 0, SRCCOPY);
        SelectObject(mdc, o);
        DeleteDC(mdc);
      }
      break;
    default: {
      FillRect(hdc, &rc, bg);
      std::string text(GetWindowTextLengthA(h) + 1, '\0');
      text.resize(GetWindowTextA(h, text.data(), (int)text.size()));
      UINT fmt = t == SS_CENTER ? DT_CENTER : t == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      if (t == SS_SIMPLE || t == SS_LEFTNOWORDWRAP) fmt |= DT_SINGLELINE;
      else fmt |= DT_WORDBREAK | DT_EXPANDTABS;
      if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      DWORD ell = style & SS_ELLIPSISMASK;
      if (ell == SS_ENDELLIPSIS) fmt |= DT_END_ELLIPSIS;
      else if (ell == SS_PATHELLIPSIS) fmt |= DT_PATH_ELLIPSIS;
      else if (ell == SS_WORDELLIPSIS) fmt |= DT_WORD_ELLIPSIS;
      SetBkMode(hdc, TRANSPARENT);
      if (!IsWindowEnabled(h)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
      DrawText(hdc, text.c_str(), (int)text.size(), &rc, fmt);
    }
  }
  if (style & SS_SUNKEN) DrawEdge(hdc, &rc, BDR_SUNKENOUTER, BF_RECT);
  SelectObject(hdc, oldf);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Stc* s = Get(h);
  if (!s && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wp, lp);
  DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE), t = style & SS_TYPEMASK;
  switch (msg) {
    case WM_NCCREATE: {
      s = new Stc();
      SetWindowLongPtrA(h, 0, (LONG_PTR)s);
      auto* cs = (CREATESTRUCTA*)lp;
      if (cs && cs->lpszName && ((cs->style & SS_TYPEMASK) == SS_ICON || (cs->style & SS_TYPEMASK) == SS_BITMAP)) {
        // The text of an icon or bitmap static names its image.
        bool icon = (cs->style & SS_TYPEMASK) == SS_ICON;
        if (IS_INTRESOURCE(cs->lpszName) || cs->lpszName[0]) {
          s->image = icon ? (HANDLE)LoadIconA(cs->hInstance, cs->lpszName)
                          : (HANDLE)LoadBitmapA(cs->hInstance, cs->lpszName);
          s->image_type = icon ? IMAGE_ICON : IMAGE_BITMAP;
        }
        CREATESTRUCTA copy = *cs;
        copy.lpszName = "";
        return DefWindowProcA(h, msg, wp, (LPARAM)&copy);
      }
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_NCDESTROY:
      SetWindowLongPtrA(h, 0, 0);
      SetControlFont(h, nullptr);
      delete s;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_SETFONT:
      SetControlFont(h, (HFONT)wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)ControlFont(h);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc, s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(h, (HDC)wp, s); return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      if (style & SS_NOTIFY) Notify(h, wp ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (style & SS_NOTIFY) Notify(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
      if (style & SS_NOTIFY) Notify(h, STN_DBLCLK);
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      UINT type = msg == STM_SETICON ? IMAGE_ICON : (UINT)wp;
      HANDLE img = msg == STM_SETICON ? (HANDLE)wp : (HANDLE)lp;
      if ((type == IMAGE_BITMAP) != (t == SS_BITMAP) && t != SS_ICON) return 0;
      HANDLE old = s->image;
      s->image = img;
      s->image_type = type;
      // A bitmap static takes its bitmap's size, unless told to keep its own.
      BITMAP bm{};
      if (t == SS_BITMAP && type == IMAGE_BITMAP && img && !(style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) &&
          GetObject(img, sizeof(bm), &bm))
        SetWindowPos(h, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case STM_GETICON: return s->image_type != IMAGE_BITMAP ? (LRESULT)s->image : 0;
    case STM_GETIMAGE: return wp == s->image_type ? (LRESULT)s->image : 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace veluser
