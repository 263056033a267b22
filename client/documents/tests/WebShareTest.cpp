// Web pages browsed together: the web-share packets, and two frames joined
// by a recording conference (what each sends, what the other follows),
// their pages drawn by the web engine from the web double.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "ConfSession.h"
#include "RelayRecords.h"
#include "QuietConfControl.h"
#include "SharingTestSupport.h"
#include "TestWait.h"
#include "UrlLaunch.h"
#include "WebServerDouble.h"
#include "WebShare.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "velweb.h"

using namespace sharingtest;
using namespace webshare;

namespace {

// A page through the web engine: its sandboxed web process may take a
// minute and more to start and load on a machine at a load of 40.
constexpr int kPageMs = 120000;

struct Wire : QuietConfControl {
  std::vector<std::vector<BYTE>> sent;
  WORD to = 0;  // whom every record goes to (0: everyone)
  BOOL TransmitData(WORD dest, WORD type, const void* p, WORD n) override {
    EXPECT_EQ(dest, to);
    EXPECT_EQ(type, RECORD_WEB_SHARE);
    sent.emplace_back(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    return TRUE;
  }
};

struct Role : IWebShareHost {
  BOOL presenter = FALSE;
  std::vector<std::string> systemLines;
  BOOL IsPresenter() override { return presenter; }
  void ShowSystemLine(const char* szText) override { systemLines.push_back(szText ? szText : ""); }
};

std::vector<BYTE> Record(DWORD flags, const std::string& url, const std::string& target, const std::string& headers,
                         size_t post) {
  std::vector<BYTE> r(16, 0);
  memcpy(&r[0], &flags, 4);
  const size_t count = url.size() + target.size() + headers.size() + post;
  r[4] = BYTE(count), r[5] = BYTE(count >> 8);
  r[6] = BYTE(url.size()), r[7] = BYTE(url.size() >> 8);
  r[8] = BYTE(target.size()), r[9] = BYTE(target.size() >> 8);
  r[10] = BYTE(headers.size()), r[11] = BYTE(headers.size() >> 8);
  r[12] = BYTE(post), r[13] = BYTE(post >> 8);
  for (const std::string* s : {&url, &target, &headers}) r.insert(r.end(), s->begin(), s->end());
  r.insert(r.end(), post, 'p');
  return r;
}
std::vector<BYTE> NavPacket(DWORD id, const std::vector<BYTE>& record) {
  std::vector<BYTE> v = PageOp(OP_NAVIGATE, id);
  v.resize(12);
  v[8] = BYTE(record.size()), v[9] = BYTE(record.size() >> 8);
  v.insert(v.end(), record.begin(), record.end());
  return v;
}

TEST(WebSharePackets, RecordsAreCheckedAsWhole) {
  std::vector<BYTE> nav = Navigate(0x01020304, "http://a.example/x");
  ASSERT_EQ(nav.size(), 12u + 16 + 18);
  EXPECT_EQ(nav[0], OP_NAVIGATE);
  EXPECT_EQ(nav[4], 0x04);
  EXPECT_EQ(nav[7], 0x01);
  EXPECT_EQ(nav[8], 16 + 18);
  NavRecord r;
  ASSERT_TRUE(ParseNavRecord(nav.data() + 12, nav.size() - 12, &r));
  EXPECT_EQ(r.url, "http://a.example/x");
  EXPECT_EQ(CloseAll(), std::vector<BYTE>{0x24});

  struct Case {
    const char* what;
    std::vector<BYTE> record;
    bool ok;
  } cases[] = {
      {"url, target, headers, post", Record(4, "http://x", "_top", "H: v", 3), true},
      {"url of 259", Record(0, std::string(259, 'u'), "", "", 0), true},
      {"url of 260", Record(0, std::string(260, 'u'), "", "", 0), false},
      {"target of 260", Record(0, "http://x", std::string(260, 't'), "", 0), false},
      {"headers of 260", Record(0, "http://x", "", std::string(260, 'h'), 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseNavRecord(c.record.data(), c.record.size(), &r), c.ok);
  }
  std::vector<BYTE> good = Record(0, "http://x", "", "", 0);
  std::vector<BYTE> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(ParseNavRecord(longer.data(), longer.size(), &r));  // a byte past the count
  EXPECT_FALSE(ParseNavRecord(good.data(), good.size() - 1, &r));  // one short
  good[6] = 7;                                                     // lengths no longer add up
  EXPECT_FALSE(ParseNavRecord(good.data(), good.size(), &r));
  EXPECT_FALSE(ParseNavRecord(good.data(), 15, &r));

  struct Address {
    const char* url;
    bool shared;
  } addresses[] = {{"http://a.example/", true},   {"https://a.example/p?q=1", true},
                   {"about:blank", true},         {"javascript:alert(1)", false},
                   {"file:///etc/passwd", false}, {"http://a b/", false},
                   {"ftp://a.example/", false},   {"", false}};
  for (const Address& a : addresses) EXPECT_EQ(IsSharedAddress(a.url), a.shared) << a.url;
}

// What a user types into an address box is taken as a browser takes it:
// spaces and controls around it dropped, tabs and line breaks in it
// removed, spaces and controls after the host name percent-encoded, the
// host name as typed. What stays unfit says why.
TEST(WebSharePackets, TypedAddressesAreTakenAsABrowserTakesThem) {
  const struct {
    const char* typed;
    const char* taken;
    Refusal refusal;
  } cases[] = {
      {"http://127.0.0.1:8080/a b.html", "http://127.0.0.1:8080/a%20b.html", Refusal::kNone},
      {"  http://x/a b?q=c d#e f \t", "http://x/a%20b?q=c%20d#e%20f", Refusal::kNone},
      {"http://x/a\tb\r\nc", "http://x/abc", Refusal::kNone},
      {"http://x/a%20b \x01\x7f c\x7f", "http://x/a%20b%20%01%7F%20c%7F", Refusal::kNone},
      {"HTTPS://x?q=a b", "HTTPS://x?q=a%20b", Refusal::kNone},
      {"about:blank", "about:blank", Refusal::kNone},
      {"http://exa mple.com/a b", "http://exa mple.com/a%20b", Refusal::kSpaceOrControl},
      {"http://a b", "http://a b", Refusal::kSpaceOrControl},
      {"http:// ", "http://", Refusal::kHostNoAsciiForm},
      {"ftp://x/a b", "ftp://x/a%20b", Refusal::kNotWeb},
      {"a b.html", "a b.html", Refusal::kNotWeb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string taken = TypedUrl(c.typed);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(IsSharedAddress(taken) ? Refusal::kNone : NotBrowsable(taken), c.refusal);
  }
}

class WebShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    ASSERT_TRUE(web.Start());
    // Pages are drawn by the web engine, as in the program.
    velweb::Browser::UseEngine(true);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, NULL, NULL));
    alice = std::make_unique<CDlgWebShare>(&aliceWire, &aliceRole, &main);
    bob = std::make_unique<CDlgWebShare>(&bobWire, &bobRole, &main);
    ASSERT_TRUE(alice->CreatePanel(&main));
    ASSERT_TRUE(bob->CreatePanel(&main));
    alice->MoveWindow(0, 0, 450, 300);
    bob->MoveWindow(450, 0, 450, 300);
    // On the screen, as the room shows them in its main area.
    alice->ShowWindow(SW_SHOW);
    bob->ShowWindow(SW_SHOW);
    aliceRole.presenter = TRUE;
  }
  void TearDown() override {
    alice.reset();
    bob.reset();
    main.DestroyWindow();
    PlatformTest_RunUntilIdle();
    velweb::Browser::UseEngine(false);
    web.Stop();
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
  }
  // What alice sent, handed to bob (or another) as one transmission each.
  void Deliver(CDlgWebShare* to = nullptr) {
    CWebFrame& f = (to ? to : bob.get())->Frame();
    for (auto& p : aliceWire.sent) EXPECT_EQ(f.OnShareData(p.data(), int(p.size())), int(p.size()));
    aliceWire.sent.clear();
  }
  // What a frame's address box shows, in UTF-8.
  static std::string Box(CWebFrame& f) {
    CString text;
    f.AddressBox().GetWindowText(text);
    return velmora::AcpToUtf8((const char*)text);
  }
  // Runs the thread's messages (the engine's reports among them) until
  // cond holds.
  template <class F>
  bool Until(F cond) {
    return veltest::WaitPumping(cond, kPageMs);
  }
  // How often the double was asked for path.
  size_t Asked(const std::string& path) {
    const auto r = web.Requests();
    return size_t(std::count(r.begin(), r.end(), path));
  }
  // The thread's messages as the program's loop runs them: each first
  // offered to the windows from its own up to the main window.
  bool UntilInLoop(std::function<bool()> cond) {
    HWND top = main.m_hWnd;
    auto loop = [top] {
      MSG m;
      while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (CWnd::WalkPreTranslateTree(top, &m)) continue;
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
      }
    };
    return veltest::WaitPumping(cond, kPageMs, loop);
  }
  // What a script makes of the page, read through the engine.
  std::string Script(CWebView* page, const std::string& js) {
    auto got = std::make_shared<std::optional<std::string>>();
    page->Browser().RunScriptForTest(js, [got](const std::string& v) { *got = v; });
    EXPECT_TRUE(UntilInLoop([&] { return got->has_value(); })) << js;
    return got->value_or("");
  }
  // The screen point at (x, y) of a page.
  POINT OnScreen(CWebView* page, int x, int y) {
    POINT pt{x, y};
    ::ClientToScreen(page->m_hWnd, &pt);
    return pt;
  }
  // The frame's tip tells the text of key, against its address box (below
  // it: the frames lie high on the screen), wholly on the screen.
  static void ExpectTipAtBox(CWebFrame& f, const char* key) {
    ASSERT_TRUE(f.Notice().IsShown()) << key;
    EXPECT_EQ(std::string(LoadLangText(key)), (const char*)f.Notice().Text());
    EXPECT_EQ(f.AddressBox().m_hWnd, f.Notice().Box());
    CRect box, tip;
    f.AddressBox().GetWindowRect(&box);
    f.Notice().GetWindowRect(&tip);
    EXPECT_EQ(box.bottom + 2, tip.top) << box << " " << tip;
    EXPECT_EQ(box.left, tip.left) << box << " " << tip;
    EXPECT_LE(tip.right, ::GetSystemMetrics(SM_CXSCREEN));
  }
  std::vector<DWORD> Ids(CWebFrame& f) {
    std::vector<DWORD> ids;
    for (CWebView* p : f.Views().OpenPages()) ids.push_back(p->GetPageId());
    return ids;
  }

  char m_oldDir[MAX_PATH] = {};
  webdouble::WebServerDouble web;
  CWnd main;
  Wire aliceWire, bobWire;
  Role aliceRole, bobRole;
  std::unique_ptr<CDlgWebShare> alice, bob;
};

