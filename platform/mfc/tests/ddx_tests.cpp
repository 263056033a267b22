// Dialog data exchange: a round trip of every DDX kind over stand-in
// controls that answer the standard controls' messages, and the DDV
// failures (message shown, focus back on the offending control).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "afxcmn.h"
#include "dialog_script.h"
#include "platform_test.h"

namespace {
struct FakeState {
  int check = 0;
  std::vector<std::string> items;
  int sel = -1;
  int pos = 0, lo = 0, hi = 0;
  int limit = 0;
  bool selectedAll = false;
};
std::map<HWND, FakeState> g_fakes;

// One window procedure for every stand-in; the class name says which.
LRESULT CALLBACK FakeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  FakeState& s = g_fakes[h];
  char cls[32] = {};
  GetClassName(h, cls, sizeof cls);
  std::string kind = cls;
  switch (m) {
    case WM_GETDLGCODE: return kind == "FakeRadio" ? DLGC_RADIOBUTTON | DLGC_BUTTON : 0;
    case BM_GETCHECK: return s.check;
    case BM_SETCHECK: s.check = (int)w; return 0;
    case EM_LIMITTEXT: s.limit = (int)w; return 0;
    case EM_SETSEL: s.selectedAll = w == 0 && l == -1; return 0;
    case LB_ADDSTRING:
    case CB_ADDSTRING: s.items.push_back((const char*)l); return (LRESULT)s.items.size() - 1;
    case LB_GETCURSEL:
    case CB_GETCURSEL: return s.sel;
    case LB_SETCURSEL:
    case CB_SETCURSEL: s.sel = (int)w < (int)s.items.size() ? (int)w : -1; return s.sel;
    case LB_GETTEXTLEN:
    case CB_GETLBTEXTLEN: return (size_t)w < s.items.size() ? (LRESULT)s.items[w].size() : -1;
    case LB_GETTEXT:
    case CB_GETLBTEXT:
      if ((size_t)w >= s.items.size()) return -1;
      strcpy((char*)l, s.items[w].c_str());
      return (LRESULT)s.items[w].size();
    case LB_SELECTSTRING:
    case CB_SELECTSTRING:
      for (size_t i = 0; i < s.items.size(); ++i)
        if (_strnicmp(s.items[i].c_str(), (const char*)l, strlen((const char*)l)) == 0) {
          s.sel = (int)i;
          if (kind == "FakeCombo") SetWindowText(h, s.items[i].c_str());
          return (LRESULT)i;
        }
      return -1;
    case TBM_GETPOS: return s.pos;
    case TBM_SETPOS: s.pos = (int)l; return 0;
    case TBM_SETRANGEMIN: s.lo = (int)l; return 0;
    case TBM_SETRANGEMAX: s.hi = (int)l; return 0;
  }
  return DefWindowProc(h, m, w, l);
}

HWND Fake(HWND parent, const char* kind, int id, DWORD style = 0) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = FakeProc;
  wc.lpszClassName = kind;
  RegisterClass(&wc);  // once per kind; later calls fail harmlessly
  return CreateWindowEx(0, kind, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 20, 10, parent, (HMENU)(INT_PTR)id, NULL,
                        NULL);
}

class CForm : public CWnd {
 public:
  CString m_name = "abc";
  int m_count = 5;
  double m_ratio = 0.25;
  UINT m_port = 8080;
  BYTE m_level = 7;
  int m_check = 1;
  int m_radio = 1;
  int m_lbIndex = 2;
  CString m_lbText = "thr";  // selects by prefix
  CString m_cbText = "green";
  int m_cbIndex = 0;
  int m_slider = 40;
  CButton m_button;

  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_name);
    DDV_MaxChars(pDX, m_name, 8);
    DDX_Text(pDX, 11, m_count);
    DDV_MinMaxInt(pDX, m_count, 1, 10);
    DDX_Text(pDX, 12, m_ratio);
    DDX_Text(pDX, 13, m_port);
    DDX_Text(pDX, 14, m_level);
    DDX_Check(pDX, 20, m_check);
    DDX_Radio(pDX, 30, m_radio);
    DDX_LBIndex(pDX, 40, m_lbIndex);
    DDX_LBString(pDX, 41, m_lbText);
    DDX_CBString(pDX, 50, m_cbText);
    DDX_CBIndex(pDX, 51, m_cbIndex);
    DDX_Slider(pDX, 60, m_slider);
    DDV_MinMaxSlider(pDX, m_slider, 0, 100);
    DDX_Control(pDX, 70, m_button);
  }
};

class DdxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ASSERT_TRUE(form.CreateEx(0, NULL, "form", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, NULL, NULL));
    HWND f = form.m_hWnd;
    for (int id : {10, 11, 12, 13, 14}) Fake(f, "FakeEdit", id);
    Fake(f, "FakeButton", 20);
    Fake(f, "FakeRadio", 30, WS_GROUP);
    Fake(f, "FakeRadio", 31);
    Fake(f, "FakeRadio", 32);
    Fake(f, "FakeRadio", 33, WS_GROUP);  // the next group
    for (int id : {40, 41}) {
      HWND lb = Fake(f, "FakeList", id, WS_GROUP);
      for (const char* t : {"one", "two", "three"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)t);
    }
    for (int id : {50, 51}) {
      HWND cb = Fake(f, "FakeCombo", id);
      for (const char* t : {"red", "green", "blue"}) SendMessage(cb, CB_ADDSTRING, 0, (LPARAM)t);
    }
    Fake(f, "FakeSlider", 60);
    Fake(f, "FakeButton", 70);
    // Dialog order (GW_HWNDNEXT) by id, as a dialog template would give it.
    HWND prev = HWND_TOP;
    for (int id : {10, 11, 12, 13, 14, 20, 30, 31, 32, 33, 40, 41, 50, 51, 60, 70}) {
      ::SetWindowPos(Item(id), prev, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      prev = Item(id);
    }
  }
  void TearDown() override {
    form.DestroyWindow();
    g_fakes.clear();
    AfxUnlockTempMaps();
  }
  HWND Item(int id) { return ::GetDlgItem(form.m_hWnd, id); }
  std::string Text(int id) {
    CString s;
    form.GetDlgItemText(id, s);
    return (LPCTSTR)s;
  }
  CForm form;
};

