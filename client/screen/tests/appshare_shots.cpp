// Pictures of a screen broadcast to look at (not a test): two participants
// side by side on one screen through the screen-server double. On the left
// alice broadcasts: her window has a hole over its display area, the
// application in front (a maximised editor) is fitted into it and a red
// frame marks what is sent. On the right bob's display area shows her
// picture. Usage: appshare_shots OUTDIR en|zh [WIDTHxHEIGHT]
// (VELMORA_DISPLAY=sdl: the SDL2 screen, e.g. under Xvfb).
#include <atomic>
#include <cstdlib>
#include <string>

#include "AppGlobals.h"
#include "DlgAppShare.h"
#include "ScreenServerDouble.h"
#include "ProgramShots.h"
#include "ShotTool.h"
#include "TestWait.h"

namespace {

using namespace shots;

// A window painting a background and its own text at its top-left.
class CPanelWnd : public CWnd {
 public:
  COLORREF m_crBack = RGB(233, 238, 245);
  COLORREF m_crText = RGB(30, 40, 60);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, m_crBack);
    return TRUE;
  }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CString text;
    GetWindowText(text);
    CFont* old = dc.SelectObject(&g_fontUI);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    dc.TextOut(16, 14, text);
    dc.SelectObject(old);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPanelWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

// The application in front: a document with a title, lines and a chart.
class CEditorWnd : public CWnd {
 protected:
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    dc.FillSolidRect(0, 0, rc.Width(), 28, RGB(52, 101, 164));
    CFont* old = dc.SelectObject(&g_fontUI);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.TextOut(10, 7, "Q3 report");
    dc.SetTextColor(RGB(40, 40, 40));
    for (int i = 0; i < 6; ++i)
      dc.FillSolidRect(20, 48 + i * 18, std::max(40, rc.Width() / 2 - 40 - (i % 3) * 30), 8, RGB(190, 190, 190));
    const COLORREF bars[] = {RGB(115, 210, 22), RGB(245, 121, 0), RGB(204, 0, 0), RGB(117, 80, 123)};
    const int base = rc.bottom - 30;
    for (int i = 0; i < 4; ++i) {
      const int h = (i + 2) * std::max(10, (rc.Height() - 200) / 6);
      dc.FillSolidRect(40 + i * 70, base - h, 48, h, bars[i]);
    }
    dc.SelectObject(old);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CEditorWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1};
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int, LPARAM) override { return 0; }
  int OnRCPeerState(int, LPARAM) override { return 0; }
};

uint32_t KeyOf(uint16_t id) { return 0x5EC0000u + id * 7919u; }

// A participant's main frame and main dialog, with its broadcast area over
// the display area.
struct Participant {
  CPanelWnd frame, dlg;
  CDlgAppShare* share = nullptr;
  Sink sink;
  CRect disp;

  void Make(const CRect& where, const CString& title) {
    const CString cls = AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW));
    frame.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, where, nullptr, 0);
    frame.m_crBack = RGB(60, 60, 70);
    dlg.CreateEx(0, cls, title, WS_CHILD | WS_VISIBLE, CRect(0, 0, where.Width(), where.Height()), &frame, 1);
    disp = CRect(20, 44, where.Width() - 20, where.Height() - 20);
    share = new CDlgAppShare(&dlg);
    share->SetMainFrame(&frame);
    share->CreatePanel(&dlg);
    share->SetMainWnd(&dlg);
    share->MoveWindow(&disp);
  }
  bool Login(uint16_t port, uint16_t id) {
    share->Login("127.0.0.1", port, id, KeyOf(id), &sink);
    return veltest::WaitPumping([&] { return sink.login != -1; }, 20000) && sink.login == 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string lang;
  if (int failed = StartProgramTool(argc, argv, "appshare_shots", lang)) return failed;
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);

  screendouble::ScreenServerDouble server;
  server.SetKeyOf(KeyOf);
  const uint16_t port = server.Start();
  if (!port) {
    std::fprintf(stderr, "the screen double did not start\n");
    return 1;
  }
  // The editor, maximised, behind everything until it comes to the front.
  CEditorWnd editor;
  editor.CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW)), "report.txt", WS_OVERLAPPEDWINDOW,
                  CRect(0, 0, width / 2, height / 2), nullptr, 0);
  Participant alice, bob;
  alice.Make(CRect(0, 0, width / 2, height), "alice: " + LoadLangText("CTRLS_SENDSCREENBROSER"));
  bob.Make(CRect(width / 2, 0, width, height), "bob: " + LoadLangText("CTRLS_RECEIVESCREENBROSER"));
  if (!alice.Login(port, 1) || !bob.Login(port, 2)) {
    std::fprintf(stderr, "no login at the screen double\n");
    return 1;
  }
  // alice broadcasts her display area; bob views it.
  alice.share->ShowShare(0);
  alice.share->SetDispArea(&alice.disp);
  alice.share->EnableTrack(TRUE);
  veltest::WaitPumping([&] { return alice.share->m_rcCapture.Width() > 0; }, 20000);
  if (!alice.share->StartSend()) {
    std::fprintf(stderr, "the broadcast did not start\n");
    return 1;
  }
  editor.ShowWindow(SW_SHOWMAXIMIZED);
  editor.SetForegroundWindow();
  bob.share->ShowShare(SW_SHOW);
  bob.share->StartView(1, KeyOf(1));
  // The editor is fitted into alice's hole, and bob's area shows it.
  const CRect capture = alice.share->m_rcCapture;
  const bool fitted = veltest::WaitPumping(
      [&] {
        CRect rc;
        editor.GetWindowRect(&rc);
        return rc == capture;
      },
      20000);
  CRect bobArea = bob.disp;
  bob.dlg.ClientToScreen(&bobArea);
  // Bob's area shows alice's captured pixels where they fit (1:1).
  const bool shown = veltest::WaitPumping(
      [&] {
        for (int i = 1; i < 8; ++i) {
          const int dx = capture.Width() * i / 8, dy = capture.Height() * i / 8;
          if (PlatformTest_ScreenPixel(capture.left + dx, capture.top + dy) !=
              PlatformTest_ScreenPixel(bobArea.left + dx, bobArea.top + dy))
            return false;
        }
        return PlatformTest_ScreenPixel(bobArea.left + capture.Width() / 2, bobArea.top + 40) == RGB(52, 101, 164);
      },
      20000);
  if (!fitted || !shown) std::fprintf(stderr, "fitted %d, shown at bob's %d\n", fitted, shown);
  char size[32];
  snprintf(size, sizeof size, "%dx%d", width, height);
  const bool ok = Shot("appshare-" + lang + "-" + size);
  alice.share->Stop();
  bob.share->Stop();
  delete alice.share;
  delete bob.share;
  server.Stop();
  return ok && fitted && shown ? 0 : 1;
}