TEST_F(WebShareTest, APresenterPageIsFollowedAndClosedByTheOthers) {
  const std::string deck = web.Url("/doc/temp_ppt.htm");
  alice->OpenUrl(deck.c_str());
  ASSERT_EQ(aliceWire.sent.size(), 4u);  // close all, new page, activate, navigate
  EXPECT_EQ(aliceWire.sent[0], CloseAll());
  EXPECT_EQ(aliceWire.sent[1][0], OP_NEW_PAGE);
  EXPECT_EQ(aliceWire.sent[2][0], OP_ACTIVATE);
  EXPECT_EQ(aliceWire.sent[3][0], OP_NAVIGATE);
  Deliver();
  CWebFrame& b = bob->Frame();
  ASSERT_EQ(b.Views().GetPageCount(), 1);
  ASSERT_NE(b.Views().GetActivePage(), nullptr);
  EXPECT_EQ(b.Views().GetActivePage()->Url(), deck);
  EXPECT_EQ(Ids(b), Ids(alice->Frame()));
  // His page loads from the server: its address shows, its title names the tab.
  CString shown;
  ASSERT_TRUE(Until([&] {
    b.AddressBox().GetWindowText(shown);
    return std::string(shown) == deck;
  })) << (const char*)shown;
  ASSERT_TRUE(Until([&] { return std::string(b.Tabs().GetTabText(0)) == "Quarterly review"; }))
      << b.Tabs().GetTabText(0);
  EXPECT_TRUE(bobWire.sent.empty());  // bob follows, he does not repeat

  // She types another address: bob's page follows (she presents) once her
  // page has gone there.
  const std::string next = web.Url("/page2.htm");
  aliceWire.sent.clear();
  alice->Frame().AddressBox().SetWindowText(next.c_str());
  alice->Frame().SendMessage(WM_COMMAND, ID_WEB_GO);
  ASSERT_TRUE(Until([&] { return aliceWire.sent.size() == 4; }));
  EXPECT_EQ(aliceWire.sent[3][0], OP_NAVIGATE);
  Deliver();
  EXPECT_EQ(b.Views().GetActivePage()->Url(), next);
  EXPECT_EQ(b.Views().GetPageCount(), 1);
  EXPECT_EQ(b.Views().FreeCount(), 0);  // the closed page's view came back
  ASSERT_TRUE(Until([&] { return std::string(b.Tabs().GetTabText(0)) == "Second page"; })) << b.Tabs().GetTabText(0);

  // Her tab close closes his.
  aliceWire.sent.clear();
  alice->Frame().Tabs().SendMessage(WM_COMMAND, IDC_ORVTAB_CLOSE, 0);
  ASSERT_EQ(aliceWire.sent.size(), 1u);
  EXPECT_EQ(aliceWire.sent[0][0], OP_CLOSE_PAGE);
  Deliver();
  EXPECT_EQ(b.Views().GetPageCount(), 0);
  EXPECT_EQ(b.Tabs().GetTabCount(), 0);

  // Someone who does not present opens pages for himself only.
  bob->OpenUrl(web.Url("/mine.htm").c_str());
  alice->Frame().AddressBox().SetWindowText("javascript:alert(1)");
  alice->Frame().SendMessage(WM_COMMAND, ID_WEB_GO);
  EXPECT_TRUE(bobWire.sent.empty());
  EXPECT_TRUE(aliceWire.sent.empty());
}

