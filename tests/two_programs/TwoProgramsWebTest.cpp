// Web pages browsed together by real programs: alice opens the demo's web
// document from her document tree while nobody presents, then presents;
// bob, who shows the shared browser, sees the page she shows. And carol,
// who comes while alice shows two pages, is given them as they stand. The
// programs, their X servers and the demo servers (with their web server)
// are those of TwoProgramsRoom.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TwoProgramsRoom.h"

namespace {

using namespace twoprograms;

// The main dialog's "filelist" tab (the document tree), the control
// panel's Co-browse button, the shared browser's address box and tabs.
constexpr int IDC_TAB_FILELIST = 1097, IDC_COBROWSE_BUTTON = 1141, IDC_WEB_ADDRESS = 32884, IDC_WEB_TABS = 12345;
// A page through a program's web engine: its sandboxed web process may
// take a minute and more to start and load on a machine at a load of 40.
constexpr int kPageMs = 120000;

// The address a program's shared browser shows ("" when it is not shown).
std::string Address(Program& p) {
  Win box;
  return p.Find("Edit", IDC_WEB_ADDRESS, &box) ? box.text : "";
}
bool BrowserShown(Program& p) {
  Win box;
  return p.Find("Edit", IDC_WEB_ADDRESS, &box);
}

// The shared browser shown in a program's main area (Co-browse): a first
// press while the main area shows documents picked from a menu brings the
// video back, a second one the browser.
bool ShowBrowser(Program& p) {
  Win cobrowse;
  return WaitFor([&] {
    if (BrowserShown(p)) return true;
    if (!p.Find("Button", IDC_COBROWSE_BUTTON, &cobrowse)) return false;
    ClickWindow(p, cobrowse);
    return WaitFor([&] { return BrowserShown(p); }, 10000);
  });
}

// The screen's pixels of the page a program's shared browser shows (below
// its tabs), and of its tab strip.
std::vector<uint32_t> PagePixels(Program& p) {
  Win tabs;
  if (!p.Find("", IDC_WEB_TABS, &tabs)) return {};
  int x = tabs.left, y = tabs.bottom + 2;
  p.ToScreen(x, y);
  return p.x.Pixels(x, y, tabs.Width(), 200);
}
std::vector<uint32_t> TabPixels(Program& p, int width) {
  Win tabs;
  if (!p.Find("", IDC_WEB_TABS, &tabs)) return {};
  int x = tabs.left, y = tabs.top;
  p.ToScreen(x, y);
  return p.x.Pixels(x, y, std::min(width, tabs.Width()), tabs.Height());
}

// A text of the language the programs show (VELMORA_ROOM_LANGUAGE), as
// their language file has it ("" when it has none).
std::string LangText(const std::string& key) {
  const char* language = getenv("VELMORA_ROOM_LANGUAGE");
  const bool chinese = language && std::string(language).find("Chinese") != std::string::npos;
  std::ifstream in(std::string(VELMORA_BIN_DIR) + "/Lng/" + (chinese ? "SimplifiedChinese.ini" : "English.ini"));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
  }
  return "";
}

// The tip a program shows at its shared browser's address box: its text
// ("" when none shows), and whether it lies against the box.
std::string AddressTip(Program& p, bool* atBox = nullptr) {
  Win box;
  if (atBox) *atBox = false;
  if (!p.Find("Edit", IDC_WEB_ADDRESS, &box)) return "";
  std::string text;
  for (const Win& w : p.Windows()) {
    if (w.cls.find("tooltips") == std::string::npos || w.text.empty() || w.Width() <= 0) continue;
    const bool at = (w.top == box.bottom + 2 || w.bottom == box.top - 2) && w.left < box.right && w.right > box.left;
    if (text.empty() || at) text = w.text;
    if (at) {
      if (atBox) *atBox = true;
      break;
    }
  }
  return text;
}

// The document tree, once it lists the item.
bool DocTreeItem(Program& p, const std::string& name, Win* item) {
  for (const Win& w : p.Windows()) {
    if (w.cls != "SysTreeView32" || w.id == IDC_PARTICIPANT_TREE || w.Width() <= 0) continue;
    for (const std::string& l : p.Ask("rects " + w.hwnd)) {
      std::istringstream in(l);
      std::string tag, text;
      Win r;
      in >> tag >> r.left >> r.top >> r.right >> r.bottom;
      if (tag != "R" || !in) continue;
      std::getline(in, text);
      if (Unescaped(text.empty() ? text : text.substr(1)) != name || r.Width() <= 0) continue;
      *item = r;
      return true;
    }
  }
  return false;
}

