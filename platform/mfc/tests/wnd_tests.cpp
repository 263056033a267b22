// The window half: a dispatch table of message-map cases (a handler per
// macro kind), reflection to controls, command routing up to the frame and
// the application, idle command updates, PreTranslateMessage order, handle
// maps, subclassing and self-deleting windows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "afxmt.h"
#include "afxwin.h"
#include "platform_test.h"

namespace {
std::vector<std::string> g_log;
void Log(const std::string& s) { g_log.push_back(s); }
std::string Take() {
  std::string s;
  for (auto& e : g_log) s += (s.empty() ? "" : ",") + e;
  g_log.clear();
  return s;
}

const UINT ID_VIEWCMD = 200, ID_FRAMECMD = 201, ID_APPCMD = 202, ID_NOBODY = 203, ID_GREY = 204;
const UINT ID_CHILD = 300;
const UINT kRegisteredName = RegisterWindowMessage("MfcTestRegistered");
#ifndef NM_CLICK
const int NM_CLICK = -2;
#endif

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("mfctest") {}
  BOOL InitInstance() override;
  void OnAppCmd() { Log("app"); }
  void OnThreadPing(WPARAM w, LPARAM) { Log("thread:" + std::to_string(w)); }
  BOOL m_bRunFrame = FALSE;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_APPCMD, OnAppCmd)
  ON_THREAD_MESSAGE(WM_APP + 7, OnThreadPing)
END_MESSAGE_MAP()
CTestApp theApp;

HWND MakePlainWindow(HWND parent, int id);

// A window with one handler per message-map macro kind.
class CProbe : public CWnd {
 public:
  BOOL m_bExResult = TRUE;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) { Log("create"); return CWnd::OnCreate(cs); }
  afx_msg void OnSize(UINT type, int cx, int cy) { Log("size:" + std::to_string(cx) + "x" + std::to_string(cy)); }
  afx_msg void OnLButtonDown(UINT flags, CPoint pt) {
    Log("lbutton:" + std::to_string(flags) + ":" + std::to_string(pt.x) + "," + std::to_string(pt.y));
  }
  afx_msg void OnKeyDown(UINT ch, UINT rep, UINT flags) { Log("key:" + std::to_string(ch) + ":" + std::to_string(rep)); }
  afx_msg void OnTimer(UINT_PTR id) { Log("timer:" + std::to_string(id)); }
  afx_msg BOOL OnMouseWheel(UINT, short delta, CPoint) { Log("wheel:" + std::to_string(delta)); return TRUE; }
  afx_msg LRESULT OnUser(WPARAM w, LPARAM l) { Log("user:" + std::to_string(w)); return 42; }
  afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) { Log("registered:" + std::to_string(w)); return 7; }
  afx_msg void OnCmd() { Log("command"); }
  afx_msg void OnCmdRange(UINT id) { Log("range:" + std::to_string(id)); }
  afx_msg BOOL OnCmdEx(UINT id) { Log("ex:" + std::to_string(id)); return m_bExResult; }
  afx_msg void OnClicked() { Log("clicked"); }
  afx_msg void OnChange(UINT id) { Log("change:" + std::to_string(id)); }
  afx_msg void OnNotifyClick(NMHDR* p, LRESULT* r) { Log("notify:" + std::to_string(p->idFrom)); *r = 5; }
  afx_msg void OnNotifyRange(UINT id, NMHDR*, LRESULT* r) { Log("notifyrange:" + std::to_string(id)); *r = 6; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbe, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_TIMER()
  ON_WM_MOUSEWHEEL()
  ON_MESSAGE(WM_USER + 1, OnUser)
  ON_REGISTERED_MESSAGE(kRegisteredName, OnRegistered)
  ON_COMMAND(100, OnCmd)
  ON_COMMAND_RANGE(110, 119, OnCmdRange)
  ON_COMMAND_EX(120, OnCmdEx)
  ON_BN_CLICKED(130, OnClicked)
  ON_CONTROL_RANGE(EN_CHANGE, 140, 149, OnChange)
  ON_NOTIFY(NM_CLICK, 150, OnNotifyClick)
  ON_NOTIFY_RANGE(NM_CLICK, 160, 169, OnNotifyRange)
END_MESSAGE_MAP()

class MfcWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PlatformTest_UseHeadlessDisplay(); }
  void TearDown() override {
    PlatformTest_RunUntilIdle();
    AfxUnlockTempMaps();
    g_log.clear();
  }
};