TEST_F(WebShareTest, ReceivedPacketsAppliedInOrderUntilOneIsCut) {
  CWebFrame& b = bob->Frame();
  const std::string eight = web.Url("/8.htm");
  std::vector<BYTE> all;
  for (auto p : {PageOp(OP_NEW_PAGE, 7), PageOp(OP_NEW_PAGE, 8), PageOp(OP_ACTIVATE, 8), Navigate(8, eight),
                 Navigate(9, web.Url("/nobody.htm")), PageOp(OP_CLOSE_PAGE, 7)})
    all.insert(all.end(), p.begin(), p.end());
  const int whole = int(all.size());
  std::vector<BYTE> tail = Navigate(8, web.Url("/late.htm"));
  all.insert(all.end(), tail.begin(), tail.end() - 1);  // cut short
  EXPECT_EQ(b.OnShareData(all.data(), int(all.size())), whole);
  EXPECT_EQ(Ids(b), std::vector<DWORD>{8});
  EXPECT_EQ(b.Views().FindPage(8)->Url(), eight);
  EXPECT_EQ(b.Tabs().GetTabCount(), 1);

  // Addresses that are not followed, and what a record's extras cannot do:
  // only the address reaches the page, without the record's headers.
  const std::string form = web.Url("/form.htm");
  struct Case {
    const char* what;
    std::vector<BYTE> record;
    std::string url;
  } cases[] = {
      {"javascript", Record(0, "javascript:alert(1)", "", "", 0), eight},
      {"file", Record(0, "file:///etc/passwd", "", "", 0), eight},
      {"post data and headers dropped", Record(0x40, form, "_self", "Cookie: a=b", 12), form},
      {"url of 260", Record(0, "http://" + std::string(253, 'z'), "", "", 0), form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> p = NavPacket(8, c.record);
    EXPECT_EQ(b.OnShareData(p.data(), int(p.size())), int(p.size()));
    EXPECT_EQ(b.Views().FindPage(8)->Url(), c.url);
  }
  ASSERT_TRUE(web.WaitForRequest("/form.htm", kPageMs));
  EXPECT_EQ(web.LastHeader("/form.htm", "Cookie"), "");
  EXPECT_EQ(web.LastHeader("/form.htm", "Content-Length"), "");  // a plain request, no post data
  // An unknown op ends the transmission; close-all is one byte.
  std::vector<BYTE> odd = {0x24, 0x25, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(b.OnShareData(odd.data(), int(odd.size())), 1);
  EXPECT_EQ(b.Views().GetPageCount(), 0);
  // A closed page's view serves the next page, at about:blank.
  std::vector<BYTE> again = PageOp(OP_NEW_PAGE, 11);
  b.OnShareData(again.data(), 8);
  EXPECT_EQ(b.Views().FindPage(11)->Url(), "about:blank");
}

// What another participant's record may make a follower open: plain http
// and https addresses of UTF-8 text only, under 260 bytes, whose host name
// the code page writes and has an ASCII form; anything else leaves the page
// alone, loads nothing and tells the user why, once, in the chat's system
// pane.
TEST_F(WebShareTest, RelayedAddressesGoThroughTheFollowersRule) {
  CWebFrame& b = bob->Frame();
  std::vector<BYTE> open = PageOp(OP_NEW_PAGE, 8);
  b.OnShareData(open.data(), int(open.size()));
  const std::string start = web.Url("/start.htm");
  std::vector<BYTE> first = Navigate(8, start);
  ASSERT_EQ(b.OnShareData(first.data(), int(first.size())), int(first.size()));
  ASSERT_EQ(b.Views().FindPage(8)->Url(), start);

  // Addresses of the double, made n bytes long.
  const std::string root = web.Url("/");
  auto ofLength = [&](size_t n) { return root + std::string(n - root.size(), 'a'); };
  const std::string https = "HTTPS" + root.substr(4) + "b?q=1";  // the double answers no TLS: loads nothing
  enum Outcome { kFollowed, kRefused, kDropped };  // dropped: a malformed record, logged only
  std::vector<BYTE> uneven = Record(0, web.Url("/u"), "", "", 0);
  uneven[6] = 3;
  const char* notWeb = "CTRLS_WEBNOTFOLLOWED";
  const char* notUtf8 = "CTRLS_WEBNOTFOLLOWEDUTF8";
  const char* tooLong = "CTRLS_WEBNOTFOLLOWEDLONG";
  const char* noAsciiHost = "CTRLS_WEBNOTFOLLOWEDIDN";
  const char* spaceOrControl = "CTRLS_WEBNOTFOLLOWEDSPACE";
  const bool gbk = GetACP() == 936;
  struct Case {
    const char* what;
    std::vector<BYTE> record;
    Outcome outcome;
    const char* path;  // what the double is asked for, when followed
    std::string shown;  // the page's address then, when not the record's (as it was sent)
    const char* line = nullptr;  // the key of the line that tells why it was refused
  } cases[] = {
      {"http", Record(0, web.Url("/a.htm"), "", "", 0), kFollowed, "/a.htm"},
      {"https, upper-case scheme, query", Record(0, https, "", "", 0), kFollowed, nullptr},
      {"UTF-8 path", Record(0, web.Url("/\xe4\xbd\xa0\xe5\xa5\xbd"), "", "", 0), kFollowed, nullptr,
       web.Url("/%E4%BD%A0%E5%A5%BD")},
      {"url of 259", Record(0, ofLength(259), "", "", 0), kFollowed, nullptr},
      {"javascript", Record(0, "javascript:alert(document.cookie)", "", "", 0), kRefused, nullptr, "", notWeb},
      {"file", Record(0, "file:///etc/passwd", "", "", 0), kRefused, nullptr, "", notWeb},
      {"data", Record(0, "data:text/html,<script>alert(1)</script>", "", "", 0), kRefused, nullptr, "", notWeb},
      {"custom scheme", Record(0, "velmora:join?room=1", "", "", 0), kRefused, nullptr, "", notWeb},
      {"view-source", Record(0, "view-source:" + root, "", "", 0), kRefused, nullptr, "", notWeb},
      {"about:blank", Record(0, "about:blank", "", "", 0), kRefused, nullptr, "", notWeb},
      {"no host", Record(0, "http://", "", "", 0), kRefused, nullptr, "", noAsciiHost},
      {"space", Record(0, web.Url("/a b"), "", "", 0), kRefused, nullptr, "", spaceOrControl},
      {"control byte", Record(0, web.Url("/\x01"), "", "", 0), kRefused, nullptr, "", spaceOrControl},
      {"stray byte", Record(0, web.Url("/\xff"), "", "", 0), kRefused, nullptr, "", notUtf8},
      {"overlong UTF-8", Record(0, web.Url("/\xc0\xaf"), "", "", 0), kRefused, nullptr, "", notUtf8},
      {"surrogate", Record(0, web.Url("/\xed\xa0\x80"), "", "", 0), kRefused, nullptr, "", notUtf8},
      {"cut sequence", Record(0, web.Url("/\xe4\xbd"), "", "", 0), kRefused, nullptr, "", notUtf8},
      {"url of 260", Record(0, ofLength(260), "", "", 0), kRefused, nullptr, "", tooLong},
      {"url of 4000", Record(0, ofLength(4000), "", "", 0), kRefused, nullptr, "", tooLong},
      // An ideographic space in a host name: GBK writes it, no server is named so.
      {"host with no ASCII form", Record(0, "http://中\u3000文.localhost/", "", "", 0), kRefused, nullptr, "",
       noAsciiHost},
      // A bidi control in a host name: neither GBK nor a server name has it.
      {"host with a bidi control", Record(0, "http://a\u202eb.localhost/", "", "", 0), kRefused, nullptr, "",
       gbk ? "CTRLS_WEBNOTFOLLOWEDHOST" : noAsciiHost},
      {"lengths do not add up", uneven, kDropped},
  };
  std::string url = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t lines = bobRole.systemLines.size();
    std::vector<BYTE> p = NavPacket(8, c.record);
    EXPECT_EQ(b.OnShareData(p.data(), int(p.size())), int(p.size()));
    if (c.outcome == kFollowed) {
      NavRecord r;
      ASSERT_TRUE(ParseNavRecord(c.record.data(), c.record.size(), &r));
      url = c.shown.empty() ? r.url : c.shown;
      if (c.path) {
        EXPECT_TRUE(web.WaitForRequest(c.path, kPageMs));
      }
    }
    EXPECT_EQ(b.Views().FindPage(8)->Url(), url);
    ASSERT_EQ(bobRole.systemLines.size(), lines + (c.outcome == kRefused ? 1 : 0));
    if (c.outcome == kRefused) {
      EXPECT_EQ(bobRole.systemLines.back(), std::string(LoadLangText(c.line)));
      // Told where he looks too: the room may show no chat.
      ExpectTipAtBox(b, c.line);
      b.HideNotice();
    } else {
      EXPECT_FALSE(b.Notice().IsShown());
    }
  }
  // The page loads the last address followed; nothing refused reached the
  // double (a path of its own, or the page's own needs, are all it saw).
  ASSERT_TRUE(Until([&] { return !b.Views().FindPage(8)->GetBusy(); }));
  for (const std::string& r : web.Requests())
    EXPECT_TRUE(r == "/start.htm" || r == "/a.htm" || r == "/favicon.ico" || r.compare(0, 2, "/%") == 0 ||
                r.compare(0, 2, "/a") == 0)
        << r;
}

// Addresses with characters beyond ASCII, typed into her address box (in
// the code page) or relayed as UTF-8, reach the server as a browser sends
// them: the host name in its ASCII form, the path and the query
// percent-encoded from UTF-8 once. What she sends on is that address. Her
// box and the followers' show it as a reader reads it, and the box's text
// opened again is the same address.
TEST_F(WebShareTest, AddressesBeyondAsciiTypedOrRelayedReachTheServerEncodedOnce) {
  const std::string port = ":" + std::to_string(web.Port()), local = "127.0.0.1" + port;
  const std::string page = "/%E4%B8%AD%E6%96%87%E9%A1%B5.htm";  // /中文页.htm
  web.Serve(page, "text/html; charset=utf-8", "<html><head><title>Chinese page</title></head><body></body></html>");
  const struct {
    std::string address, host, target, shown;
  } cases[] = {
      {"http://" + local + "/中文页.htm?x=1", local, page + "?x=1", "http://" + local + "/中文页.htm?x=1"},
      {"http://" + local + "/page2.htm?q=中文&x=1", local, "/page2.htm?q=%E4%B8%AD%E6%96%87&x=1",
       "http://" + local + "/page2.htm?q=中文&x=1"},
      {"http://中文.localhost" + port + "/中文页.htm?x=2", "xn--fiq228c.localhost" + port, page + "?x=2",
       "http://xn--fiq228c.localhost" + port + "/中文页.htm?x=2"},
  };
  CWebFrame& a = alice->Frame();
  CWebFrame& b = bob->Frame();
  auto asked = [&](const std::string& target) {
    const auto t = web.Targets();
    return size_t(std::count(t.begin(), t.end(), target));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::string sent = "http://" + c.host + c.target;
    const size_t before = asked(c.target);
    // Typed: her page, then bob's with what she sent; then what her box
    // shows, opened again.
    for (int time = 1; time <= 2; ++time) {
      aliceWire.sent.clear();
      if (time == 1) a.AddressBox().SetWindowText(velmora::Utf8ToAcp(c.address).c_str());
      a.SendMessage(WM_COMMAND, ID_WEB_GO);
      ASSERT_TRUE(Until([&] { return aliceWire.sent.size() == 4 && asked(c.target) == before + time; }))
          << "the server was asked for " << testing::PrintToString(web.Targets());
      NavRecord r;
      ASSERT_EQ(aliceWire.sent[3][0], OP_NAVIGATE);
      ASSERT_TRUE(ParseNavRecord(aliceWire.sent[3].data() + 12, aliceWire.sent[3].size() - 12, &r));
      EXPECT_EQ(r.url, sent);
      EXPECT_EQ(a.Views().GetActivePage()->Url(), sent);
      EXPECT_EQ(Box(a), c.shown);
    }
    Deliver();
    ASSERT_TRUE(Until([&] { return asked(c.target) == before + 3 && Box(b) == c.shown; }))
        << "the server was asked for " << testing::PrintToString(web.Targets()) << "; his box shows " << Box(b);
    EXPECT_EQ(web.LastHeader(c.target.substr(0, c.target.find('?')), "Host"), c.host);
    // Relayed as UTF-8 text: bob's page goes there too.
    CWebView* his = b.Views().GetActivePage();
    ASSERT_NE(his, nullptr);
    b.AddressBox().SetWindowText("");
    const std::vector<BYTE> p = NavPacket(his->GetPageId(), Record(0, c.address, "", "", 0));
    ASSERT_EQ(b.OnShareData(p.data(), int(p.size())), int(p.size()));
    ASSERT_TRUE(Until([&] { return asked(c.target) == before + 4 && Box(b) == c.shown; }))
        << "the server was asked for " << testing::PrintToString(web.Targets()) << "; his box shows " << Box(b);
    EXPECT_EQ(his->Url(), sent);
  }
  EXPECT_TRUE(bobRole.systemLines.empty()) << testing::PrintToString(bobRole.systemLines);
}

// She opened pages while someone else presented (or nobody): nothing of
// them went to the others. Once she presents, the others are given the
// pages she shows, in her tabs' order, the one she shows shown, and follow
// her on from there; one who comes later is given them too, he alone.
TEST_F(WebShareTest, PagesOpenedBeforePresentingReachTheOthersWhenSheBecomesPresenter) {
  aliceRole.presenter = FALSE;
  const std::string deck = web.Url("/doc/temp_ppt.htm"), second = web.Url("/page2.htm");
  CWebFrame& a = alice->Frame();
  CWebFrame& b = bob->Frame();
  alice->OpenUrl(deck.c_str());
  CWebView* first = a.Views().GetActivePage();
  ASSERT_NE(first, nullptr);
  CWebView* popup = a.OnNewWindow();  // a second page, as a pop-up opens one
  ASSERT_NE(popup, nullptr);
  popup->Navigate2(second.c_str());
  ASSERT_TRUE(
      Until([&] { return first->Url() == deck && !first->GetBusy() && popup->Url() == second && !popup->GetBusy(); }));
  EXPECT_TRUE(aliceWire.sent.empty());
  // Becoming presenter while bob shows pages of his own: hers replace them.
  bob->OpenUrl(web.Url("/mine.htm").c_str());
  aliceRole.presenter = TRUE;
  alice->OnBecamePresenter();
  Deliver();
  EXPECT_EQ(Ids(b), Ids(a));
  ASSERT_NE(b.Views().GetActivePage(), nullptr);
  EXPECT_EQ(b.Views().GetActivePage()->GetPageId(), popup->GetPageId());
  ASSERT_NE(b.Views().FindPage(first->GetPageId()), nullptr);
  EXPECT_EQ(b.Views().FindPage(first->GetPageId())->Url(), deck);
  EXPECT_EQ(b.Views().GetActivePage()->Url(), second);
  CString shown;
  EXPECT_TRUE(Until([&] {
    b.AddressBox().GetWindowText(shown);
    return std::string(shown) == second;
  })) << (const char*)shown;
  // She goes on in her page: his follows.
  popup->Navigate2(deck.c_str());
  Deliver();
  EXPECT_EQ(b.Views().GetActivePage()->Url(), deck);
  // Carol comes: she is sent the pages, to her alone.
  Wire carolWire;
  Role carolRole;
  CDlgWebShare carol(&carolWire, &carolRole, &main);
  ASSERT_TRUE(carol.CreatePanel(&main));
  CWebFrame& c = carol.Frame();
  aliceWire.to = 30;
  alice->OnUserJoined(30);
  aliceWire.to = 0;
  Deliver(&carol);
  EXPECT_EQ(Ids(c), Ids(a));
  ASSERT_NE(c.Views().GetActivePage(), nullptr);
  EXPECT_EQ(c.Views().GetActivePage()->GetPageId(), popup->GetPageId());
  EXPECT_EQ(c.Views().GetActivePage()->Url(), deck);
  EXPECT_EQ(c.Views().FindPage(first->GetPageId())->Url(), deck);
  EXPECT_TRUE(Until([&] { return Box(c) == deck; })) << Box(c);
  // With no page open, or when she does not present, nothing is sent.
  aliceRole.presenter = FALSE;
  alice->OnUserJoined(30);
  aliceRole.presenter = TRUE;
  a.Tabs().RemoveAllTabs();
  a.Views().CloseAllPages();
  alice->OnBecamePresenter();
  alice->OnUserJoined(30);
  EXPECT_TRUE(aliceWire.sent.empty());
}

// An address typed with a space after its host name, by the presenter or a
// follower, opens as a browser opens it: the space sent as %20, the others
// following the presenter there. A space in the host name is refused for
// what it is, in either language; so is a relayed address with a raw space.
TEST_F(WebShareTest, AnAddressTypedWithASpaceOpensEncodedAndARefusalSaysWhy) {
  web.Serve("/a%20b.html", "text/html", "<html><head><title>Spaced</title></head><body></body></html>");
  const std::string typed = web.Url("/a b.html"), opened = web.Url("/a%20b.html");
  CWebFrame& a = alice->Frame();
  CWebFrame& b = bob->Frame();
  a.AddressBox().SetWindowText(typed.c_str());
  a.SendMessage(WM_COMMAND, ID_WEB_GO);
  ASSERT_TRUE(Until([&] { return aliceWire.sent.size() == 4 && Asked("/a%20b.html") == 1; }))
      << testing::PrintToString(web.Requests());
  NavRecord r;
  ASSERT_TRUE(ParseNavRecord(aliceWire.sent[3].data() + 12, aliceWire.sent[3].size() - 12, &r));
  EXPECT_EQ(r.url, opened);
  EXPECT_EQ(a.Views().GetActivePage()->Url(), opened);
  Deliver();
  ASSERT_TRUE(Until([&] { return Asked("/a%20b.html") == 2 && Box(b) == opened; })) << Box(b);
  // Bob types it himself: his page goes there, nothing is sent.
  b.AddressBox().SetWindowText(typed.c_str());
  b.SendMessage(WM_COMMAND, ID_WEB_GO);
  ASSERT_TRUE(Until([&] { return Asked("/a%20b.html") == 3; })) << testing::PrintToString(web.Requests());
  EXPECT_EQ(b.Views().GetActivePage()->Url(), opened);
  EXPECT_TRUE(bobWire.sent.empty());
  EXPECT_TRUE(aliceRole.systemLines.empty()) << testing::PrintToString(aliceRole.systemLines);
  EXPECT_TRUE(bobRole.systemLines.empty()) << testing::PrintToString(bobRole.systemLines);

  for (const char* file : {"English.ini", "SimplifiedChinese.ini"}) {
    SCOPED_TRACE(file);
    g_strLangFile = LangFile(file).c_str();
    const std::string scheme = std::string(LoadLangText("CTRLS_WEBNOTOPENED"));
    // Typed with a space in the host name: not opened, told why.
    aliceWire.sent.clear();
    a.AddressBox().SetWindowText("http://127.0.0 .1/a b.html");
    a.SendMessage(WM_COMMAND, ID_WEB_GO);
    EXPECT_TRUE(aliceWire.sent.empty());
    EXPECT_EQ(a.Views().GetActivePage()->Url(), opened);
    ExpectTipAtBox(a, "CTRLS_WEBNOTOPENEDSPACE");
    EXPECT_NE(std::string((const char*)a.Notice().Text()), scheme);
    a.HideNotice();
    // Relayed with a raw space: not followed, told why.
    const std::vector<BYTE> p = NavPacket(b.Views().GetActivePage()->GetPageId(), Record(0, typed, "", "", 0));
    ASSERT_EQ(b.OnShareData(p.data(), int(p.size())), int(p.size()));
    EXPECT_EQ(b.Views().GetActivePage()->Url(), opened);
    ExpectTipAtBox(b, "CTRLS_WEBNOTFOLLOWEDSPACE");
    EXPECT_NE(std::string((const char*)b.Notice().Text()), std::string(LoadLangText("CTRLS_WEBNOTFOLLOWED")));
    b.HideNotice();
  }
}

// An address a page would not open, or the others could not follow, is not
// opened, typed or pasted whole into her box: her page stays, nothing is
// sent, and she is told why, once. A page she reaches that the others
// cannot follow (a link, a redirect) is told likewise.
TEST_F(WebShareTest, AnAddressThatCannotBeSharedIsNotOpenedAndSheIsToldWhy) {
  const std::string deck = web.Url("/doc/temp_ppt.htm"), root = web.Url("/");
  CWebFrame& a = alice->Frame();
  alice->OpenUrl(deck.c_str());
  CWebView* page = a.Views().GetActivePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Until([&] { return page->Url() == deck && !page->GetBusy(); }));
  // An address of n bytes, all of them ASCII.
  auto ofLength = [&](size_t n) { return root + std::string(n - root.size(), 'a'); };
  std::string chinese = root;  // 30 characters: under 260 bytes as typed, over as sent
  for (int i = 0; i < 30; ++i) chinese += "中";
  const struct {
    const char* what;
    std::string address;  // UTF-8
    bool pasted;
    const char* line;
  } cases[] = {
      {"not http", "ftp://127.0.0.1/x", false, "CTRLS_WEBNOTOPENED"},
      {"host with no ASCII form", "http://中\u3000文.localhost/", false, "CTRLS_WEBNOTOPENEDIDN"},
      {"260 bytes", ofLength(260), false, "CTRLS_WEBNOTOPENEDLONG"},
      {"short as typed, long as sent", chinese, false, "CTRLS_WEBNOTOPENEDLONG"},
      {"100 KB pasted", ofLength(100000), true, "CTRLS_WEBNOTOPENEDLONG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    aliceWire.sent.clear();
    const size_t lines = aliceRole.systemLines.size();
    const std::string text = velmora::Utf8ToAcp(c.address);
    if (c.pasted) {
      ASSERT_TRUE(::OpenClipboard(main.m_hWnd));
      ::EmptyClipboard();
      HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
      memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
      ::GlobalUnlock(block);
      ::SetClipboardData(CF_TEXT, block);
      ::CloseClipboard();
      a.AddressBox().SetSel(0, -1);
      a.AddressBox().SendMessage(WM_PASTE);
      EXPECT_EQ(a.AddressBox().GetWindowTextLength(), int(text.size()));  // whole, not cut
    } else {
      a.AddressBox().SetWindowText(text.c_str());
    }
    a.SendMessage(WM_COMMAND, ID_WEB_GO);
    EXPECT_TRUE(aliceWire.sent.empty());
    EXPECT_EQ(Ids(a), std::vector<DWORD>{page->GetPageId()});
    EXPECT_EQ(page->Url(), deck);
    ASSERT_EQ(aliceRole.systemLines.size(), lines + 1) << testing::PrintToString(aliceRole.systemLines);
    EXPECT_EQ(aliceRole.systemLines.back(), std::string(LoadLangText(c.line)));
    ExpectTipAtBox(a, c.line);
  }
  // Typing again puts the tip away.
  a.AddressBox().SetFocus();
  PlatformTest_Key('H', TRUE);
  PlatformTest_Key('H', FALSE);
  UntilInLoop([] { return true; });
  EXPECT_FALSE(a.Notice().IsShown());
  // 259 bytes as sent: opened and sent.
  aliceWire.sent.clear();
  const size_t lines = aliceRole.systemLines.size();
  a.AddressBox().SetWindowText(ofLength(259).c_str());
  a.SendMessage(WM_COMMAND, ID_WEB_GO);
  CWebView* shown = a.Views().GetActivePage();
  ASSERT_TRUE(Until([&] { return aliceWire.sent.size() == 4 && !shown->GetBusy(); }));
  EXPECT_EQ(shown->Url(), ofLength(259));
  // Her page reaches an address too long for the others, as a link takes
  // it: they are sent no address they would open.
  aliceWire.sent.clear();
  shown->Navigate2(ofLength(300).c_str());
  ASSERT_TRUE(Until([&] { return shown->Url() == ofLength(300) && !shown->GetBusy(); }));
  ASSERT_EQ(aliceWire.sent.size(), 1u);
  NavRecord r;
  EXPECT_EQ(CheckRelayedRecord(aliceWire.sent[0].data() + 12, aliceWire.sent[0].size() - 12, &r), Refusal::kTooLong);
  ASSERT_EQ(aliceRole.systemLines.size(), lines + 1) << testing::PrintToString(aliceRole.systemLines);
  EXPECT_EQ(aliceRole.systemLines.back(), std::string(LoadLangText("CTRLS_WEBNOTSENTLONG")));
  ExpectTipAtBox(a, "CTRLS_WEBNOTSENTLONG");
}

// A page she reaches that the others cannot follow (a link or a redirect to
// an address of 260 bytes or more): each follower stays on the page he has
// and is told why, once, where he looks; so is someone who comes while she
// shows it. A follower whose shared pages are not on his screen is told
// when they are. A redirect announced before it happens is followed by the
// others' own pages: nobody stays behind.
TEST_F(WebShareTest, AFollowerLeftBehindIsToldWhy) {
  CWebFrame& a = alice->Frame();
  CWebFrame& b = bob->Frame();
  const std::string start = web.Url("/page2.htm"), away = web.Url("/doc/temp_ppt.htm");
  const std::string longUrl = web.Url(webdouble::WebServerDouble::LongPath());
  ASSERT_GE(longUrl.size(), 300u);
  const char* notFollowed = "CTRLS_WEBNOTFOLLOWEDLONG";
  // What alice sent, delivered to bob; true when his page stayed at `stays`
  // and he was told once (or not at all).
  auto deliver = [&](const std::string& stays, bool told) {
    const size_t lines = bobRole.systemLines.size();
    Deliver();
    CWebView* page = b.Views().GetActivePage();
    EXPECT_TRUE(page && page->Url() == stays) << (page ? page->Url() : "no page");
    ASSERT_EQ(bobRole.systemLines.size(), lines + (told ? 1 : 0)) << testing::PrintToString(bobRole.systemLines);
    if (told) {
      EXPECT_EQ(bobRole.systemLines.back(), std::string(LoadLangText(notFollowed)));
      ExpectTipAtBox(b, notFollowed);
    } else {
      EXPECT_FALSE(b.Notice().IsShown());
    }
    b.HideNotice();
  };
  // Her page reaches `to` through `via`; she is told (once) when the others
  // cannot follow.
  auto reach = [&](CWebView* page, const std::string& via, const std::string& to, bool tooLong) {
    const size_t lines = aliceRole.systemLines.size();
    page->Navigate2(via.c_str());
    ASSERT_TRUE(Until([&] { return page->Url() == to && !page->GetBusy(); })) << page->Url();
    ASSERT_EQ(aliceRole.systemLines.size(), lines + (tooLong ? 1 : 0)) << testing::PrintToString(aliceRole.systemLines);
    if (tooLong) ExpectTipAtBox(a, "CTRLS_WEBNOTSENTLONG");
    a.HideNotice();
  };
  const std::string viaRedirect = web.Url("/redirect-long");
  for (bool fromTree : {false, true}) {
    SCOPED_TRACE(fromTree ? "opened from the document tree" : "typed into her box");
    aliceWire.sent.clear();
    if (fromTree) {
      alice->OpenUrl(start.c_str());
    } else {
      a.AddressBox().SetWindowText(start.c_str());
      a.SendMessage(WM_COMMAND, ID_WEB_GO);
    }
    CWebView* page = a.Views().GetActivePage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(Until([&] { return page->Url() == start && !page->GetBusy(); }));
    deliver(start, false);
    // A link.
    reach(page, longUrl, longUrl, true);
    deliver(start, true);
    reach(page, away, away, false);
    deliver(away, false);
    if (!fromTree) {
      // A redirect: only where her page ends is announced.
      reach(page, viaRedirect, longUrl, true);
      deliver(away, true);
    } else {
      // Announced before it goes: his page goes the same way.
      reach(page, viaRedirect, longUrl, false);
      Deliver();
      CWebView* his = b.Views().GetActivePage();
      ASSERT_TRUE(his);
      EXPECT_TRUE(Until([&] { return his->Url() == longUrl && !his->GetBusy(); })) << his->Url();
      EXPECT_FALSE(b.Notice().IsShown());
    }
  }
  // Carol comes while the page shows: she is told, to her alone; alice is not again.
  Wire carolWire;
  Role carolRole;
  CDlgWebShare carol(&carolWire, &carolRole, &main);
  ASSERT_TRUE(carol.CreatePanel(&main));
  carol.MoveWindow(0, 300, 450, 300);
  carol.ShowWindow(SW_SHOW);
  const size_t aliceLines = aliceRole.systemLines.size();
  aliceWire.to = 30;
  alice->OnUserJoined(30);
  aliceWire.to = 0;
  Deliver(&carol);
  EXPECT_EQ(aliceRole.systemLines.size(), aliceLines);
  EXPECT_FALSE(a.Notice().IsShown());
  ASSERT_EQ(carolRole.systemLines, std::vector<std::string>{std::string(LoadLangText(notFollowed))});
  ExpectTipAtBox(carol.Frame(), notFollowed);

  // Bob's shared pages are not on his screen: the line now, the tip once they are.
  CWebView* page = a.Views().GetActivePage();
  reach(page, away, away, false);
  deliver(away, false);
  bob->ShowWindow(SW_HIDE);
  reach(page, longUrl, longUrl, true);
  const size_t lines = bobRole.systemLines.size();
  Deliver();
  EXPECT_EQ(bobRole.systemLines.size(), lines + 1);
  EXPECT_FALSE(b.Notice().IsShown());
  bob->ShowWindow(SW_SHOW);
  UntilInLoop([&] { return b.Notice().IsShown() != FALSE; });
  ExpectTipAtBox(b, notFollowed);
  // Hidden again before it shows, and followed on in the meantime: old news, not told.
  b.HideNotice();
  reach(page, away, away, false);
  aliceWire.sent.clear();
  reach(page, longUrl, longUrl, true);
  bob->ShowWindow(SW_HIDE);
  Deliver();
  reach(page, start, start, false);
  Deliver();
  bob->ShowWindow(SW_SHOW);
  UntilInLoop([] { return true; });
  EXPECT_FALSE(b.Notice().IsShown());
  EXPECT_EQ(b.Views().GetActivePage()->Url(), start);
}

TEST_F(WebShareTest, WithoutTheControlFlagTabsRefuseClicksAndNothingIsSent) {
  alice->OpenUrl(web.Url("/").c_str());
  aliceWire.sent.clear();
  alice->Frame().EnableControl(0);
  NMHDR nm = {alice->Frame().Tabs().m_hWnd, IDC_WEB_TABS, UINT(TCN_SELCHANGING)};
  EXPECT_EQ(alice->Frame().SendMessage(WM_NOTIFY, IDC_WEB_TABS, LPARAM(&nm)), -1);
  nm.code = UINT(ORVTCN_CLOSE);
  EXPECT_EQ(alice->Frame().SendMessage(WM_NOTIFY, IDC_WEB_TABS, LPARAM(&nm)), -1);
  EXPECT_EQ(alice->Frame().Views().GetPageCount(), 1);
  alice->OpenUrl(web.Url("/other.htm").c_str());
  EXPECT_TRUE(aliceWire.sent.empty());
  // The toolbar's commands follow the flag.
  CToolBarCtrl& bar = alice->Frame().ToolBar().GetToolBarCtrl();
  for (int id : {ID_WEB_BACK, ID_WEB_FORWARD, ID_WEB_STOP, ID_WEB_REFRESH, ID_WEB_GO})
    EXPECT_FALSE(bar.IsButtonEnabled(id)) << id;
  alice->Frame().EnableControl(1);
  for (int id : {ID_WEB_STOP, ID_WEB_REFRESH, ID_WEB_GO}) EXPECT_TRUE(bar.IsButtonEnabled(id)) << id;
}

// Each button's tooltip asks the toolbar for its text in the user's language.
TEST_F(WebShareTest, ToolbarButtonsShowTheirNames) {
  CToolBarCtrl& bar = alice->Frame().ToolBar().GetToolBarCtrl();
  HWND tips = HWND(bar.SendMessage(TB_GETTOOLTIPS));
  ASSERT_NE(tips, nullptr);
  const struct {
    UINT id;
    const char* text;
  } cases[] = {{ID_WEB_BACK, "Back"},
               {ID_WEB_FORWARD, "Forward"},
               {ID_WEB_STOP, "Stop"},
               {ID_WEB_REFRESH, "Refresh"},
               {ID_WEB_GO, "Go"}};
  for (const auto& c : cases) {
    // The mouse over the button (the bar makes its tools as it moves).
    CRect rc;
    ASSERT_TRUE(bar.GetItemRect(bar.CommandToIndex(c.id), &rc)) << c.id;
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc.CenterPoint().x, rc.CenterPoint().y));
    char text[80] = {};
    TTTOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = bar.m_hWnd;
    ti.uId = c.id;
    ti.lpszText = text;
    ::SendMessage(tips, TTM_GETTEXTA, sizeof text, LPARAM(&ti));
    EXPECT_STREQ(text, c.text) << c.id;
  }
}

