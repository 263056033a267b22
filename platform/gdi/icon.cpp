// Icons and cursors from mask and colour bitmaps, DrawIcon(Ex) (AND mask then
// XOR image; 32-bit images with alpha are blended), and DrawState with text,
// prefix text, icons, bitmaps and the disabled (embossed) and mono looks.
#include <cstring>

#include "gdi_internal.h"

namespace velgdi {

HBITMAP CopyBitmap(HBITMAP src) {
  BitmapObj* b = LookupBitmap(src);
  if (!b) return nullptr;
  HBITMAP nb = NewBitmap(b->s.width, b->s.height, b->s.bpp, b->dib, b->dib ? b->bih.biHeight < 0 : true,
                         b->s.palette.empty() ? nullptr : b->s.palette.data(), (int)b->s.palette.size(), nullptr);
  BitmapObj* n = LookupBitmap(nb);
  if (!n) return nullptr;
  n->s.rgb565 = b->s.rgb565;
  n->s.mono_ddb = b->s.mono_ddb;
  n->bih = b->dib ? b->bih : n->bih;
  std::memcpy(n->bitfields, b->bitfields, sizeof n->bitfields);
  ptrdiff_t row = std::abs(b->s.stride);
  for (int y = 0; y < b->s.height; ++y) std::memcpy(n->s.row(y), b->s.row(y), row);
  return nb;
}

IconObj* LookupIcon(HICON h) { return static_cast<IconObj*>(Lookup(h, kIconType)); }

void MarkIconShared(HICON h) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (IconObj* ic = LookupIcon(h)) ic->shared = true;
}

}  // namespace velgdi

using namespace velgdi;

HICON WINAPI CreateIconIndirect(PICONINFO info) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (!info) return nullptr;
  BitmapObj* m = LookupBitmap(info->hbmMask);
  if (!m) return nullptr;
  BitmapObj* c = info->hbmColor ? LookupBitmap(info->hbmColor) : nullptr;
  if (info->hbmColor && !c) return nullptr;
  auto ic = std::make_unique<IconObj>();
  ic->type = kIconType;
  ic->is_icon = info->fIcon != 0;
  ic->hot_x = info->fIcon ? 0 : info->xHotspot;
  ic->hot_y = info->fIcon ? 0 : info->yHotspot;
  ic->width = m->s.width;
  ic->height = c ? m->s.height : m->s.height / 2;
  if (c) {
    ic->width = c->s.width;
    ic->height = c->s.height;
  }
  if (ic->is_icon) {
    ic->hot_x = ic->width / 2;
    ic->hot_y = ic->height / 2;
  }
  ic->mask = CopyBitmap(info->hbmMask);
  ic->color = c ? CopyBitmap(info->hbmColor) : nullptr;
  if (BitmapObj* mb = LookupBitmap(ic->mask)) mb->stock = false;
  return (HICON)AddObject(std::move(ic));
}

BOOL WINAPI GetIconInfo(HICON h, PICONINFO info) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  IconObj* ic = LookupIcon(h);
  if (!ic || !info) return FALSE;
  info->fIcon = ic->is_icon;
  info->xHotspot = ic->hot_x;
  info->yHotspot = ic->hot_y;
  info->hbmMask = CopyBitmap(ic->mask);
  info->hbmColor = ic->color ? CopyBitmap(ic->color) : nullptr;
  return TRUE;
}

BOOL WINAPI DestroyIcon(HICON h) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  IconObj* ic = LookupIcon(h);
  if (!ic) return FALSE;
  if (ic->shared) return TRUE;  // others hold it too
  HBITMAP m = ic->mask, c = ic->color, pm = ic->premultiplied;
  RemoveObject(h);
  DeleteObject(m);
  if (c) DeleteObject(c);
  if (pm) DeleteObject(pm);
  return TRUE;
}

BOOL WINAPI DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

HICON WINAPI CopyIcon(HICON h) {
  ICONINFO ii;
  if (!GetIconInfo(h, &ii)) return nullptr;
  HICON n = CreateIconIndirect(&ii);
  if (IconObj* src = LookupIcon(h)) {
    if (IconObj* dst = LookupIcon(n)) {
      dst->hot_x = src->hot_x;
      dst->hot_y = src->hot_y;
    }
  }
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  return n;
}

static bool HasAlpha(BitmapObj* b) {
  if (!b || b->s.bpp != 32) return false;
  for (int y = 0; y < b->s.height; ++y) {
    const uint32_t* row = (const uint32_t*)b->s.row(y);
    for (int x = 0; x < b->s.width; ++x)
      if (row[x] >> 24) return true;
  }
  return false;
}

