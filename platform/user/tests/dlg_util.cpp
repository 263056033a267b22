#include "dlg_util.h"

namespace dlgtest {

static Hook g_hook = nullptr;

std::vector<Note>& Notes() {
  static std::vector<Note> n;
  return n;
}

std::vector<std::pair<int, int>> TakeCommands() {
  std::vector<std::pair<int, int>> out;
  for (auto& n : Notes())
    if (n.msg == WM_COMMAND) out.emplace_back(LOWORD(n.wp), HIWORD(n.wp));
  Notes().clear();
  return out;
}

void SetHook(Hook h) { g_hook = h; }

INT_PTR CALLBACK RecordProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
    case WM_INITDIALOG:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_TIMER:
    case WM_SETFONT: Notes().push_back(Note{msg, wp, lp}); break;
  }
  INT_PTR r = 0;
  if (g_hook && g_hook(dlg, msg, wp, lp, &r)) return r;
  return msg == WM_INITDIALOG;
}

std::vector<BYTE> Template(const DLGDEF& d) {
  std::vector<BYTE> t(BuildDialogTemplate(&d, nullptr, 0));
  BuildDialogTemplate(&d, t.data(), (DWORD)t.size());
  return t;
}

DLGDEF Def(const std::vector<DLGITEMDEF>& items, DWORD style, const char* face, WORD points) {
  DLGDEF d{};
  d.style = style;
  d.x = 10, d.y = 10, d.cx = 200, d.cy = 120;
  d.title = "Test";
  d.fontFace = face;
  d.pointSize = points;
  d.items = items.data();
  d.itemCount = (int)items.size();
  return d;
}

HWND Make(const std::vector<DLGITEMDEF>& items, DWORD style, const char* face, HWND owner) {
  auto t = Template(Def(items, style, face));
  HWND dlg = CreateDialogIndirectParam(nullptr, (LPCDLGTEMPLATE)t.data(), owner, RecordProc, 0);
  if (dlg) {
    ShowWindow(dlg, SW_SHOW);
    Pump(dlg);
  }
  return dlg;
}

POINT At(HWND h, int dx, int dy) {
  POINT p{dx, dy};
  ClientToScreen(h, &p);
  return p;
}

void Pump(HWND dlg) {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsWindow(dlg) || !IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

void Key(UINT vk) {
  PlatformTest_Key(vk, TRUE);
  PlatformTest_Key(vk, FALSE);
}

void KeyWith(UINT mod, UINT vk) {
  PlatformTest_Key(mod, TRUE);
  Key(vk);
  PlatformTest_Key(mod, FALSE);
}

void DlgTest::SetUp() {
  UserTest::SetUp();
  Notes().clear();
  SetHook(nullptr);
}

void DlgTest::TearDown() {
  SetHook(nullptr);
  UserTest::TearDown();
  Notes().clear();
}

}  // namespace dlgtest
