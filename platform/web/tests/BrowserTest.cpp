// The embedded browser: addresses, navigation events and history over the
// recording fetcher; real fetches from the web double; the fixture page
// drawn against its kept picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "WebServerDouble.h"
#include "gdiimage.h"
#include "platform_test.h"
#include "velweb.h"

using namespace velweb;

namespace {

struct Log {
    std::vector<std::string> lines;
    void Attach(Browser& b, bool cancelAll = false) {
        b.On().beforeNavigate = [this, cancelAll](const std::string& u, DWORD f, const std::string& t,
                                                  const std::string& h) {
            lines.push_back("before " + u + " " + std::to_string(f) + " [" + t + "] [" + h + "]");
            return cancelAll;
        };
        b.On().navigateComplete = [this](const std::string& u) { lines.push_back("complete " + u); };
        b.On().title = [this](const std::string& t) { lines.push_back("title " + t); };
        b.On().commandStateChange = [this](long c, bool e) {
            lines.push_back("command " + std::to_string(c) + (e ? " on" : " off"));
        };
    }
};

// Runs the browser's deliveries until cond holds or 20 s pass.
template <class F>
bool PumpUntil(Browser& b, F cond) {
    for (int i = 0; i < 400 && !cond(); ++i) b.PumpWait(50);
    return cond();
}

}  // namespace

TEST(WebAddresses, ResolveAndBrowsable) {
    struct { const char* base; const char* href; const char* want; } resolve[] = {
        {"http://h:8/a/b.htm", "c.htm", "http://h:8/a/c.htm"},
        {"http://h:8/a/b.htm", "../c.htm", "http://h:8/c.htm"},
        {"http://h:8/a/b/c.htm", "./../d/./e.htm?x=1#top", "http://h:8/a/d/e.htm?x=1"},
        {"http://h:8/a/b.htm", "/root.htm", "http://h:8/root.htm"},
        {"https://h/a/", "//other/x", "https://other/x"},
        {"http://h", "x.htm", "http://h/x.htm"},
        {"http://h/a.htm?q=1", "?q=2", "http://h/a.htm?q=2"},
        {"http://h/a/b.htm", "  https://e.org/z  ", "https://e.org/z"},
        {"http://h/a/b.htm", "javascript:go()", "javascript:go()"},
        {"http://h/a/b.htm", "../../../../x", "http://h/x"},
    };
    for (const auto& c : resolve) EXPECT_EQ(ResolveUrl(c.base, c.href), c.want) << c.base << " + " << c.href;

    struct { const char* url; bool ok; } browsable[] = {
        {"http://127.0.0.1:80/a", true}, {"HTTPS://example.org", true}, {"about:blank", true},
        {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"ftp://h/x", false},
        {"http://", false}, {"http://user@host/", false}, {"http://h/a b", false}, {"http://h/\x01", false},
        {"about:config", false}, {"", false},
    };
    for (const auto& c : browsable) EXPECT_EQ(IsBrowsable(c.url), c.ok) << c.url;
}

