// The clipboard of the process: OpenClipboard, CloseClipboard,
// EmptyClipboard, SetClipboardData, GetClipboardData, the format queries and
// registered formats, with data in GlobalAlloc blocks.
//
// - One window (or thread, for OpenClipboard(NULL)) has it open at a time;
//   the owner is the window that had it open at the last EmptyClipboard, and
//   that owner gets WM_DESTROYCLIPBOARD when the clipboard is emptied again.
// - CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT stand for each other: the ones
//   not set are listed after the set formats and made on the first
//   GetClipboardData (the ANSI and OEM code pages are UTF-8).
// - Delayed rendering: a NULL handle is kept, and GetClipboardData asks the
//   owner with WM_RENDERFORMAT; the owner's SetClipboardData during that
//   message needs no OpenClipboard, as on Windows.
// - Data is freed on EmptyClipboard: GDI formats with DeleteObject, private
//   formats (CF_PRIVATEFIRST..) not at all, everything else with GlobalFree.
// - A window destroyed while it holds the clipboard open no longer blocks
//   it; a destroyed owner is reported as no owner.
// - On the SDL screen on X the clipboard is the desktop's too (xdesk.cpp):
//   what the program copies is offered to the other clients when it closes
//   the clipboard (text as UTF-8, pictures as BMP and PNG; delayed formats
//   are rendered then), and when another client holds the desktop's
//   clipboard, opening it takes what that client offers in place of ours:
//   CF_UNICODETEXT (CF_TEXT and CF_OEMTEXT made from it in the code page)
//   and CF_DIB and CF_BITMAP, each read from the client on its first
//   GetClipboardData. Headless, the clipboard is the process's alone.
// Not here: clipboard viewers and listeners, WM_RENDERALLFORMATS, CF_LOCALE.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "clipboard_internal.h"
#include "user_internal.h"

namespace {

struct Entry {
  UINT format;
  HANDLE data;       // NULL: the owner renders it on request
  bool synthesized;  // made from another text format
  bool desktop = false;  // read from the desktop's clipboard on request
};

struct Clipboard {
  std::mutex lock;
  bool open = false;
  HWND openWnd = nullptr;
  DWORD openTid = 0;
  HWND owner = nullptr;
  std::vector<Entry> entries;      // in the order they were set
  std::vector<std::string> names;  // registered formats, from 0xC000
  DWORD sequence = 0;
  UINT rendering = 0;      // format being rendered by WM_RENDERFORMAT
  DWORD renderingTid = 0;  // the owner's thread while it renders
  bool changed = false;    // emptied or set since it was opened
  std::string desktopMark;                // the desktop clipboard's holding the entries came from
  std::vector<std::string> desktopTypes;  // and the types it offers
};

Clipboard& Clip() {
  static Clipboard* c = new Clipboard;  // never destroyed: blocks may be freed late at exit
  return *c;
}

constexpr UINT kFirstRegistered = 0xC000;

bool IsText(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT; }

// The caller holds the clipboard open (a window that died while holding it lets go).
bool OpenedByCaller(Clipboard& c) {
  if (!c.open) return false;
  if (c.openWnd && !IsWindow(c.openWnd)) {
    c.open = false;
    return false;
  }
  return c.openTid == GetCurrentThreadId();
}

Entry* Find(Clipboard& c, UINT f) {
  for (auto& e : c.entries)
    if (e.format == f) return &e;
  return nullptr;
}

// Text formats that can be made from the set ones and are not there yet.
std::vector<UINT> Synthesizable(Clipboard& c) {
  std::vector<UINT> out;
  bool any = false;
  for (auto& e : c.entries) any |= IsText(e.format);
  if (!any) return out;
  for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
    if (!Find(c, f)) out.push_back(f);
  return out;
}

std::vector<UINT> Formats(Clipboard& c) {
  std::vector<UINT> out;
  for (auto& e : c.entries) out.push_back(e.format);
  for (UINT f : Synthesizable(c)) out.push_back(f);
  return out;
}

void FreeData(UINT f, HANDLE h) {
  if (!h) return;
  if (f == CF_BITMAP || f == CF_PALETTE || f == CF_DSPBITMAP || (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST)) {
    DeleteObject((HGDIOBJ)h);
  } else if ((f >= CF_PRIVATEFIRST && f <= CF_PRIVATELAST) || f == CF_OWNERDISPLAY) {
    // the owner frees these on WM_DESTROYCLIPBOARD
  } else {
    GlobalFree((HGLOBAL)h);
  }
}

// The bytes of a block up to its first terminator (of `unit` zero bytes), never past its size.
std::string BlockBytes(HANDLE h, size_t unit) {
  std::string out;
  SIZE_T n = GlobalSize((HGLOBAL)h);
  const unsigned char* p = (const unsigned char*)GlobalLock((HGLOBAL)h);
  if (!p) return out;
  size_t len = 0;
  while (len + unit <= n) {
    bool zero = true;
    for (size_t k = 0; k < unit; ++k) zero &= p[len + k] == 0;
    if (zero) break;
    len += unit;
  }
  out.assign((const char*)p, len);
  GlobalUnlock((HGLOBAL)h);
  return out;
}

std::string WholeBlock(HANDLE h) {
  const SIZE_T n = GlobalSize((HGLOBAL)h);
  const char* p = (const char*)GlobalLock((HGLOBAL)h);
  std::string out = p ? std::string(p, n) : std::string();
  if (p) GlobalUnlock((HGLOBAL)h);
  return out;
}

HGLOBAL NewBlock(const void* bytes, size_t n, size_t terminator) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + terminator);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (n) memcpy(p, bytes, n);
  GlobalUnlock(h);
  return h;
}

