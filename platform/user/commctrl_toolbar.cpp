// Toolbar: one row of buttons and separators with images from the normal,
// hot and disabled image lists and text (TBSTYLE_LIST puts it right of the
// image), button states (enabled, checked, pressed, hidden), check and
// check-group buttons, flat buttons that rise under the mouse, WM_COMMAND on
// a click (and WM_COMMAND sent to the bar passed on to its parent), button
// tooltips (TBSTYLE_TOOLTIPS: the parent gets TTN_GETDISPINFO by command), TBN_DROPDOWN on drop-down buttons and TB_AUTOSIZE along the top
// of the parent (CCS_TOP). Not here: customisation, wrapping, bitmaps added
// with TB_ADDBITMAP, rebars.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "commctrl_internal.h"

using namespace velctl;

namespace {

struct Button {
  TBBUTTON b{};
  std::string text;
};

struct Toolbar : ControlState {
  std::vector<Button> buttons;
  // Text widths and height in the font they were measured in: a repaint
  // does not measure every button again.
  HFONT measuredFont = nullptr;
  bool measured = false;
  int textHeight = 0;
  std::unordered_map<std::string, int> textWidths;
  std::vector<std::string> strings;  // TB_ADDSTRING pool
  // The items' rectangles, kept until the buttons, strings, sizes, style,
  // font or images change: a press, a hit test and a paint read them.
  std::vector<RECT> rects;
  bool rectsValid = false;
  DWORD rectsStyle = 0;
  HFONT rectsFont = nullptr;
  HIMAGELIST rectsImages = nullptr;
  int rectsIconW = 0, rectsIconH = 0;
  HIMAGELIST images = nullptr, hot = nullptr, disabled = nullptr;
  HWND tooltips = nullptr;
  int bmpW = 16, bmpH = 15;
  int btnW = 0, btnH = 0;  // 0: from the images and text
  DWORD exStyle = 0;
  int hotIndex = -1, pressed = -1;
  bool pressedIn = false;
  HWND notify = nullptr;
  bool ownTips = false;  // made for TBSTYLE_TOOLTIPS
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

const std::string& ButtonText(Toolbar* s, const Button& b) {
  static const std::string none;
  if (!b.text.empty()) return b.text;
  if (b.b.iString >= 0 && b.b.iString < (INT_PTR)s->strings.size()) return s->strings[b.b.iString];
  return none;
}

SIZE ButtonSize(HWND h, Toolbar* s, const Button& b) {
  int iw = s->bmpW, ih = s->bmpH;
  if (s->images) ImageList_GetIconSize(s->images, &iw, &ih);
  if (b.b.iBitmap < 0 || (!s->images && b.b.iBitmap == I_IMAGENONE)) iw = 0;
  const std::string& t = ButtonText(s, b);
  int tw = 0, th = 0;
  if (!t.empty()) {
    if (!s->measured || s->measuredFont != s->font || s->textWidths.size() > 256) {
      s->textWidths.clear();
      s->textHeight = FontMetrics(h, s->font).tmHeight;
      s->measuredFont = s->font;
      s->measured = true;
    }
    auto it = s->textWidths.find(t);
    if (it == s->textWidths.end()) it = s->textWidths.emplace(t, TextWidth(h, s->font, t)).first;
    tw = it->second;
    th = s->textHeight;
  }
  SIZE sz;
  if (Style(h) & TBSTYLE_LIST) sz = SIZE{iw + (tw ? tw + (iw ? 4 : 0) : 0) + 8, std::max(ih, th) + 6};
  else sz = SIZE{std::max(iw, tw) + 8, ih + (th ? th + 2 : 0) + 6};
  if (s->btnW > 0 && !((b.b.fsStyle & TBSTYLE_AUTOSIZE) && (Style(h) & TBSTYLE_LIST))) sz.cx = std::max<LONG>(sz.cx, s->btnW);
  if (s->btnH > 0) sz.cy = std::max<LONG>(sz.cy, s->btnH);
  if (b.b.fsStyle & TBSTYLE_DROPDOWN) sz.cx += 0;
  return sz;
}

// Every item's rectangle in one pass, each button measured once.
std::vector<RECT> LayOut(HWND h, Toolbar* s) {
  const int n = (int)s->buttons.size();
  std::vector<RECT> out((size_t)n, RECT{0, 0, 0, 0});
  int x = 0;
  int y = (Style(h) & CCS_NODIVIDER) ? 0 : 2;
  std::vector<SIZE> sizes((size_t)n, SIZE{-1, -1});
  auto size = [&](int i) {
    if (sizes[i].cx < 0) sizes[i] = ButtonSize(h, s, s->buttons[i]);
    return sizes[i];
  };
  int sepHeight = -1;  // separators are as high as the highest button
  for (int i = 0; i < n; ++i) {
    const Button& b = s->buttons[i];
    if (b.b.fsState & TBSTATE_HIDDEN) {
      out[i] = RECT{x, y, x, y};
      continue;
    }
    SIZE sz;
    if (b.b.fsStyle & TBSTYLE_SEP) {
      if (sepHeight < 0) {
        sepHeight = 0;
        for (int k = 0; k < n; ++k)
          if (!(s->buttons[k].b.fsStyle & TBSTYLE_SEP)) sepHeight = std::max<int>(sepHeight, size(k).cy);
      }
      sz = SIZE{b.b.iBitmap > 0 ? b.b.iBitmap : 8, sepHeight};
    } else {
      sz = size(i);
    }
    out[i] = RECT{x, y, x + sz.cx, y + sz.cy};
    x += sz.cx;
  }
  return out;
}

// The items' rectangles, laid out again only when something they depend on
// has changed since the last time.
const std::vector<RECT>& ItemRects(HWND h, Toolbar* s) {
  const DWORD style = Style(h);
  int iw = -1, ih = -1;
  if (s->images && !ImageList_GetIconSize(s->images, &iw, &ih)) iw = ih = -1;
  if (!s->rectsValid || s->rectsStyle != style || s->rectsFont != s->font || s->rectsImages != s->images ||
      s->rectsIconW != iw || s->rectsIconH != ih) {
    s->rects = LayOut(h, s);
    s->rectsValid = true;
    s->rectsStyle = style;
    s->rectsFont = s->font;
    s->rectsImages = s->images;
    s->rectsIconW = iw;
    s->rectsIconH = ih;
  }
  return s->rects;
}

// The buttons, their strings or their sizes changed: lay out again.
void Relayout(Toolbar* s) { s->rectsValid = false; }

RECT ItemRect(HWND h, Toolbar* s, int index) {
  if (index < 0 || index >= (int)s->buttons.size()) return RECT{0, 0, 0, 0};
  return ItemRects(h, s)[(size_t)index];
}

// A button whose look alone changes: only its place is painted again.
void InvalidateItem(HWND h, Toolbar* s, int index) {
  if (index < 0 || index >= (int)s->buttons.size()) return;
  RECT r = ItemRect(h, s, index);
  InvalidateRect(h, &r, TRUE);
}

int HitButton(HWND h, Toolbar* s, POINT pt) {
  const std::vector<RECT>& rects = ItemRects(h, s);
  for (int i = 0; i < (int)s->buttons.size(); ++i) {
    const Button& b = s->buttons[i];
    if (b.b.fsStyle & TBSTYLE_SEP || (b.b.fsState & TBSTATE_HIDDEN)) continue;
    if (PtInRect(&rects[i], pt)) return i;
  }
  return -1;
}

int IndexOf(Toolbar* s, int cmd) {
  for (int i = 0; i < (int)s->buttons.size(); ++i)
    if (s->buttons[i].b.idCommand == cmd && !(s->buttons[i].b.fsStyle & TBSTYLE_SEP)) return i;
  return -1;
}

HWND NotifyTarget(HWND h, Toolbar* s) { return s->notify ? s->notify : GetParent(h); }

// One tool per button, keyed by its command, asking for its text.
void SyncTools(HWND h, Toolbar* s) {
  int have = (int)SendMessageA(s->tooltips, TTM_GETTOOLCOUNT, 0, 0);
  for (int k = have - 1; k >= 0; --k) {
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    if (SendMessageA(s->tooltips, TTM_ENUMTOOLSA, k, (LPARAM)&ti) && ti.hwnd == h)
      SendMessageA(s->tooltips, TTM_DELTOOLA, 0, (LPARAM)&ti);
  }
  const std::vector<RECT> rects = ItemRects(h, s);
  for (int i = 0; i < (int)s->buttons.size(); ++i) {
    const Button& b = s->buttons[i];
    if ((b.b.fsStyle & TBSTYLE_SEP) || (b.b.fsState & TBSTATE_HIDDEN)) continue;
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = h;
    ti.uId = (UINT_PTR)b.b.idCommand;
    ti.rect = rects[i];
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(s->tooltips, TTM_ADDTOOLA, 0, (LPARAM)&ti);
  }
}

void Paint(HWND h, Toolbar* s, HDC dc, const RECT& paint) {
  RECT cr;
  GetClientRect(h, &cr);
  const DWORD style = Style(h);
  // The background where the paint reaches (the DC draws nowhere else).
  RECT back;
  if (!IntersectRect(&back, &cr, &paint)) back = RECT{0, 0, 0, 0};
  if (!(style & TBSTYLE_TRANSPARENT))
    FillSys(dc, back, COLOR_BTNFACE);
  else {
    HWND parent = GetParent(h);
    HBRUSH br = parent ? (HBRUSH)SendMessageA(parent, WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)h) : nullptr;
    FillRect(dc, &back, br ? br : GetSysColorBrush(COLOR_BTNFACE));
  }
  if (!(style & CCS_NODIVIDER)) {
    RECT top{cr.left, 0, cr.right, 2};
    Edge(dc, top, EDGE_ETCHED, BF_TOP);
  }
  bool flat = style & TBSTYLE_FLAT;
  // Custom draw: the owner may ask for each item and set its text colour or
  // draw it without edges.
  NMTBCUSTOMDRAW cd = {};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = cr;
  LRESULT want = CustomDraw(h, &cd.nmcd, CDDS_PREPAINT);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  // The kept rectangles themselves, not a copy made for each paint: a
  // custom-draw handler that changes the buttons changes them in place, and
  // the loop stays within both.
  const std::vector<RECT>& rects = ItemRects(h, s);
  for (int i = 0; i < (int)s->buttons.size() && i < (int)rects.size(); ++i) {
    const Button& b = s->buttons[i];
    if (b.b.fsState & TBSTATE_HIDDEN) continue;
    RECT r = rects[i];
    // Items outside the part being painted are neither asked for nor drawn.
    RECT in;
    if (!IntersectRect(&in, &r, &paint)) continue;
    if (b.b.fsStyle & TBSTYLE_SEP) {
      if (flat) {
        RECT line{(r.left + r.right) / 2 - 1, r.top + 2, (r.left + r.right) / 2 + 1, r.bottom - 2};
        Edge(dc, line, EDGE_ETCHED, BF_LEFT);
      }
      continue;
    }
    bool enabled = b.b.fsState & TBSTATE_ENABLED;
    bool down = (b.b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (i == s->pressed && s->pressedIn);
    bool hot = i == s->hotIndex && enabled;
    bool edges = true;
    COLORREF textColor = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (want & CDRF_NOTIFYITEMDRAW) {
      NMTBCUSTOMDRAW item = {};
      item.nmcd.hdc = dc;
      item.nmcd.rc = r;
      item.nmcd.dwItemSpec = (DWORD_PTR)b.b.idCommand;
      item.nmcd.uItemState = (hot ? CDIS_HOT : 0) | ((b.b.fsState & TBSTATE_CHECKED) ? CDIS_CHECKED : 0) |
                             (down && !(b.b.fsState & TBSTATE_CHECKED) ? CDIS_SELECTED : 0) |
                             (enabled ? 0 : CDIS_DISABLED);
      item.clrText = textColor;
      LRESULT got = CustomDraw(h, &item.nmcd, CDDS_ITEMPREPAINT);
      if (got & CDRF_SKIPDEFAULT) continue;
      if (got & TBCDRF_NOEDGES) edges = false;
      textColor = item.clrText;
    }
    if (!edges) {
    } else if (down) Edge(dc, r, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (hot && flat) Edge(dc, r, BDR_RAISEDINNER, BF_RECT);
    else if (!flat) Edge(dc, r, EDGE_RAISED, BF_RECT);
    int off = down ? 1 : 0;
    int iw = 0, ih = 0;
    HIMAGELIST il = !enabled && s->disabled ? s->disabled : hot && s->hot ? s->hot : s->images;
    if (il && b.b.iBitmap >= 0) ImageList_GetIconSize(il, &iw, &ih);
    const std::string& t = ButtonText(s, b);
    if (style & TBSTYLE_LIST) {
      int x = r.left + 4 + off;
      if (iw) {
        ImageList_Draw(il, b.b.iBitmap, dc, x, (r.top + r.bottom - ih) / 2 + off, ILD_TRANSPARENT);
        x += iw + 4;
      }
      RECT tr{x, r.top + off, r.right, r.bottom + off};
      if (!enabled) {
        RECT sh = tr;
        OffsetRect(&sh, 1, 1);
        TextLine(dc, t, sh, false, GetSysColor(COLOR_3DHILIGHT));
      }
      TextLine(dc, t, tr, false, textColor);
    } else {
      if (iw) ImageList_Draw(il, b.b.iBitmap, dc, (r.left + r.right - iw) / 2 + off, r.top + 3 + off, ILD_TRANSPARENT);
      RECT tr{r.left, r.top + 3 + ih + off, r.right + off, r.bottom};
      Text(dc, t, tr, DT_CENTER | DT_TOP | DT_SINGLELINE, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
  }
  SelectObject(dc, of);
}

void Click(HWND h, Toolbar* s, int i) {
  Button& b = s->buttons[i];
  if (b.b.fsStyle & TBSTYLE_CHECK) {
    if ((b.b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) {
      // a check group: this one checked, its neighbours in the group not
      for (int k = i - 1; k >= 0 && (s->buttons[k].b.fsStyle & TBSTYLE_GROUP); --k) s->buttons[k].b.fsState &= ~TBSTATE_CHECKED;
      for (int k = i + 1; k < (int)s->buttons.size() && (s->buttons[k].b.fsStyle & TBSTYLE_GROUP); ++k)
        s->buttons[k].b.fsState &= ~TBSTATE_CHECKED;
      b.b.fsState |= TBSTATE_CHECKED;
    } else {
      b.b.fsState ^= TBSTATE_CHECKED;
    }
  }
  InvalidateRect(h, nullptr, TRUE);
  SendMessageA(NotifyTarget(h, s), WM_COMMAND, MAKEWPARAM(b.b.idCommand, 0), (LPARAM)h);
}

LRESULT CALLBACK ToolbarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  Toolbar* s = nullptr;
  if (StandardMessage<Toolbar>(h, m, wp, lp, Paint, &r, &s)) return r;
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = HitButton(h, s, pt);
      // Only the buttons whose look changes are painted again.
      if (s->pressed >= 0) {
        bool in = i == s->pressed;
        if (in != s->pressedIn) {
          s->pressedIn = in;
          InvalidateItem(h, s, s->pressed);
        }
      }
      if (i != s->hotIndex) {
        InvalidateItem(h, s, s->hotIndex);
        s->hotIndex = i;
        InvalidateItem(h, s, i);
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, h, 0};
        TrackMouseEvent(&tme);
      }
      if (s->tooltips) {
        SyncTools(h, s);
        MSG msg{h, m, wp, lp, 0, {}};
        SendMessageA(s->tooltips, TTM_RELAYEVENT, 0, (LPARAM)&msg);
      }
      return 0;
    }
    case WM_CREATE:
      if (Style(h) & TBSTYLE_TOOLTIPS) {
        s->tooltips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, h, nullptr,
                                      nullptr, nullptr);
        s->ownTips = s->tooltips != nullptr;
      }
      return 0;
    case WM_DESTROY:
      if (s->ownTips && s->tooltips) DestroyWindow(s->tooltips);
      s->tooltips = nullptr;
      return 0;
    case WM_NOTIFY:  // the tooltip asks for a button's text: the bar's parent answers
      if (lp && ((NMHDR*)lp)->hwndFrom == s->tooltips) return SendMessageA(NotifyTarget(h, s), m, wp, lp);
      break;
    case WM_MOUSELEAVE:
      if (s->hotIndex >= 0) {
        InvalidateItem(h, s, s->hotIndex);
        s->hotIndex = -1;
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = HitButton(h, s, pt);
      if (i < 0 || !(s->buttons[i].b.fsState & TBSTATE_ENABLED)) return 0;
      if (s->buttons[i].b.fsStyle & TBSTYLE_DROPDOWN) {
        NMTOOLBARA nm{};
        nm.iItem = s->buttons[i].b.idCommand;
        nm.tbButton = s->buttons[i].b;
        nm.rcButton = ItemRect(h, s, i);
        // Only the pressed button's look changes: it alone is painted, now
        // and once the drop-down is done.
        s->buttons[i].b.fsState |= TBSTATE_PRESSED;
        InvalidateItem(h, s, i);
        UpdateWindow(h);
        Notify(h, TBN_DROPDOWN, &nm.hdr, NotifyTarget(h, s));
        if (i < (int)s->buttons.size()) {
          s->buttons[i].b.fsState &= ~TBSTATE_PRESSED;
          InvalidateItem(h, s, i);
        }
        return 0;
      }
      s->pressed = i;
      s->pressedIn = true;
      SetCapture(h);
      InvalidateItem(h, s, i);
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->pressed >= 0) {
        int i = s->pressed;
        bool in = s->pressedIn;
        s->pressed = -1;
        s->pressedIn = false;
        if (GetCapture() == h) ReleaseCapture();
        InvalidateItem(h, s, i);
        if (in && i < (int)s->buttons.size()) Click(h, s, i);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if ((HWND)lp != h && s->pressed >= 0) {
        InvalidateItem(h, s, s->pressed);
        s->pressed = -1;
      }
      return 0;
    case WM_COMMAND:  // commands from a menu the bar owns go on to its parent
      return SendMessageA(NotifyTarget(h, s), m, wp, lp);
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
      const TBBUTTON* in = (const TBBUTTON*)lp;
      if (!in) return FALSE;
      int count = m == TB_ADDBUTTONSA ? (int)wp : 1;
      int at = m == TB_ADDBUTTONSA ? (int)s->buttons.size() : std::clamp((int)wp, 0, (int)s->buttons.size());
      if (m == TB_INSERTBUTTONA && (int)wp < 0) at = (int)s->buttons.size();
      for (int k = 0; k < count; ++k) {
        Button b;
        b.b = in[k];
        if (in[k].iString && ((UINT_PTR)in[k].iString >> 16) != 0) {
          b.text = std::string((const char*)in[k].iString);
          b.b.iString = -1;
        }
        s->buttons.insert(s->buttons.begin() + at + k, b);
      }
      Relayout(s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_DELETEBUTTON:
      if ((int)wp < 0 || (int)wp >= (int)s->buttons.size()) return FALSE;
      s->buttons.erase(s->buttons.begin() + wp);
      Relayout(s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TB_GETBUTTON: {
      if ((int)wp < 0 || (int)wp >= (int)s->buttons.size() || !lp) return FALSE;
      *(TBBUTTON*)lp = s->buttons[wp].b;
      return TRUE;
    }
    case TB_BUTTONCOUNT:
      return (LRESULT)s->buttons.size();
    case TB_COMMANDTOINDEX:
      return IndexOf(s, (int)wp);
    case TB_ADDSTRINGA: {
      if (!lp) return -1;
      if (((UINT_PTR)lp >> 16) == 0) return -1;  // strings from resources are not kept here
      int first = (int)s->strings.size();
      for (const char* p = (const char*)lp; *p; p += strlen(p) + 1) s->strings.push_back(p);
      Relayout(s);
      return first;
    }
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      int i = m == TB_GETRECT ? IndexOf(s, (int)wp) : (int)wp;
      if (!lp || i < 0 || i >= (int)s->buttons.size()) return FALSE;
      *(RECT*)lp = ItemRect(h, s, i);
      return TRUE;
    }
    case TB_SETBUTTONSIZE:
      s->btnW = LOWORD(lp);
      s->btnH = HIWORD(lp);
      Relayout(s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TB_GETBUTTONSIZE: {
      SIZE sz = s->buttons.empty() ? SIZE{s->btnW, s->btnH} : ButtonSize(h, s, s->buttons[0]);
      return MAKELONG(sz.cx, sz.cy);
    }
    case TB_SETBITMAPSIZE:
      s->bmpW = LOWORD(lp);
      s->bmpH = HIWORD(lp);
      Relayout(s);
      return TRUE;
    case TB_AUTOSIZE: {
      HWND parent = GetParent(h);
      if (!parent || (Style(h) & CCS_NORESIZE)) return 0;
      RECT pr;
      GetClientRect(parent, &pr);
      int ht = 0;
      for (const RECT& r : ItemRects(h, s)) ht = std::max<int>(ht, r.bottom);
      ht += 2;
      UINT align = Style(h) & 3;
      int y = align == CCS_BOTTOM ? pr.bottom - ht : 0;
      SetWindowPos(h, nullptr, 0, y, pr.right, ht, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: {
      HIMAGELIST& slot = m == TB_SETIMAGELIST ? s->images : m == TB_SETHOTIMAGELIST ? s->hot : s->disabled;
      HIMAGELIST old = slot;
      slot = (HIMAGELIST)lp;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case TB_GETIMAGELIST:
      return (LRESULT)s->images;
    case TB_GETHOTIMAGELIST:
      return (LRESULT)s->hot;
    case TB_GETDISABLEDIMAGELIST:
      return (LRESULT)s->disabled;
    case TB_SETTOOLTIPS:
      if (s->ownTips && s->tooltips && s->tooltips != (HWND)wp) DestroyWindow(s->tooltips);
      s->ownTips = false;
      s->tooltips = (HWND)wp;
      return 0;
    case TB_GETTOOLTIPS:
      return (LRESULT)s->tooltips;
    case TB_SETSTYLE:
      SetWindowLongA(h, GWL_STYLE, (LONG)lp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TB_GETSTYLE:
      return Style(h);
    case TB_SETEXTENDEDSTYLE: {
      DWORD old = s->exStyle;
      s->exStyle = (DWORD)lp;
      return old;
    }
    case TB_GETEXTENDEDSTYLE:
      return s->exStyle;
    case TB_GETHOTITEM:
      return s->hotIndex;
    case TB_SETHOTITEM: {
      int old = s->hotIndex;
      s->hotIndex = (int)wp;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_PRESSBUTTON:
    case TB_HIDEBUTTON: {
      int i = IndexOf(s, (int)wp);
      if (i < 0) return FALSE;
      BYTE bit = m == TB_ENABLEBUTTON ? TBSTATE_ENABLED
                 : m == TB_CHECKBUTTON ? TBSTATE_CHECKED
                 : m == TB_PRESSBUTTON ? TBSTATE_PRESSED
                                       : TBSTATE_HIDDEN;
      if (LOWORD(lp)) s->buttons[i].b.fsState |= bit;
      else s->buttons[i].b.fsState &= ~bit;
      if (m == TB_HIDEBUTTON) Relayout(s), InvalidateRect(h, nullptr, TRUE);
      else InvalidateItem(h, s, i);
      return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
      int i = IndexOf(s, (int)wp);
      if (i < 0) return -1;
      BYTE bit = m == TB_ISBUTTONENABLED ? TBSTATE_ENABLED
                 : m == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                 : m == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                           : TBSTATE_HIDDEN;
      return (s->buttons[i].b.fsState & bit) != 0;
    }
    case TB_SETSTATE: {
      int i = IndexOf(s, (int)wp);
      if (i < 0) return FALSE;
      s->buttons[i].b.fsState = (BYTE)LOWORD(lp);
      Relayout(s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_GETSTATE: {
      int i = IndexOf(s, (int)wp);
      return i < 0 ? -1 : s->buttons[i].b.fsState;
    }
    case CCM_SETVERSION:
      return 5;
    case TB_SETPARENT: {
      HWND old = NotifyTarget(h, s);
      s->notify = (HWND)wp;
      return (LRESULT)old;
    }
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

namespace velctl {
void RegisterToolbar() { RegisterControlClass(TOOLBARCLASSNAMEA, ToolbarProc, CS_DBLCLKS); }
}  // namespace velctl