TEST_F(WebShareTest, LinkClicksTitlesAndPopupsAreShared) {
  web.Serve("/w/deck.htm", "text/html",
            "<html><head><title>Deck</title></head><body style=\"margin:0\">"
            "<a href=\"next.htm\" style=\"display:block;height:30px\">next</a>"
            "<a href=\"pop.htm\" target=\"_blank\" style=\"display:block;height:30px\">pop</a></body></html>");
  web.Serve("/w/next.htm", "text/html", "<html><head><title>Next slide</title></head><body></body></html>");
  web.Serve("/w/pop.htm", "text/html", "<html><head><title>Pop</title></head><body></body></html>");
  const std::string deck = web.Url("/w/deck.htm"), next = web.Url("/w/next.htm"), pop = web.Url("/w/pop.htm");
  alice->OpenUrl(deck.c_str());
  Deliver();
  CWebFrame& a = alice->Frame();
  CWebFrame& b = bob->Frame();
  // Tabs are titled from the page, on both sides.
  ASSERT_EQ(b.Tabs().GetTabCount(), 1);
  CWebView* bobPage = b.Views().GetActivePage();
  CWebView* herPage = a.Views().GetActivePage();
  ASSERT_NE(bobPage, nullptr);
  ASSERT_TRUE(Until([&] {
    return std::string(b.Tabs().GetTabText(0)) == "Deck" && std::string(a.Tabs().GetTabText(0)) == "Deck" &&
           !herPage->GetBusy();
  })) << b.Tabs().GetTabText(0)
      << " / " << a.Tabs().GetTabText(0);
  EXPECT_EQ(std::string(bobPage->GetLocationName()), "Deck");

  // Her link click navigates his page.
  aliceWire.sent.clear();
  herPage->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  herPage->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(Until([&] { return !aliceWire.sent.empty(); }));
  EXPECT_EQ(herPage->Url(), next);
  Deliver();
  EXPECT_EQ(bobPage->Url(), next);
  ASSERT_TRUE(Until([&] { return std::string(b.Tabs().GetTabText(0)) == "Next slide"; })) << b.Tabs().GetTabText(0);
  // Back, on her side only the command; his page follows the navigation.
  CToolBarCtrl& bar = a.ToolBar().GetToolBarCtrl();
  ASSERT_TRUE(Until([&] { return herPage->CanGoBack() && !herPage->GetBusy(); }));
  EXPECT_TRUE(bar.IsButtonEnabled(ID_WEB_BACK));
  EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_FORWARD));
  a.SendMessage(WM_COMMAND, ID_WEB_BACK);
  Deliver();
  EXPECT_EQ(bobPage->Url(), deck);
  ASSERT_TRUE(Until([&] { return bar.IsButtonEnabled(ID_WEB_FORWARD) && !herPage->GetBusy(); }))
      << "forward " << bar.IsButtonEnabled(ID_WEB_FORWARD) << ", busy " << herPage->GetBusy() << ", at "
      << herPage->Url();
  EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_BACK));

  // A pop-up needs a click in the page: asked by the page alone it is refused.
  LPDISPATCH disp = nullptr;
  BOOL cancel = FALSE;
  struct Probe : CWebView {
    using CWebView::OnNewWindow2;
  };
  // The protected handler reached through a member pointer: the page is
  // a CWebView, not a Probe, so it is not cast down.
  auto newWindow = &Probe::OnNewWindow2;
  (bobPage->*newWindow)(&disp, &cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(disp, nullptr);
  EXPECT_EQ(b.Views().GetPageCount(), 1);

  // Clicked pop-ups open pages; the eleventh closes the rightmost page
  // that is not current, and bob follows all of it.
  int givenUp = 0;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    CWebView* current = a.Views().GetActivePage();
    if (i == 9) givenUp = a.Tabs().GetTabId(a.Tabs().GetTabCount() - 2);
    current->Navigate2(deck.c_str());
    ASSERT_TRUE(Until([&] { return current->Url() == deck && !current->GetBusy(); }))
        << "busy " << current->GetBusy() << ", at " << current->Url();
    current->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 45));
    current->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 45));
    // The pop-up's page shows what it opened with before it is taken further
    // (a fresh page asked for another address while its first was still on
    // its way now and then never loaded either).
    ASSERT_TRUE(Until([&] {
      CWebView* opened = a.Views().GetActivePage();
      return opened != current && opened->Url() == pop && !opened->GetBusy();
    }));
  }
  EXPECT_EQ(a.Views().GetPageCount(), WEB_MAX_PAGES);
  EXPECT_EQ(a.Tabs().GetTabCount(), WEB_MAX_PAGES);
  EXPECT_EQ(a.Views().GetActivePage()->Url(), pop);
  EXPECT_EQ(a.Views().FindPage(DWORD(givenUp)), nullptr);
  EXPECT_NE(a.Views().FindPage(herPage->GetPageId()), nullptr);
  Deliver();
  EXPECT_EQ(Ids(b), Ids(a));
  EXPECT_EQ(b.Views().GetActivePage()->GetPageId(), a.Views().GetActivePage()->GetPageId());
  EXPECT_EQ(b.Views().GetActivePage()->Url(), pop);
}

