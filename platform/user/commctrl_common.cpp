// Common-control plumbing: class registration (InitCommonControls), parent
// notifications, bounded text copies, the classic drawing helpers, the
// label-editing child, image lists and the drag image.
//
// Image lists keep every image as 32-bit pixels plus a mask and draw from a
// strip bitmap built on demand: the mask with SRCAND, then the image with
// its masked pixels black with SRCPAINT, as classic image lists do. Blended
// styles (ILD_BLEND25/50) draw like ILD_NORMAL.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "commctrl_internal.h"

namespace velctl {

void RegisterControlClass(LPCSTR name, WNDPROC proc, UINT style, HCURSOR cursor) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassExA(&wc);  // a second registration fails harmlessly
}

LRESULT Notify(HWND from, UINT code, NMHDR* hdr, HWND to) {
  NMHDR local{};
  if (!hdr) hdr = &local;
  hdr->hwndFrom = from;
  hdr->idFrom = (UINT_PTR)GetDlgCtrlID(from);
  hdr->code = code;
  if (!to) to = GetParent(from);
  if (!to) return 0;
  return SendMessageA(to, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr);
}

void Command(HWND from, UINT code) {
  HWND parent = GetParent(from);
  if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(from), code), (LPARAM)from);
}

int CopyOut(const std::string& s, LPSTR buf, int cch) {
  if (!buf || cch <= 0) return 0;
  size_t n = std::min(s.size(), (size_t)cch - 1);
  // never cut a UTF-8 sequence in two
  while (n > 0 && n < s.size() && ((unsigned char)s[n] & 0xC0) == 0x80) --n;
  memcpy(buf, s.data(), n);
  buf[n] = 0;
  return (int)n;
}

bool IsCallbackText(LPCSTR s) { return s == LPSTR_TEXTCALLBACKA; }

std::string TextIn(LPCSTR s) {
  if (!s || IsCallbackText(s)) return std::string();
  return std::string(s);
}

HFONT ControlFont(HFONT set) { return set ? set : (HFONT)GetStockObject(DEFAULT_GUI_FONT); }

TEXTMETRICA FontMetrics(HWND, HFONT font) {
  // As TextWidth: the font's metrics need no window.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ of = SelectObject(dc, ControlFont(font));
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, of);
  DeleteDC(dc);
  return tm;
}

