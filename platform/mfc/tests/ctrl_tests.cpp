// Dialogs over the dialog manager (modal from a template, modeless from the
// resource tables, OK validating), the common-control wrappers, window
// tooltips through OnToolHitTest, the bitmap button and the common dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "afxdlgs.h"
#include "dialog_script.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "restable.h"

namespace {
const UINT IDD_FORM = 500, IDC_VALUE = 501;

class MfcControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PlatformTest_UseHeadlessDisplay(); }
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, NULL, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, NULL, NULL));
  }
  void TearDown() override {
    PlatformTest_UseRealClock();
    dialogs.script = nullptr;
    parent.DestroyWindow();
    PlatformTest_RunUntilIdle();
    AfxUnlockTempMaps();
  }
  DialogScript dialogs;  // runs a script on each dialog or message box as it activates
  CWnd parent;
};

// ---- dialogs ------------------------------------------------------------------------

const DLGITEMDEF kFormItems[] = {
    {"Edit", "", IDC_VALUE, WS_BORDER | WS_TABSTOP, 0, 5, 5, 60, 12},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5, 25, 40, 14},
    {"Button", "Cancel", IDCANCEL, WS_TABSTOP, 0, 50, 25, 40, 14},
};
DLGDEF FormDef() {
  DLGDEF d = {};
  d.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  d.cx = 100, d.cy = 45;
  d.title = "Form";
  d.items = kFormItems;
  d.itemCount = 3;
  return d;
}

