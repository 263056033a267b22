#include "ScreenView.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "DeskLog.h"

namespace deskshare {

void Log(const char* fmt, ...) {
  char line[512];
  int n = snprintf(line, sizeof line, "deskshare: ");
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line + n, sizeof line - size_t(n), fmt, ap);
  va_end(ap);
  OutputDebugStringA(line);
}

namespace {

const char kClass[] = "DeskShareView";

void RegisterOnce(WNDPROC proc) {
  static std::once_flag once;
  std::call_once(once, [proc] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
  });
}

}  // namespace

ScreenView::~ScreenView() { Destroy(); }

bool ScreenView::Create(HWND parent, COLORREF back) {
  Destroy();
  if (!parent || !IsWindow(parent)) return false;
  RegisterOnce(&ScreenView::Proc);
  m_back = back;
  RECT rc{};
  GetClientRect(parent, &rc);
  m_hwnd = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, rc.right, rc.bottom, parent,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!m_hwnd) return false;
  SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, LONG_PTR(this));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return true;
}

void ScreenView::Place(HWND parent, const RECT& rc) {
  if (!m_hwnd) return;
  if (parent && parent != GetParent(m_hwnd)) SetParent(m_hwnd, parent);
  RECT r = rc;
  if (r.right <= r.left || r.bottom <= r.top) GetClientRect(GetParent(m_hwnd), &r);
  MoveWindow(m_hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void ScreenView::Show(int cmd) {
  if (m_hwnd) ::ShowWindow(m_hwnd, cmd);
}

void ScreenView::Destroy() {
  if (m_hwnd) {
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
  m_hwnd = nullptr;
  CMutexScope lock(m_mu);
  m_dec.Reset();
}

bool ScreenView::Apply(uint32_t flags, const uint8_t* p, size_t n) {
  std::string why;
  bool ok;
  {
    CMutexScope lock(m_mu);
    ok = m_dec.Apply(flags, p, n, &why);
    if (!ok && why != "waiting for a refresh") m_dropped++;
  }
  if (!ok) {
    if (why != "waiting for a refresh") Log("screen piece of %zu bytes dropped: %s\n", n, why.c_str());
    return false;
  }
  if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
  return true;
}

void ScreenView::Reset() {
  CMutexScope lock(m_mu);
  m_dec.Reset();
}

void ScreenView::Picture(std::vector<uint32_t>& px, int& width, int& height) {
  CMutexScope lock(m_mu);
  if (!m_dec.HasPicture()) {
    px.clear();
    width = height = 0;
    return;
  }
  px = m_dec.Pixels();
  width = m_dec.Width();
  height = m_dec.Height();
}

void ScreenView::Paint(HDC dc, const RECT& client) {
  const int cw = client.right, ch = client.bottom;
  CMutexScope lock(m_mu);
  RECT pic{0, 0, 0, 0};
  if (m_dec.HasPicture() && cw > 0 && ch > 0) {
    const int w = m_dec.Width(), h = m_dec.Height();
    // 1:1 when it fits, else scaled down into the client area keeping
    // its shape; centred.
    int dw = w, dh = h;
    if (w > cw || h > ch) {
      dw = cw;
      dh = int(int64_t(h) * cw / w);
      if (dh > ch) {
        dh = ch;
        dw = int(int64_t(w) * ch / h);
      }
    }
    dw = std::max(dw, 1);
    dh = std::max(dh, 1);
    pic = RECT{(cw - dw) / 2, (ch - dh) / 2, (cw - dw) / 2 + dw, (ch - dh) / 2 + dh};
    CMutexScope place(m_placeMu);
    m_pic = pic;
    m_picW = w;
    m_picH = h;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    if (dw == w && dh == h) {
      SetDIBitsToDevice(dc, pic.left, pic.top, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), m_dec.Pixels().data(), &bi,
                        DIB_RGB_COLORS);
    } else {
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, pic.left, pic.top, dw, dh, 0, 0, w, h, m_dec.Pixels().data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    }
  }
  // The background around the picture.
  HBRUSH br = CreateSolidBrush(m_back);
  HRGN all = CreateRectRgn(0, 0, cw, ch), inner = CreateRectRgn(pic.left, pic.top, pic.right, pic.bottom);
  CombineRgn(all, all, inner, RGN_DIFF);
  FillRgn(dc, all, br);
  DeleteObject(inner);
  DeleteObject(all);
  DeleteObject(br);
}

void ScreenView::SetInputSink(std::function<void(const InputEvent&)> fn) {
  CMutexScope lock(m_inputMu);
  m_input = std::move(fn);
}

void ScreenView::Input(UINT msg, WPARAM wp, LPARAM lp) {
  std::function<void(const InputEvent&)> fn;
  {
    CMutexScope lock(m_inputMu);
    fn = m_input;
  }
  if (!fn) return;
  InputEvent e;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (wp == 0 || wp > 254) return;
      e.kind = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN ? kKeyDown : kKeyUp;
      e.vk = uint16_t(wp);
      fn(e);
      return;
    default: break;
  }
  POINT pt{short(LOWORD(lp)), short(HIWORD(lp))};
  if (msg == WM_MOUSEWHEEL) ScreenToClient(m_hwnd, &pt);
  {
    // From the view's client area to the picture's pixels. Not under
    // the picture's lock: a click never waits for a piece being decoded.
    CMutexScope lock(m_placeMu);
    const int dw = m_pic.right - m_pic.left, dh = m_pic.bottom - m_pic.top;
    if (dw <= 0 || dh <= 0) return;
    e.x = int16_t(std::clamp(int((int64_t(pt.x) - m_pic.left) * m_picW / dw), -1, 32767));
    e.y = int16_t(std::clamp(int((int64_t(pt.y) - m_pic.top) * m_picH / dh), -1, 32767));
  }
  // The mouse messages passed on, each with its kind and button (a double
  // click is a press).
  struct MouseMessage {
    UINT msg;
    InputKind kind;
    uint8_t button;
  };
  static constexpr MouseMessage kMouse[] = {
      {WM_MOUSEMOVE, kMove, 0},           {WM_MOUSEWHEEL, kWheel, 0},   {WM_LBUTTONDOWN, kButtonDown, 0},
      {WM_LBUTTONDBLCLK, kButtonDown, 0}, {WM_LBUTTONUP, kButtonUp, 0}, {WM_RBUTTONDOWN, kButtonDown, 1},
      {WM_RBUTTONDBLCLK, kButtonDown, 1}, {WM_RBUTTONUP, kButtonUp, 1}, {WM_MBUTTONDOWN, kButtonDown, 2},
      {WM_MBUTTONDBLCLK, kButtonDown, 2}, {WM_MBUTTONUP, kButtonUp, 2},
  };
  const MouseMessage* m =
      std::find_if(std::begin(kMouse), std::end(kMouse), [msg](const MouseMessage& k) { return k.msg == msg; });
  if (m == std::end(kMouse)) return;
  e.kind = m->kind;
  e.button = m->button;
  if (msg == WM_MOUSEWHEEL) e.wheel = int16_t(short(HIWORD(wp)));
  fn(e);
}

LRESULT CALLBACK ScreenView::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<ScreenView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (self) self->Input(msg, wp, lp);
      if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) SetFocus(hwnd);
      return msg == WM_MOUSEMOVE || msg >= WM_LBUTTONDOWN ? 0 : DefWindowProcA(hwnd, msg, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (self) self->Paint(dc, rc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace deskshare