TEST(APageOpenedBeforePresenting, ReachesTheOthersOnceSheBecomesPresenter) {
  struct Folder {
    std::string path;
    ~Folder() {
      if (!path.empty() && !testing::Test::HasFailure()) fs::remove_all(path);
    }
  } folder;
  Room r;
  r.withoutScript = true;
  const bool up = r.SetUp();
  folder.path = r.tmp;
  ASSERT_TRUE(up) << r.why;
  Program& a = r.alice;
  Program& b = r.bob;

  // alice opens the web document from her tree (its item clicked, then
  // Return) while nobody presents: the page is hers alone. The Return
  // shows her shared browser at once; its address shows once the web
  // engine has the page, which may take a minute on a busy machine (another
  // Return meanwhile would open the page anew).
  Win tab, item;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_TAB_FILELIST, &tab); })) << "alice has no filelist tab";
  ClickWindow(a, tab);
  ASSERT_TRUE(WaitFor([&] { return DocTreeItem(a, "Quarterly review", &item); }))
      << "alice's document tree lists no Quarterly review";
  ASSERT_TRUE(WaitFor([&] {
    if (!DocTreeItem(a, "Quarterly review", &item)) return false;
    ClickWindow(a, item);
    a.x.Key(XK_Return);
    return WaitFor([&] { return BrowserShown(a); }, 5000);
  })) << "alice's Return on the web document does not show her shared browser";
  std::string hers;
  ASSERT_TRUE(WaitFor([&] { return (hers = Address(a)).rfind("http://", 0) == 0; }, kPageMs))
      << "alice's shared browser does not open the web document: its address box shows [" << hers << "]";
  ASSERT_NE(std::string::npos, hers.find("temp_ppt.htm")) << hers;
  // bob shows the shared browser in his main area (Co-browse): empty.
  Win cobrowse;
  ASSERT_TRUE(WaitFor([&] {
    if (BrowserShown(b)) return true;
    if (!b.Find("Button", IDC_COBROWSE_BUTTON, &cobrowse)) return false;
    ClickWindow(b, cobrowse);
    return WaitFor([&] { return BrowserShown(b); }, 10000);
  })) << "bob's Co-browse button does not show the shared browser";
  EXPECT_EQ("", Address(b)) << "bob's browser shows a page before alice presents";

  // She presents: bob's shared browser shows her page.
  Win present;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_PRESENT_BUTTON, &present); }));
  ClickWindow(a, present);
  std::string his;
  const bool addressed = WaitFor([&] { return (his = Address(b)) == hers; });
  // The page drawn below his address box: its red picture (the double's,
  // 64 x 48 in 220, 40, 40).
  int red = 0;
  const bool drawn = addressed && WaitFor([&] {
                       Win box;
                       if (!b.Find("Edit", IDC_WEB_ADDRESS, &box)) return false;
                       int x = std::max(0, box.left - 120), y = box.bottom + 30;
                       b.ToScreen(x, y);
                       red = NearColour(b.x.Pixels(x, y, box.Width() + 150, 300), 0xDC2828);
                       return red >= 1500;
                     });
  SaveScreens("web_presented_late", {&a, &b});
  EXPECT_TRUE(addressed) << "bob's browser shows [" << his << "], alice's " << hers;
  EXPECT_TRUE(drawn) << "bob's browser draws " << red << " pixels of the page's red picture";
}