TEST_F(MfcWindows, DispatchTablePerMacroKind) {
  CProbe w;
  ASSERT_TRUE(w.CreateEx(0, NULL, "probe", WS_POPUP, 0, 0, 100, 80, NULL, NULL));
  EXPECT_EQ(Take(), "create,size:100x80");
  HWND ctl = MakePlainWindow(w.m_hWnd, 130);
  NMHDR nm = {ctl, 150, (UINT)NM_CLICK};
  NMHDR nm2 = {ctl, 163, (UINT)NM_CLICK};
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    const char* log;
    LRESULT result;
  } cases[] = {
      {"mouse with point", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 7), "lbutton:1:-3,7", 0},
      {"key", WM_KEYDOWN, 'A', 2, "key:65:2", 0},
      {"timer", WM_TIMER, 9, 0, "timer:9", 0},
      {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0, "wheel:-120", 1},
      {"ON_MESSAGE", WM_USER + 1, 3, 0, "user:3", 42},
      {"ON_REGISTERED_MESSAGE", kRegisteredName, 4, 0, "registered:4", 7},
      {"ON_COMMAND", WM_COMMAND, 100, 0, "command", 1},
      {"no entry, an id 512 on", WM_COMMAND, 100 + 512, 0, "", 0},  // look-ups are remembered per id
      {"ON_COMMAND_RANGE", WM_COMMAND, 117, 0, "range:117", 1},
      {"ON_COMMAND_RANGE past the range", WM_COMMAND, 120 + 100, 0, "", 0},
      {"ON_COMMAND_EX", WM_COMMAND, 120, 0, "ex:120", 1},
      {"ON_BN_CLICKED", WM_COMMAND, MAKEWPARAM(130, BN_CLICKED), (LPARAM)ctl, "clicked", 1},
      {"other code, same id", WM_COMMAND, MAKEWPARAM(130, BN_DOUBLECLICKED), (LPARAM)ctl, "", 0},
      {"ON_CONTROL_RANGE", WM_COMMAND, MAKEWPARAM(142, EN_CHANGE), (LPARAM)ctl, "change:142", 1},
      {"ON_NOTIFY", WM_NOTIFY, 150, (LPARAM)&nm, "notify:150", 5},
      {"ON_NOTIFY_RANGE", WM_NOTIFY, 163, (LPARAM)&nm2, "notifyrange:163", 6},
  };
  for (const Case& c : cases) {
    LRESULT r = ::SendMessage(w.m_hWnd, c.msg, c.wp, c.lp);
    EXPECT_EQ(Take(), c.log) << c.what;
    EXPECT_EQ(r, c.result) << c.what;
  }
  // An _EX command handler that returns FALSE leaves the command unhandled
  // here, for the next command target.
  w.m_bExResult = FALSE;
  EXPECT_EQ(::SendMessage(w.m_hWnd, WM_COMMAND, 120, 0), 0);
  EXPECT_EQ(Take(), "ex:120");
  w.DestroyWindow();
  EXPECT_EQ(w.m_hWnd, nullptr);
}

// A control that handles its own notifications (reflection).
class CReflector : public CWnd {
 public:
  BOOL m_bHandled = TRUE;
  HBRUSH m_brush = (HBRUSH)::GetStockObject(GRAY_BRUSH);

