// Web pages browsed together by two real programs: alice opens the demo's
// web document from her document tree while nobody presents, then presents;
// bob, who shows the shared browser, sees the page she shows. The programs, their X
// servers and the demo servers (with their web server) are those of
// TwoProgramsRoom.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TwoProgramsRoom.h"

namespace {

using namespace twoprograms;

// The main dialog's "filelist" tab (the document tree), the control
// panel's Co-browse button and the shared browser's address box.
constexpr int IDC_TAB_FILELIST = 1097, IDC_COBROWSE_BUTTON = 1141, IDC_WEB_ADDRESS = 32884;

// The address a program's shared browser shows ("" when it is not shown).
std::string Address(Program& p) {
  Win box;
  return p.Find("Edit", IDC_WEB_ADDRESS, &box) ? box.text : "";
}
bool BrowserShown(Program& p) {
  Win box;
  return p.Find("Edit", IDC_WEB_ADDRESS, &box);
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
  // Return) while nobody presents: the page is hers alone.
  Win tab, item;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_TAB_FILELIST, &tab); })) << "alice has no filelist tab";
  ClickWindow(a, tab);
  ASSERT_TRUE(WaitFor([&] { return DocTreeItem(a, "Quarterly review", &item); }))
      << "alice's document tree lists no Quarterly review";
  std::string hers;
  ASSERT_TRUE(WaitFor([&] {
    if (!DocTreeItem(a, "Quarterly review", &item)) return false;
    ClickWindow(a, item);
    a.x.Key(XK_Return);
    return WaitFor([&] { return (hers = Address(a)).rfind("http://", 0) == 0; }, 5000);
  })) << "alice's shared browser does not open the web document";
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

}  // namespace
