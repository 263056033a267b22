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
#include "platform_test.h"
#include "restable.h"

namespace {
const UINT IDD_FORM = 500, IDC_VALUE = 501;

// Runs a script on each dialog (or message box) of this thread as it activates.
std::function<void(HWND)> g_script;
HHOOK g_cbt;
LRESULT CALLBACK ScriptHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && g_script) {
    char cls[16] = {};
    GetClassName((HWND)wp, cls, sizeof cls);
    if (!strcmp(cls, "#32770")) g_script((HWND)wp);
  }
  return CallNextHookEx(g_cbt, code, wp, lp);
}

class MfcControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PlatformTest_UseHeadlessDisplay(); }
  void SetUp() override {
    g_cbt = SetWindowsHookEx(WH_CBT, ScriptHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(parent.CreateEx(0, NULL, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, NULL, NULL));
  }
  void TearDown() override {
    g_script = nullptr;
    UnhookWindowsHookEx(g_cbt);
    parent.DestroyWindow();
    PlatformTest_RunUntilIdle();
    AfxUnlockTempMaps();
  }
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

// Presses the first button of a message box.
void AnswerBox(HWND box) {
  for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
    char cls[16] = {};
    GetClassName(b, cls, sizeof cls);
    if (!strcmp(cls, "Button")) {
      PostMessage(box, WM_COMMAND, GetDlgCtrlID(b), 0);
      return;
    }
  }
}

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
    g_script = [&](HWND box) {  // the validation message (the form itself activates too)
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
}  // namespace