class CFormDlg : public CDialog {
 public:
  CFormDlg() : CDialog(IDD_FORM) {}
  int m_value = 3;
  std::vector<std::string> m_log;
  std::function<void(CFormDlg*)> m_onInit;
  std::function<void(CFormDlg*)> m_onStep;  // runs on each WM_APP
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_VALUE, m_value);
    DDV_MinMaxInt(pDX, m_value, 1, 9);
  }
  BOOL OnInitDialog() override {
    m_log.push_back("init");
    CDialog::OnInitDialog();
    if (m_onInit) m_onInit(this);
    return TRUE;
  }
  void OnCancel() override {
    m_log.push_back("cancel");
    CDialog::OnCancel();
  }
  afx_msg LRESULT OnStep(WPARAM, LPARAM) {
    if (m_onStep) m_onStep(this);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
  ON_MESSAGE(WM_APP, OnStep)
END_MESSAGE_MAP()

TEST_F(MfcControls, ModalDialogsEndThroughOkCancelAndEndDialog) {
  ResourceTable res;
  res.Dialog(IDD_FORM, FormDef());
  const DLGDEF def = FormDef();
  std::vector<BYTE> tmpl(BuildDialogTemplate(&def, nullptr, 0));
  BuildDialogTemplate(&def, tmpl.data(), (DWORD)tmpl.size());
  struct Case {
    const char* name;
    bool fromMemory;
    std::vector<const char*> typed;  // one text per OK press; "" presses Cancel
    INT_PTR want;
    int value;
    int boxes;  // validation messages shown
  } cases[] = {
      {"ok", false, {"7"}, IDOK, 7, 0},
      {"ok from memory", true, {"8"}, IDOK, 8, 0},
      {"invalid then ok", false, {"12", "4"}, IDOK, 4, 1},
      {"cancel", false, {""}, IDCANCEL, 3, 0},
  };
  for (const Case& c : cases) {
    CFormDlg dlg;
    dlg.m_pParentWnd = &parent;
    if (c.fromMemory) dlg.InitModalIndirect(tmpl.data(), &parent);
    size_t step = 0;
    int boxes = 0;
    dlg.m_onInit = [&](CFormDlg* d) {
      EXPECT_EQ(d->GetDlgItemInt(IDC_VALUE), 3u);  // UpdateData(FALSE) filled the edit
      EXPECT_FALSE(parent.IsWindowEnabled());      // the owner is disabled while it runs
      d->PostMessage(WM_APP);
    };
    dialogs.script = [&](HWND box) {  // the validation message (the form itself activates too)
      if (GetDlgItem(box, IDC_VALUE)) return;
      ++boxes;
      AnswerBox(box);
    };
    // Each step types the next text and presses OK (or Cancel); a dialog
    // still open after the last step ends with -2.
    dlg.m_onStep = [&](CFormDlg* d) {
      if (step == c.typed.size()) {
        d->EndDialog(-2);
        return;
      }
      const char* t = c.typed[step++];
      if (*t) d->SetDlgItemText(IDC_VALUE, t);
      d->SendMessage(WM_COMMAND, *t ? IDOK : IDCANCEL);
      if (d->m_bModal) d->PostMessage(WM_APP);
    };
    EXPECT_EQ(dlg.DoModal(), c.want) << c.name;
    EXPECT_EQ(dlg.m_value, c.value) << c.name;
    EXPECT_EQ(boxes, c.boxes) << c.name;
    EXPECT_EQ(dlg.m_hWnd, nullptr) << c.name;
    EXPECT_TRUE(parent.IsWindowEnabled()) << c.name;
    EXPECT_EQ(dlg.m_log.front(), "init") << c.name;
  }
  CDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(MfcControls, AModalDialogItsInitDidNotMoveOpensCentredOverItsOwnerInsideTheWorkArea) {
  ResourceTable res;
  res.Dialog(IDD_FORM, FormDef());
  const RECT monitor{0, 0, 1280, 1024};
  PlatformTest_SetMonitors(&monitor, 1);
  struct Case {
    const char* name;
    RECT owner;
    bool ownerShown;
    int initSize;  // > 0: OnInitDialog resizes the dialog to initSize x initSize
    POINT initMove;  // x >= 0: OnInitDialog moves the dialog there
    POINT want;      // top-left; x < 0: centred over the owner at the template's size
  } cases[] = {
      {"template size over the owner", {100, 100, 500, 400}, true, 0, {-1, 0}, {-1, 0}},
      {"resized by its init, centred at its new size", {100, 100, 500, 400}, true, 200, {-1, 0}, {200, 150}},
      {"moved by its init, left there", {100, 100, 500, 400}, true, 200, {5, 7}, {5, 7}},
      {"owner past the corner, kept inside", {1100, 900, 1400, 1100}, true, 200, {-1, 0}, {1080, 824}},
      {"owner hidden, over the work area", {100, 100, 500, 400}, false, 200, {-1, 0}, {540, 412}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent.SetWindowPos(nullptr, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                        c.owner.bottom - c.owner.top, SWP_NOZORDER | SWP_NOACTIVATE);
    parent.ShowWindow(c.ownerShown ? SW_SHOWNA : SW_HIDE);
    CFormDlg dlg;
    dlg.m_pParentWnd = &parent;
    dlg.m_onInit = [&](CFormDlg* d) {
      if (c.initSize > 0)
        d->SetWindowPos(nullptr, 0, 0, c.initSize, c.initSize, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (c.initMove.x >= 0)
        d->SetWindowPos(nullptr, c.initMove.x, c.initMove.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      d->PostMessage(WM_APP);
    };
    CRect shown;
    dlg.m_onStep = [&](CFormDlg* d) {
      d->GetWindowRect(&shown);
      d->EndDialog(IDOK);
    };
    dlg.DoModal();
    POINT want = c.want;
    if (want.x < 0) {
      want.x = c.owner.left + (c.owner.right - c.owner.left - shown.Width()) / 2;
      want.y = c.owner.top + (c.owner.bottom - c.owner.top - shown.Height()) / 2;
    }
    EXPECT_EQ(shown.TopLeft(), CPoint(want));
  }
  parent.ShowWindow(SW_SHOWNA);
}

TEST_F(MfcControls, ModelessDialogFromTheResourceTable) {
  ResourceTable res;
  res.Dialog(IDD_FORM, FormDef());
  CFormDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_FORM, &parent));
  EXPECT_EQ(dlg.m_log, std::vector<std::string>{"init"});
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
  EXPECT_EQ(dlg.GetDlgItemInt(IDC_VALUE), 3u);
  dlg.SetDlgItemText(IDC_VALUE, "6");
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_value, 6);
  // Escape reaches OnCancel through the dialog manager.
  MSG msg = {dlg.GetDlgItem(IDC_VALUE)->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1};
  EXPECT_TRUE(dlg.PreTranslateMessage(&msg));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(dlg.m_log, (std::vector<std::string>{"init", "cancel"}));
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  CDialog missing;
  EXPECT_FALSE(missing.Create(999, &parent));
  EXPECT_EQ(missing.m_hWnd, nullptr);
}
// Every DDX kind against the platform's own controls in a dialog.
class CAllKindsDlg : public CDialog {
 public:
  CString m_text = "hello";
  int m_number = 42, m_check = 1, m_radio = 2, m_lbIndex = 1, m_cbIndex = 2, m_slider = 30;
  CString m_cbText = "green";
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_text);
    DDX_Text(pDX, 11, m_number);
    DDX_Check(pDX, 12, m_check);
    DDX_Radio(pDX, 13, m_radio);
    DDX_LBIndex(pDX, 16, m_lbIndex);
    DDX_CBIndex(pDX, 17, m_cbIndex);
    DDX_CBString(pDX, 18, m_cbText);
    DDX_Slider(pDX, 19, m_slider);
    DDV_MinMaxSlider(pDX, m_slider, 0, 50);
  }
  BOOL OnInitDialog() override {
    for (int id : {16, 17, 18})
      for (const char* t : {"red", "green", "blue"})
        SendDlgItemMessage(id, id == 16 ? LB_ADDSTRING : CB_ADDSTRING, 0, (LPARAM)t);
    return CDialog::OnInitDialog();
  }
};