TEST(WebBrowser, EventsHistoryAndRefusals) {
    auto fetcher = std::make_shared<RecordingFetcher>();
    fetcher->Serve("http://h/1.htm", "text/html", "<title>One</title><a href=\"2.htm\">2</a>");
    fetcher->Serve("http://h/2.htm", "text/html", "<html><body>no title</body></html>");
    Browser b(fetcher);
    Log log;
    log.Attach(b);
    b.SetSize(400, 300);

    EXPECT_TRUE(b.Navigate("http://h/1.htm", 4, "_self", "X-A: 1\r\nX-B: 2"));
    EXPECT_TRUE(b.Navigate("http://h/2.htm"));
    EXPECT_EQ(b.Title(), "http://h/2.htm");  // no <title>: the address
    EXPECT_TRUE(b.GoBack());
    EXPECT_EQ(b.Title(), "One");
    EXPECT_TRUE(b.GoForward());
    EXPECT_FALSE(b.GoForward());
    EXPECT_TRUE(b.Navigate("about:blank"));
    std::vector<std::string> want = {
        "before http://h/1.htm 4 [_self] [X-A: 1\r\nX-B: 2]", "title One", "complete http://h/1.htm",
        "before http://h/2.htm 0 [] []", "title http://h/2.htm", "complete http://h/2.htm", "command 2 on",
        "before http://h/1.htm 0 [] []", "title One", "complete http://h/1.htm", "command 2 off", "command 1 on",
        "before http://h/2.htm 0 [] []", "title http://h/2.htm", "complete http://h/2.htm", "command 2 on",
        "command 1 off",
        "before about:blank 0 [] []", "title about:blank", "complete about:blank",
    };
    EXPECT_EQ(log.lines, want);

    // Headers go with the request; about:blank fetches nothing.
    auto reqs = fetcher->Requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].headers, (std::vector<std::string>{"X-A: 1", "X-B: 2"}));

    // Addresses that are not browsed never reach the fetcher or the events.
    log.lines.clear();
    for (const char* bad : {"javascript:document.title='x'", "file:///etc/passwd", "vbscript:x", "http://u@h/"})
        EXPECT_FALSE(b.Navigate(bad)) << bad;
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(fetcher->Requests().size(), 4u);

    // A cancelled navigation leaves the page and the history alone.
    Browser c(fetcher);
    Log cancelling;
    cancelling.Attach(c, true);
    EXPECT_FALSE(c.Navigate("http://h/1.htm"));
    EXPECT_EQ(c.Url(), "");
    EXPECT_FALSE(c.CanGoBack());
    EXPECT_EQ(fetcher->Requests().size(), 4u);
}

TEST(WebBrowser, LinksPopupsAndScrolling) {
    auto fetcher = std::make_shared<RecordingFetcher>();
    fetcher->Serve("http://h/a/1.htm", "text/html",
                   "<body style=\"margin:0\"><a href=\"../2.htm\" style=\"display:block;height:40px\">two</a>"
                   "<a href=\"p.htm\" target=\"_blank\" style=\"display:block;height:40px\">pop</a>"
                   "<div style=\"height:2000px\">tall</div><script>location='http://evil/'</script></body>");
    Browser b(fetcher), popup(fetcher);
    b.SetSize(300, 200);
    std::vector<std::string> status, asked;
    bool refusePopup = true;
    b.On().newWindow = [&](const std::string& u, bool* cancel) -> Browser* {
        asked.push_back(u);
        *cancel = refusePopup;
        return refusePopup ? nullptr : &popup;
    };
    ASSERT_TRUE(b.Navigate("http://h/a/1.htm"));
    EXPECT_EQ(b.DocumentSize().cy, 2080);
    b.On().statusText = [&](const std::string& s) { status.push_back(s); };

    // Hovering a link shows its address; leaving clears it.
    b.MouseMove(10, 10);
    EXPECT_TRUE(b.OverLink());
    b.MouseMove(10, 500);
    EXPECT_FALSE(b.OverLink());
    EXPECT_EQ(status, (std::vector<std::string>{"http://h/2.htm", ""}));

    // Scrolling stays inside the page.
    b.ScrollBy(0, 5000);
    EXPECT_EQ(b.ScrollPos().y, 2080 - 200);
    b.ScrollTo(0, -10);
    EXPECT_EQ(b.ScrollPos().y, 0);

    // A pop-up link asks for a window: refused, then taken by another browser.
    b.LButtonDown(10, 50);
    b.LButtonUp(10, 50);
    EXPECT_EQ(b.Url(), "http://h/a/1.htm");
    refusePopup = false;
    b.LButtonDown(10, 50);
    b.LButtonUp(10, 50);
    EXPECT_EQ(asked, (std::vector<std::string>{"http://h/a/p.htm", "http://h/a/p.htm"}));
    EXPECT_EQ(popup.Url(), "http://h/a/p.htm");
    EXPECT_EQ(b.Url(), "http://h/a/1.htm");

    // A plain link navigates this browser; the script never ran.
    b.LButtonDown(10, 10);
    b.LButtonUp(10, 10);
    EXPECT_EQ(b.Url(), "http://h/2.htm");
    for (const auto& r : fetcher->Requests()) EXPECT_EQ(r.url.find("evil"), std::string::npos);
}

