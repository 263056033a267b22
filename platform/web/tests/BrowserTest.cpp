// The browser over the web engine: pages from the web double drawn into
// the host's picture with scripts and style sheets, input reaching the
// page, navigations and history told to the owner, what a page may not do,
// and hostile pages. Every test shares the program's one engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ChildProcess.h"
#include "TestWait.h"
#include "WebServerDouble.h"
#include "critsec.h"
#include "velweb.h"

using namespace velweb;

namespace {

// A page's wait: its sandboxed web process may take a minute to start on a
// machine at a load of 40 and more.
constexpr int kPageMs = 120000;

// A browser on the engine with its events written down, and a picture of
// 480 x cy its page is drawn into.
struct Tab {
  explicit Tab(const std::string& folder = "", int cy = 320) : cy(cy) {
    Browser::UseEngine(true, folder);
    b.reset(new Browser);
    Browser::UseEngine(false);
    Events& ev = b->On();
    ev.wake = [this] {
      std::lock_guard<std::mutex> g(mu);
      cv.notify_all();
    };
    ev.beforeNavigate = [this](const std::string& u, DWORD f, const std::string& target, const std::string& h) {
      asked.push_back(u);
      askedWith.push_back(std::to_string(f) + " [" + target + "] [" + h + "]");
      return cancel;
    };
    ev.commandStateChange = [this](long c, bool e) {
      commands.push_back(std::string(c == CSC_BACK ? "back" : "forward") + (e ? " on" : " off"));
    };
    ev.statusText = [this](const std::string& s) { status.push_back(s); };
    ev.title = [this](const std::string& s) { titles.push_back(s); };
    ev.stopped = [this](const std::string& u, const std::string& why) { stopped.push_back(u + " " + why); };
    ev.navigateComplete = [this](const std::string& u) { committed.push_back(u); };
    ev.documentComplete = [this](const std::string& u) { completed.push_back(u); };
    ev.newWindow = [this](const std::string& u, bool* c) -> Browser* {
      popups.push_back(u);
      *c = popupTaker == nullptr;
      return popupTaker;
    };
    ev.damage = [this](const RECT& r) {
      damaged = true;
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 480 && r.bottom <= this->cy && r.left < r.right);
    };
    b->SetSize(480, cy);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 480;
    bi.bmiHeader.biHeight = -cy;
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
  // Applies what the engine reported until cond holds.
  template <class F>
  bool Until(F cond) {
    return veltest::WaitOn(
        cv, mu,
        [&] {
          b->Pump();
          return cond();
        },
        kPageMs);
  }
  bool Load(const std::string& url, const std::string& headers = "") {
    const size_t n = completed.size();
    return b->Navigate(url, 0, "", headers) && Until([&] { return completed.size() > n && !b->Busy(); });
  }
  // Waits for a history step or reload to end at url.
  bool At(const std::string& url) {
    return Until([&] { return b->Url() == url && !completed.empty() && completed.back() == url && !b->Busy(); });
  }
  void Click(int x, int y) {
    b->MouseMove(x, y);
    b->LButtonDown(x, y);
    b->LButtonUp(x, y);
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

  const int cy;
  std::unique_ptr<Browser> b;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> asked, askedWith, committed, completed, popups, commands, status, stopped, titles;
  Browser* popupTaker = nullptr;  // pop-ups refused when none
  bool cancel = false, damaged = false;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  void* bits = nullptr;
};

bool Blue(uint32_t c) { return c == 0x1040c0; }
bool Red(uint32_t c) { return c == 0xdc2828; }      // the double's red picture
bool Picture(uint32_t c) { return c == 0x283cdc; }  // and its blue one
bool Yellow(uint32_t c) { return (c >> 16) > 0xe0 && ((c >> 8) & 0xff) > 0xb0 && (c & 0xff) < 0x60; }
bool Green(uint32_t c) { return c == 0x20a020; }

}  // namespace

TEST(WebAddresses, OnlyHttpHttpsAndTheBlankPageAreBrowsed) {
  struct {
    const char* url;
    bool ok;
  } browsable[] = {
      {"http://127.0.0.1:80/a", true},
      {"HTTPS://example.org", true},
      {"about:blank", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://h/x", false},
      {"http://", false},
      {"http://user@host/", false},
      {"http://h/a b", false},
      {"http://h/\x01", false},
      {"about:config", false},
      {"", false},
  };
  for (const auto& c : browsable) EXPECT_EQ(IsBrowsable(c.url), c.ok) << c.url;
}

// Made while the engine is not selected, a browser keeps the address it is
// given and loads nothing.
TEST(WebBrowser, WithoutTheEngineNothingIsLoaded) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Browser b;
  std::vector<std::string> asked;
  b.On().beforeNavigate = [&](const std::string& u, DWORD, const std::string&, const std::string&) {
    asked.push_back(u);
    return false;
  };
  EXPECT_FALSE(b.UsesEngine());
  EXPECT_TRUE(b.Navigate(server.Url("/index.htm")));
  EXPECT_FALSE(b.Navigate("file:///etc/passwd"));
  EXPECT_EQ(asked, std::vector<std::string>{server.Url("/index.htm")});
  EXPECT_EQ(b.Url(), server.Url("/index.htm"));
  EXPECT_FALSE(b.Busy());
  EXPECT_FALSE(b.Pump());
  EXPECT_TRUE(server.Requests().empty());
  server.Stop();
}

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