TEST_F(MfcControls, DataExchangeWithThePlatformControls) {
  static const DLGITEMDEF items[] = {
      {"Edit", "", 10, WS_BORDER | WS_TABSTOP, 0, 5, 5, 60, 12},
      {"Edit", "", 11, WS_BORDER | WS_TABSTOP, 0, 70, 5, 30, 12},
      {"Button", "Check", 12, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 5, 20, 60, 10},
      {"Button", "A", 13, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 5, 32, 30, 10},
      {"Button", "B", 14, BS_AUTORADIOBUTTON, 0, 40, 32, 30, 10},
      {"Button", "C", 15, BS_AUTORADIOBUTTON, 0, 75, 32, 30, 10},
      {"ListBox", "", 16, WS_BORDER | WS_GROUP | WS_TABSTOP, 0, 5, 45, 50, 30},
      {"ComboBox", "", 17, CBS_DROPDOWNLIST | WS_TABSTOP, 0, 60, 45, 50, 60},
      {"ComboBox", "", 18, CBS_DROPDOWN | WS_TABSTOP, 0, 115, 45, 50, 60},
      {TRACKBAR_CLASS, "", 19, WS_TABSTOP, 0, 5, 80, 100, 15},
  };
  DLGDEF def = {};
  def.style = WS_POPUP | WS_CAPTION;
  def.cx = 170, def.cy = 100;
  def.items = items;
  def.itemCount = 10;
  std::vector<BYTE> tmpl(BuildDialogTemplate(&def, nullptr, 0));
  BuildDialogTemplate(&def, tmpl.data(), (DWORD)tmpl.size());
  CAllKindsDlg dlg;
  ASSERT_TRUE(dlg.CreateIndirect(tmpl.data(), &parent));
  auto text = [&](int id) {
    CString t;
    dlg.GetDlgItemText(id, t);
    return std::string((LPCTSTR)t);
  };
  EXPECT_EQ(text(10), "hello");
  EXPECT_EQ(text(11), "42");
  EXPECT_EQ(dlg.IsDlgButtonChecked(12), 1u);
  EXPECT_EQ(dlg.GetCheckedRadioButton(13, 15), 15);
  EXPECT_EQ(dlg.SendDlgItemMessage(16, LB_GETCURSEL), 1);
  EXPECT_EQ(dlg.SendDlgItemMessage(17, CB_GETCURSEL), 2);
  EXPECT_EQ(text(18), "green");
  EXPECT_EQ(dlg.SendDlgItemMessage(19, TBM_GETPOS), 30);
  EXPECT_EQ(dlg.SendDlgItemMessage(19, TBM_GETRANGEMAX), 50);

  dlg.SetDlgItemText(10, "bye");
  dlg.SetDlgItemText(11, "-7");
  dlg.CheckDlgButton(12, BST_UNCHECKED);
  dlg.CheckRadioButton(13, 15, 13);
  dlg.SendDlgItemMessage(16, LB_SETCURSEL, 2);
  dlg.SendDlgItemMessage(17, CB_SETCURSEL, 0);
  dlg.SetDlgItemText(18, "purple");  // typed, not in the list
  dlg.SendDlgItemMessage(19, TBM_SETPOS, TRUE, 12);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_STREQ(dlg.m_text, "bye");
  EXPECT_EQ(dlg.m_number, -7);
  EXPECT_EQ(dlg.m_check, 0);
  EXPECT_EQ(dlg.m_radio, 0);
  EXPECT_EQ(dlg.m_lbIndex, 2);
  EXPECT_EQ(dlg.m_cbIndex, 0);
  EXPECT_STREQ(dlg.m_cbText, "purple");
  EXPECT_EQ(dlg.m_slider, 12);
  dlg.DestroyWindow();
}