// A page that takes the view of a closed one: its Back and Forward follow
// its own history (none of the closed page's), through three navigations
// and back, and bob follows her Back as any navigation.
TEST_F(WebShareTest, BackAndForwardFollowTheHistoryOfAReusedView) {
  web.Serve("/h/1.htm", "text/html",
            "<html><head><title>One</title></head><body style=\"margin:0\">"
            "<a href=\"2.htm\" style=\"display:block;height:30px\">two</a></body></html>");
  web.Serve("/h/2.htm", "text/html",
            "<html><head><title>Two</title></head><body style=\"margin:0\">"
            "<a href=\"3.htm\" style=\"display:block;height:30px\">three</a></body></html>");
  web.Serve("/h/3.htm", "text/html", "<html><head><title>Three</title></head><body></body></html>");
  const std::string one = web.Url("/h/1.htm"), two = web.Url("/h/2.htm"), three = web.Url("/h/3.htm");
  CWebFrame& a = alice->Frame();
  CWebFrame& b = bob->Frame();
  CToolBarCtrl& bar = a.ToolBar().GetToolBarCtrl();
  // A first page with a history, closed by the next address: its view
  // waits for the next page.
  alice->OpenUrl(one.c_str());
  CWebView* first = a.Views().GetActivePage();
  ASSERT_TRUE(Until([&] { return first->Url() == one && !first->GetBusy(); }));
  first->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  first->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(Until([&] { return first->Url() == two && !first->GetBusy() && bar.IsButtonEnabled(ID_WEB_BACK); }));
  alice->OpenUrl(one.c_str());
  Deliver();
  CWebView* page = a.Views().GetActivePage();
  ASSERT_EQ(page, first);
  ASSERT_TRUE(Until([&] { return page->Url() == one && !page->GetBusy(); }));
  EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_BACK));
  for (const std::string& next : {two, three}) {
    SCOPED_TRACE(next);
    page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    page->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(Until([&] { return page->Url() == next && !page->GetBusy() && bar.IsButtonEnabled(ID_WEB_BACK); }))
        << page->Url() << ", back " << bar.IsButtonEnabled(ID_WEB_BACK);
    EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_FORWARD));
  }
  Deliver();
  CWebView* his = b.Views().GetActivePage();
  ASSERT_NE(his, nullptr);
  EXPECT_EQ(his->Url(), three);
  for (const std::string& back : {two, one}) {
    SCOPED_TRACE(back);
    a.SendMessage(WM_COMMAND, ID_WEB_BACK);
    ASSERT_TRUE(Until([&] { return page->Url() == back && !page->GetBusy() && bar.IsButtonEnabled(ID_WEB_FORWARD); }))
        << page->Url();
    Deliver();
    EXPECT_EQ(his->Url(), back);
  }
  // The first page of the tab: nothing of the closed page behind it.
  EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_BACK));
  a.SendMessage(WM_COMMAND, ID_WEB_FORWARD);
  ASSERT_TRUE(Until([&] { return page->Url() == two && !page->GetBusy() && bar.IsButtonEnabled(ID_WEB_BACK); }))
      << page->Url();
  Deliver();
  EXPECT_EQ(his->Url(), two);
}