TEST(WebBrowser, FetchesFromTheWebDouble) {
    webdouble::WebServerDouble server;
    ASSERT_TRUE(server.Start());
    Browser b;
    b.SetSize(640, 480);
    std::vector<std::string> completed;
    bool documentDone = false;
    b.On().navigateComplete = [&](const std::string& u) { completed.push_back(u); };
    b.On().documentComplete = [&](const std::string&) { documentDone = true; };

    ASSERT_TRUE(b.Navigate(server.Url("/index.htm"), 0, "", "X-Probe: yes"));
    ASSERT_TRUE(PumpUntil(b, [&] { return documentDone; }));
    EXPECT_EQ(b.Title(), "Velmora test page");  // the page's script did not run
    EXPECT_EQ(b.PictureCount(), 2);
    EXPECT_EQ(server.LastHeader("/index.htm", "X-Probe"), "yes");
    EXPECT_FALSE(server.WaitForRequest("/submit", 0));  // the form is never sent

    // A redirect ends at its target; its address is the one completed.
    documentDone = false;
    ASSERT_TRUE(b.Navigate(server.Url("/redirect")));
    ASSERT_TRUE(PumpUntil(b, [&] { return documentDone; }));
    EXPECT_EQ(b.Url(), server.Url("/page2.htm"));
    EXPECT_EQ(b.Title(), "Second page");

    // A missing page shows the server's answer.
    documentDone = false;
    ASSERT_TRUE(b.Navigate(server.Url("/nothing.htm")));
    ASSERT_TRUE(PumpUntil(b, [&] { return documentDone; }));
    EXPECT_EQ(b.Title(), "Not found");

    // Stop gives up the slow page: it never replaces the current one.
    ASSERT_TRUE(b.Navigate(server.Url("/slow.htm")));
    EXPECT_TRUE(b.Busy());
    ASSERT_TRUE(server.WaitForRequest("/slow.htm", 20000));
    b.Stop();
    EXPECT_FALSE(b.Busy());
    server.ReleaseSlow();
    documentDone = false;
    ASSERT_TRUE(b.Navigate(server.Url("/page2.htm")));
    ASSERT_TRUE(PumpUntil(b, [&] { return documentDone; }));
    EXPECT_EQ(b.Title(), "Second page");
    EXPECT_EQ(completed.back(), server.Url("/page2.htm"));
    for (const auto& u : completed) EXPECT_EQ(u.find("slow"), std::string::npos);

    // Refresh fetches the page again.
    size_t before = server.Requests().size();
    documentDone = false;
    b.Refresh();
    ASSERT_TRUE(PumpUntil(b, [&] { return documentDone; }));
    EXPECT_EQ(server.Requests().size(), before + 1);
    server.Stop();
}

// The fixture page (text, a table, two pictures, a list and a form) drawn
// at 480x360 is compared with the kept picture, allowing a few pixels of
// anti-aliasing. VELWEB_WRITE_REFERENCE=1 writes the picture again.
TEST(WebBrowser, FixturePageMatchesItsPicture) {
    auto fetcher = std::make_shared<RecordingFetcher>();
    webdouble::WebServerDouble pages;  // for its fixtures only (not started)
    std::ifstream in(VELMORA_SOURCE_DIR "/platform/web/tests/data/fixture.htm", std::ios::binary);
    ASSERT_TRUE(in) << "platform/web/tests/data/fixture.htm";
    std::stringstream ss;
    ss << in.rdbuf();
    fetcher->Serve("http://fixture/index.htm", "text/html", ss.str());
    fetcher->Serve("http://fixture/red.bmp", "image/bmp", webdouble::WebServerDouble::MakeBmp(64, 48, 220, 40, 40));
    fetcher->Serve("http://fixture/blue.bmp", "image/bmp", webdouble::WebServerDouble::MakeBmp(40, 40, 40, 60, 220));
    Browser b(fetcher);
    b.SetSize(480, 360);
    ASSERT_TRUE(b.Navigate("http://fixture/index.htm"));
    EXPECT_EQ(b.PictureCount(), 2);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 480;
    bi.bmiHeader.biHeight = -360;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    b.Draw(dc);
    SelectObject(dc, old);
    DeleteDC(dc);

    const char* refPath = VELMORA_SOURCE_DIR "/platform/web/tests/data/fixture.png";
    if (getenv("VELWEB_WRITE_REFERENCE")) ASSERT_TRUE(PlatformTest_SaveBitmapPng(bmp, refPath));
    std::ifstream ref(refPath, std::ios::binary);
    ASSERT_TRUE(ref) << "platform/web/tests/data/fixture.png";
    std::string png((std::istreambuf_iterator<char>(ref)), std::istreambuf_iterator<char>());
    HBITMAP want = velmora::DecodePicture(png.data(), png.size());
    ASSERT_NE(want, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(want, sizeof ds, &ds), int(sizeof ds));
    ASSERT_EQ(ds.dsBm.bmWidth, 480);
    ASSERT_EQ(std::abs(ds.dsBm.bmHeight), 360);
    const uint32_t* got = static_cast<const uint32_t*>(bits);
    const uint32_t* exp = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    int differ = 0;
    for (int i = 0; i < 480 * 360; ++i) differ += (got[i] & 0xffffff) != (exp[i] & 0xffffff);
    EXPECT_LT(differ, 480 * 360 / 200) << "pixels differing from " << refPath;
    if (differ) PlatformTest_SaveBitmapPng(bmp, "velweb_fixture_got.png");
    DeleteObject(want);
    DeleteObject(bmp);
}

