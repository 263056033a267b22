// Hooked message box: relabelled buttons by box type, an icon replaced, and
// a hook that is gone once the box closed or when no box was shown.
#include <functional>

#include "SkinTestSupport.h"
#include "dMessageBox.h"
#include "dialog_script.h"

using namespace skintest;

namespace {

std::string ItemText(HWND box, int id) {
  char text[128] = {};
  HWND item = ::GetDlgItem(box, id);
  if (!item) return "<none>";
  ::GetWindowText(item, text, sizeof text);
  return text;
}

class dMessageBoxTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(owner.Make(0, 0, 400, 300));
  }
  void TearDown() override {
    owner.DestroyWindow();
    SkinTest::TearDown();
  }
  // Runs show() (which opens a message box) and, once the box is on screen
  // and painted, inspect(box) and then a press of the button with id press.
  int WithBox(const std::function<int()>& show, const std::function<void(HWND)>& inspect, int press) {
    static dMessageBoxTest* self;
    self = this;
    m_inspect = inspect;
    m_press = press;
    m_boxes = 0;
    DialogScript script;
    script.script = [](HWND box) {
      ++self->m_boxes;
      self->m_box = box;
      ::SetTimer(NULL, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(NULL, id);
        // The box is activated hidden and shown when its loop is first idle;
        // on a slow machine the timer is due before that and comes first.
        if (!::IsWindowVisible(self->m_box)) ::ShowWindow(self->m_box, SW_SHOWNORMAL);
        ::UpdateWindow(self->m_box);
        self->m_inspect(self->m_box);
        ::PostMessage(self->m_box, WM_COMMAND, self->m_press, 0);
      });
    };
    return show();
  }
  CTestParent owner;
  std::function<void(HWND)> m_inspect;
  HWND m_box = NULL;
  int m_press = IDOK;
  int m_boxes = 0;
};