// The program's shape: the panel in a window frame, whose message loop
// updates the commands of every control bar beneath it when it idles. The
// demo's deck, its "Details" link and that page's link back, each clicked
// as the user clicks it: Back lights up and, clicked in turn, steps back,
// and the follower steps with it.
TEST_F(WebShareTest, BackLightsUpAfterClickedLinksInTheProgramsFrame) {
  struct App : CWinApp {
    App() : CWinApp("webshare") {}
  } app;
  main.ShowWindow(SW_HIDE);
  CFrameWnd* frame = new CFrameWnd;  // deletes itself when destroyed
  ASSERT_TRUE(frame->Create(NULL, "Velmora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 700, 500)));
  app.m_pMainWnd = frame;
  auto panel = std::make_unique<CDlgWebShare>(&aliceWire, &aliceRole, frame);
  ASSERT_TRUE(panel->CreatePanel(frame));
  panel->MoveWindow(0, 0, 650, 450);
  panel->ShowWindow(SW_SHOW);
  // The loop as the program runs it: each message offered to the windows,
  // then the idle updates once the queue is empty.
  auto loop = [&] {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT) app.PumpMessage();
    for (LONG n = 0; app.OnIdle(n); ++n) {
    }
  };
  auto until = [&](std::function<bool()> cond) { return veltest::WaitPumping(cond, kPageMs, loop); };
  CWebFrame& a = panel->Frame();
  CToolBarCtrl& bar = a.ToolBar().GetToolBarCtrl();
  // Where the user clicks: a link of the page found by its text, a button
  // of the bar.
  auto clickLink = [&](CWebView* page, const char* text) {
    const std::string js = std::string("(function(){for (const l of document.links) if (l.textContent == '") + text +
                           "') { const r = l.getBoundingClientRect(); return Math.round(r.left + 4) + ' ' + "
                           "Math.round(r.top + r.height / 2); } return ''; })()";
    int x = -1, y = -1;
    ASSERT_EQ(sscanf(Script(page, js).c_str(), "%d %d", &x, &y), 2) << text;
    const POINT pt = OnScreen(page, x, y);
    PlatformTest_Click(pt.x, pt.y);
  };
  auto clickButton = [&](UINT id) {
    CRect rc;
    ASSERT_TRUE(bar.GetItemRect(bar.CommandToIndex(id), &rc));
    POINT pt = rc.CenterPoint();
    ::ClientToScreen(bar.m_hWnd, &pt);
    PlatformTest_Click(pt.x, pt.y);
  };
  const std::string deck = web.Url("/doc/temp_ppt.htm"), details = web.Url("/page2.htm"), first = web.Url("/index.htm");
  panel->OpenUrl(deck.c_str());
  Deliver();
  CWebView* page = a.Views().GetActivePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(until([&] { return page->Url() == deck && !page->GetBusy(); }));
  EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_BACK));
  EXPECT_TRUE(bar.IsButtonEnabled(ID_WEB_REFRESH));
  struct Step {
    const char* link;
    std::string to;
  } steps[] = {{"Details", details}, {"Back to the first page", first}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.link);
    clickLink(page, s.link);
    ASSERT_TRUE(until([&] { return page->Url() == s.to && !page->GetBusy(); })) << page->Url();
    loop();
    EXPECT_TRUE(bar.IsButtonEnabled(ID_WEB_BACK));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_WEB_FORWARD));
    EXPECT_TRUE(bar.IsButtonEnabled(ID_WEB_REFRESH));
  }
  Deliver();
  CWebView* his = bob->Frame().Views().GetActivePage();
  ASSERT_NE(his, nullptr);
  EXPECT_EQ(his->Url(), first);
  clickButton(ID_WEB_BACK);
  ASSERT_TRUE(until([&] { return page->Url() == details && !page->GetBusy(); })) << page->Url();
  loop();
  EXPECT_TRUE(bar.IsButtonEnabled(ID_WEB_FORWARD));
  EXPECT_TRUE(bar.IsButtonEnabled(ID_WEB_BACK));
  Deliver();
  EXPECT_EQ(his->Url(), details);
  panel.reset();
  frame->DestroyWindow();
  app.m_pMainWnd = nullptr;
}