// ---- common-control wrappers -------------------------------------------------------

TEST_F(MfcControls, CommonControlWrappers) {
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24, 2, 2));
  CBitmap strip;
  ASSERT_TRUE(strip.CreateBitmap(32, 16, 1, 32, nullptr));
  EXPECT_EQ(images.Add(&strip, (CBitmap*)nullptr), 0);
  EXPECT_EQ(images.GetImageCount(), 2);

  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 150, 120), &parent, 10));
  HTREEITEM root = tree.InsertItem("Rooms");
  HTREEITEM a = tree.InsertItem("Lobby", root);
  HTREEITEM b = tree.InsertItem("Stage", 1, 1, root);
  tree.SetItemData(b, 77);
  tree.Expand(root, TVE_EXPAND);
  tree.SelectItem(b);
  EXPECT_EQ(tree.GetCount(), 3u);
  EXPECT_EQ(tree.GetRootItem(), root);
  EXPECT_EQ(tree.GetChildItem(root), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetParentItem(b), root);
  EXPECT_EQ(tree.GetSelectedItem(), b);
  EXPECT_STREQ(tree.GetItemText(b), "Stage");
  EXPECT_EQ(tree.GetItemData(b), 77u);
  EXPECT_NE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
  EXPECT_TRUE(tree.SetItemText(a, std::string(300, 'x').c_str()));
  EXPECT_EQ(tree.GetItemText(a).GetLength(), 300);  // longer than the first buffer
  tree.SetImageList(&images, TVSIL_NORMAL);
  EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL)->m_hImageList, images.m_hImageList);
  EXPECT_TRUE(tree.DeleteItem(a));
  EXPECT_EQ(tree.GetCount(), 2u);

  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 130, 200, 160), &parent, 11));
  for (const char* t : {"Chat", "Video", "Files"}) tabs.InsertItem(tabs.GetItemCount(), t);
  tabs.SetCurSel(1);
  EXPECT_EQ(tabs.GetItemCount(), 3);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_TRUE(tabs.DeleteItem(0));
  EXPECT_EQ(tabs.GetItemCount(), 2);

  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(160, 0, 390, 120), &parent, 12));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
  list.InsertColumn(1, "Role", LVCFMT_LEFT, 80);
  CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetItemCount(), 2);
  CRect hr;
  EXPECT_TRUE(header->GetItemRect(1, &hr));
  EXPECT_EQ(hr.left, 80);
  list.SetImageList(&images, LVSIL_SMALL);
  EXPECT_EQ(list.GetImageList(LVSIL_SMALL)->m_hImageList, images.m_hImageList);
  const char* names[] = {"Cy", "Ann", "Bo"};
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, names[i]);
    list.SetItemData(i, (DWORD_PTR)names[i][0]);
  }
  EXPECT_TRUE(list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return (int)(a - b); }, 0));
  EXPECT_STREQ(list.GetItemText(0, 0), "Ann");
  EXPECT_STREQ(list.GetItemText(2, 0), "Cy");
  CRect item;
  ASSERT_TRUE(list.GetItemRect(1, &item, LVIR_BOUNDS));
  EXPECT_EQ(list.HitTest(item.CenterPoint()), 1);
  LVFINDINFO find = {LVFI_STRING, "Bo"};
  EXPECT_EQ(list.FindItem(&find), 1);
  list.SetBkColor(RGB(10, 20, 30));
  EXPECT_EQ(list.GetBkColor(), RGB(10, 20, 30));

  AfxInitRichEdit2();
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 170, 200, 250), &parent, 13));
  rich.SetWindowText("hello world");
  rich.SetSel(6, 11);
  EXPECT_STREQ(rich.GetSelText(), "world");
  rich.ReplaceSel("there");
  CString range;
  EXPECT_EQ(rich.GetTextRange(0, -1, range), 11);
  EXPECT_STREQ(range, "hello there");
  long from = 0, to = 0;
  rich.GetSel(from, to);
  EXPECT_EQ(from, 11);
  EXPECT_EQ(to, 11);
  CHARFORMAT cf = {};
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = RGB(200, 0, 0);
  rich.SetSel(0, 5);
  EXPECT_TRUE(rich.SetSelectionCharFormat(cf));
  CHARFORMAT got = {};
  rich.GetSelectionCharFormat(got);
  EXPECT_EQ(got.crTextColor, RGB(200, 0, 0));

  CScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(210, 130, 390, 146), &parent, 14));
  SCROLLINFO si = {};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = 100;
  si.nPage = 10;
  si.nPos = 40;
  bar.SetScrollInfo(&si);
  EXPECT_EQ(bar.GetScrollPos(), 40);
  EXPECT_EQ(bar.GetScrollLimit(), 91);
  bar.SetScrollPos(95);
  EXPECT_EQ(bar.GetScrollPos(), 91);  // clamped at the limit

  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&parent));
  CRect area(0, 0, 50, 20);
  ASSERT_TRUE(tip.AddTool(&tabs, "Switch pane", &area, 5));
  EXPECT_EQ(tip.GetToolCount(), 1);
  tip.UpdateTipText("Pick a pane", &tabs, 5);
  CString tipText;
  tip.GetText(tipText, &tabs, 5);
  EXPECT_STREQ(tipText, "Pick a pane");
  tip.DelTool(&tabs, 5);
  EXPECT_EQ(tip.GetToolCount(), 0);
  list.SetImageList((CImageList*)nullptr, LVSIL_SMALL);
  tree.SetImageList(nullptr, TVSIL_NORMAL);
}