  // A history step is asked of the owner once, with its address.
  const size_t asked = t.asked.size();
  ASSERT_TRUE(t.b->GoBack());
  ASSERT_TRUE(t.Until([&] { return t.b->Url() == page && !t.b->Busy(); })) << t.b->Url();
  ASSERT_TRUE(t.Until([&] { return t.b->CanGoForward(); }));
  EXPECT_EQ(t.asked.size(), asked + 1);
  EXPECT_EQ(t.asked.back(), page);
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

// The most memory of its own (RssAnon) any web process below this one holds
// now, in MB.
long WebProcessMb() {
  long most = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream status(e.path() / "status");
    std::string line, name;
    long ppid = 0, anon = 0;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("PPid:", 0) == 0) ppid = std::stol(line.substr(5));
      if (line.rfind("RssAnon:", 0) == 0) anon = std::stol(line.substr(8));
    }
    if (name.rfind("WebKitWebProces", 0) != 0) continue;
    // Below this process: the sandbox's own processes stand between.
    for (long p = ppid; p > 1;) {
      if (p == getpid()) {
        most = std::max(most, anon / 1024);
        break;
      }
      std::ifstream up("/proc/" + std::to_string(p) + "/status");
      long next = 0;
      while (std::getline(up, line))
        if (line.rfind("PPid:", 0) == 0) next = std::stol(line.substr(5));
      p = next;
    }
  }
  return most;
}

// A page's web process never holds more than its limit: an array buffer
// twice the limit is refused to the script at once, and a page that goes on
// taking memory is stopped before its process passes the limit, which the
// owner is told of (the program logs it). The page stops asking once it is
// refused and holds what it has: refused, it must be stopped all the same
// (before, the engine's stop lay above where the kernel refuses, and a page
// holding still at that wall ran on at its limit).
TEST(WebEngine, APageNeverTakesMoreThanItsMemoryLimit) {
  constexpr long kLimitMb = 300;
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/greedy.htm", "text/html",
               "<html><head><title>greedy</title></head><body><script>var kept = [];"
               "try { kept.push(new Uint8Array(600 << 20).fill(1)); document.title = 'took 600 MB'; }"
               " catch (e) { document.title = 'refused'; }"
               // 1 GB at most, so that a page nobody stops cannot hurt the machine.
               "var grow = setInterval(function () {"
               "  try {"
               "    for (var i = 0; i < 16 && kept.length < 1024; i++) kept.push(new Array(1 << 17).fill(1.5));"
               "  } catch (e) { clearInterval(grow); document.title = 'held at ' + kept.length; }"
               "}, 20);"
               "</script></body></html>");
  // A folder of its own: its pages get a context made with this limit.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("velweb-memory-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(folder);
  Browser::SetPageMemoryLimit(kLimitMb);
  Tab t(folder);
  ASSERT_TRUE(t.Load(server.Url("/greedy.htm")));
  Browser::SetPageMemoryLimit(1024);
  long peak = 0;
  ASSERT_TRUE(veltest::WaitOn(
      t.cv, t.mu,
      [&] {
        t.b->Pump();
        peak = std::max(peak, WebProcessMb());
        return t.b->Title() == "Page stopped";
      },
      120000))
      << t.b->Title() << ", peak " << peak << " MB";
  EXPECT_NE(std::find(t.titles.begin(), t.titles.end(), "refused"), t.titles.end()) << testing::PrintToString(t.titles);
  EXPECT_LE(peak, kLimitMb) << testing::PrintToString(t.titles);
  // Stopped by the engine near the limit, or ended at it (the engine tells
  // that as a crash).
  EXPECT_TRUE(t.b->StatusText() == "This page used too much memory and was stopped" ||
              t.b->StatusText() == "This page stopped working")
      << t.b->StatusText();
  ASSERT_EQ(t.stopped.size(), 1u);
  EXPECT_EQ(t.stopped[0], server.Url("/greedy.htm") + " " + t.b->StatusText());
  EXPECT_EQ(t.b->Url(), server.Url("/greedy.htm"));
  server.Stop();
  t.b.reset();
  std::filesystem::remove_all(folder);
}