// Makes text format `want` from the block `src` of format `have`.
HGLOBAL Convert(UINT have, HANDLE src, UINT want) {
  if (have == CF_UNICODETEXT) {
    std::string w = BlockBytes(src, 2);
    std::u16string u(w.size() / 2, u'\0');
    if (!u.empty()) memcpy(u.data(), w.data(), u.size() * 2);
    int n = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)u.data(), (int)u.size(), nullptr, 0, nullptr, nullptr);
    std::string a(std::max(n, 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)u.data(), (int)u.size(), a.data(), n, nullptr, nullptr);
    return NewBlock(a.data(), a.size(), 1);
  }
  std::string a = BlockBytes(src, 1);
  if (want != CF_UNICODETEXT) return NewBlock(a.data(), a.size(), 1);
  int n = MultiByteToWideChar(CP_ACP, 0, a.data(), (int)a.size(), nullptr, 0);
  std::u16string u(std::max(n, 0), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, a.data(), (int)a.size(), (LPWSTR)u.data(), n);
  return NewBlock(u.data(), u.size() * 2, 2);
}

// Asks the owner to render a delayed format; the lock is released meanwhile.
void Render(Clipboard& c, std::unique_lock<std::mutex>& g, UINT f) {
  HWND owner = c.owner;
  if (!owner || !IsWindow(owner) || c.rendering) return;
  c.rendering = f;
  c.renderingTid = GetWindowThreadProcessId(owner, nullptr);
  g.unlock();
  SendMessageA(owner, WM_RENDERFORMAT, f, 0);
  g.lock();
  c.rendering = 0;
  c.renderingTid = 0;
}

// ---- the desktop's clipboard ----

// The paste this thread is in: everything it asks of the client holding the
// desktop's clipboard, from its first look to its last read, waits until
// one deadline, and what that client offers is asked once. A control's
// paste makes one (PasteScope); so does an OpenClipboard outside one, until
// its CloseClipboard. Outside a paste a look has a patience of its own.
struct Paste {
  int depth = 0;
  bool byOpen = false;  // begun by OpenClipboard, ended by CloseClipboard
  std::chrono::steady_clock::time_point deadline;
  veluser::xdesk::ClipLook look;
};
thread_local Paste t_paste;

void BeginPaste() {
  if (t_paste.depth++ == 0) {
    t_paste.deadline = std::chrono::steady_clock::now() + veluser::xdesk::kClipPatience;
    t_paste.look = {};
  }
}
void EndPaste() {
  if (t_paste.depth > 0) --t_paste.depth;
}

constexpr size_t kMaxDesktopText = 16 << 20;
constexpr size_t kMaxDesktopPicture = size_t(veluser::kMaxPicturePixels) * 4 + (1 << 20);