// A toolbar in a frame: buttons from ids, placed above the view by
// RecalcLayout; idle updates reach its buttons (a handled command stays
// enabled, an update handler greys and checks, an unhandled one is greyed).
class CBarFrame : public CFrameWnd {
 public:
  afx_msg void OnOpen() {}
  afx_msg void OnUpdateMute(CCmdUI* pCmdUI) {
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(1);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
  ON_COMMAND(100, OnOpen)
  ON_UPDATE_COMMAND_UI(101, OnUpdateMute)
END_MESSAGE_MAP()

// A selection or range of Chinese characters comes back whole in the code
// page: the wrapper makes room for each character's bytes.
TEST_F(MfcControls, RichEditSelectionAndRangeOfChineseInEachCodePage) {
  AfxInitRichEdit2();
  for (UINT cp : {936u, 65001u}) {
    SCOPED_TRACE(cp);
    PlatformTest_SetCodePage(cp);
    CRichEditCtrl rich;
    ASSERT_TRUE(rich.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 170, 200, 250), &parent, 14));
    rich.SetWindowText(velmora::Utf8ToAcp("会议室 張三").c_str());
    rich.SetSel(0, 3);
    EXPECT_EQ(std::string(rich.GetSelText()), velmora::Utf8ToAcp("会议室"));
    CString range;
    EXPECT_EQ(rich.GetTextRange(4, -1, range), (long)velmora::Utf8ToAcp("張三").size());
    EXPECT_EQ(std::string(range), velmora::Utf8ToAcp("張三"));
    rich.DestroyWindow();
  }
  PlatformTest_SetCodePage(CP_ACP);
}