TEST_F(DdxTest, RoundTripOfEveryKind) {
  ASSERT_TRUE(form.UpdateData(FALSE));
  EXPECT_EQ(Text(10), "abc");
  EXPECT_EQ(g_fakes[Item(10)].limit, 8);  // DDV_MaxChars limits the edit
  EXPECT_EQ(Text(11), "5");
  EXPECT_EQ(Text(12), "0.25");
  EXPECT_EQ(Text(13), "8080");
  EXPECT_EQ(Text(14), "7");
  EXPECT_EQ(g_fakes[Item(20)].check, 1);
  EXPECT_EQ(g_fakes[Item(30)].check, 0);
  EXPECT_EQ(g_fakes[Item(31)].check, 1);
  EXPECT_EQ(g_fakes[Item(33)].check, 0);  // another group: untouched
  EXPECT_EQ(g_fakes[Item(40)].sel, 2);
  EXPECT_EQ(g_fakes[Item(41)].sel, 2);
  EXPECT_EQ(g_fakes[Item(50)].sel, 1);
  EXPECT_EQ(g_fakes[Item(51)].sel, 0);
  EXPECT_EQ(g_fakes[Item(60)].pos, 40);
  EXPECT_EQ(g_fakes[Item(60)].hi, 100);
  EXPECT_EQ(form.m_button.m_hWnd, Item(70));  // DDX_Control subclassed it

  form.SetDlgItemText(10, "Zed");
  form.SetDlgItemText(11, " 9 ");
  form.SetDlgItemText(12, "-1.5e3");
  form.SetDlgItemText(13, "65535");
  form.SetDlgItemText(14, "255");
  SendMessage(Item(20), BM_SETCHECK, BST_INDETERMINATE, 0);
  form.CheckRadioButton(30, 32, 32);
  SendMessage(Item(40), LB_SETCURSEL, 0, 0);
  SendMessage(Item(41), LB_SETCURSEL, 1, 0);
  SendMessage(Item(50), CB_SETCURSEL, 2, 0);
  form.SetDlgItemText(50, "");  // no edit text: the selected item counts
  SendMessage(Item(51), CB_SETCURSEL, 2, 0);
  g_fakes[Item(60)].pos = 77;
  ASSERT_TRUE(form.UpdateData(TRUE));
  EXPECT_STREQ(form.m_name, "Zed");
  EXPECT_EQ(form.m_count, 9);
  EXPECT_DOUBLE_EQ(form.m_ratio, -1500.0);
  EXPECT_EQ(form.m_port, 65535u);
  EXPECT_EQ(form.m_level, 255);
  EXPECT_EQ(form.m_check, BST_INDETERMINATE);
  EXPECT_EQ(form.m_radio, 2);
  EXPECT_EQ(form.m_lbIndex, 0);
  EXPECT_STREQ(form.m_lbText, "two");
  EXPECT_STREQ(form.m_cbText, "blue");
  EXPECT_EQ(form.m_cbIndex, 2);
  EXPECT_EQ(form.m_slider, 77);
  form.m_button.UnsubclassWindow();
}

TEST_F(DdxTest, FailuresShowTheirMessageAndRefocus) {
  ASSERT_TRUE(form.UpdateData(FALSE));
  struct Case {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {11, "abc", "Please enter an integer."},
      {11, "11", "Please enter an integer between 1 and 10."},
      {11, "99999999999", "Please enter an integer."},
      {10, "123456789", "Enter no more than 8 characters."},
      {12, "1,5", "Please enter a number."},
      {13, "-1", "Please enter a positive integer."},
      {14, "256", "Please enter an integer between 0 and 255."},
  };
  // Presses the first button of every message box and keeps the box's text.
  std::vector<std::string> boxTexts;
  DialogScript boxes;
  boxes.script = [&](HWND box) {
    boxTexts.push_back(BoxText(box));
    AnswerBox(box);
  };
  for (const Case& c : cases) {
    CString keep;
    form.GetDlgItemText(c.id, keep);
    form.SetDlgItemText(c.id, c.text);
    g_fakes[Item(c.id)].selectedAll = false;
    EXPECT_FALSE(form.UpdateData(TRUE)) << c.text;
    EXPECT_EQ(::GetFocus(), Item(c.id)) << c.text;
    EXPECT_TRUE(g_fakes[Item(c.id)].selectedAll) << c.text;  // the text is selected for retyping
    EXPECT_EQ(boxTexts, std::vector<std::string>{c.message}) << c.text;  // one message box, this text
    boxTexts.clear();
    form.SetDlgItemText(c.id, keep);
  }
  EXPECT_TRUE(form.UpdateData(TRUE));
  EXPECT_TRUE(boxTexts.empty());
  form.m_button.UnsubclassWindow();
}

TEST_F(DdxTest, SliderWrapper) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.SubclassDlgItem(60, &form));
  slider.SetRange(5, 50, TRUE);
  slider.SetPos(7);
  EXPECT_EQ(g_fakes[Item(60)].lo, 5);
  EXPECT_EQ(g_fakes[Item(60)].hi, 50);
  EXPECT_EQ(slider.GetPos(), 7);
  slider.UnsubclassWindow();
}

}  // namespace