bool Offers(const std::vector<std::string>& types, const char* type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// When another client holds the desktop's clipboard, what it offers stands
// in for ours (once for each time it takes the clipboard); when nobody
// holds it, what came from there goes. Not while the clipboard is open.
void SyncFromDesktop() {
  std::vector<std::string> types;
  std::string mark;
  const bool inPaste = t_paste.depth > 0;
  const veluser::xdesk::Clip who = veluser::xdesk::ClipOwner(
      &types, &mark, inPaste ? t_paste.deadline : std::chrono::steady_clock::now() + veluser::xdesk::kClipPatience,
      inPaste ? &t_paste.look : nullptr);
  if (who == veluser::xdesk::Clip::NoScreen || who == veluser::xdesk::Clip::Ours) return;
  Clipboard& c = Clip();
  std::unique_lock<std::mutex> g(c.lock);
  if (c.open || mark == c.desktopMark) return;
  const bool fromDesktop = std::any_of(c.entries.begin(), c.entries.end(), [](const Entry& e) { return e.desktop; });
  if (who == veluser::xdesk::Clip::Empty && !fromDesktop) return;
  std::vector<Entry> fresh;
  if (Offers(types, "UTF8_STRING") || Offers(types, "text/plain;charset=utf-8") || Offers(types, "STRING") ||
      Offers(types, "TEXT"))
    fresh.push_back(Entry{CF_UNICODETEXT, nullptr, false, true});
  if (Offers(types, "image/png") || Offers(types, "image/bmp")) {
    fresh.push_back(Entry{CF_DIB, nullptr, false, true});
    fresh.push_back(Entry{CF_BITMAP, nullptr, false, true});
  }
  const HWND previous = c.owner;
  if (previous && IsWindow(previous)) {
    g.unlock();
    SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
    g.lock();
    if (c.open) return;
  }
  fresh.swap(c.entries);
  c.owner = nullptr;
  c.desktopMark = mark;
  c.desktopTypes = types;
  ++c.sequence;
  g.unlock();
  for (auto& e : fresh) FreeData(e.format, e.data);
}

HBITMAP BitmapFromDib32(const std::string& dib) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!veluser::DibPixels(dib, &px, &w, &h)) return nullptr;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) memcpy(bits, px.data(), px.size() * 4);
  return bmp;
}

// A format of the desktop's clipboard, read from the client that holds it
// (the caller has the clipboard open and the lock released).
HANDLE FromDesktop(UINT f, const std::vector<std::string>& types) {
  std::string bytes;
  // The types asked in turn share the paste's deadline (the caller has the
  // clipboard open: it is in a paste).
  const auto deadline =
      t_paste.depth > 0 ? t_paste.deadline : std::chrono::steady_clock::now() + veluser::xdesk::kClipPatience;
  if (f == CF_UNICODETEXT) {
    for (const char* type : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING"}) {
      if (!Offers(types, type) || !veluser::xdesk::ClipFetch(type, kMaxDesktopText, deadline, &bytes)) continue;
      const std::u16string text = veluser::TextFromDesktop(bytes, strcmp(type, "STRING") == 0);
      return NewBlock(text.data(), text.size() * 2, 2);
    }
    return nullptr;
  }
  if (f == CF_DIB) {
    std::string dib;
    for (const char* type : {"image/png", "image/bmp"}) {
      if (!Offers(types, type) || !veluser::xdesk::ClipFetch(type, kMaxDesktopPicture, deadline, &bytes)) continue;
      if (type[6] == 'p' ? veluser::DibFromPng(bytes, &dib) : veluser::DibFromBmpFile(bytes, &dib))
        return NewBlock(dib.data(), dib.size(), 0);
    }
    return nullptr;
  }
  if (f == CF_BITMAP) {
    HANDLE dib = GetClipboardData(CF_DIB);
    return dib ? BitmapFromDib32(WholeBlock(dib)) : nullptr;
  }
  return nullptr;
}