// Hostile pages: laid out, drawn and clicked without harm; only http and
// https pictures are asked for.
TEST(WebBrowser, HostilePagesAreHarmless) {
    std::string deep;
    for (int i = 0; i < 400; ++i) deep += "<div><span>";
    deep += "deep";
    std::string deepTables;
    for (int i = 0; i < 60; ++i) deepTables += "<TABLE border=1><tr><td>";
    deepTables += "deep tables";
    std::string bad_utf8 = "<p>\xff\xfe\xc3\x28\xe2\x82 \xf0\x9f\x98</p>";
    std::string nul("<p>a\0b</p><b>", 13);
    struct { const char* what; std::string html; } pages[] = {
        {"deep nesting", deep},
        {"deep tables (layout time grows twofold per level)", deepTables},
        {"unclosed and stray tags", "<table><td><tr><li></ul></table></td><p><b><i></b></i><caption>x<th>"},
        {"huge spans", "<table><tr><td colspan=\"100000\" rowspan=\"100000\">x</td></tr></table>"},
        {"huge sizes", "<div style=\"width:99999999px;height:-5px;font-size:999999px;margin:-99999px\">x</div>"},
        {"broken style", "<style>}}}{{{ a{color:;;;} @media (((( {</style><p style=\"color:#zzzzzz;border:1px\">x"},
        {"script and foreign pictures",
         "<img src=\"javascript:alert(1)\"><img src=\"file:///etc/passwd\"><img src=\"data:image/png;base64,AAAA\">"
         "<img src=\"ftp://h/x.png\"><div style=\"background-image:url(file:///etc/shadow)\">x</div>"
         "<script>while(1){}</script><img src=\"ok.bmp\">"},
        {"bad text", bad_utf8},
        {"embedded nul", nul},
        {"long word", "<p>" + std::string(20000, 'w') + "</p>"},
        {"many links", [] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += "<a href=\"javascript:x" + std::to_string(i) + "\">l</a> ";
             return s;
         }()},
        {"empty", ""},
        {"lists", "<ol start=\"-5\"><li value=\"999999999999\">a<li>b</ol><ul style=\"list-style-type:qwerty\"><li>c</ul>"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.what);
        auto fetcher = std::make_shared<RecordingFetcher>();
        fetcher->Serve("http://h/p.htm", "text/html", p.html);
        fetcher->Serve("http://h/ok.bmp", "image/bmp", "BM-not-a-picture");
        Browser b(fetcher);
        b.SetSize(320, 240);
        b.Navigate("http://h/p.htm");
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(dc, 320, 240);
        HGDIOBJ old = SelectObject(dc, bmp);
        b.Draw(dc);
        for (int y = 0; y < 240; y += 30) {
            b.MouseMove(10, y);
            b.LButtonDown(10, y);
            b.LButtonUp(10, y);
        }
        b.ScrollBy(0, 1 << 30);
        b.Draw(dc);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        for (const auto& r : fetcher->Requests()) EXPECT_EQ(r.url.compare(0, 7, "http://"), 0) << r.url;
    }
}