int TextWidth(HWND, HFONT font, const std::string& text) {
  // Measuring needs no window: a memory DC spares working out where the
  // window can be seen.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ of = SelectObject(dc, ControlFont(font));
  SIZE ext{};
  GetTextExtentPoint32(dc, text.c_str(), (int)text.size(), &ext);
  SelectObject(dc, of);
  DeleteDC(dc);
  return ext.cx;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  COLORREF old = SetBkColor(dc, c);
  ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

void FillSys(HDC dc, const RECT& r, int sysColor) { Fill(dc, r, GetSysColor(sysColor)); }

void Edge(HDC dc, RECT r, UINT edge, UINT flags) { DrawEdge(dc, &r, edge, flags); }

void Text(HDC dc, const std::string& s, RECT r, UINT flags, COLORREF color) {
  COLORREF old = SetTextColor(dc, color);
  int mode = SetBkMode(dc, TRANSPARENT);
  DrawText(dc, s.c_str(), (int)s.size(), &r, flags);
  SetBkMode(dc, mode);
  SetTextColor(dc, old);
}

void TextLine(HDC dc, const std::string& s, RECT r, bool right, COLORREF color) {
  if (s.find('&') != std::string::npos || r.right < r.left || r.bottom < r.top || GetMapMode(dc) != MM_TEXT) {
    Text(dc, s, r, DT_SINGLELINE | DT_VCENTER | (right ? DT_RIGHT : DT_LEFT), color);
    return;
  }
  COLORREF old = SetTextColor(dc, color);
  int mode = SetBkMode(dc, TRANSPARENT);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  UINT align = SetTextAlign(dc, (right ? TA_RIGHT : TA_LEFT) | TA_TOP | TA_NOUPDATECP);
  ExtTextOut(dc, right ? r.right : r.left, r.top + (r.bottom - r.top - tm.tmHeight) / 2, ETO_CLIPPED, &r, s.data(),
             (UINT)s.size(), nullptr);
  SetTextAlign(dc, align);
  SetBkMode(dc, mode);
  SetTextColor(dc, old);
}

void CheckGlyph(HDC dc, int x, int cy, COLORREF color) {
  static const int dy[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int k = 0; k < 7; ++k)
    for (int t = 0; t < 3; ++t) SetPixel(dc, x + k, cy - 2 + dy[k] + t, color);
}

void CheckBox(HDC dc, int x, int y, bool checked) {
  RECT r{x, y, x + 13, y + 13};
  FillSys(dc, r, COLOR_WINDOW);
  Edge(dc, r, EDGE_SUNKEN, BF_RECT);
  if (checked) CheckGlyph(dc, x + 3, y + 5, GetSysColor(COLOR_WINDOWTEXT));
}

void OwnerDraw(HWND h, UINT type, UINT item, UINT state, HDC dc, const RECT& rc, ULONG_PTR data) {
  DRAWITEMSTRUCT di{};
  di.CtlType = type;
  di.CtlID = (UINT)GetDlgCtrlID(h);
  di.itemID = item;
  di.itemAction = ODA_DRAWENTIRE;
  di.itemState = state;
  di.hwndItem = h;
  di.hDC = dc;
  di.rcItem = rc;
  di.itemData = data;
  SendMessageA(GetParent(h), WM_DRAWITEM, di.CtlID, (LPARAM)&di);
}

LRESULT CustomDraw(HWND h, NMCUSTOMDRAW* cd, DWORD stage) {
  cd->dwDrawStage = stage;
  return Notify(h, NM_CUSTOMDRAW, &cd->hdr);
}

// ---- label editing child ----------------------------------------------------------
namespace {

struct LabelEdit {
  std::string text;
  HFONT font = nullptr;
  void (*done)(HWND, const char*) = nullptr;
  bool finished = false;
};

void FinishLabel(HWND h, bool accept) {
  LabelEdit* s = State<LabelEdit>(h);
  if (!s || s->finished) return;
  s->finished = true;
  HWND parent = GetParent(h);
  std::string t = s->text;
  if (s->done) s->done(parent, accept ? t.c_str() : nullptr);
  DestroyWindow(h);
}

LRESULT CALLBACK LabelEditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LabelEdit* s = State<LabelEdit>(h);
  switch (m) {
    case WM_NCCREATE: {
      SetState(h, new LabelEdit);
      break;
    }
    case WM_NCDESTROY:
      delete s;
      SetState<LabelEdit>(h, nullptr);
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_SETTEXT:
      if (s) s->text = TextIn((LPCSTR)lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_GETTEXT:
      return s ? CopyOut(s->text, (LPSTR)lp, (int)wp) : 0;
    case WM_GETTEXTLENGTH:
      return s ? (LRESULT)s->text.size() : 0;
    case WM_SETFONT:
      if (s) s->font = (HFONT)wp;
      return 0;
    case WM_CHAR:
      if (!s) return 0;
      if (wp == '\b') {
        while (!s->text.empty()) {
          unsigned char c = (unsigned char)s->text.back();
          s->text.pop_back();
          if ((c & 0xC0) != 0x80) break;
        }
      } else if (wp >= 0x20 && wp != 0x7F) {
        if (wp < 0x80) s->text.push_back((char)wp);
        else if (wp < 0x800) {
          s->text.push_back((char)(0xC0 | (wp >> 6)));
          s->text.push_back((char)(0x80 | (wp & 0x3F)));
        } else {
          s->text.push_back((char)(0xE0 | (wp >> 12)));
          s->text.push_back((char)(0x80 | ((wp >> 6) & 0x3F)));
          s->text.push_back((char)(0x80 | (wp & 0x3F)));
        }
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN) FinishLabel(h, true);
      else if (wp == VK_ESCAPE) FinishLabel(h, false);
      return 0;
    case WM_KILLFOCUS:
      FinishLabel(h, true);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillSys(dc, r, COLOR_WINDOW);
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      HGDIOBJ of = SelectObject(dc, ControlFont(s ? s->font : nullptr));
      RECT tr{r.left + 2, r.top, r.right - 2, r.bottom};
      if (s) Text(dc, s->text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
      SelectObject(dc, of);
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

HWND BeginLabelEdit(HWND parent, const RECT& r, const std::string& text, HFONT font,
                    void (*done)(HWND parent, const char* text)) {
  static std::once_flag once;
  std::call_once(once, [] { RegisterControlClass("VelLabelEdit", LabelEditProc, 0, LoadCursorA(nullptr, IDC_IBEAM)); });
  HWND e = CreateWindowExA(0, "VelLabelEdit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, (HMENU)(UINT_PTR)1, nullptr, nullptr);
  if (!e) return nullptr;
  LabelEdit* s = State<LabelEdit>(e);
  s->text = text;
  s->font = font;
  s->done = done;
  SetFocus(e);
  return e;
}

}  // namespace velctl

// ---- InitCommonControls -----------------------------------------------------------
namespace {
void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    velctl::RegisterHeader();
    velctl::RegisterListView();
    velctl::RegisterTreeView();
    velctl::RegisterTabControl();
    velctl::RegisterTrackbar();
    velctl::RegisterUpDown();
    velctl::RegisterProgress();
    velctl::RegisterTooltips();
    velctl::RegisterToolbar();
    velctl::RegisterRichEdit();
  });
}
}  // namespace

void WINAPI InitCommonControls(void) { RegisterAll(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  RegisterAll();
  return TRUE;
}

// ---- image lists ------------------------------------------------------------------
struct ImageListImpl {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 1;
  COLORREF bk = CLR_NONE;
  struct Image {
    std::vector<uint32_t> px;    // 0x00RRGGBB, rows top to bottom
    std::vector<uint8_t> mask;   // 1 = transparent
  };
  std::vector<Image> images;
  // strip cache for drawing
  HBITMAP strip = nullptr, stripMask = nullptr;
  bool dirty = true;
  ~ImageListImpl() {
    if (strip) DeleteObject(strip);
    if (stripMask) DeleteObject(stripMask);
  }
};

namespace {

ImageListImpl* IL(HIMAGELIST h) { return reinterpret_cast<ImageListImpl*>(h); }

std::mutex g_ilMutex;
std::vector<HIMAGELIST> g_lists;  // live image lists, to reject stale handles

bool Live(HIMAGELIST h) {
  std::lock_guard<std::mutex> g(g_ilMutex);
  return h && std::find(g_lists.begin(), g_lists.end(), h) != g_lists.end();
}

// A top-down 32-bit DIB header.
BITMAPINFO Dib32(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

HBITMAP MakeDib(int w, int h, uint32_t** bits) {
  BITMAPINFO bi = Dib32(w, h);
  void* p = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = (uint32_t*)p;
  return b;
}

// Reads a bitmap as 32-bit pixels, rows top to bottom.
bool ReadBitmap(HBITMAP bmp, std::vector<uint32_t>& px, int& w, int& h) {
  BITMAP bm{};
  if (!bmp || !GetObject(bmp, sizeof bm, &bm)) return false;
  w = bm.bmWidth;
  h = bm.bmHeight;
  if (w <= 0 || h <= 0) return false;
  px.assign((size_t)w * h, 0);
  BITMAPINFO bi = Dib32(w, h);
  HDC dc = CreateCompatibleDC(nullptr);
  int n = GetDIBits(dc, bmp, 0, h, px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  for (auto& p : px) p &= 0xFFFFFF;
  return n > 0;
}

uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Cuts a bitmap into images of the list's size; a mask bitmap (white =
// transparent) or a mask colour says which pixels are transparent.
int AddImages(HIMAGELIST il, HBITMAP image, HBITMAP maskBmp, bool useColor, COLORREF maskColor) {
  std::vector<uint32_t> px, mpx;
  int w, h, mw = 0, mh = 0;
  if (!ReadBitmap(image, px, w, h)) return -1;
  bool haveMask = maskBmp && ReadBitmap(maskBmp, mpx, mw, mh);
  int count = std::max(1, w / std::max(1, IL(il)->cx));
  int first = (int)IL(il)->images.size();
  uint32_t key = ToPixel(maskColor);
  for (int i = 0; i < count; ++i) {
    ImageListImpl::Image img;
    img.px.assign((size_t)IL(il)->cx * IL(il)->cy, 0);
    img.mask.assign((size_t)IL(il)->cx * IL(il)->cy, 0);
    for (int y = 0; y < IL(il)->cy; ++y)
      for (int x = 0; x < IL(il)->cx; ++x) {
        int sx = i * IL(il)->cx + x;
        size_t d = (size_t)y * IL(il)->cx + x;
        if (sx >= w || y >= h) {
          img.mask[d] = 1;
          continue;
        }
        uint32_t p = px[(size_t)y * w + sx];
        bool transparent = false;
        if (useColor) transparent = (p == key);
        else if (haveMask && sx < mw && y < mh) transparent = (mpx[(size_t)y * mw + sx] & 0xFFFFFF) != 0;
        if (!(IL(il)->flags & ILC_MASK)) transparent = false;
        img.mask[d] = transparent;
        img.px[d] = transparent ? 0 : p;
      }
    IL(il)->images.push_back(std::move(img));
  }
  IL(il)->dirty = true;
  return first;
}

// Moves the first image added at index `added` into slot i and drops the rest.
void MoveLastInto(HIMAGELIST il, size_t added, int i) {
  IL(il)->images[i] = std::move(IL(il)->images[added]);
  IL(il)->images.resize(added);
  IL(il)->dirty = true;
}

void BuildStrip(HIMAGELIST il) {
  if (!IL(il)->dirty && IL(il)->strip) return;
  if (IL(il)->strip) DeleteObject(IL(il)->strip);
  if (IL(il)->stripMask) DeleteObject(IL(il)->stripMask);
  IL(il)->strip = IL(il)->stripMask = nullptr;
  int n = std::max<int>(1, (int)IL(il)->images.size());
  uint32_t *bits, *mbits;
  IL(il)->strip = MakeDib(IL(il)->cx * n, IL(il)->cy, &bits);
  IL(il)->stripMask = MakeDib(IL(il)->cx * n, IL(il)->cy, &mbits);
  if (!bits || !mbits) return;
  int stride = IL(il)->cx * n;
  for (size_t i = 0; i < IL(il)->images.size(); ++i)
    for (int y = 0; y < IL(il)->cy; ++y)
      for (int x = 0; x < IL(il)->cx; ++x) {
        size_t s = (size_t)y * IL(il)->cx + x, d = (size_t)y * stride + i * IL(il)->cx + x;
        bits[d] = IL(il)->images[i].px[s];
        mbits[d] = IL(il)->images[i].mask[s] ? 0xFFFFFF : 0;
      }
  IL(il)->dirty = false;
}

}  // namespace

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* il = new ImageListImpl;
  il->cx = cx;
  il->cy = cy;
  il->flags = flags;
  il->grow = std::max(1, cGrow);
  il->images.reserve(std::max(0, std::min(cInitial, 1024)));
  std::lock_guard<std::mutex> g(g_ilMutex);
  g_lists.push_back((HIMAGELIST)il);
  return (HIMAGELIST)il;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
  {
    std::lock_guard<std::mutex> g(g_ilMutex);
    auto it = std::find(g_lists.begin(), g_lists.end(), himl);
    if (!himl || it == g_lists.end()) return FALSE;
    g_lists.erase(it);
  }
  delete IL(himl);
  return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) { return Live(himl) ? (int)IL(himl)->images.size() : 0; }

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT count) {
  if (!Live(himl) || count > 100000) return FALSE;
  ImageListImpl::Image blank;
  blank.px.assign((size_t)IL(himl)->cx * IL(himl)->cy, 0);
  blank.mask.assign((size_t)IL(himl)->cx * IL(himl)->cy, 1);
  IL(himl)->images.resize(count, blank);
  IL(himl)->dirty = true;
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) {
  return Live(himl) ? AddImages(himl, image, mask, false, 0) : -1;
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF mask) {
  return Live(himl) ? AddImages(himl, image, nullptr, true, mask) : -1;
}

BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask) {
  if (!Live(himl) || i < 0 || i >= (int)IL(himl)->images.size()) return FALSE;
  size_t before = IL(himl)->images.size();
  if (AddImages(himl, image, mask, false, 0) < 0) return FALSE;
  MoveLastInto(himl, before, i);
  return TRUE;
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
  if (!Live(himl) || i >= (int)IL(himl)->images.size() || i < -1) return -1;
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return -1;
  HIMAGELIST saved = himl;
  UINT flags = IL(saved)->flags;
  IL(saved)->flags |= ILC_MASK;
  size_t before = IL(himl)->images.size();
  int r = AddImages(himl, ii.hbmColor ? ii.hbmColor : ii.hbmMask, ii.hbmMask, false, 0);
  IL(saved)->flags = flags;
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (r < 0) return -1;
  IL(himl)->images.resize(before + 1);
  if (i == -1) return (int)before;
  MoveLastInto(himl, before, i);
  return i;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i) {
  if (!Live(himl)) return FALSE;
  if (i == -1) IL(himl)->images.clear();
  else if (i < 0 || i >= (int)IL(himl)->images.size()) return FALSE;
  else IL(himl)->images.erase(IL(himl)->images.begin() + i);
  IL(himl)->dirty = true;
  return TRUE;
}

BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk,
                             COLORREF fg, UINT style) {
  (void)fg;
  if (!Live(himl) || !hdc || i < 0 || i >= (int)IL(himl)->images.size()) return FALSE;
  BuildStrip(himl);
  int w = dx > 0 ? std::min(dx, IL(himl)->cx) : IL(himl)->cx;
  int h = dy > 0 ? std::min(dy, IL(himl)->cy) : IL(himl)->cy;
  HDC mem = CreateCompatibleDC(hdc);
  if (bk == CLR_DEFAULT) bk = IL(himl)->bk;
  bool masked = (IL(himl)->flags & ILC_MASK) && (bk == CLR_NONE || (style & ILD_TRANSPARENT));
  HGDIOBJ old;
  if (style & ILD_MASK) {
    old = SelectObject(mem, IL(himl)->stripMask);
    BitBlt(hdc, x, y, w, h, mem, i * IL(himl)->cx, 0, SRCCOPY);
  } else if (masked) {
    old = SelectObject(mem, IL(himl)->stripMask);
    BitBlt(hdc, x, y, w, h, mem, i * IL(himl)->cx, 0, SRCAND);
    SelectObject(mem, IL(himl)->strip);
    BitBlt(hdc, x, y, w, h, mem, i * IL(himl)->cx, 0, SRCPAINT);
  } else {
    if (bk != CLR_NONE && (IL(himl)->flags & ILC_MASK)) {
      RECT r{x, y, x + w, y + h};
      velctl::Fill(hdc, r, bk);
      old = SelectObject(mem, IL(himl)->stripMask);
      BitBlt(hdc, x, y, w, h, mem, i * IL(himl)->cx, 0, SRCAND);
      SelectObject(mem, IL(himl)->strip);
      BitBlt(hdc, x, y, w, h, mem, i * IL(himl)->cx, 0, SRCPAINT);
    } else {
      old = SelectObject(mem, IL(himl)->strip);
      BitBlt(hdc, x, y, w, h, mem, i * IL(himl)->cx, 0, SRCCOPY);
    }
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  return TRUE;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
  return ImageList_DrawEx(himl, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  if (!Live(himl) || !cx || !cy) return FALSE;
  *cx = IL(himl)->cx;
  *cy = IL(himl)->cy;
  return TRUE;
}

BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy) {
  if (!Live(himl) || cx <= 0 || cy <= 0) return FALSE;
  IL(himl)->cx = cx;
  IL(himl)->cy = cy;
  IL(himl)->images.clear();
  IL(himl)->dirty = true;
  return TRUE;
}

BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info) {
  if (!Live(himl) || !info || i < 0 || i >= (int)IL(himl)->images.size()) return FALSE;
  BuildStrip(himl);
  info->hbmImage = IL(himl)->strip;
  info->hbmMask = IL(himl)->stripMask;
  info->rcImage = RECT{i * IL(himl)->cx, 0, (i + 1) * IL(himl)->cx, IL(himl)->cy};
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk) {
  if (!Live(himl)) return CLR_NONE;
  COLORREF old = IL(himl)->bk;
  IL(himl)->bk = bk;
  return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl) { return Live(himl) ? IL(himl)->bk : CLR_NONE; }

HICON WINAPI ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags) {
  (void)flags;
  if (!Live(himl) || i < 0 || i >= (int)IL(himl)->images.size()) return nullptr;
  uint32_t *bits, *mbits;
  HBITMAP color = MakeDib(IL(himl)->cx, IL(himl)->cy, &bits);
  HBITMAP mask = MakeDib(IL(himl)->cx, IL(himl)->cy, &mbits);
  for (size_t p = 0; p < IL(himl)->images[i].px.size(); ++p) {
    bits[p] = IL(himl)->images[i].px[p];
    mbits[p] = IL(himl)->images[i].mask[p] ? 0xFFFFFF : 0;
  }
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

HIMAGELIST WINAPI ImageList_Duplicate(HIMAGELIST himl) {
  if (!Live(himl)) return nullptr;
  HIMAGELIST d = ImageList_Create(IL(himl)->cx, IL(himl)->cy, IL(himl)->flags, 0, IL(himl)->grow);
  IL(d)->images = IL(himl)->images;
  IL(d)->bk = IL(himl)->bk;
  return d;
}

HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE hi, LPCSTR name, int cx, int cGrow, COLORREF mask, UINT type,
                                       UINT flags) {
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP bmp = (HBITMAP)LoadImage(hi, name, IMAGE_BITMAP, 0, 0, flags);
  if (!bmp) return nullptr;
  BITMAP bm{};
  GetObject(bmp, sizeof bm, &bm);
  HIMAGELIST il = ImageList_Create(cx, bm.bmHeight, ILC_COLOR32 | (mask != CLR_NONE ? ILC_MASK : 0), 0, cGrow);
  if (il) AddImages(il, bmp, nullptr, mask != CLR_NONE, mask);
  DeleteObject(bmp);
  return il;
}