// A page whose web process ends (it crashed, or was stopped at its memory
// limit) is written in the program's log.
TEST_F(WebShareTest, AStoppedPageIsWrittenInTheLog) {
  const std::string page = web.Url("/page2.htm");
  alice->OpenUrl(page.c_str());
  CWebView* view = alice->Frame().Views().GetActivePage();
  ASSERT_TRUE(Until([&] { return view->Url() == page && !view->GetBusy(); }));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  view->Browser().EndWebProcessForTest();
  const bool stopped = Until([&] { return view->Browser().Title() == "Page stopped"; });
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stopped);
  EXPECT_NE(out.find("CWebView: page " + page + " stopped: This page stopped working"), std::string::npos) << out;
}

// A user's keys and wheel reach the page through the program's message
// loop, inside the panel's dialog: typed text lands in the page's field, and
// the wheel scrolls the page under the pointer, also while the address box
// has the focus.
TEST_F(WebShareTest, TypingAndTheWheelReachThePage) {
  web.Serve("/f/form.htm", "text/html",
            "<html><head><title>Form</title></head><body style=\"margin:0\">"
            "<form action=\"/f/page2.htm\" method=\"get\"><input id=\"card\" name=\"card\""
            " style=\"display:block;width:300px;height:40px\"></form>"
            "<div style=\"height:4000px\">long</div>"
            // The wheels the page was given, told when it did not scroll;
            // the last key released in it.
            "<script>var wheels=0,lastUp='';addEventListener('wheel',function(){wheels++});"
            "addEventListener('keyup',function(e){lastUp=e.key});</script></body></html>");
  alice->ShowWindow(SW_SHOW);  // as the main window shows its panel
  alice->OpenUrl(web.Url("/f/form.htm").c_str());
  CWebView* page = alice->Frame().Views().GetActivePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(UntilInLoop([&] { return std::string(page->GetLocationName()) == "Form" && !page->GetBusy(); }));

  const POINT field = OnScreen(page, 20, 20);
  PlatformTest_Click(field.x, field.y);
  ASSERT_TRUE(UntilInLoop([&] { return ::GetFocus() == page->m_hWnd; }));
  ASSERT_TRUE(UntilInLoop([&] { return Script(page, "document.activeElement.id") == "card"; }));
  PlatformTest_TypeText("Card 42");
  PlatformTest_Key(VK_BACK, TRUE);
  PlatformTest_Key(VK_BACK, FALSE);
  // "Card 4" is also what the field holds before the "2": the keys are
  // through once the page saw the Backspace released. The engine takes a
  // page's keys one at a time and its wheels beside them, so a wheel given
  // while keys wait can scroll before they land, and the caret each edit
  // brings back into view would scroll the page back to its field.
  std::string value;
  EXPECT_TRUE(UntilInLoop([&] {
    return (value = Script(page, "document.getElementById('card').value + '|' + lastUp")) == "Card 4|Backspace";
  })) << value;
  // And the page drew once since, bringing the caret of the last edit into
  // view where it is.
  Script(page, "var drawn=false;requestAnimationFrame(function(){setTimeout(function(){drawn=true})});''");
  EXPECT_TRUE(UntilInLoop([&] { return Script(page, "String(drawn)") == "true"; }));

  // The wheel over the page, with the focus on the page and then in the
  // address box.
  const POINT middle = OnScreen(page, 150, 150);
  struct Case {
    const char* what;
    bool inAddressBox;
  } cases[] = {{"focus on the page", false}, {"focus in the address box", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Script(page, "window.scrollTo(0, 0); wheels = 0; String(window.scrollY)"), "0");
    if (c.inAddressBox) alice->Frame().AddressBox().SetFocus();
    PlatformTest_MouseWheel(middle.x, middle.y, -WHEEL_DELTA * 3);
    std::string y;
    EXPECT_TRUE(UntilInLoop([&] { return atoi((y = Script(page, "String(window.scrollY)")).c_str()) > 0; }))
        << "scrollY " << y << ", wheels the page was given: " << Script(page, "String(wheels)");
  }
}