// The setting that keeps the script engine's cage of address space out of
// the web processes (the memory limit above needs it) is theirs alone: a
// program started after a page opened does not inherit it. What the
// engine's processes print (their warning about that setting among it)
// goes where the program says, its log, not to the user's terminal.
TEST(WebEngine, TheEnginesProcessesKeepTheirSettingAndOutput) {
  // The lines are the engine output thread's too: read under their lock.
  struct Heard {
    CStdMutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines GUARDED_BY(mu);

    void Add(const std::string& line) {
      CMutexScope g(mu);
      lines.push_back(line);
      cv.notify_all();
    }
    std::vector<std::string> Lines() {
      CMutexScope g(mu);
      return lines;
    }
    // Whether a line holding `text` came within ms.
    bool WaitFor(const std::string& text, int ms) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(ms));
      CMutexScope g(mu);
      for (bool late = false;; late = !g.WaitUntil(cv, deadline)) {
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.find(text) != std::string::npos; }))
          return true;
        if (late) return false;
      }
    }
  };
  auto heard = std::make_shared<Heard>();
  Browser::SetEngineOutput([heard](const std::string& line) { heard->Add(line); });
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/plain.htm", "text/html", "<html><head><title>plain</title></head><body>plain</body></html>");
  // A folder of its own: its pages get a context, and processes, of their own.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("velweb-output-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(folder);
  {
    Tab t(folder);
    ASSERT_TRUE(t.Load(server.Url("/plain.htm")));
    EXPECT_TRUE(heard->WaitFor("GIGACAGE_ENABLED=0", kPageMs)) << testing::PrintToString(heard->Lines());
    ChildProcess child;
    ASSERT_TRUE(child.Start("/usr/bin/env", {}));
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_NE(child.Output().find('='), std::string::npos) << "no environment read";
    EXPECT_EQ(child.Output().find("GIGACAGE"), std::string::npos) << child.Output();
  }
  Browser::SetEngineOutput(nullptr);
  server.Stop();
  std::filesystem::remove_all(folder);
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

