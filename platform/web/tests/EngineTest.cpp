// The web engine behind the browser: pages from the web double drawn into
// the host's picture with scripts and style sheets, input reaching the
// page, navigations asked of the owner, and what a page may not do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "TestWait.h"
#include "WebServerDouble.h"
#include "velweb.h"

using namespace velweb;

namespace {

// A browser on the engine with its events written down, and a picture of
// 480x320 its page is drawn into.
struct Tab {
  explicit Tab(const std::string& folder = "") {
    Browser::UseEngine(true, folder);
    b.reset(new Browser);
    Browser::UseEngine(false);
    Events& ev = b->On();
    ev.wake = [this] {
      std::lock_guard<std::mutex> g(mu);
      cv.notify_all();
    };
    ev.beforeNavigate = [this](const std::string& u, DWORD, const std::string&, const std::string&) {
      asked.push_back(u);
      return cancel;
    };
    ev.navigateComplete = [this](const std::string& u) { committed.push_back(u); };
    ev.documentComplete = [this](const std::string& u) { completed.push_back(u); };
    ev.newWindow = [this](const std::string& u, bool* c) -> Browser* {
      popups.push_back(u);
      *c = true;
      return nullptr;
    };
    ev.damage = [this](const RECT& r) {
      damaged = true;
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 480 && r.bottom <= 320 && r.left < r.right);
    };
    b->SetSize(480, 320);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 480;
    bi.bmiHeader.biHeight = -320;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~Tab() {
    b.reset();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // Applies what the engine reported until cond holds (20 s at most).
  template <class F>
  bool Until(F cond) {
    return veltest::WaitOn(
        cv, mu,
        [&] {
          b->Pump();
          return cond();
        },
        20000);
  }
  bool Load(const std::string& url) {
    const size_t n = completed.size();
    return b->Navigate(url) && Until([&] { return completed.size() > n && !b->Busy(); });
  }
  // Pixels of the host's picture inside r matching pred(0xRRGGBB).
  template <class F>
  int Count(RECT r, F pred) {
    b->Draw(dc);
    const auto* px = static_cast<const uint32_t*>(bits);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pred(px[y * 480 + x] & 0xffffff) ? 1 : 0;
    return n;
  }

  std::unique_ptr<Browser> b;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> asked, committed, completed, popups;
  bool cancel = false, damaged = false;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  void* bits = nullptr;
};

bool Blue(uint32_t c) { return c == 0x1040c0; }
bool Yellow(uint32_t c) { return (c >> 16) > 0xe0 && ((c >> 8) & 0xff) > 0xb0 && (c & 0xff) < 0x60; }
bool Green(uint32_t c) { return c == 0x20a020; }

}  // namespace

TEST(WebEngine, StartsHere) {
  std::string why;
  ASSERT_TRUE(Browser::EngineAvailable(&why)) << why;
}

// The script's text in the sheet's colours reaches the host's picture; a
// click on a link asks the owner, then navigates; typing reaches the form,
// which is never sent.
TEST(WebEngine, ScriptsSheetsLinksAndForms) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Tab t;
  const std::string page = server.Url("/scripted.htm");
  ASSERT_TRUE(t.Load(page));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Scripted page ready"; })) << t.b->Title();
  EXPECT_EQ(t.asked, std::vector<std::string>{page});
  EXPECT_EQ(t.b->Url(), page);
  const RECT band{0, 0, 480, 100};
  ASSERT_TRUE(t.Until([&] { return t.Count(band, Blue) > 20000 && t.Count(band, Yellow) > 300; }))
      << "blue " << t.Count(band, Blue) << " yellow " << t.Count(band, Yellow);
  EXPECT_TRUE(t.damaged);
  EXPECT_GT(t.Count(RECT{0, 200, 300, 250}, Green), 10000);

  // Typing into the field: the page's own handler sees it.
  t.b->Focus(true);
  t.b->LButtonDown(50, 135);
  t.b->LButtonUp(50, 135);
  for (unsigned c : {'a', 'b'}) t.b->Char(c);
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "typed ab"; })) << t.b->Title();

  // A link the owner refuses stays; one it lets through navigates.
  t.cancel = true;
  t.b->MouseMove(100, 225);
  t.b->LButtonDown(100, 225);
  t.b->LButtonUp(100, 225);
  ASSERT_TRUE(t.Until([&] { return t.asked.size() == 2; }));
  EXPECT_EQ(t.asked.back(), server.Url("/page2.htm"));
  t.cancel = false;
  t.b->LButtonDown(100, 225);
  t.b->LButtonUp(100, 225);
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Second page" && !t.b->Busy(); })) << t.b->Title();
  EXPECT_EQ(t.committed.back(), server.Url("/page2.htm"));
  EXPECT_TRUE(t.b->CanGoBack());
  EXPECT_FALSE(server.WaitForRequest("/submit", 0));

  // History steps are the engine's own: not asked again.
  const size_t asked = t.asked.size();
  ASSERT_TRUE(t.b->GoBack());
  ASSERT_TRUE(t.Until([&] { return t.b->Url() == page && !t.b->Busy(); })) << t.b->Url();
  EXPECT_TRUE(t.b->CanGoForward());
  EXPECT_EQ(t.asked.size(), asked);
  server.Stop();
}

// Other schemes are refused; pop-ups go to the owner and open no window;
// permission asks are denied unasked; a crashed page shows an error page.
TEST(WebEngine, WhatAPageMayNotDo) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/asks.htm", "text/html",
               "<html><head><title>asking</title></head><body><a id=\"p\" href=\"/popup.htm\" target=\"_blank\""
               " style=\"display:block;width:300px;height:60px\">Pop-up</a><script>"
               "Notification.requestPermission().then(function (p) { document.title = 'notifications ' + p; });"
               "</script></body></html>");
  Tab t;
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,hi", "velmora://x"})
    EXPECT_FALSE(t.b->Navigate(url)) << url;
  ASSERT_TRUE(t.Load(server.Url("/asks.htm")));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "notifications denied"; })) << t.b->Title();

  t.b->LButtonDown(20, 20);
  t.b->LButtonUp(20, 20);
  ASSERT_TRUE(t.Until([&] { return !t.popups.empty(); }));
  EXPECT_EQ(t.popups[0], server.Url("/popup.htm"));
  EXPECT_FALSE(server.WaitForRequest("/popup.htm", 0));

  t.b->EndWebProcessForTest();
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Page stopped"; })) << t.b->Title();
  EXPECT_EQ(t.b->StatusText(), "This page stopped working");
  server.Stop();
}

// Cookies live in the user's owner-only folder until cleared.
TEST(WebEngine, DataFolderIsOwnerOnlyAndCleared) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/keep.htm", "text/html",
               "<html><body><script>localStorage.setItem('k', 'v'); document.cookie = 'c=1; max-age=3600';"
               "document.title = 'kept';</script></body></html>");
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("velweb-data-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(folder);
  {
    Tab t(folder);
    ASSERT_TRUE(t.Load(server.Url("/keep.htm")));
    ASSERT_TRUE(t.Until([&] { return t.b->Title() == "kept"; }));
  }
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(Browser::ClearData(folder));
  for (const char* part : {"/data", "/cache", "/cookies.sqlite"})
    EXPECT_FALSE(std::filesystem::exists(folder + part)) << part;
  std::filesystem::remove_all(folder);
  server.Stop();
}