 protected:
  afx_msg BOOL OnClickedEx() { Log("control:clicked"); return m_bHandled; }
  afx_msg void OnDblClk() { Log("control:dblclk"); }
  afx_msg void OnNotifyClick(NMHDR*, LRESULT* r) { Log("control:notify"); *r = 11; }
  afx_msg HBRUSH CtlColor(CDC*, UINT nCtlColor) { Log("control:color:" + std::to_string(nCtlColor)); return m_brush; }
  afx_msg void DrawItem(LPDRAWITEMSTRUCT) { Log("control:draw"); }
  afx_msg void HScroll(UINT code, UINT pos) { Log("control:hscroll:" + std::to_string(code)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflector, CWnd)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClickedEx)
  ON_CONTROL_REFLECT(BN_DOUBLECLICKED, OnDblClk)
  ON_NOTIFY_REFLECT(NM_CLICK, OnNotifyClick)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

class CParent : public CWnd {
 protected:
  afx_msg void OnClicked() { Log("parent:clicked"); }
  afx_msg void OnDblClk() { Log("parent:dblclk"); }
  afx_msg void OnNotifyClick(NMHDR*, LRESULT*) { Log("parent:notify"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CParent, CWnd)
  ON_BN_CLICKED(ID_CHILD, OnClicked)
  ON_BN_DOUBLECLICKED(ID_CHILD, OnDblClk)
  ON_NOTIFY(NM_CLICK, ID_CHILD, OnNotifyClick)
END_MESSAGE_MAP()

TEST_F(MfcWindows, ReflectionReachesTheControlFirst) {
  CParent parent;
  ASSERT_TRUE(parent.CreateEx(0, NULL, "parent", WS_POPUP, 0, 0, 200, 100, NULL, NULL));
  CReflector control;
  ASSERT_TRUE(control.Create(NULL, "control", WS_VISIBLE, CRect(5, 5, 50, 30), &parent, ID_CHILD));
  HWND h = control.m_hWnd;
  NMHDR nm = {h, ID_CHILD, (UINT)NM_CLICK};
  struct Case {
    const char* what;
    BOOL handled;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    const char* log;
  } cases[] = {
      {"_EX handled: the parent does not see it", TRUE, WM_COMMAND, MAKEWPARAM(ID_CHILD, BN_CLICKED), (LPARAM)h,
       "control:clicked"},
      {"_EX returns FALSE: the parent too", FALSE, WM_COMMAND, MAKEWPARAM(ID_CHILD, BN_CLICKED), (LPARAM)h,
       "control:clicked,parent:clicked"},
      {"plain reflection stops", TRUE, WM_COMMAND, MAKEWPARAM(ID_CHILD, BN_DOUBLECLICKED), (LPARAM)h,
       "control:dblclk"},
      {"notify reflection", FALSE, WM_NOTIFY, ID_CHILD, (LPARAM)&nm, "control:notify"},
      {"colour", FALSE, WM_CTLCOLORBTN, 0, (LPARAM)h, "control:color:3"},
      {"owner draw by control id", FALSE, WM_DRAWITEM, ID_CHILD, 0, "control:draw"},
      {"scroll bar message", FALSE, WM_HSCROLL, SB_PAGEDOWN, (LPARAM)h, "control:hscroll:3"},
  };
  for (const Case& c : cases) {
    control.m_bHandled = c.handled;
    ::SendMessage(parent.m_hWnd, c.msg, c.wp, c.lp);
    EXPECT_EQ(Take(), c.log) << c.what;
  }
  HDC dc = ::GetDC(parent.m_hWnd);
  EXPECT_EQ((HBRUSH)::SendMessage(parent.m_hWnd, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h), control.m_brush);
  ::ReleaseDC(parent.m_hWnd, dc);
  EXPECT_EQ(::SendMessage(parent.m_hWnd, WM_NOTIFY, ID_CHILD, (LPARAM)&nm), 11);
  g_log.clear();
}

// ---- frames, views and command routing ------------------------------------------

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  void OnDraw(CDC* pDC) override {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(255, 255, 255));
    pDC->FillSolidRect(10, 10, 60, 40, RGB(0, 0, 255));
    pDC->Draw3dRect(80, 10, 60, 40, RGB(255, 0, 0), RGB(0, 128, 0));
    pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(10, 60, CString("view"));
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN) Log("pre:view");
    return FALSE;
  }

 protected:
  afx_msg void OnViewCmd() { Log("view"); }
  afx_msg void OnUpdateGrey(CCmdUI* pCmdUI) { Log("update:" + std::to_string(pCmdUI->m_nID)); pCmdUI->Enable(FALSE); }
  afx_msg void OnGrey() { Log("grey ran"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
  ON_COMMAND(ID_VIEWCMD, OnViewCmd)
  ON_UPDATE_COMMAND_UI(ID_GREY, OnUpdateGrey)
  ON_COMMAND(ID_GREY, OnGrey)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    Log("pre:frame");
    return pMsg->wParam == VK_ESCAPE;  // the frame keeps Escape
  }
  void PostNcDestroy() override {
    Log("frame deleted");
    CFrameWnd::PostNcDestroy();
  }

 protected:
  afx_msg void OnFrameCmd() { Log("frame"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
  ON_COMMAND(ID_FRAMECMD, OnFrameCmd)
END_MESSAGE_MAP()

class CKeyChild : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN) Log("pre:child");
    return FALSE;
  }

 protected:
  afx_msg void OnKeyDown(UINT ch, UINT, UINT) { Log("child:key:" + std::to_string(ch)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyChild, CWnd)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

// Runs the application's pump (PreTranslateMessage included) until the
// queue is empty.
void PumpAll() {
  MSG m;
  while (::PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE)) ASSERT_TRUE(theApp.PumpMessage());
}

CTestFrame* MakeFrame() {
  CCreateContext ctx;
  ctx.m_pNewViewClass = RUNTIME_CLASS(CTestView);
  CTestFrame* f = new CTestFrame;
  EXPECT_TRUE(f->Create(NULL, "Frame", WS_OVERLAPPEDWINDOW, CRect(20, 20, 340, 260), NULL, NULL, 0, &ctx));
  f->InitialUpdateFrame(NULL, TRUE);
  return f;
}

TEST_F(MfcWindows, CommandsRouteUpToTheFrameAndTheApplication) {
  CTestFrame* frame = MakeFrame();
  CView* view = frame->GetActiveView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CTestView)));
  CKeyChild inner;
  ASSERT_TRUE(inner.Create(NULL, "inner", WS_VISIBLE, CRect(0, 0, 20, 20), view, 77));
  struct Case {
    UINT id;
    const char* log;
    LRESULT result;
  } cases[] = {{ID_VIEWCMD, "view", 1}, {ID_FRAMECMD, "frame", 1}, {ID_APPCMD, "app", 1}, {ID_NOBODY, "", 0}};
  for (const Case& c : cases) {
    // Sent to a child of the view, which has no handler for any of them.
    LRESULT r = ::SendMessage(inner.m_hWnd, WM_COMMAND, c.id, 0);
    EXPECT_EQ(Take(), c.log) << c.id;
    EXPECT_EQ(r != 0, c.result != 0) << c.id;
    ::SendMessage(frame->m_hWnd, WM_COMMAND, c.id, 0);  // straight to the frame: same handler
    EXPECT_EQ(Take(), c.log) << c.id;
  }
  // A command its update handler disables does not run.
  ::SendMessage(frame->m_hWnd, WM_COMMAND, ID_GREY, 0);
  EXPECT_EQ(Take(), "update:204");
  // RecalcLayout gave the view the frame's whole client area.
  CRect client, vr;
  frame->GetClientRect(&client);
  view->GetWindowRect(&vr);
  EXPECT_EQ(vr.Size(), client.Size());
  frame->DestroyWindow();  // deletes the frame and the view
  EXPECT_EQ(Take(), "frame deleted");
  EXPECT_EQ(inner.m_hWnd, nullptr);
}