TEST_F(MfcControls, ToolBarInAFrame) {
  CBarFrame* frame = new CBarFrame;
  ASSERT_TRUE(frame->Create(NULL, "Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(frame));
  const UINT ids[] = {100, ID_SEPARATOR, 101, 102};
  ASSERT_TRUE(bar.SetButtons(ids, 4));
  bar.SetSizes(CSize(23, 22), CSize(16, 15));
  EXPECT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetItemID(2), 101u);
  EXPECT_EQ(bar.CommandToIndex(102), 3);
  EXPECT_EQ(LOWORD(bar.GetButtonStyle(1)), TBSTYLE_SEP);

  CWinApp* app = AfxGetApp();
  app->m_pMainWnd = frame;
  app->OnIdle(0);
  app->m_pMainWnd = nullptr;
  CToolBarCtrl& ctrl = bar.GetToolBarCtrl();
  EXPECT_TRUE(ctrl.IsButtonEnabled(100));
  EXPECT_FALSE(ctrl.IsButtonEnabled(101));
  EXPECT_TRUE(ctrl.IsButtonChecked(101));
  EXPECT_FALSE(ctrl.IsButtonEnabled(102));

  bar.SetButtonStyle(3, MAKELONG(TBSTYLE_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED));
  EXPECT_TRUE(ctrl.IsButtonChecked(102));
  EXPECT_EQ(bar.GetItemID(3), 102u);
  frame->RecalcLayout();
  CRect r;
  bar.GetWindowRect(&r);
  frame->ScreenToClient(&r);
  EXPECT_EQ(r.top, 0);
  bar.DestroyWindow();
  frame->DestroyWindow();
}

// ---- tooltips of windows ------------------------------------------------------------

// Tips over its left half only, with a heap text as the class library's
// callers make them.
class CTipWnd : public CWnd {
 public:
  int m_hits = 0;
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override {
    CRect r;
    GetClientRect(&r);
    r.right /= 2;
    if (!r.PtInRect(point)) return -1;
    ++const_cast<CTipWnd*>(this)->m_hits;
    pTI->cbSize = 44;
    pTI->uFlags = TTF_SUBCLASS;
    pTI->hwnd = m_hWnd;
    pTI->uId = 0;
    pTI->rect = r;
    pTI->lpszText = strdup("Left half");
    return 1;
  }
};

HWND ThreadToolTip() { return ::FindWindowEx(NULL, NULL, TOOLTIPS_CLASS, NULL); }

TEST_F(MfcControls, EnableToolTipsAsksOnToolHitTest) {
  CTipWnd w;
  ASSERT_TRUE(w.Create(NULL, "tips", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &parent, 20));
  w.EnableToolTips(TRUE);
  auto moveTo = [&](int x, int y) {
    MSG msg = {w.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)};
    msg.pt = CPoint(x, y);
    w.ClientToScreen(&msg.pt);
    w.PreTranslateMessage(&msg);
  };
  moveTo(10, 10);
  HWND tip = ThreadToolTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFO ti = {sizeof ti};
  ti.hwnd = w.m_hWnd;
  char text[64] = {};
  ti.lpszText = text;
  ::SendMessage(tip, TTM_GETTEXT, sizeof text, (LPARAM)&ti);
  EXPECT_STREQ(text, "Left half");
  moveTo(20, 12);  // the same tool: nothing added, its text freed (the leak check sees it)
  EXPECT_EQ(::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(w.m_hits, 2);
  moveTo(80, 10);  // off the tool
  EXPECT_EQ(::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
  w.EnableToolTips(FALSE);
  moveTo(10, 10);
  EXPECT_EQ(w.m_hits, 2);
}

// Real pointer moves through the thread's message pump: the tip shows after
// the initial delay on the manual clock.
TEST_F(MfcControls, ToolTipShowsOverTheHitToolAfterTheDelay) {
  PlatformTest_UseManualClock();
  CTipWnd w;
  ASSERT_TRUE(w.Create(NULL, "tips", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &parent, 20));
  w.EnableToolTips(TRUE);
  CWinThread* thread = AfxGetThread();
  ASSERT_NE(thread, nullptr);
  auto pump = [&] {
    MSG m;
    while (::PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE)) ASSERT_TRUE(thread->PumpMessage());
  };
  CPoint at(20, 20);
  w.ClientToScreen(&at);
  PlatformTest_MouseMove(at.x, at.y);
  PlatformTest_MouseMove(at.x + 1, at.y);
  pump();
  HWND tip = ThreadToolTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(::IsWindowVisible(tip));
  for (int i = 0; i < 20 && !::IsWindowVisible(tip); ++i) {
    PlatformTest_AdvanceClock(100);
    pump();
  }
  EXPECT_TRUE(::IsWindowVisible(tip));
  TOOLINFO ti = {sizeof ti};
  ASSERT_TRUE(::SendMessage(tip, TTM_GETCURRENTTOOL, 0, (LPARAM)&ti));
  EXPECT_EQ(ti.hwnd, w.m_hWnd);
  char text[64] = {};
  ti.lpszText = text;
  ::SendMessage(tip, TTM_GETTEXT, sizeof text, (LPARAM)&ti);
  EXPECT_STREQ(text, "Left half");
  w.EnableToolTips(FALSE);
  w.DestroyWindow();
}

// ---- bitmap button ------------------------------------------------------------------

// A 24-bit BMP file of one colour.
std::vector<BYTE> SolidBmp(int w, int h, COLORREF c) {
  int stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> f(54 + stride * h);
  auto put32 = [&](int at, DWORD v) { memcpy(&f[at], &v, 4); };
  f[0] = 'B', f[1] = 'M';
  put32(2, (DWORD)f.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  f[26] = 1, f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = &f[54 + y * stride + x * 3];
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  return f;
}

TEST_F(MfcControls, BitmapButtonDrawsItsStateBitmap) {
  std::vector<BYTE> up = SolidBmp(40, 20, RGB(0, 0, 200)), down = SolidBmp(40, 20, RGB(200, 0, 0));
  ResourceTable res;
  res.Bitmap(600, up.data(), (DWORD)up.size()).Bitmap(601, down.data(), (DWORD)down.size());
  CBitmapButton button;
  ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(5, 5, 100, 100), &parent, 30));
  ASSERT_TRUE(button.LoadBitmaps(600, 601));
  EXPECT_FALSE(button.LoadBitmaps(600, 602));  // a named bitmap that is missing
  ASSERT_TRUE(button.LoadBitmaps(600, 601));
  button.SizeToContent();
  CRect r;
  button.GetClientRect(&r);
  EXPECT_EQ(r.Size(), CSize(40, 20));
  button.RedrawWindow();
  EXPECT_EQ(PlatformTest_ClientPixel(button.m_hWnd, 20, 10), RGB(0, 0, 200));
  button.SetState(TRUE);  // pressed
  button.RedrawWindow();
  EXPECT_EQ(PlatformTest_ClientPixel(button.m_hWnd, 20, 10), RGB(200, 0, 0));
}