// What the presenter types into a form is not sent: a GET form's
// submission puts its fields in the address, and followers are sent the
// address without them, whether her page was opened from the document tree
// or from the address box, and when she steps back onto the result.
TEST_F(WebShareTest, FollowersNeverGetAFormsFields) {
  web.Serve("/f/form.htm", "text/html",
            "<html><head><title>Form</title></head><body style=\"margin:0\">"
            "<form action=\"/f/page2.htm\" method=\"get\"><input id=\"card\" name=\"card\""
            " style=\"display:block;width:300px;height:40px\"></form></body></html>");
  web.Serve("/f/page2.htm", "text/html", "<html><head><title>Sent</title></head><body>sent</body></html>");
  const std::string form = web.Url("/f/form.htm"), result = web.Url("/f/page2.htm");
  alice->ShowWindow(SW_SHOW);
  CWebFrame& a = alice->Frame();
  // The addresses of the navigations alice sent.
  auto sentUrls = [&] {
    std::vector<std::string> urls;
    for (auto& p : aliceWire.sent) {
      NavRecord r;
      if (p[0] == OP_NAVIGATE && ParseNavRecord(p.data() + 12, p.size() - 12, &r)) urls.push_back(r.url);
    }
    return urls;
  };
  struct Case {
    const char* what;
    bool fromAddressBox;
  } cases[] = {{"typed into the address box", true}, {"opened from the document tree", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    aliceWire.sent.clear();
    if (c.fromAddressBox) {
      a.AddressBox().SetWindowText(form.c_str());
      a.SendMessage(WM_COMMAND, ID_WEB_GO);
    } else {
      alice->OpenUrl(form.c_str());
    }
    CWebView* page = a.Views().GetActivePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(UntilInLoop([&] { return page->Url() == form && !page->GetBusy(); }));
    ASSERT_TRUE(
        UntilInLoop([&] { return Script(page, "location.href + ' ' + document.readyState") == form + " complete"; }));
    page->SetFocus();
    ASSERT_EQ(Script(page, "document.getElementById('card').focus(); document.activeElement.id"), "card");
    PlatformTest_TypeText("secret\n");
    ASSERT_TRUE(UntilInLoop([&] { return page->Url() == result + "?card=secret" && !page->GetBusy(); })) << page->Url();
    ASSERT_TRUE(UntilInLoop([&] { return !sentUrls().empty() && sentUrls().back() == result; }));
    Deliver();
    EXPECT_EQ(bob->Frame().Views().GetActivePage()->Url(), result);

    // Back to the form, and forward onto the result again (on a fresh
    // page: a page reused for another address does not tell its history
    // again).
    if (!c.fromAddressBox) continue;
    a.SendMessage(WM_COMMAND, ID_WEB_BACK);
    ASSERT_TRUE(UntilInLoop([&] { return page->Url() == form && page->CanGoForward() && !page->GetBusy(); }))
        << page->Url() << " forward " << page->CanGoForward() << " busy " << page->GetBusy();
    a.SendMessage(WM_COMMAND, ID_WEB_FORWARD);
    ASSERT_TRUE(UntilInLoop([&] { return page->Url() == result + "?card=secret" && !page->GetBusy(); }));
    const std::vector<std::string> urls = sentUrls();
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back(), result);
    for (const std::string& u : urls) EXPECT_EQ(u.find("secret"), std::string::npos) << u;
    Deliver();
    EXPECT_EQ(bob->Frame().Views().GetActivePage()->Url(), result);
  }
}

}  // namespace