// ---- drag image --------------------------------------------------------------------
// The dragged image is a topmost layered popup that ignores the mouse; its
// colour key (magenta) shows the masked pixels through.
namespace {

struct DragState {
  HIMAGELIST list = nullptr;  // a copy holding the one image
  POINT hot{};
  HWND lock = nullptr;
  HWND popup = nullptr;
  POINT pos{};
  bool shown = false;
} g_drag;

constexpr COLORREF kDragKey = RGB(255, 0, 255);

LRESULT CALLBACK DragProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCHITTEST) return HTTRANSPARENT;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    velctl::Fill(dc, r, kDragKey);
    if (g_drag.list) ImageList_Draw(g_drag.list, 0, dc, 0, 0, ILD_TRANSPARENT);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

void PlaceDrag() {
  if (!g_drag.popup) return;
  POINT p = g_drag.pos;
  if (g_drag.lock) {
    RECT wr;
    GetWindowRect(g_drag.lock, &wr);
    p.x += wr.left;
    p.y += wr.top;
  }
  SetWindowPos(g_drag.popup, HWND_TOPMOST, p.x - g_drag.hot.x, p.y - g_drag.hot.y, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE | (g_drag.shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

}  // namespace

BOOL WINAPI ImageList_BeginDrag(HIMAGELIST himl, int i, int dxHotspot, int dyHotspot) {
  if (!Live(himl) || i < 0 || i >= (int)IL(himl)->images.size()) return FALSE;
  ImageList_EndDrag();
  g_drag.list = ImageList_Create(IL(himl)->cx, IL(himl)->cy, IL(himl)->flags | ILC_MASK, 1, 1);
  IL(g_drag.list)->images.push_back(IL(himl)->images[i]);
  g_drag.hot = POINT{dxHotspot, dyHotspot};
  static std::once_flag once;
  std::call_once(once, [] { velctl::RegisterControlClass("VelDragImage", DragProc, 0); });
  g_drag.popup = CreateWindowExA(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                                     WS_EX_NOACTIVATE,
                                 "VelDragImage", "", WS_POPUP, 0, 0, IL(himl)->cx, IL(himl)->cy, nullptr, nullptr, nullptr,
                                 nullptr);
  if (g_drag.popup) SetLayeredWindowAttributes(g_drag.popup, kDragKey, 255, LWA_COLORKEY);
  return TRUE;
}

void WINAPI ImageList_EndDrag(void) {
  if (g_drag.popup) DestroyWindow(g_drag.popup);
  if (g_drag.list) ImageList_Destroy(g_drag.list);
  g_drag = DragState{};
}

BOOL WINAPI ImageList_DragEnter(HWND lock, int x, int y) {
  if (!g_drag.list) return FALSE;
  g_drag.lock = lock;
  g_drag.pos = POINT{x, y};
  g_drag.shown = true;
  PlaceDrag();
  return TRUE;
}

BOOL WINAPI ImageList_DragLeave(HWND lock) {
  (void)lock;
  if (!g_drag.list) return FALSE;
  g_drag.shown = false;
  PlaceDrag();
  return TRUE;
}

BOOL WINAPI ImageList_DragMove(int x, int y) {
  if (!g_drag.list) return FALSE;
  g_drag.pos = POINT{x, y};
  PlaceDrag();
  return TRUE;
}

BOOL WINAPI ImageList_DragShowNolock(BOOL show) {
  if (!g_drag.list) return FALSE;
  g_drag.shown = show != FALSE;
  PlaceDrag();
  return TRUE;
}

BOOL WINAPI ImageList_SetDragCursorImage(HIMAGELIST himl, int i, int dxHotspot, int dyHotspot) {
  (void)dxHotspot;
  (void)dyHotspot;
  return Live(himl) && i >= 0 && i < (int)IL(himl)->images.size() && g_drag.list;
}

HIMAGELIST WINAPI ImageList_GetDragImage(POINT* pt, POINT* hotspot) {
  if (!g_drag.list) return nullptr;
  if (pt) *pt = g_drag.pos;
  if (hotspot) *hotspot = g_drag.hot;
  return g_drag.list;
}