TEST_F(MfcWindows, IdleUpdatesGreyAControlAndFreeTemporaries) {
  CTestFrame* frame = MakeFrame();
  HWND button = MakePlainWindow(frame->m_hWnd, ID_GREY);
  HWND other = MakePlainWindow(frame->m_hWnd, ID_NOBODY);
  theApp.m_pMainWnd = frame;
  CWnd* temp = CWnd::FromHandle(other);
  EXPECT_EQ(CWnd::FromHandle(other), temp);  // one temporary per handle
  EXPECT_EQ(CWnd::FromHandlePermanent(other), nullptr);
  EXPECT_EQ(CWnd::FromHandle(frame->m_hWnd), frame);

  EXPECT_TRUE(::IsWindowEnabled(button));
  EXPECT_TRUE(theApp.OnIdle(0));  // command updates; more idle work wanted
  EXPECT_FALSE(::IsWindowEnabled(button));
  EXPECT_TRUE(::IsWindowEnabled(other));  // no handler: left alone
  EXPECT_EQ(Take(), "update:204");
  EXPECT_FALSE(theApp.OnIdle(1));  // temporaries freed
  EXPECT_EQ(CWnd::FromHandlePermanent(other), nullptr);
  frame->DestroyWindow();
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  MSG msg;
  EXPECT_TRUE(::PeekMessage(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));  // the main window ended the program
  g_log.clear();
}

// A popup menu of the frame: each item asks its update handler as the menu
// opens; an item nobody handles is greyed, a handled one stays enabled.
TEST_F(MfcWindows, UpdateHandlersGreyMenuItemsAsTheMenuOpens) {
  CTestFrame* frame = MakeFrame();
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  for (UINT id : {ID_VIEWCMD, ID_GREY, ID_NOBODY, ID_FRAMECMD}) menu.AppendMenu(MF_STRING, id, "item");
  struct Case {
    UINT id;
    bool grey;
  } cases[] = {{ID_VIEWCMD, false}, {ID_GREY, true}, {ID_NOBODY, true}, {ID_FRAMECMD, false}};
  std::vector<UINT> states;
  HMENU h = menu.m_hMenu;
  PlatformTest_SetMenuIdleHook([&] {
    if (states.empty())
      for (const Case& c : cases) states.push_back(::GetMenuState(h, c.id, MF_BYCOMMAND));
    PlatformTest_Key(VK_ESCAPE, TRUE);
    PlatformTest_Key(VK_ESCAPE, FALSE);
  });
  frame->SetForegroundWindow();
  menu.TrackPopupMenu(TPM_LEFTALIGN, 40, 40, frame);
  PlatformTest_SetMenuIdleHook({});
  ASSERT_EQ(states.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ((states[i] & MF_GRAYED) != 0, cases[i].grey) << cases[i].id;
  EXPECT_EQ(Take(), "update:204");
  frame->DestroyWindow();
  g_log.clear();
}

TEST_F(MfcWindows, PreTranslateSeesKeysBeforeTheFocusedWindow) {
  CTestFrame* frame = MakeFrame();
  theApp.m_pMainWnd = frame;
  CKeyChild inner;
  ASSERT_TRUE(inner.Create(NULL, "inner", WS_VISIBLE, CRect(0, 0, 20, 20), frame->GetActiveView(), 77));
  struct Case {
    UINT vk;
    const char* log;
  } cases[] = {{VK_SPACE, "pre:child,pre:view,pre:frame,child:key:32"},
               {VK_ESCAPE, "pre:child,pre:view,pre:frame"}};
  for (const Case& c : cases) {
    ::PostMessage(inner.m_hWnd, WM_KEYDOWN, c.vk, 1);
    PumpAll();
    EXPECT_EQ(Take(), c.log) << c.vk;
  }
  // A thread message goes to the thread's own map.
  ::PostThreadMessage(GetCurrentThreadId(), WM_APP + 7, 5, 0);
  PumpAll();
  EXPECT_EQ(Take(), "thread:5");
  theApp.m_pMainWnd = nullptr;
  frame->DestroyWindow();
  g_log.clear();
}

// ---- subclassing, self-deleting windows, the program run -------------------------

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 9) {
    Log("original");
    return 99;
  }
  return ::DefWindowProc(h, m, w, l);
}