// The owner hears of each navigation it asks for (with its flags, target
// and headers, which reach the server), of the history's commands and of
// titles (a page without one is titled by its address); refused and
// cancelled navigations change nothing.
TEST(WebBrowser, EventsHistoryAndRefusals) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/1.htm", "text/html", "<html><head><title>One</title></head><body>one</body></html>");
  server.Serve("/2.htm", "text/html", "<html><body>no title</body></html>");
  const std::string one = server.Url("/1.htm"), two = server.Url("/2.htm");
  Tab t;
  const size_t n = t.completed.size();
  ASSERT_TRUE(t.b->Navigate(one, 4, "_self", "X-A: 1\r\nX-B: 2"));
  ASSERT_TRUE(t.Until([&] { return t.completed.size() > n && !t.b->Busy(); }));
  EXPECT_EQ(t.askedWith, std::vector<std::string>{"4 [_self] [X-A: 1\r\nX-B: 2]"});
  EXPECT_EQ(server.LastHeader("/1.htm", "X-A"), "1");
  EXPECT_EQ(server.LastHeader("/1.htm", "X-B"), "2");
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "One"; })) << t.b->Title();
  ASSERT_TRUE(t.Load(two));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == two; })) << t.b->Title();
  EXPECT_EQ(t.committed, (std::vector<std::string>{one, two}));
  EXPECT_EQ(t.commands, std::vector<std::string>{"back on"});

  ASSERT_TRUE(t.b->GoBack());
  ASSERT_TRUE(t.At(one));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "One"; })) << t.b->Title();
  EXPECT_EQ(t.commands, (std::vector<std::string>{"back on", "back off", "forward on"}));
  ASSERT_TRUE(t.b->GoForward());
  ASSERT_TRUE(t.At(two));
  EXPECT_FALSE(t.b->GoForward());
  ASSERT_TRUE(t.Load("about:blank"));
  EXPECT_EQ(t.b->Url(), "about:blank");
  EXPECT_EQ(t.asked, (std::vector<std::string>{one, two, one, two, "about:blank"}));
  // A step the owner refuses is not taken.
  t.cancel = true;
  EXPECT_FALSE(t.b->GoBack());
  EXPECT_EQ(t.b->Url(), "about:blank");
  t.cancel = false;

  // Addresses that are not browsed never reach the engine or the events.
  for (const char* bad : {"javascript:document.title='x'", "file:///etc/passwd", "vbscript:x", "http://u@h/"})
    EXPECT_FALSE(t.b->Navigate(bad)) << bad;
  EXPECT_EQ(t.asked.size(), 6u);
  EXPECT_EQ(t.b->StatusText(), "Not opened: http://u@h/");

  // A cancelled navigation leaves the page and the history alone.
  Tab c;
  c.cancel = true;
  EXPECT_FALSE(c.b->Navigate(one));
  EXPECT_EQ(c.b->Url(), "");
  EXPECT_FALSE(c.b->CanGoBack());
  server.Stop();
}

// Hovering a link shows its address; pop-up links go to the owner (refused,
// or taken by another browser); the wheel scrolls the page in the picture.
TEST(WebBrowser, HoverPopupsAndScrolling) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/a/1.htm", "text/html",
               "<html><body style=\"margin:0\"><a href=\"../2.htm\" style=\"display:block;height:40px;"
               "background:#20a020\">two</a><a href=\"p.htm\" target=\"_blank\" style=\"display:block;height:40px\">"
               "pop</a><div style=\"height:2000px;background:#1040c0\">tall</div></body></html>");
  Tab t, other;
  ASSERT_TRUE(t.Load(server.Url("/a/1.htm")));
  t.b->MouseMove(10, 10);
  ASSERT_TRUE(t.Until([&] { return t.b->OverLink(); }));
  EXPECT_EQ(t.b->StatusText(), server.Url("/2.htm"));
  t.b->MouseMove(10, 300);
  ASSERT_TRUE(t.Until([&] { return !t.b->OverLink(); }));
  EXPECT_EQ(t.b->StatusText(), "");

  t.Click(10, 50);
  ASSERT_TRUE(t.Until([&] { return t.popups.size() == 1; }));
  t.popupTaker = other.b.get();
  t.Click(10, 50);
  ASSERT_TRUE(t.Until([&] { return t.popups.size() == 2; }));
  EXPECT_EQ(t.popups, (std::vector<std::string>{server.Url("/a/p.htm"), server.Url("/a/p.htm")}));
  EXPECT_EQ(other.b->Url(), server.Url("/a/p.htm"));
  EXPECT_EQ(t.b->Url(), server.Url("/a/1.htm"));

  // The green link is at the top; scrolled down, the tall block fills it.
  const RECT top{0, 0, 480, 40};
  ASSERT_TRUE(t.Until([&] { return t.Count(top, Green) > 480 * 30; }));
  t.b->Wheel(-WHEEL_DELTA * 5, 100, 100);
  ASSERT_TRUE(t.Until([&] { return t.Count(top, Blue) > 480 * 40 * 9 / 10; })) << t.Count(top, Blue);
  t.b->Wheel(WHEEL_DELTA * 50, 100, 100);
  ASSERT_TRUE(t.Until([&] { return t.Count(top, Green) > 480 * 30; }));

  // A plain link navigates this browser.
  t.Click(10, 10);
  ASSERT_TRUE(t.Until([&] { return t.b->Url() == server.Url("/2.htm") && !t.b->Busy(); })) << t.b->Url();
  server.Stop();
}