// alice presents and shows two pages (the second opened from the first, as
// a link opens a new window); bob follows her. carol comes later: her
// shared browser shows alice's two tabs, the page alice shows with its
// picture, and follows alice on to her other tab.
TEST(PagesShownBeforeSomeoneCame, ReachHimAsTheyStand) {
  struct Folder {
    std::string path;
    ~Folder() {
      if (!path.empty() && !testing::Test::HasFailure()) fs::remove_all(path);
    }
  } folder;
  Room r;
  r.withoutScript = true;
  const bool up = r.SetUp();
  folder.path = r.tmp;
  ASSERT_TRUE(up) << r.why;
  ASSERT_NE(r.webPort, 0) << "the demo servers have no web server";
  Program& a = r.alice;
  Program& b = r.bob;
  Program& c = r.carol;

  // alice presents.
  Win present;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_PRESENT_BUTTON, &present); }));
  ClickWindow(a, present);
  const std::regex presents("GMnFrm::OnLeadingStatus [0-9]+ 2 ");
  ASSERT_TRUE(WaitFor([&] { return std::regex_search(a.ReadFile("log/Velmora.log"), presents); }))
      << "alice does not present";
  ASSERT_TRUE(ShowBrowser(a)) << "alice's Co-browse button does not show the shared browser";
  ASSERT_TRUE(ShowBrowser(b)) << "bob's Co-browse button does not show the shared browser";

  // She types the address of a page into her box; bob follows.
  const std::string first = "http://127.0.0.1:" + std::to_string(r.webPort) + "/opens-deck.htm";
  Win box;
  ASSERT_TRUE(a.Find("Edit", IDC_WEB_ADDRESS, &box));
  ClickWindow(a, box);
  a.x.Type(first);
  a.x.Key(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return Address(a) == first && Address(b) == first; }, kPageMs))
      << "alice's box shows [" << Address(a) << "], bob's [" << Address(b) << "]";
  // A click in her page, once it shows, opens the deck in a second tab.
  int blue = 0;
  ASSERT_TRUE(WaitFor([&] { return (blue = NearColour(PagePixels(a), 0x2850DC)) >= 5000; }, kPageMs))
      << "alice's page shows " << blue << " blue pixels";
  Win tabs;
  ASSERT_TRUE(a.Find("", IDC_WEB_TABS, &tabs));
  Win page = tabs;
  page.top = tabs.bottom + 40, page.bottom = page.top + 20;
  ClickWindow(a, page);
  std::string deck;
  ASSERT_TRUE(WaitFor([&] { return (deck = Address(a)).find("/temp_ppt.htm") != std::string::npos; }, kPageMs))
      << "alice's click in her page opens no second page: her box shows [" << deck << "]";
  ASSERT_TRUE(WaitFor([&] { return Address(b) == deck; }, kPageMs)) << "bob's box shows [" << Address(b) << "]";

  // carol comes, and shows the shared browser: alice's pages, as they stand.
  ASSERT_TRUE(r.Join(c)) << r.why;
  ASSERT_TRUE(ShowBrowser(c)) << "carol's Co-browse button does not show the shared browser";
  const bool addressed = WaitFor([&] { return Address(c) == deck; }, kPageMs);
  int red = 0;
  const bool drawn = addressed && WaitFor([&] { return (red = NearColour(PagePixels(c), 0xDC2828)) >= 1500; }, kPageMs);
  // Her tabs, titled from the pages, as alice's are (the buttons at the
  // strip's right end left out).
  Win aliceTabs, carolTabs;
  int same = 0, all = 0;
  auto tabsAlike = [&] {
    if (!a.Find("", IDC_WEB_TABS, &aliceTabs) || !c.Find("", IDC_WEB_TABS, &carolTabs)) return false;
    const int w = std::min(aliceTabs.Width(), carolTabs.Width()) - 80;
    const std::vector<uint32_t> hers = TabPixels(a, w), mine = TabPixels(c, w);
    if (hers.empty() || hers.size() != mine.size()) return false;
    all = int(hers.size()), same = 0;
    for (size_t i = 0; i < hers.size(); i++) same += hers[i] == mine[i];
    return same >= all * 99 / 100;
  };
  const bool tabbed = drawn && WaitFor(tabsAlike, kPageMs);
  SaveScreens("web_late_comer", {&a, &b, &c});
  ASSERT_TRUE(addressed) << "carol's browser shows [" << Address(c) << "], alice's " << deck;
  EXPECT_TRUE(drawn) << "carol's browser draws " << red << " pixels of the deck's red picture";
  EXPECT_TRUE(tabbed) << "carol's tabs match alice's in " << same << " of " << all << " pixels";

  // alice goes back to her first tab: carol's browser follows.
  Win tab = aliceTabs;
  tab.right = tab.left + 40;
  ClickWindow(a, tab);
  EXPECT_TRUE(
      WaitFor([&] { return Address(c) == first && (blue = NearColour(PagePixels(c), 0x2850DC)) >= 5000; }, kPageMs))
      << "carol's browser shows [" << Address(c) << "] with " << blue << " blue pixels; alice's shows [" << Address(a)
      << "]";
}