HWND MakePlainWindow(HWND parent, int id) {
  static ATOM atom = 0;
  if (!atom) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "MfcTestPlain";
    atom = ::RegisterClass(&wc);
  }
  return ::CreateWindowEx(0, "MfcTestPlain", "", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 0, 0, 30, 20, parent,
                          (HMENU)(INT_PTR)id, NULL, NULL);
}

class CSub : public CWnd {
 public:
  void PreSubclassWindow() override { Log("presubclass"); }
  void PostNcDestroy() override {
    Log("deleted");
    delete this;
  }

 protected:
  afx_msg LRESULT OnMine(WPARAM, LPARAM) { Log("mine"); return 1; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSub, CWnd)
  ON_MESSAGE(WM_USER + 8, OnMine)
END_MESSAGE_MAP()

TEST_F(MfcWindows, SubclassUnsubclassAndSelfDeletion) {
  HWND parent = MakePlainWindow(NULL, 0);
  HWND h = MakePlainWindow(parent, 55);
  CSub* sub = new CSub;
  ASSERT_TRUE(sub->SubclassDlgItem(55, CWnd::FromHandle(parent)));
  EXPECT_EQ(CWnd::FromHandlePermanent(h), sub);
  EXPECT_EQ(::SendMessage(h, WM_USER + 8, 0, 0), 1);
  EXPECT_EQ(::SendMessage(h, WM_USER + 9, 0, 0), 99);  // unhandled: the original procedure
  EXPECT_EQ(Take(), "presubclass,mine,original");
  EXPECT_EQ(sub->UnsubclassWindow(), h);
  EXPECT_EQ(::SendMessage(h, WM_USER + 8, 0, 0), 0);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  ASSERT_TRUE(sub->SubclassWindow(h));
  ::DestroyWindow(parent);  // the child goes too, and its object deletes itself
  EXPECT_EQ(Take(), "presubclass,deleted");
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// Each thread remembers its last few answers of the permanent map: more
// windows than it remembers, two looked up in turn (a notice and its
// reflection), and changes made by another thread are all answered as the
// map stands.
TEST_F(MfcWindows, HandleMapAnswersFollowChangesFromAnyThread) {
  HWND parent = MakePlainWindow(NULL, 0);
  const int n = 6;
  HWND h[n];
  CWnd objs[n], other;
  for (int i = 0; i < n; ++i) {
    h[i] = MakePlainWindow(parent, 60 + i);
    ASSERT_TRUE(objs[i].Attach(h[i]));
  }
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < n; ++i) EXPECT_EQ(CWnd::FromHandlePermanent(h[i]), &objs[i]) << i;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(CWnd::FromHandlePermanent(h[0]), &objs[0]);
    EXPECT_EQ(CWnd::FromHandlePermanent(h[1]), &objs[1]);
  }
  std::thread([&] {
    objs[0].Detach();
    other.Attach(h[0]);
  }).join();
  EXPECT_EQ(CWnd::FromHandlePermanent(h[0]), &other);
  EXPECT_EQ(CWnd::FromHandlePermanent(h[1]), &objs[1]);
  std::thread([&] { other.Detach(); }).join();
  EXPECT_EQ(CWnd::FromHandlePermanent(h[0]), nullptr);
  EXPECT_EQ(CWnd::FromHandle(h[0])->m_hWnd, h[0]);  // a temporary again
  ASSERT_TRUE(objs[0].Attach(h[0]));
  EXPECT_EQ(CWnd::FromHandlePermanent(h[0]), &objs[0]);
  for (CWnd& o : objs) o.Detach();
  EXPECT_EQ(CWnd::FromHandlePermanent(h[1]), nullptr);
  ::DestroyWindow(parent);
}