// Redirects end at their target, a missing page shows the server's answer,
// Stop gives up a slow page for good, Refresh asks the server again.
TEST(WebBrowser, RedirectsMissingPagesStopAndRefresh) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  Tab t;
  ASSERT_TRUE(t.Load(server.Url("/index.htm"), "X-Probe: yes"));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "script ran"; })) << t.b->Title();
  EXPECT_EQ(server.LastHeader("/index.htm", "X-Probe"), "yes");
  EXPECT_FALSE(server.WaitForRequest("/submit", 0));  // nobody sent the form

  ASSERT_TRUE(t.Load(server.Url("/redirect")));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Second page"; })) << t.b->Title();
  EXPECT_EQ(t.b->Url(), server.Url("/page2.htm"));
  EXPECT_EQ(t.committed.back(), server.Url("/page2.htm"));

  ASSERT_TRUE(t.Load(server.Url("/nothing.htm")));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Not found"; })) << t.b->Title();

  ASSERT_TRUE(t.b->Navigate(server.Url("/slow.htm")));
  EXPECT_TRUE(t.b->Busy());
  ASSERT_TRUE(server.WaitForRequest("/slow.htm", kPageMs));
  t.b->Stop();
  EXPECT_FALSE(t.b->Busy());
  server.ReleaseSlow();
  ASSERT_TRUE(t.b->Navigate(server.Url("/page2.htm")));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Second page" && !t.b->Busy(); })) << t.b->Title();
  for (const auto& u : t.committed) EXPECT_EQ(u.find("slow"), std::string::npos) << u;

  const size_t before = server.Requests().size();
  t.b->Refresh();
  ASSERT_TRUE(t.Until([&] { return server.Requests().size() > before && !t.b->Busy(); }));
  EXPECT_EQ(server.Requests().back(), "/page2.htm");
  server.Stop();
}

// Addresses with characters beyond ASCII reach the server as a browser
// sends them: the host name in its ASCII form (IDNA), the path, query and
// fragment percent-encoded from UTF-8 once; what is encoded already stays.
// The owner is told the address as it is sent, and the page has it.
TEST(WebBrowser, AddressesBeyondAsciiReachTheServerAsABrowserSendsThem) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  const std::string port = ":" + std::to_string(server.Port()), local = "127.0.0.1" + port;
  const std::string page = "/%E4%B8%AD%E6%96%87%E9%A1%B5.htm";  // /中文页.htm
  server.Serve(page, "text/html; charset=utf-8", "<html><head><title>Chinese page</title></head><body></body></html>");
  const struct {
    std::string typed, target, host, fragment;
  } cases[] = {
      {"http://" + local + "/中文页.htm?x=1", page + "?x=1", local, ""},
      {"http://" + local + "/page2.htm?q=中文&x=é", "/page2.htm?q=%E4%B8%AD%E6%96%87&x=%C3%A9", local, ""},
      {"http://" + local + page + "?x=2", page + "?x=2", local, ""},
      {"http://" + local + "/page2.htm#节", "/page2.htm", local, "#%E8%8A%82"},
      {"http://中文.localhost" + port + "/中文页.htm", page, "xn--fiq228c.localhost" + port, ""},
      {"http://BÜCHER.localhost" + port + "/page2.htm?x=3", "/page2.htm?x=3", "xn--bcher-kva.localhost" + port, ""},
  };
  Tab t;
  for (const auto& c : cases) {
    const size_t before = server.Targets().size();
    const std::string sent = "http://" + c.host + c.target + c.fragment;
    ASSERT_TRUE(t.Load(c.typed)) << c.typed;
    const std::vector<std::string> targets = server.Targets();
    const std::vector<std::string> asked(targets.begin() + long(before), targets.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), c.target), asked.end())
        << c.typed << " asked the server for " << testing::PrintToString(asked);
    EXPECT_EQ(server.LastHeader(c.target.substr(0, c.target.find('?')), "Host"), c.host) << c.typed;
    EXPECT_EQ(t.asked.back(), sent) << c.typed;
    EXPECT_EQ(t.b->Url(), sent) << c.typed;
  }
  // A host name that is not UTF-8 has no ASCII form: not opened.
  EXPECT_FALSE(t.b->Navigate("http://\xff.localhost" + port + "/"));
  server.Stop();
}