// alice, presenting, shows a page both see, then clicks its link, which
// the web server sends on to an address of more than 300 bytes: bob's
// shared browser cannot follow. He stays on the page he has and a tip at
// his address box says why; hers says the others do not follow. The chat is
// hidden in both rooms.
TEST(APageTheOthersCannotFollow, IsToldToTheFollowerAtHisAddressBox) {
  struct Folder {
    std::string path;
    ~Folder() {
      if (!path.empty() && !testing::Test::HasFailure()) fs::remove_all(path);
    }
  } folder;
  Room r;
  r.withoutScript = true;
  const bool up = r.SetUp();
  folder.path = r.tmp;
  ASSERT_TRUE(up) << r.why;
  ASSERT_NE(r.webPort, 0) << "the demo servers have no web server";
  Program& a = r.alice;
  Program& b = r.bob;
  const std::string notFollowed = LangText("CTRLS_WEBNOTFOLLOWEDLONG"), notSent = LangText("CTRLS_WEBNOTSENTLONG");
  ASSERT_FALSE(notFollowed.empty() || notSent.empty()) << "the language file lacks the texts";

  Win present;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_PRESENT_BUTTON, &present); }));
  ClickWindow(a, present);
  const std::regex presents("GMnFrm::OnLeadingStatus [0-9]+ 2 ");
  ASSERT_TRUE(WaitFor([&] { return std::regex_search(a.ReadFile("log/Velmora.log"), presents); }))
      << "alice does not present";
  ASSERT_TRUE(ShowBrowser(a)) << "alice's Co-browse button does not show the shared browser";
  ASSERT_TRUE(ShowBrowser(b)) << "bob's Co-browse button does not show the shared browser";
  Win chat;
  ASSERT_FALSE(b.Find("RichEdit", IDC_CHAT_INPUT, &chat)) << "bob's chat shows: the test wants it hidden";

  // A page both show.
  const std::string site = "http://127.0.0.1:" + std::to_string(r.webPort), first = site + "/leads-long.htm";
  auto type = [&](const std::string& address) {
    Win box;
    if (!a.Find("Edit", IDC_WEB_ADDRESS, &box)) return false;
    ClickWindow(a, box);
    a.x.Key(XK_End);
    for (size_t i = Address(a).size() + 2; i > 0; i--) a.x.Key(XK_BackSpace);
    if (!WaitFor([&] { return Address(a).empty(); })) return false;
    a.x.Type(address);
    a.x.Key(XK_Return);
    return true;
  };
  ASSERT_TRUE(type(first));
  ASSERT_TRUE(WaitFor([&] { return Address(a) == first && Address(b) == first; }, kPageMs))
      << "alice's box shows [" << Address(a) << "], bob's [" << Address(b) << "]";

  // Its link, once it shows, leads on to a long address.
  int orange = 0;
  ASSERT_TRUE(WaitFor([&] { return (orange = NearColour(PagePixels(a), 0xE07820)) >= 5000; }, kPageMs))
      << "alice's page shows " << orange << " orange pixels";
  ASSERT_TRUE(WaitFor([&] { return (orange = NearColour(PagePixels(b), 0xE07820)) >= 5000; }, kPageMs))
      << "bob's page shows " << orange << " orange pixels";
  Win tabs;
  ASSERT_TRUE(a.Find("", IDC_WEB_TABS, &tabs));
  Win page = tabs;
  page.top = tabs.bottom + 40, page.bottom = page.top + 20;
  ClickWindow(a, page);
  std::string hers;
  ASSERT_TRUE(WaitFor([&] { return (hers = Address(a)).find("/long/") != std::string::npos; }, kPageMs))
      << "alice's page does not reach the long address: her box shows [" << hers << "]";
  ASSERT_GE(hers.size(), 300u);
  bool hisAtBox = false, herAtBox = false;
  std::string his, her;
  const bool told = WaitFor([&] { return (his = AddressTip(b, &hisAtBox)) == notFollowed; }, kPageMs);
  her = AddressTip(a, &herAtBox);
  // Her page there drawn (green), his the one he had (orange).
  int green = 0;
  EXPECT_TRUE(WaitFor([&] { return (green = NearColour(PagePixels(a), 0x28A050)) >= 5000; }, kPageMs))
      << "alice's page shows " << green << " green pixels";
  EXPECT_GE(NearColour(PagePixels(b), 0xE07820), 5000) << "bob's page is not the one he had";
  SaveScreens("web_left_behind", {&a, &b});
  EXPECT_TRUE(told) << "bob's tip reads [" << his << "]";
  EXPECT_TRUE(hisAtBox) << "bob's tip is not at his address box";
  EXPECT_EQ(notSent, her);
  EXPECT_TRUE(herAtBox) << "alice's tip is not at her address box";
  EXPECT_EQ(first, Address(b)) << "bob's browser left the page he had";
  // Once, in his log too.
  const std::string log = b.ReadFile("log/Velmora.log");
  size_t lines = 0;
  for (size_t at = 0; (at = log.find("not followed: an address of 260 bytes or more", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(1u, lines) << "bob's log tells " << lines << " times";
}

}  // namespace
