// CHtmlView over the web engine: its events for pages of the web double,
// the page objects taking an error handler, pop-ups handed to another view,
// pages arriving through the view's messages and showing in its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "WebServerDouble.h"
#include "afxhtml.h"
#include "platform_test.h"
#include "velweb.h"

namespace {

class LogView : public CHtmlView {
 public:
  std::vector<std::string> log;
  BOOL cancelNext = FALSE;
  CHtmlView* popupTaker = nullptr;
  BOOL cancelPopup = FALSE;

  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target, CByteArray& post, LPCTSTR headers,
                         BOOL* cancel) override {
    std::string p(reinterpret_cast<const char*>(post.GetData()), size_t(post.GetSize()));
    log.push_back(std::string("before ") + url + " " + std::to_string(flags) + " [" + target + "] [" + headers +
                  "] [" + p + "]");
    *cancel = cancelNext;
  }
  void OnNavigateComplete2(LPCTSTR url) override { log.push_back(std::string("complete ") + url); }
  void OnDocumentComplete(LPCTSTR url) override { log.push_back(std::string("document ") + url); }
  void OnNewWindow2(LPDISPATCH* ppDisp, BOOL* cancel) override {
    log.push_back("newwindow");
    if (popupTaker) *ppDisp = popupTaker->GetApplication();
    *cancel = cancelPopup;
  }
  void OnCommandStateChange(long cmd, BOOL enable) override {
    log.push_back("command " + std::to_string(cmd) + (enable ? " on" : " off"));
  }
  void OnTitleChange(LPCTSTR t) override { log.push_back(std::string("title ") + t); }
  void OnStatusTextChange(LPCTSTR) override {}
};

struct Parent {
  CWnd wnd;
  Parent() { wnd.CreateEx(0, AfxRegisterWndClass(0), "web", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr); }
  ~Parent() { wnd.DestroyWindow(); }
};

LogView* MakeView(CWnd& parent) {
  auto* v = new LogView;  // deleted with its window
  EXPECT_TRUE(v->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1));
  return v;
}

// A page's wait: the engine's sandboxed web process may take half a minute
// and more to start on a machine at a load of 40 and above.
constexpr int kPageMs = 120000;

template <class F>
bool PumpUntil(F cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageMs);
  MSG m;
  while (!cond() && std::chrono::steady_clock::now() < end) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    if (!cond()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return cond();
}

// Views made while the web engine is selected, as in the program.
struct EngineViews {
  EngineViews() { velweb::Browser::UseEngine(true); }
  ~EngineViews() { velweb::Browser::UseEngine(false); }
  LogView* Make(CWnd& parent) {
    LogView* v = MakeView(parent);
    EXPECT_TRUE(v->Browser().UsesEngine());
    return v;
  }
};

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace

TEST(HtmlView, EventsOfEnginePages) {
  webdouble::WebServerDouble server;
  server.Serve("/a.htm", "text/html",
               "<html><head><title>Page A</title></head><body style=\"margin:0\">"
               "<a href=\"b.htm\" target=\"_blank\" style=\"display:block;height:30px\">pop</a></body></html>");
  ASSERT_TRUE(server.Start());
  const std::string a = server.Url("/a.htm"), b = server.Url("/b.htm");
  Parent parent;
  EngineViews engine;
  LogView* v = engine.Make(parent.wnd);
  LogView* other = engine.Make(parent.wnd);

  const char post[] = "q=secret";
  v->Navigate2(a.c_str(), 2, "_self", "X-H: 1", (LPVOID)post, 8);
  EXPECT_TRUE(v->GetBusy());
  ASSERT_TRUE(PumpUntil([&] { return Has(v->log, "document " + a) && Has(v->log, "title Page A"); }));
  EXPECT_EQ(v->log.front(), "before " + a + " 2 [_self] [X-H: 1] [q=secret]");
  EXPECT_TRUE(Has(v->log, "complete " + a));
  EXPECT_EQ(std::string(v->GetLocationName()), "Page A");
  EXPECT_EQ(std::string(v->GetLocationURL()), a);
  EXPECT_FALSE(v->GetBusy());
  // Post data is reported, never sent: the request was a plain one.
  EXPECT_EQ(server.LastHeader("/a.htm", "X-H"), "1");
  EXPECT_EQ(server.LastHeader("/a.htm", "Content-Length"), "");

  v->log.clear();
  v->Navigate2("about:blank");
  ASSERT_TRUE(PumpUntil([&] { return Has(v->log, "document about:blank") && Has(v->log, "command 2 on"); }));
  v->GoBack();
  ASSERT_TRUE(PumpUntil([&] { return Has(v->log, "command 1 on") && std::string(v->GetLocationURL()) == a; }));
  ASSERT_TRUE(PumpUntil([&] { return !v->GetBusy() && std::string(v->GetLocationName()) == "Page A"; }));
  EXPECT_TRUE(Has(v->log, "command 2 off"));

  // A cancelled navigation keeps the page.
  v->log.clear();
  v->cancelNext = TRUE;
  v->Navigate2(server.Url("/other.htm").c_str());
  EXPECT_EQ(v->log.size(), 1u);
  EXPECT_EQ(std::string(v->GetLocationURL()), a);
  v->cancelNext = FALSE;

  // A pop-up link: refused, dropped without a taker, then taken by the other view.
  struct {
    BOOL cancel;
    bool taker;
    std::string otherUrl;
  } popups[] = {{TRUE, true, ""}, {FALSE, false, ""}, {FALSE, true, b}};
  size_t asked = 0;
  for (const auto& p : popups) {
    v->cancelPopup = p.cancel;
    v->popupTaker = p.taker ? other : nullptr;
    v->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(PumpUntil([&] { return size_t(std::count(v->log.begin(), v->log.end(), "newwindow")) > asked; }));
    ++asked;
    EXPECT_EQ(std::string(other->GetLocationURL()), p.otherUrl);
    EXPECT_EQ(std::string(v->GetLocationURL()), a);
  }
  ASSERT_TRUE(PumpUntil([&] { return Has(other->log, "document " + b); }));

  // The page objects take an error handler and keep a reference to it.
  IDispatch* handler = other->GetApplication();  // any dispatch object will do
  LPDISPATCH disp = v->GetHtmlDocument();
  ASSERT_NE(disp, nullptr);
  IHTMLDocument2* doc = nullptr;
  ASSERT_EQ(disp->QueryInterface(IID_IHTMLDocument2, (void**)&doc), S_OK);
  IHTMLWindow2 *win = nullptr, *parentWin = nullptr;
  ASSERT_EQ(doc->get_parentWindow(&win), S_OK);
  ASSERT_EQ(win->get_parent(&parentWin), S_OK);
  EXPECT_EQ(parentWin->put_onerror(handler), S_OK);
  IDispatch* kept = nullptr;
  EXPECT_EQ(win->get_onerror(&kept), S_OK);
  EXPECT_EQ(kept, handler);
  IUnknown* unk = nullptr;
  EXPECT_EQ(doc->QueryInterface(IID_IHTMLWindow2, (void**)&unk), E_NOINTERFACE);
  kept->Release();
  parentWin->Release();
  win->Release();
  doc->Release();
  disp->Release();
  handler->Release();
  server.Stop();
}

// A view going while its page still loads: nothing is posted to it after.
TEST(HtmlView, ViewGoesWhileItsPageLoads) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Parent parent;
  EngineViews engine;
  LogView* v = engine.Make(parent.wnd);
  v->Navigate2(server.Url("/slow.htm").c_str());
  ASSERT_TRUE(server.WaitForRequest("/slow.htm", kPageMs));
  v->DestroyWindow();
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  server.Stop();
}

// With the web engine selected, as in the program: the page's script
// writes its text in the colours of the page's style sheet, and both show
// in the view's window.
TEST(HtmlView, EnginePageShowsInTheWindow) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Parent parent;
  LogView* v = EngineViews().Make(parent.wnd);
  v->Navigate2(server.Url("/scripted.htm").c_str());
  int blue = 0, yellow = 0;
  const bool shown = PumpUntil([&] {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (std::string(v->GetLocationName()) != "Scripted page ready" || !PlatformTest_WindowPixels(v->m_hWnd, px, w, h))
      return false;
    blue = yellow = 0;
    for (int i = 0; i < w * std::min(h, 100); ++i) {
      const uint32_t c = px[size_t(i)] & 0xffffff;
      blue += c == 0x1040c0;
      yellow += (c >> 16) > 0xe0 && ((c >> 8) & 0xff) > 0xb0 && (c & 0xff) < 0x60;
    }
    return blue > 15000 && yellow > 300;
  });
  EXPECT_TRUE(shown) << "title " << (const char*)v->GetLocationName() << ", blue " << blue << ", yellow " << yellow;
  v->DestroyWindow();
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  server.Stop();
}