TEST_F(dMessageBoxTest, ButtonsAreRelabelledByTheBoxType) {
  struct Case {
    UINT type;
    std::vector<std::pair<UINT, const char*>> texts;
    std::vector<std::pair<int, const char*>> expect;  // button id, caption
    int press, result;
  };
  const Case cases[] = {
      // OK only: the text of id 1 goes to the single button; Escape (IDCANCEL) ends it as OK.
      {MB_OK, {{IDOK, "Fine"}}, {{IDOK, "Fine"}, {IDCANCEL, "<none>"}}, IDCANCEL, IDOK},
      // Yes/No: 6 and 7 relabelled; 1 and 2 have no buttons.
      {MB_YESNO,
       {{IDOK, "Go"}, {IDCANCEL, "Stop"}, {IDYES, "Sure"}, {IDNO, "Never"}},
       {{IDYES, "Sure"}, {IDNO, "Never"}, {IDOK, "<none>"}, {IDCANCEL, "<none>"}},
       IDNO,
       IDNO},
      // An empty text keeps the system's caption.
      {MB_OKCANCEL, {{IDOK, ""}, {IDCANCEL, "Stop"}}, {{IDOK, "OK"}, {IDCANCEL, "Stop"}}, IDOK, IDOK},
      // Ids outside 1 to 7 are ignored.
      {MB_YESNOCANCEL,
       {{0, "Zero"}, {8, "Eight"}, {9, "Nine"}, {IDYES, "Y"}},
       {{IDYES, "Y"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},
       IDYES,
       IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CdMessageBox box(&owner, "Text", "Caption", c.type);
    for (auto& t : c.texts) box.SetButtonText(t.first, t.second);
    int result = WithBox([&] { return box.DoModal(); },
                         [&](HWND b) {
                           for (auto& e : c.expect) EXPECT_EQ(e.second, ItemText(b, e.first)) << e.first;
                           EXPECT_EQ(owner.m_hWnd, ::GetWindow(b, GW_OWNER));
                         },
                         c.press);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(1, m_boxes);
  }
}

TEST_F(dMessageBoxTest, IconIsReplaced) {
  HBITMAP colour = MakeBitmap32(32, 32, [](int, int) { return 0xFFFF00FFu; });
  HBITMAP mask = ::CreateBitmap(32, 32, 1, 1, NULL);
  ICONINFO ii = {TRUE, 0, 0, mask, colour};
  HICON icon = ::CreateIconIndirect(&ii);
  ASSERT_TRUE(icon);
  CdMessageBox box(NULL, "Text", "Caption", MB_OK | MB_ICONINFORMATION);
  box.SetIcon(icon);
  WithBox([&] { return box.DoModal(); },
          [&](HWND b) {
            HWND stat = ::GetDlgItem(b, 20);
            ASSERT_TRUE(stat);
            EXPECT_EQ(icon, (HICON)::SendMessage(stat, STM_GETICON, 0, 0));
            EXPECT_EQ(RGB(255, 0, 255), PlatformTest_ClientPixel(stat, 16, 16));
            EXPECT_EQ("OK", ItemText(b, IDOK));
          },
          IDCANCEL);
  ::DestroyIcon(icon);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
}

TEST_F(dMessageBoxTest, LaterDialogsAreNotSubclassed) {
  {
    CdMessageBox box(&owner, "Text", "Caption", MB_OK);
    box.SetButtonText(IDOK, "Fine");
    WithBox([&] { return box.DoModal(); }, [](HWND b) { EXPECT_EQ("Fine", ItemText(b, IDOK)); }, IDCANCEL);
    // Closed: the hook went with it, so a later box keeps its own caption,
    // while the object still lives.
    WithBox([&] { return ::MessageBox(owner.m_hWnd, "Plain", "Plain", MB_OK); },
            [](HWND b) { EXPECT_EQ("OK", ItemText(b, IDOK)); }, IDCANCEL);
  }
  // An object that never showed its box takes its hook with it.
  {
    CdMessageBox unused(&owner, "Text", "Caption", MB_OK);
    unused.SetButtonText(IDOK, "Unused");
  }
  WithBox([&] { return ::MessageBox(owner.m_hWnd, "Plain", "Plain", MB_OK); },
          [](HWND b) { EXPECT_EQ("OK", ItemText(b, IDOK)); }, IDCANCEL);
}

TEST_F(dMessageBoxTest, EachBoxStartsWithoutTheTextsOfTheOneBefore) {
  // Two objects alive at once: the second's box is the one relabelled, and
  // deleting the first leaves the second's hook in place.
  auto* first = new CdMessageBox(&owner, "First", "Caption", MB_OKCANCEL);
  first->SetButtonText(IDCANCEL, "Old");
  CdMessageBox second(&owner, "Second", "Caption", MB_OKCANCEL);
  delete first;
  second.SetButtonText(IDOK, "New");
  WithBox([&] { return second.DoModal(); },
          [](HWND b) {
            EXPECT_EQ("New", ItemText(b, IDOK));
            EXPECT_EQ("Cancel", ItemText(b, IDCANCEL));
          },
          IDOK);
}

TEST_F(dMessageBoxTest, DialogOpenedWhileTheBoxIsUpKeepsItsCaptions) {
  static std::string inner;
  static HWND outerBox, innerBox;
  outerBox = innerBox = NULL;
  inner.clear();
  CdMessageBox box(&owner, "Outer", "Caption", MB_OKCANCEL);
  box.SetButtonText(IDOK, "Outer OK");
  DialogScript script;
  int boxes = 0;
  script.script = [&](HWND b) {
    if (b == outerBox) return;  // active again once the inner box closed
    if (++boxes == 1) {
      outerBox = b;
      // From the outer box's loop: a second box, answered as it opens.
      ::SetTimer(NULL, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(NULL, id);
        ::MessageBox(outerBox, "Inner", "Inner", MB_OKCANCEL);
        ::PostMessage(outerBox, WM_COMMAND, IDOK, 0);
      });
    } else {
      // Read once the inner box is initialised (it activates during that).
      innerBox = b;
      ::SetTimer(NULL, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(NULL, id);
        inner = ItemText(innerBox, IDOK);
        EXPECT_EQ("Outer OK", ItemText(outerBox, IDOK));
        AnswerBox(innerBox);
      });
    }
  };
  EXPECT_EQ(IDOK, box.DoModal());
  EXPECT_EQ(2, boxes);
  EXPECT_EQ("OK", inner);
}

}  // namespace