// Straight alpha is blended from a premultiplied copy of the colour
// bitmap, made once.
static void MakePremultiplied(IconObj* ic) {
  if (ic->premultiplied) return;
  HBITMAP pm = CopyBitmap(ic->color);
  BitmapObj* p = LookupBitmap(pm);
  for (int yy = 0; p && yy < p->s.height; ++yy) {
    uint32_t* row = (uint32_t*)p->s.row(yy);
    for (int xx = 0; xx < p->s.width; ++xx) {
      uint32_t v = row[xx], a = v >> 24;
      uint32_t r = ((v >> 16) & 0xFF) * a / 255, gg = ((v >> 8) & 0xFF) * a / 255, b = (v & 0xFF) * a / 255;
      row[xx] = (a << 24) | (r << 16) | (gg << 8) | b;
    }
  }
  ic->premultiplied = pm;
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  IconObj* ic = LookupIcon(h);
  DcObj* dc = LookupDc(hdc);
  if (!ic || !dc) return FALSE;
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : ic->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : ic->height;
  BitmapObj* colour = ic->color ? LookupBitmap(ic->color) : nullptr;
  if (colour && ic->has_alpha < 0) ic->has_alpha = HasAlpha(colour);
  const bool alpha = colour && (flags & DI_IMAGE) && ic->has_alpha == 1 && !(flags & DI_MASK && !(flags & DI_IMAGE));
  if (alpha) MakePremultiplied(ic);
  if (alpha && !flicker && cx == ic->width && cy == ic->height && cx * cy <= 48 * 48) {
    // A small icon at its size (a menu's or a toolbar's): blended straight
    // onto the target, without a memory DC for its picture.
    BitmapObj* p = LookupBitmap(ic->premultiplied);
    Surface* d = dc->target();
    if (p && p->s.bits && p->s.bpp == 32 && p->s.stride > 0 && p->s.width >= cx && p->s.height >= cy && d &&
        d->bits && d->bpp == 32 && d->stride > 0 && d->bits != p->s.bits) {
      POINT at = dc->ToDevice(x, y);
      BlendSmallPremultiplied(dc, p->s, POINT{0, 0}, RECT{at.x, at.y, at.x + cx, at.y + cy});
      return TRUE;
    }
  }
  HDC target = hdc;
  int tx = x, ty = y;
  HDC fdc = nullptr;
  HBITMAP fbmp = nullptr;
  HGDIOBJ fold = nullptr;
  if (flicker) {
    // Draw into an off-screen bitmap filled with the brush, then copy.
    fdc = CreateCompatibleDC(hdc);
    fbmp = CreateBitmap(cx, cy, 1, 32, nullptr);
    fold = SelectObject(fdc, fbmp);
    RECT r{0, 0, cx, cy};
    FillRect(fdc, &r, flicker);
    target = fdc;
    tx = ty = 0;
  }
  COLORREF ot = SetTextColor(target, RGB(0, 0, 0)), ob = SetBkColor(target, RGB(255, 255, 255));
  HDC mdc = CreateCompatibleDC(hdc);
  if (alpha) {
    HGDIOBJ old = SelectObject(mdc, ic->premultiplied);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(target, tx, ty, cx, cy, mdc, 0, 0, ic->width, ic->height, bf);
    SelectObject(mdc, old);
  } else {
    int mh = ic->height;
    HGDIOBJ old = SelectObject(mdc, ic->mask);
    int saved_mode = SetStretchBltMode(target, COLORONCOLOR);
    if (flags & DI_MASK) StretchBlt(target, tx, ty, cx, cy, mdc, 0, 0, ic->width, mh, SRCAND);
    if (flags & DI_IMAGE) {
      DWORD rop = (flags & DI_MASK) ? SRCINVERT : SRCCOPY;
      if (ic->color) {
        SelectObject(mdc, ic->color);
        StretchBlt(target, tx, ty, cx, cy, mdc, 0, 0, ic->width, ic->height, rop);
      } else {
        StretchBlt(target, tx, ty, cx, cy, mdc, 0, mh, ic->width, mh, rop);
      }
    }
    SetStretchBltMode(target, saved_mode);
    SelectObject(mdc, old);
  }
  DeleteDC(mdc);
  SetTextColor(target, ot);
  SetBkColor(target, ob);
  if (fdc) {
    BitBlt(hdc, x, y, cx, cy, fdc, 0, 0, SRCCOPY);
    SelectObject(fdc, fold);
    DeleteObject(fbmp);
    DeleteDC(fdc);
  }
  return TRUE;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON h) {
  return DrawIconEx(hdc, x, y, h, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

// ---- DrawState ------------------------------------------------------------------------

static BOOL DrawItem(HDC hdc, UINT type, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy) {
  switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      const char* s = (const char*)data;
      if (!s) return FALSE;
      int n = wdata ? (int)wdata : (int)std::strlen(s);
      RECT r{x, y, x + cx, y + cy};
      int mode = SetBkMode(hdc, TRANSPARENT);
      DrawText(hdc, s, n, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | (type == DST_TEXT ? DT_NOPREFIX : 0));
      SetBkMode(hdc, mode);
      return TRUE;
    }
    case DST_ICON:
      return DrawIconEx(hdc, x, y, (HICON)data, cx, cy, 0, nullptr, DI_NORMAL);
    case DST_BITMAP: {
      HDC mdc = CreateCompatibleDC(hdc);
      HGDIOBJ old = SelectObject(mdc, (HBITMAP)data);
      if (!old) {
        DeleteDC(mdc);
        return FALSE;
      }
      BitBlt(hdc, x, y, cx, cy, mdc, 0, 0, SRCCOPY);
      SelectObject(mdc, old);
      DeleteDC(mdc);
      return TRUE;
    }
    case DST_COMPLEX:
      if (!proc) return FALSE;
      {
        int saved = SaveDC(hdc);
        OffsetViewportOrgEx(hdc, x, y, nullptr);
        BOOL ok = proc(hdc, data, wdata, cx, cy);
        RestoreDC(hdc, saved);
        return ok;
      }
    default:
      return FALSE;
  }
}