// A 32-bit DIB of the picture on the clipboard (CF_DIB, else CF_BITMAP); empty when none.
std::string PictureDib(Clipboard& c) {
  bool dib = false, bitmap = false;
  {
    std::lock_guard<std::mutex> g(c.lock);
    dib = Find(c, CF_DIB) != nullptr;
    bitmap = Find(c, CF_BITMAP) != nullptr;
  }
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (HANDLE block = dib ? GetClipboardData(CF_DIB) : nullptr) {
    if (veluser::DibPixels(WholeBlock(block), &px, &w, &h)) return veluser::Dib32(px.data(), w, h);
  }
  HBITMAP bmp = bitmap ? (HBITMAP)GetClipboardData(CF_BITMAP) : nullptr;
  BITMAP bm{};
  if (!bmp || !GetObject(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
      int64_t(bm.bmWidth) * bm.bmHeight > veluser::kMaxPicturePixels)
    return {};
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = bm.bmWidth;
  bmi.bmiHeader.biHeight = -bm.bmHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  px.assign(size_t(bm.bmWidth) * size_t(bm.bmHeight), 0);
  if (GetDIBits(nullptr, bmp, 0, UINT(bm.bmHeight), px.data(), &bmi, DIB_RGB_COLORS) <= 0) return {};
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return veluser::Dib32(px.data(), bm.bmWidth, bm.bmHeight);
}

// What the program put on the clipboard, offered to the desktop's other
// clients (the caller has the clipboard open).
void Publish(Clipboard& c) {
  bool text = false;
  {
    std::lock_guard<std::mutex> g(c.lock);
    for (auto& e : c.entries) text |= IsText(e.format);
    c.desktopMark.clear();
  }
  std::vector<std::pair<std::string, std::string>> typed;
  if (HANDLE h = text ? GetClipboardData(CF_UNICODETEXT) : nullptr) {
    const std::string w = BlockBytes(h, 2);
    std::u16string u(w.size() / 2, u'\0');
    if (!u.empty()) memcpy(u.data(), w.data(), u.size() * 2);
    const std::string utf8 = veluser::DesktopText(u);
    typed.emplace_back("UTF8_STRING", utf8);
    typed.emplace_back("text/plain;charset=utf-8", utf8);
  }
  const std::string dib = PictureDib(c);
  if (!dib.empty()) {
    std::string png;
    if (veluser::PngFromDib(dib, &png)) typed.emplace_back("image/png", png);
    typed.emplace_back("image/bmp", veluser::BmpFile(dib));
  }
  veluser::xdesk::ClipOffer(typed);
}

// Data not there yet: from the desktop's clipboard, or the owner renders it.
void Materialize(Clipboard& c, std::unique_lock<std::mutex>& g, UINT f) {
  Entry* e = Find(c, f);
  if (!e || !e->desktop) return Render(c, g, f);
  const std::vector<std::string> types = c.desktopTypes;
  g.unlock();
  HANDLE made = FromDesktop(f, types);
  g.lock();
  e = Find(c, f);
  if (e && e->desktop && !e->data)
    e->data = made;
  else
    FreeData(f, made);
}

}  // namespace

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  if (hWndNewOwner && !IsWindow(hWndNewOwner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Opened outside a paste: a paste until it is closed (opened again
  // unclosed: a new one).
  if (t_paste.byOpen) {
    t_paste.byOpen = false;
    EndPaste();
  }
  const bool begins = t_paste.depth == 0;
  if (begins) {
    BeginPaste();
    t_paste.byOpen = true;
  }
  SyncFromDesktop();
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  // Another thread's hold stands, unless the window holding it is gone.
  if (c.open && !OpenedByCaller(c) && c.open) {
    if (begins) {
      t_paste.byOpen = false;
      EndPaste();
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!c.open) c.changed = false;
  c.open = true;
  c.openWnd = hWndNewOwner;
  c.openTid = GetCurrentThreadId();
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  if (t_paste.byOpen) {
    t_paste.byOpen = false;
    EndPaste();
  }
  Clipboard& c = Clip();
  std::unique_lock<std::mutex> g(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  if (c.changed && veluser::xdesk::On()) {
    c.changed = false;
    g.unlock();
    Publish(c);
    g.lock();
  }
  c.changed = false;
  c.open = false;
  c.openWnd = nullptr;
  c.openTid = 0;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  Clipboard& c = Clip();
  std::unique_lock<std::mutex> g(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  HWND previous = c.owner;
  if (previous && IsWindow(previous)) {
    // The previous owner frees what it keeps for its data before the data goes.
    g.unlock();
    SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
    g.lock();
  }
  std::vector<Entry> old;
  old.swap(c.entries);
  c.owner = c.openWnd;
  c.changed = true;
  ++c.sequence;
  g.unlock();
  for (auto& e : old) FreeData(e.format, e.data);
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  Clipboard& c = Clip();
  std::unique_lock<std::mutex> g(c.lock);
  bool rendering = c.rendering == uFormat && c.renderingTid == GetCurrentThreadId();
  if (!rendering && !OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (uFormat == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<Entry> dropped;
  if (IsText(uFormat)) {
    // Text made from the old text no longer stands for the new one.
    std::vector<Entry> kept;
    for (auto& e : c.entries) (e.synthesized ? dropped : kept).push_back(e);
    c.entries.swap(kept);
  }
  if (Entry* e = Find(c, uFormat)) {
    if (e->data != hMem) dropped.push_back(*e);
    e->data = hMem;
    e->synthesized = false;
  } else {
    c.entries.push_back(Entry{uFormat, hMem, false});
  }
  if (!rendering) c.changed = true;
  ++c.sequence;
  g.unlock();
  for (auto& e : dropped) FreeData(e.format, e.data);
  return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
  Clipboard& c = Clip();
  std::unique_lock<std::mutex> g(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  Entry* e = Find(c, uFormat);
  if (e && !e->data) {
    Materialize(c, g, uFormat);
    e = Find(c, uFormat);
  }
  if (e) return e->data;
  if (!IsText(uFormat)) return nullptr;
  // Made from the text that is there: Unicode first, as it loses nothing.
  for (UINT have : {(UINT)CF_UNICODETEXT, (UINT)CF_TEXT, (UINT)CF_OEMTEXT}) {
    Entry* src = Find(c, have);
    if (!src) continue;
    if (!src->data) {
      Materialize(c, g, have);
      src = Find(c, have);
      if (!src || !src->data) continue;
    }
    HGLOBAL made = Convert(have, src->data, uFormat);
    if (!made) return nullptr;
    c.entries.push_back(Entry{uFormat, made, true});
    return made;
  }
  return nullptr;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  SyncFromDesktop();
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  auto f = Formats(c);
  return std::find(f.begin(), f.end(), format) != f.end();
}

int WINAPI CountClipboardFormats() {
  SyncFromDesktop();
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  return (int)Formats(c).size();
}

UINT WINAPI EnumClipboardFormats(UINT format) {
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  if (!OpenedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  auto f = Formats(c);
  SetLastError(ERROR_SUCCESS);
  if (format == 0) return f.empty() ? 0 : f[0];
  auto it = std::find(f.begin(), f.end(), format);
  if (it == f.end() || ++it == f.end()) return 0;
  return *it;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  for (size_t i = 0; i < c.names.size(); ++i)
    if (_stricmp(c.names[i].c_str(), lpszFormat) == 0) return kFirstRegistered + (UINT)i;
  if (c.names.size() >= 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  c.names.emplace_back(lpszFormat);
  return kFirstRegistered + (UINT)c.names.size() - 1;
}

int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  if (format < kFirstRegistered || format - kFirstRegistered >= c.names.size() || !lpszFormatName || cchMaxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& n = c.names[format - kFirstRegistered];
  size_t k = std::min(n.size(), (size_t)cchMaxCount - 1);
  memcpy(lpszFormatName, n.data(), k);
  lpszFormatName[k] = 0;
  return (int)k;
}

HWND WINAPI GetClipboardOwner() {
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  return c.owner && IsWindow(c.owner) ? c.owner : nullptr;
}

HWND WINAPI GetOpenClipboardWindow() {
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  return c.open && c.openWnd && IsWindow(c.openWnd) ? c.openWnd : nullptr;
}

DWORD WINAPI GetClipboardSequenceNumber() {
  Clipboard& c = Clip();
  std::lock_guard<std::mutex> g(c.lock);
  return c.sequence;
}

namespace veluser {

bool PutClipboard(HWND owner, const std::vector<std::pair<UINT, std::string>>& formats) {
  if (!OpenClipboard(owner)) return false;
  bool ok = EmptyClipboard();
  for (auto& f : formats) {
    if (!ok) break;
    HGLOBAL h = NewBlock(f.second.data(), f.second.size(), 1);
    ok = h && SetClipboardData(f.first, h);
    if (h && !ok) GlobalFree(h);
  }
  CloseClipboard();
  return ok;
}

PasteScope::PasteScope() { BeginPaste(); }
PasteScope::~PasteScope() { EndPaste(); }

bool GetClipboardBytes(HWND opener, UINT format, std::string* bytes) {
  PasteScope paste;
  bytes->clear();
  if (!IsClipboardFormatAvailable(format) || !OpenClipboard(opener)) return false;
  HANDLE h = GetClipboardData(format);
  if (h) *bytes = BlockBytes(h, 1);
  CloseClipboard();
  return h != nullptr;
}

}  // namespace veluser
