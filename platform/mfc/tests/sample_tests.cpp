// A small class-library program: an application whose InitInstance runs a
// modal dialog with an owner-drawn button, a list view, an edit bound by
// DDX and a context menu whose items ON_UPDATE_COMMAND_UI enables and
// greys. The test drives it headless through the test hooks, saves
// pictures of it and ends it with OK (EndDialog).
#include <gtest/gtest.h>

#include <string>

#include "afxcmn.h"
#include "platform_test.h"
#include "restable.h"

namespace {
const UINT IDD_SAMPLE = 100, IDC_SWATCH = 1001, IDC_LIST = 1002, IDC_NAME = 1003, IDC_MENU = 1004;
const UINT ID_PAINT_GREEN = 2001, ID_PAINT_GREY = 2002;
const UINT WM_SCRIPT = WM_APP + 1;

struct Outcome {
  INT_PTR result = 0;
  std::string name;
  UINT greyState = 0, greenState = 0;
  bool menuSeen = false;
  int drawn = 0;
  COLORREF swatchPixel = 0;
  std::string listText;
} g_out;

std::string OutPath(const char* name) { return std::string(::testing::TempDir()) + name; }

// An owner-drawn button: a coloured swatch with a caption.
class CSwatchButton : public CButton {
 public:
  COLORREF m_color = RGB(200, 40, 40);
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override {
    ++g_out.drawn;
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CRect r(lpDIS->rcItem);
    pDC->FillSolidRect(&r, m_color);
    pDC->Draw3dRect(&r, RGB(255, 255, 255), RGB(0, 0, 0));
    CString text;
    GetWindowText(text);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(255, 255, 255));
    pDC->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
};

class CSampleDlg : public CDialog {
 public:
  CSampleDlg() : CDialog(IDD_SAMPLE) {}
  CSwatchButton m_swatch;
  CListCtrl m_list;
  CString m_name = "Velmora";
  int m_step = 0;
  int m_menuIdle = 0;

  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_SWATCH, m_swatch);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Text(pDX, IDC_NAME, m_name);
    DDV_MaxChars(pDX, m_name, 20);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.InsertColumn(0, "Participant", LVCFMT_LEFT, 110);
    m_list.InsertColumn(1, "Role", LVCFMT_LEFT, 80);
    const char* rows[][2] = {{"Ann", "Chair"}, {"Bo", "Speaker"}, {"Cy", "Listener"}};
    for (int i = 0; i < 3; ++i) {
      m_list.InsertItem(i, rows[i][0]);
      m_list.SetItemText(i, 1, rows[i][1]);
    }
    m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    PostMessage(WM_SCRIPT);
    return TRUE;
  }

  void OpenMenu() {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_PAINT_GREEN, "Paint green");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_PAINT_GREY, "Paint grey");
    CRect r;
    GetDlgItem(IDC_MENU)->GetWindowRect(&r);
    HMENU hMenu = menu.m_hMenu;
    PlatformTest_SetMenuIdleHook([this, hMenu] {
      if (++m_menuIdle == 1) {
        // Open: the update handlers have run.
        g_out.menuSeen = PlatformTest_MenuPopupWindow(hMenu) != nullptr;
        g_out.greenState = ::GetMenuState(hMenu, ID_PAINT_GREEN, MF_BYCOMMAND);
        g_out.greyState = ::GetMenuState(hMenu, ID_PAINT_GREY, MF_BYCOMMAND);
        PlatformTest_SaveDesktopPng(OutPath("mfc_sample_menu.png").c_str());
        PlatformTest_Key(VK_DOWN, TRUE);  // the first item, then choose it
        PlatformTest_Key(VK_DOWN, FALSE);
        PlatformTest_Key(VK_RETURN, TRUE);
        PlatformTest_Key(VK_RETURN, FALSE);
      } else if (m_menuIdle > 20) {
        PlatformTest_Key(VK_ESCAPE, TRUE);  // never leave the menu open
        PlatformTest_Key(VK_ESCAPE, FALSE);
      }
    });
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, this);
    PlatformTest_SetMenuIdleHook({});
  }

  afx_msg LRESULT OnScript(WPARAM, LPARAM) {
    switch (m_step++) {
      case 0:
        OpenMenu();
        PostMessage(WM_SCRIPT);  // after the chosen command
        break;
      case 1: {
        SetDlgItemText(IDC_NAME, "Room 7");
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        CRect r;
        m_swatch.GetWindowRect(&r);
        ScreenToClient(&r);
        g_out.swatchPixel = PlatformTest_ClientPixel(m_hWnd, r.left + 4, r.top + 4);
        g_out.listText = (LPCTSTR)m_list.GetItemText(2, 1);
        PlatformTest_SaveWindowPng(m_hWnd, OutPath("mfc_sample_dialog.png").c_str());
        // OK, clicked as a user would.
        GetDlgItem(IDOK)->GetWindowRect(&r);
        PlatformTest_Click(r.CenterPoint().x, r.CenterPoint().y);
        PlatformTest_RunUntilIdle();
        if (m_bModal) {
          ADD_FAILURE() << "OK did not end the dialog";
          EndDialog(IDABORT);
        }
        break;
      }
    }
    return 0;
  }
  afx_msg void OnPaintGreen() { m_swatch.m_color = RGB(30, 160, 60); m_swatch.Invalidate(); }
  afx_msg void OnPaintGrey() { m_swatch.m_color = RGB(128, 128, 128); }
  afx_msg void OnUpdatePaintGrey(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
  afx_msg void OnUpdatePaintGreen(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
  ON_MESSAGE(WM_SCRIPT, OnScript)
  ON_COMMAND(ID_PAINT_GREEN, OnPaintGreen)
  ON_COMMAND(ID_PAINT_GREY, OnPaintGrey)
  ON_UPDATE_COMMAND_UI(ID_PAINT_GREY, OnUpdatePaintGrey)
  ON_UPDATE_COMMAND_UI(ID_PAINT_GREEN, OnUpdatePaintGreen)
END_MESSAGE_MAP()

class CSampleApp : public CWinApp {
 public:
  CSampleApp() : CWinApp("Sample") {}
  BOOL InitInstance() override {
    CSampleDlg dlg;
    m_pMainWnd = &dlg;
    g_out.result = dlg.DoModal();
    g_out.name = (LPCTSTR)dlg.m_name;
    m_pMainWnd = nullptr;
    return FALSE;  // a dialog program ends when its dialog does
  }
};
CSampleApp theApp;

const DLGITEMDEF kItems[] = {
    {"Static", "Name:", IDC_STATIC, SS_LEFT, 0, 7, 9, 30, 8},
    {"Edit", "", IDC_NAME, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 40, 7, 110, 12},
    {"Button", "Swatch", IDC_SWATCH, BS_OWNERDRAW | WS_TABSTOP, 0, 160, 7, 60, 26},
    {WC_LISTVIEW, "", IDC_LIST, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 7, 38, 213, 60},
    {"Button", "Menu...", IDC_MENU, BS_PUSHBUTTON | WS_TABSTOP, 0, 7, 106, 50, 14},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 116, 106, 50, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 170, 106, 50, 14},
};

TEST(SampleProgram, RunsItsDialogAndEndsWithOk) {
  PlatformTest_UseHeadlessDisplay();
  DLGDEF def = {};
  def.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  def.x = 20, def.y = 20, def.cx = 227, def.cy = 127;
  def.title = "Sample dialog";
  def.fontFace = "MS Shell Dlg";
  def.pointSize = 8;
  def.items = kItems;
  def.itemCount = (int)(sizeof kItems / sizeof kItems[0]);
  ResourceTable res;
  res.Dialog(IDD_SAMPLE, def);

  char cmd[] = "";
  EXPECT_EQ(AfxWinMain(::GetModuleHandle(NULL), NULL, cmd, SW_SHOWNORMAL), 0);
  EXPECT_EQ(g_out.result, IDOK);
  EXPECT_EQ(g_out.name, "Room 7");  // OK ran UpdateData before EndDialog
  EXPECT_TRUE(g_out.menuSeen);
  EXPECT_EQ(g_out.greenState & MF_GRAYED, 0u);
  EXPECT_NE(g_out.greyState & MF_GRAYED, 0u);  // greyed by its update handler as the menu opened
  EXPECT_GT(g_out.drawn, 0);
  EXPECT_EQ(g_out.swatchPixel, RGB(30, 160, 60));  // the chosen menu command repainted the swatch
  EXPECT_EQ(g_out.listText, "Listener");
  AfxUnlockTempMaps();
}
}  // namespace