// What a page sends for an address, known before one opens it: with the
// engine selected, its form (the host name in ASCII, the rest's bytes beyond
// ASCII encoded); without, the address as it stands; "" for what no page
// opens (a host name with no ASCII form: an ideographic space in it).
TEST(WebBrowser, TheAddressAsSentIsTheOnePagesSend) {
  const std::string cjk = "http://127.0.0.1:8/中文页.htm?q=中";
  const struct {
    std::string url, withEngine, without;
  } cases[] = {
      {cjk, "http://127.0.0.1:8/%E4%B8%AD%E6%96%87%E9%A1%B5.htm?q=%E4%B8%AD", cjk},
      {"http://中文.localhost/x", "http://xn--fiq228c.localhost/x", "http://中文.localhost/x"},
      {"http://中\u3000文.localhost/", "", "http://中\u3000文.localhost/"},
      {"about:blank", "about:blank", "about:blank"},
      {"file:///etc/passwd", "", ""},
  };
  for (bool engine : {false, true}) {
    Browser::UseEngine(engine);
    for (const auto& c : cases) EXPECT_EQ(Browser::AddressAsSent(c.url), engine ? c.withEngine : c.without) << c.url;
  }
  Browser::UseEngine(false);
}

// A new page (at the blank page) told to go on before its first load has
// started (a follower's tab gets the presenter's next address at once): the
// last address loads and the page settles, and the owner is told so only
// once it did (the blank page's end, which the engine names by the address
// asked meanwhile, is not its news). The engine lost such a second load now
// and then, and the page stayed busy for good; a few new pages make that
// likely.
TEST(WebBrowser, ANewPagesSecondAddressAskedAtOnceLoads) {
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    Tab t;
    const std::string first = server.Url("/index.htm"), second = server.Url("/page2.htm");
    ASSERT_TRUE(t.b->Navigate("about:blank"));  // where a new tab starts
    ASSERT_TRUE(t.b->Navigate(first));
    ASSERT_TRUE(t.b->Navigate(second));
    ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Second page" && !t.completed.empty() && !t.b->Busy(); }))
        << "busy " << t.b->Busy() << ", at " << t.b->Url() << ", titled " << t.b->Title();
    // Told of the page that loaded, once.
    EXPECT_EQ(t.committed, std::vector<std::string>{second});
    EXPECT_EQ(t.completed, std::vector<std::string>{second});
  }
  server.Stop();
}