BOOL WINAPI DrawState(HDC hdc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y, int cx,
                      int cy, UINT flags) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  UINT type = flags & 0x000F;
  // Size of the item when not given.
  if (cx == 0 || cy == 0) {
    int w = 0, h = 0;
    if (type == DST_TEXT || type == DST_PREFIXTEXT) {
      const char* s = (const char*)data;
      if (!s) return FALSE;
      RECT r{0, 0, 0, 0};
      DrawText(hdc, s, wdata ? (int)wdata : (int)std::strlen(s), &r,
               DT_CALCRECT | DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0));
      w = r.right;
      h = r.bottom;
    } else if (type == DST_ICON) {
      IconObj* ic = static_cast<IconObj*>(Lookup((HGDIOBJ)data, kIconType));
      if (!ic) return FALSE;
      w = ic->width;
      h = ic->height;
    } else if (type == DST_BITMAP) {
      BitmapObj* b = LookupBitmap((HGDIOBJ)data);
      if (!b) return FALSE;
      w = b->s.width;
      h = b->s.height;
    }
    if (cx == 0) cx = w;
    if (cy == 0) cy = h;
  }
  if (!(flags & (DSS_DISABLED | DSS_MONO | DSS_UNION))) return DrawItem(hdc, type, proc, data, wdata, x, y, cx, cy);
  if (cx <= 0 || cy <= 0) return TRUE;
  // Render the item black-on-white into a scratch bitmap, then paint its ink.
  HDC mdc = CreateCompatibleDC(hdc);
  HBITMAP bmp = NewBitmap(cx, cy, 32, false, true, nullptr, 0, nullptr);
  HGDIOBJ old = SelectObject(mdc, bmp);
  PatBlt(mdc, 0, 0, cx, cy, WHITENESS);
  SelectObject(mdc, dc->st.font);
  SetTextColor(mdc, RGB(0, 0, 0));
  DrawItem(mdc, type, proc, data, wdata, 0, 0, cx, cy);
  BitmapObj* b = LookupBitmap(bmp);
  std::vector<Region::Span> ink;
  for (int yy = 0; yy < cy; ++yy) {
    const uint32_t* row = (const uint32_t*)b->s.row(yy);
    for (int xx = 0; xx < cx; ++xx)
      if ((row[xx] & 0xFFFFFF) != 0xFFFFFF) ink.push_back(Region::Span{yy, xx, xx + 1});
  }
  NormalizeSpans(ink);
  auto paint = [&](int ox, int oy, const Pattern& p) {
    std::vector<Region::Span> s = ink;
    POINT d = dc->ToDevice(ox, oy);
    for (auto& sp : s) {
      sp.y += d.y;
      sp.x0 += d.x;
      sp.x1 += d.x;
    }
    PaintSpans(dc, s, p, R2_COPYPEN);
  };
  if (flags & DSS_DISABLED) {
    paint(x + 1, y + 1, SolidPattern(dc, SysColor(COLOR_BTNHIGHLIGHT)));
    paint(x, y, SolidPattern(dc, SysColor(COLOR_BTNSHADOW)));
  } else if (flags & DSS_MONO) {
    Pattern p = brush ? RealizeBrush(dc, brush) : SolidPattern(dc, SysColor(COLOR_WINDOWTEXT));
    paint(x, y, p);
  } else {
    DrawItem(hdc, type, proc, data, wdata, x, y, cx, cy);
  }
  SelectObject(mdc, old);
  DeleteObject(bmp);
  DeleteDC(mdc);
  return TRUE;
}
