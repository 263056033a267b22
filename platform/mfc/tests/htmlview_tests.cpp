// CHtmlView: its events over the recording backend (nothing fetched), the
// page objects taking an error handler, pop-ups handed to another view,
// and a page from the web double arriving through the view's messages.
#include <gtest/gtest.h>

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

template <class F>
bool PumpUntil(F cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  MSG m;
  while (!cond() && std::chrono::steady_clock::now() < end) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    if (!cond()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return cond();
}

}  // namespace

TEST(HtmlView, EventsOverTheRecordingBackend) {
  auto fetcher = std::make_shared<velweb::RecordingFetcher>();
  fetcher->Serve("http://h/a.htm", "text/html",
                 "<title>Page A</title><body style=\"margin:0\">"
                 "<a href=\"b.htm\" target=\"_blank\" style=\"display:block;height:30px\">pop</a></body>");
  CHtmlView::SetFetcherForTest(fetcher);
  Parent parent;
  LogView* v = MakeView(parent.wnd);
  LogView* other = MakeView(parent.wnd);

  const char post[] = "q=secret";
  v->Navigate2("http://h/a.htm", 2, "_self", "X-H: 1", (LPVOID)post, 8);
  v->Navigate2("about:blank");
  v->GoBack();
  std::vector<std::string> want = {
      "before http://h/a.htm 2 [_self] [X-H: 1] [q=secret]", "title Page A", "complete http://h/a.htm",
      "document http://h/a.htm",
      "before about:blank 0 [] [] []", "title about:blank", "complete about:blank", "command 2 on",
      "document about:blank",
      "before http://h/a.htm 0 [] [] []", "title Page A", "complete http://h/a.htm", "command 2 off", "command 1 on",
      "document http://h/a.htm",
  };
  EXPECT_EQ(v->log, want);
  EXPECT_EQ(std::string(v->GetLocationName()), "Page A");
  EXPECT_EQ(std::string(v->GetLocationURL()), "http://h/a.htm");
  // Post data is reported, never sent: the fetch was a plain request.
  for (const auto& r : fetcher->Requests()) EXPECT_EQ(r.url.find("secret"), std::string::npos);

  // A cancelled navigation keeps the page.
  v->log.clear();
  v->cancelNext = TRUE;
  v->Navigate2("http://h/other.htm");
  EXPECT_EQ(v->log.size(), 1u);
  EXPECT_EQ(std::string(v->GetLocationURL()), "http://h/a.htm");
  v->cancelNext = FALSE;

  // A pop-up link: refused, dropped without a taker, then taken by the other view.
  struct { BOOL cancel; bool taker; const char* otherUrl; } popups[] = {
      {TRUE, true, ""}, {FALSE, false, ""}, {FALSE, true, "http://h/b.htm"}};
  for (const auto& p : popups) {
    v->cancelPopup = p.cancel;
    v->popupTaker = p.taker ? other : nullptr;
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(std::string(other->GetLocationURL()), p.otherUrl);
    EXPECT_EQ(std::string(v->GetLocationURL()), "http://h/a.htm");
  }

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
  CHtmlView::SetFetcherForTest(nullptr);
}

// The window's bars show the page: a long page gets a vertical bar whose
// range is the page and whose box is the view; the bar scrolls the page;
// a short page has none.
TEST(HtmlView, ScrollBarsShowAndMoveThePage) {
  auto fetcher = std::make_shared<velweb::RecordingFetcher>();
  fetcher->Serve("http://h/long.htm", "text/html",
                 "<body style=\"margin:0\"><div style=\"height:2000px\">tall</div></body>");
  fetcher->Serve("http://h/short.htm", "text/html", "<body style=\"margin:0\"><p>short</p></body>");
  CHtmlView::SetFetcherForTest(fetcher);
  Parent parent;
  LogView* v = MakeView(parent.wnd);
  auto bar = [&](int which) {
    SCROLLINFO si{sizeof si, SIF_ALL};
    if (!(v->GetStyle() & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) || !::GetScrollInfo(v->m_hWnd, which, &si))
      return std::string("none");
    return std::to_string(si.nMax) + " " + std::to_string(si.nPage) + " " + std::to_string(si.nPos);
  };
  v->Navigate2("http://h/long.htm");
  v->UpdateWindow();
  CRect rc;
  v->GetClientRect(&rc);
  const int page = rc.Height();
  EXPECT_EQ(bar(SB_VERT), "1999 " + std::to_string(page) + " 0");
  EXPECT_EQ(bar(SB_HORZ), "none");
  struct {
    UINT code;
    int pos;
  } steps[] = {{SB_LINEDOWN, 40}, {SB_PAGEDOWN, 40 + page - 32}, {SB_LINEUP, page - 32}, {SB_BOTTOM, 2000 - page},
               {SB_TOP, 0}};
  for (const auto& st : steps) {
    SCOPED_TRACE(st.code);
    v->SendMessage(WM_VSCROLL, MAKEWPARAM(st.code, 0), 0);
    EXPECT_EQ(v->Browser().ScrollPos().y, st.pos);
    EXPECT_EQ(::GetScrollPos(v->m_hWnd, SB_VERT), st.pos);
  }
  // The wheel moves the bar with the page.
  v->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  EXPECT_EQ(::GetScrollPos(v->m_hWnd, SB_VERT), 48);
  v->Navigate2("http://h/short.htm");
  v->UpdateWindow();
  EXPECT_EQ(bar(SB_VERT), "none");
  EXPECT_EQ(bar(SB_HORZ), "none");
  CHtmlView::SetFetcherForTest(nullptr);
}

TEST(HtmlView, PageFromTheWebDoubleArrivesThroughMessages) {
  CHtmlView::SetFetcherForTest(nullptr);
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Parent parent;
  LogView* v = MakeView(parent.wnd);
  v->Navigate2(server.Url("/index.htm").c_str());
  EXPECT_TRUE(v->GetBusy());
  ASSERT_TRUE(PumpUntil([&] { return !v->log.empty() && v->log.back().compare(0, 9, "document ") == 0; }));
  EXPECT_EQ(std::string(v->GetLocationName()), "Velmora test page");
  EXPECT_EQ(v->Browser().PictureCount(), 2);
  EXPECT_FALSE(v->GetBusy());
  v->Navigate2(server.Url("/slow.htm").c_str());
  ASSERT_TRUE(server.WaitForRequest("/slow.htm", 20000));
  v->DestroyWindow();  // with a fetch under way: the view goes, nothing is posted to it
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  server.Stop();
}

// With the web engine selected, as in the program: the page's script
// writes its text in the colours of the page's style sheet, and both show
// in the view's window.
TEST(HtmlView, EnginePageShowsInTheWindow) {
  CHtmlView::SetFetcherForTest(nullptr);
  velweb::Browser::UseEngine(true);
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Parent parent;
  LogView* v = MakeView(parent.wnd);
  velweb::Browser::UseEngine(false);
  ASSERT_TRUE(v->Browser().UsesEngine());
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