// The fixture page (text, a styled paragraph, a table, two pictures, a
// list and a form) drawn by the engine: its pictures at their sizes (the
// second one scaled), the sheet's colours in the picture.
TEST(WebBrowser, FixturePageShowsItsPicturesAndColours) {
  std::ifstream in(VELMORA_SOURCE_DIR "/platform/web/tests/data/fixture.htm", std::ios::binary);
  ASSERT_TRUE(in) << "platform/web/tests/data/fixture.htm";
  std::stringstream ss;
  ss << in.rdbuf();
  webdouble::WebServerDouble server;
  server.Serve("/fixture/index.htm", "text/html", ss.str());
  server.Serve("/fixture/red.bmp", "image/bmp", webdouble::WebServerDouble::MakeBmp(64, 48, 220, 40, 40));
  server.Serve("/fixture/blue.bmp", "image/bmp", webdouble::WebServerDouble::MakeBmp(40, 40, 40, 60, 220));
  ASSERT_TRUE(server.Start());
  Tab t("", 480);
  ASSERT_TRUE(t.Load(server.Url("/fixture/index.htm")));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Fixture"; })) << t.b->Title();
  const RECT all{0, 0, 480, 480};
  auto cell = [](uint32_t c) { return c == 0xffe0a0; };
  auto note = [](uint32_t c) { return c == 0x206020; };
  // The double's pictures have a dark frame: most of each is its colour.
  ASSERT_TRUE(t.Until([&] {
    return t.Count(all, Red) >= 64 * 48 * 3 / 4 && t.Count(all, Picture) >= 80 * 40 * 3 / 4 &&
           t.Count(all, cell) > 300 && t.Count(all, note) > 30;
  })) << "red "
      << t.Count(all, Red) << " blue " << t.Count(all, Picture) << " cell " << t.Count(all, cell) << " note "
      << t.Count(all, note);
  EXPECT_LE(t.Count(all, Red), 64 * 48);
  EXPECT_TRUE(server.WaitForRequest("/fixture/red.bmp", 0));
  server.Stop();
}

// Hostile pages: loaded, drawn and clicked without harm; the page asks for
// nothing but http from the server, and the browser still works after.
TEST(WebBrowser, HostilePagesAreHarmless) {
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "<div><span>";
  deep += "deep";
  std::string deepTables;
  for (int i = 0; i < 60; ++i) deepTables += "<TABLE border=1><tr><td>";
  deepTables += "deep tables";
  std::string links;
  for (int i = 0; i < 300; ++i) links += "<a href=\"javascript:x" + std::to_string(i) + "\">l</a> ";
  const std::string nul("<p>a\0b</p><b>", 13);
  struct {
    const char* what;
    std::string html;
  } pages[] = {
      {"deep nesting", deep},
      {"deep tables", deepTables},
      {"unclosed and stray tags", "<table><td><tr><li></ul></table></td><p><b><i></b></i><caption>x<th>"},
      {"huge spans", "<table><tr><td colspan=\"100000\" rowspan=\"100000\">x</td></tr></table>"},
      {"huge sizes", "<div style=\"width:99999999px;height:-5px;font-size:999999px;margin:-99999px\">x</div>"},
      {"broken style", "<style>}}}{{{ a{color:;;;} @media (((( {</style><p style=\"color:#zzzzzz;border:1px\">x"},
      {"foreign pictures",
       "<img src=\"javascript:alert(1)\"><img src=\"file:///etc/passwd\"><img src=\"ftp://h/x.png\">"
       "<div style=\"background-image:url(file:///etc/shadow)\">x</div><img src=\"ok.bmp\">"},
      {"bad text", "<p>\xff\xfe\xc3\x28\xe2\x82 \xf0\x9f\x98</p>"},
      {"embedded nul", nul},
      {"long word", "<p>" + std::string(20000, 'w') + "</p>"},
      {"many script links", links},
      {"empty", ""},
      {"lists",
       "<ol start=\"-5\"><li value=\"999999999999\">a<li>b</ol><ul style=\"list-style-type:qwerty\"><li>c</ul>"},
  };
  webdouble::WebServerDouble server;
  ASSERT_TRUE(server.Start());
  server.Serve("/ok.bmp", "image/bmp", "BM-not-a-picture");
  Tab t;
  int i = 0;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    const std::string path = "/h" + std::to_string(i++) + ".htm";
    server.Serve(path, "text/html", p.html);
    ASSERT_TRUE(t.Load(server.Url(path)));
    for (int y = 0; y < 320; y += 40) t.Click(10, y);
    t.b->Wheel(-WHEEL_DELTA * 100, 10, 10);
    t.Count(RECT{0, 0, 480, 320}, Blue);
  }
  ASSERT_TRUE(t.Load(server.Url("/page2.htm")));
  ASSERT_TRUE(t.Until([&] { return t.b->Title() == "Second page"; })) << t.b->Title();
  for (const auto& r : server.Requests())
    EXPECT_TRUE(r == "/ok.bmp" || r == "/page2.htm" || r == "/favicon.ico" || r.compare(0, 2, "/h") == 0) << r;
  server.Stop();
}