class CBadCreate : public CWnd {
 public:
  void PostNcDestroy() override { Log("cleaned"); }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBadCreate, CWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(MfcWindows, FailedCreationCleansUp) {
  CBadCreate w;
  EXPECT_FALSE(w.CreateEx(0, NULL, "bad", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(Take(), "cleaned");
  EXPECT_FALSE(w.CreateEx(0, "NoSuchClass", "bad", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
  EXPECT_EQ(Take(), "cleaned");
}

BOOL CTestApp::InitInstance() {
  CTestFrame* frame = MakeFrame();
  m_pMainWnd = frame;
  frame->PostMessage(WM_CLOSE);
  return TRUE;
}

TEST_F(MfcWindows, ProgramRunsInitRunExit) {
  char cmd[] = "-flag \"a file.txt\" /x";
  EXPECT_EQ(AfxWinMain(::GetModuleHandle(NULL), NULL, cmd, SW_SHOWNORMAL), 0);
  EXPECT_EQ(Take(), "frame deleted");  // WM_CLOSE ended the main window, and with it Run
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  EXPECT_STREQ(theApp.m_lpCmdLine, cmd);
  EXPECT_EQ(AfxGetApp(), &theApp);

  struct CInfo : CCommandLineInfo {
    void ParseParam(LPCTSTR p, BOOL bFlag, BOOL bLast) override {
      Log(std::string(bFlag ? "flag:" : "param:") + p + (bLast ? ":last" : ""));
      CCommandLineInfo::ParseParam(p, bFlag, bLast);
    }
  } info;
  theApp.ParseCommandLine(info);
  EXPECT_EQ(Take(), "flag:flag,param:a file.txt,flag:x:last");
  EXPECT_STREQ(info.m_strFileName, "a file.txt");
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
}

TEST_F(MfcWindows, ProfileOverTheIniFile) {
  std::string path = ::testing::TempDir() + "mfc_profile_test.ini";
  ::DeleteFile(path.c_str());
  theApp.m_pszProfileName = path.c_str();
  theApp.SetRegistryKey("Maker");
  EXPECT_STREQ(theApp.GetProfileString("Main", "Name", "none"), "none");
  EXPECT_TRUE(theApp.WriteProfileString("Main", "Name", "value one"));
  EXPECT_TRUE(theApp.WriteProfileInt("Main", "Count", -12));
  EXPECT_STREQ(theApp.GetProfileString("Main", "Name"), "value one");
  EXPECT_EQ((int)theApp.GetProfileInt("Main", "Count", 0), -12);
  EXPECT_EQ(theApp.GetProfileInt("Main", "Missing", 5), 5u);
  theApp.m_pszProfileName = nullptr;
  ::DeleteFile(path.c_str());
}

UINT AFX_CDECL Worker(LPVOID p) {
  ((CEvent*)p)->SetEvent();
  return 3;
}

TEST_F(MfcWindows, WorkerThread) {
  CEvent done(FALSE, TRUE);
  CWinThread* t = AfxBeginThread(Worker, &done, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  EXPECT_TRUE(done.Lock(10000));
  EXPECT_EQ(::WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(code, 3u);
  delete t;
}

// A user-interface thread: its own main window and message loop; it ends
// when that window goes, and deletes itself.
CEvent g_uiDone(FALSE, TRUE);
int g_uiExit = -1;
bool g_uiSawItself = false;

class CUiThread : public CWinThread {
  DECLARE_DYNCREATE(CUiThread)
 public:
  BOOL InitInstance() override {
    g_uiSawItself = AfxGetThread() == this;
    CFrameWnd* f = new CFrameWnd;
    f->Create(NULL, "ui", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 80));
    m_pMainWnd = f;
    f->PostMessage(WM_CLOSE);
    return TRUE;
  }
  int ExitInstance() override {
    g_uiExit = CWinThread::ExitInstance();
    return g_uiExit;
  }
  ~CUiThread() override { g_uiDone.SetEvent(); }
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)

TEST_F(MfcWindows, UserInterfaceThread) {
  ASSERT_NE(AfxBeginThread(RUNTIME_CLASS(CUiThread)), nullptr);
  EXPECT_TRUE(g_uiDone.Lock(10000));  // ran, ended with its window, deleted itself
  EXPECT_TRUE(g_uiSawItself);
  EXPECT_EQ(g_uiExit, 0);
}

// ---- drawing wrappers ----------------------------------------------------------------

// FillSolidRect paints what a solid brush of its colour paints, at every
// depth, and leaves that colour as the background colour and the DC's own
// brush colour as it was.
TEST_F(MfcWindows, FillSolidRectPaintsAsASolidBrush) {
  CClientDC screen(NULL);
  const COLORREF colour = RGB(10, 200, 77);  // no exact entry at the low depths
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    std::vector<BYTE> bits[2];
    for (int way = 0; way < 2; way++) {
      CDC dc;
      ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
      CBitmap bmp;
      ASSERT_TRUE(bmp.CreateBitmap(13, 5, 1, bpp, NULL));
      CBitmap* old = dc.SelectObject(&bmp);
      ::SetDCBrushColor(dc.m_hDC, RGB(1, 2, 3));
      RECT r = {2, 1, 11, 4};
      if (way == 0) {
        dc.FillSolidRect(&r, colour);
        EXPECT_EQ(dc.GetBkColor(), colour);
        EXPECT_EQ(::SetDCBrushColor(dc.m_hDC, 0), RGB(1, 2, 3));
      } else {
        HBRUSH b = ::CreateSolidBrush(colour);
        ::FillRect(dc.m_hDC, &r, b);
        ::DeleteObject(b);
      }
      dc.SelectObject(old);
      BITMAP bm = {};
      ASSERT_TRUE(bmp.GetBitmap(&bm));
      bits[way].resize(size_t(bm.bmWidthBytes) * size_t(bm.bmHeight));
      ASSERT_EQ(bmp.GetBitmapBits(DWORD(bits[way].size()), bits[way].data()), DWORD(bits[way].size()));
    }
    EXPECT_EQ(bits[0], bits[1]);
  }
}

TEST_F(MfcWindows, DeviceContextsAndGdiObjects) {
  CClientDC screen(NULL);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 40, 30));
  CBitmap* oldBmp = mem.SelectObject(&bmp);
  ASSERT_NE(oldBmp, nullptr);
  EXPECT_NE(oldBmp, &bmp);  // a temporary wrapper of the DC's first bitmap
  mem.FillSolidRect(0, 0, 40, 30, RGB(10, 20, 30));
  EXPECT_EQ(mem.GetBkColor(), RGB(10, 20, 30));
  mem.Draw3dRect(5, 5, 10, 8, RGB(255, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(14, 5), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetPixel(5, 12), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetPixel(7, 7), RGB(10, 20, 30));
  CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
  CPen* oldPen = mem.SelectObject(&pen);
  mem.MoveTo(0, 20);
  mem.LineTo(40, 20);
  EXPECT_EQ(mem.GetPixel(30, 20), RGB(0, 255, 0));
  EXPECT_EQ(mem.SelectObject(oldPen), &pen);  // the permanent wrapper comes back
  EXPECT_EQ(CDC::FromHandle(mem.m_hDC), &mem);
  mem.SelectObject(oldBmp);
  CRgn rgn;
  ASSERT_TRUE(rgn.CreateRectRgn(0, 0, 10, 10));
  EXPECT_TRUE(rgn.PtInRegion(5, 5));
  EXPECT_FALSE(rgn.PtInRegion(15, 5));
  CGdiObject* temp = CGdiObject::FromHandle(::GetStockObject(BLACK_PEN));
  EXPECT_EQ(CGdiObject::FromHandle(::GetStockObject(BLACK_PEN)), temp);
  CWnd* nothing = CWnd::FromHandle(NULL);
  EXPECT_EQ(AfxGetSafeHwnd(nothing), nullptr);  // a NULL wrapper has no handle
}

TEST_F(MfcWindows, DragRectsInvertTheirFramesAndDrawnAgainAreGone) {
  CClientDC screen(NULL);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 30, 20));
  CBitmap* old = mem.SelectObject(&bmp);
  mem.FillSolidRect(0, 0, 30, 20, RGB(255, 255, 255));
  CRect first(2, 2, 12, 8), second(2, 6, 12, 12);
  // The halftone frame: alternate pixels of the edge inverted, the inside kept.
  mem.DrawDragRect(&first, CSize(1, 1), NULL, CSize(1, 1));
  int inverted = 0;
  for (int x = 2; x < 12; x++) inverted += mem.GetPixel(x, 2) == RGB(0, 0, 0);
  EXPECT_EQ(inverted, 5);
  EXPECT_NE(mem.GetPixel(2, 2), mem.GetPixel(3, 2));
  EXPECT_EQ(mem.GetPixel(6, 4), RGB(255, 255, 255));
  // Moving it erases the last frame: only the new one is left.
  mem.DrawDragRect(&second, CSize(1, 1), &first, CSize(1, 1));
  EXPECT_EQ(mem.GetPixel(6, 2), RGB(255, 255, 255));
  EXPECT_EQ(mem.GetPixel(7, 2), RGB(255, 255, 255));
  inverted = 0;
  for (int x = 2; x < 12; x++) inverted += mem.GetPixel(x, 11) == RGB(0, 0, 0);
  EXPECT_EQ(inverted, 5);
  mem.DrawDragRect(NULL, CSize(1, 1), &second, CSize(1, 1));
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 30; x++) ASSERT_EQ(mem.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
  mem.SelectObject(old);
}

class CBigView : public CScrollView {
 public:
  void OnDraw(CDC* pDC) override {
    pDC->FillSolidRect(0, 0, 1000, 800, RGB(255, 255, 255));
    pDC->FillSolidRect(100, 100, 50, 50, RGB(200, 0, 0));
  }
  using CScrollView::OnVScroll;
  using CScrollView::OnHScroll;
};

TEST_F(MfcWindows, ScrollViewPositionsAndOrigin) {
  CFrameWnd* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(NULL, "Scroll", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 250)));
  CBigView* view = new CBigView;
  ASSERT_TRUE(view->Create(NULL, NULL, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST));
  frame->RecalcLayout();
  view->SetScrollSizes(MM_TEXT, CSize(1000, 800), CSize(100, 90), CSize(10, 9));
  CRect client;
  view->GetClientRect(&client);
  struct Case {
    bool vertical;
    UINT code;
    UINT pos;
    CPoint want;
  } cases[] = {
      {true, SB_LINEDOWN, 0, CPoint(0, 9)},        {true, SB_PAGEDOWN, 0, CPoint(0, 99)},
      {false, SB_PAGERIGHT, 0, CPoint(100, 99)},   {true, SB_THUMBTRACK, 500, CPoint(100, 500)},
      {true, SB_BOTTOM, 0, CPoint(100, 800 - client.Height())},
      {true, SB_PAGEDOWN, 0, CPoint(100, 800 - client.Height())},  // clamped at the end
      {false, SB_LINELEFT, 0, CPoint(90, 800 - client.Height())}, {true, SB_TOP, 0, CPoint(90, 0)},
      {true, SB_LINEUP, 0, CPoint(90, 0)},
  };
  for (const Case& c : cases) {
    if (c.vertical)
      view->OnVScroll(c.code, c.pos, nullptr);
    else
      view->OnHScroll(c.code, c.pos, nullptr);
    EXPECT_EQ(view->GetScrollPosition(), c.want) << c.code;
    // The window's own bars follow.
    EXPECT_EQ(view->GetScrollPos(SB_HORZ), c.want.x) << c.code;
    EXPECT_EQ(view->GetScrollPos(SB_VERT), c.want.y) << c.code;
  }
  SCROLLINFO si = {sizeof si, SIF_ALL};
  ASSERT_TRUE(::GetScrollInfo(view->m_hWnd, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 799);
  EXPECT_EQ((int)si.nPage, client.Height());
  // A scroll message through the window procedure, and a total that fits
  // the window hides both bars.
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(90, 9));
  EXPECT_NE(view->GetStyle() & WS_VSCROLL, 0u);
  view->SetScrollSizes(MM_TEXT, CSize(50, 40));
  EXPECT_EQ(view->GetStyle() & (WS_VSCROLL | WS_HSCROLL), 0u);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  view->SetScrollSizes(MM_TEXT, CSize(1000, 800), CSize(100, 90), CSize(10, 9));
  view->ScrollToPosition(CPoint(90, 0));
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(-90, 0));
  frame->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PlatformTest_SaveWindowPng(frame->m_hWnd, (::testing::TempDir() + "mfc_scrollview.png").c_str());
  EXPECT_EQ(PlatformTest_ClientPixel(view->m_hWnd, 15, 105), RGB(200, 0, 0));  // drawn at (100,100) less the scroll
  EXPECT_EQ(PlatformTest_ClientPixel(view->m_hWnd, 5, 105), RGB(255, 255, 255));
  frame->DestroyWindow();
}

TEST_F(MfcWindows, FrameWithViewLooksRight) {
  CTestFrame* frame = MakeFrame();
  frame->UpdateWindow();
  PlatformTest_RunUntilIdle();
  CView* view = frame->GetActiveView();
  EXPECT_EQ(PlatformTest_ClientPixel(view->m_hWnd, 30, 30), RGB(0, 0, 255));
  EXPECT_EQ(PlatformTest_ClientPixel(view->m_hWnd, 80, 30), RGB(255, 0, 0));
  EXPECT_EQ(PlatformTest_ClientPixel(view->m_hWnd, 139, 30), RGB(0, 128, 0));
  EXPECT_EQ(PlatformTest_ClientPixel(view->m_hWnd, 200, 30), RGB(255, 255, 255));
  std::string png = ::testing::TempDir() + "mfc_frame_view.png";
  EXPECT_TRUE(PlatformTest_SaveWindowPng(frame->m_hWnd, png.c_str()));
  frame->DestroyWindow();
  g_log.clear();
}
}  // namespace