// ---- common dialogs -----------------------------------------------------------------

TEST_F(MfcControls, FileAndColourDialogs) {
  namespace fs = std::filesystem;
  std::string dir = fs::absolute("mfc_filedlg_test").string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string typed = dir + "/notes.board";
  dialogs.script = [&](HWND dlg) {
    SetDlgItemText(dlg, edt1, typed.c_str());
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  CFileDialog save(FALSE, "board", "untitled", OFN_HIDEREADONLY, "Boards (*.board)|*.board|All files (*.*)|*.*||",
                   &parent);
  EXPECT_STREQ(save.m_ofn.lpstrFilter, "Boards (*.board)");
  EXPECT_STREQ(save.m_ofn.lpstrFilter + strlen("Boards (*.board)") + 1, "*.board");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(fs::path((LPCTSTR)save.GetPathName()), fs::path(typed));
  EXPECT_STREQ(save.GetFileName(), "notes.board");
  EXPECT_STREQ(save.GetFileExt(), "board");
  EXPECT_STREQ(save.GetFileTitle(), "notes");
  dialogs.script = [](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); };
  CFileDialog open(TRUE);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  fs::remove_all(dir);

  // Cancel keeps the initial colour; OK gives the chosen one.
  CColorDialog keep(RGB(1, 2, 3), CC_FULLOPEN);
  EXPECT_EQ(keep.DoModal(), IDCANCEL);
  EXPECT_EQ(keep.GetColor(), RGB(1, 2, 3));
  dialogs.script = [](HWND dlg) {
    SetDlgItemInt(dlg, COLOR_RED, 200, FALSE);
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  CColorDialog pick(RGB(1, 2, 3), 0, &parent);
  EXPECT_EQ(pick.DoModal(), IDOK);
  EXPECT_EQ(pick.GetColor(), RGB(200, 2, 3));
}

TEST_F(MfcControls, FontDialogRoundTrip) {
  LOGFONT init{};
  init.lfHeight = -16;
  init.lfWeight = FW_NORMAL;
  strcpy(init.lfFaceName, "Tahoma");
  std::string shown;
  dialogs.script = [&](HWND dlg) {
    char b[LF_FACESIZE] = "";
    GetDlgItemText(dlg, cmb1, b, sizeof(b));
    shown = b;
    PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  CFontDialog keep(&init);
  EXPECT_EQ(keep.DoModal(), IDCANCEL);
  EXPECT_EQ(shown, "Tahoma");
  EXPECT_EQ(keep.GetFaceName(), "Tahoma");
  EXPECT_FALSE(keep.IsBold());

  dialogs.script = [](HWND dlg) {
    SetDlgItemText(dlg, cmb1, "Courier New");
    SendDlgItemMessage(dlg, cmb2, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "Bold Italic");
    SetDlgItemText(dlg, cmb3, "14");
    SendDlgItemMessage(dlg, cmb4, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "Red");
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  CFontDialog pick(&init, CF_EFFECTS | CF_SCREENFONTS | CF_NOVERTFONTS, NULL, &parent);
  ASSERT_EQ(pick.DoModal(), IDOK);
  EXPECT_EQ(pick.GetFaceName(), "Courier New");
  EXPECT_EQ(pick.GetSize(), 140);
  EXPECT_EQ(pick.GetColor(), RGB(255, 0, 0));
  EXPECT_TRUE(pick.IsBold());
  EXPECT_TRUE(pick.IsItalic());
  LOGFONT got;
  pick.GetCurrentFont(&got);
  EXPECT_STREQ(got.lfFaceName, "Courier New");
  EXPECT_EQ(got.lfWeight, FW_BOLD);
  EXPECT_STREQ(init.lfFaceName, "Tahoma");  // the caller's LOGFONT is only the start
}
}  // namespace
