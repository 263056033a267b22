// The control panel (template 229) at the foot of the main dialog: an upper
// row of eight text buttons opening the panel's popup menus, and a lower row
// of nine state-bitmap buttons (floor, presenter, documents, screen, media,
// co-browsing, training layout, full screen, chat). It owns no conference
// logic: a click calls the conference operations (IConfControl), a main
// window operation (IRoomHost), opens the layout popup, or posts a menu
// command (id, code 1, no control) to the main window. The main window tells
// it the local role, speak and presenter states, the chat area and changed
// rights; it re-evaluates its enabled states from the conference rights.
// User-interface thread only.
#pragma once

#include <algorithm>

#include "BCMenu.h"
#include "HoverBitmapButton.h"
#include "ImageButton.h"
#include "RoomHost.h"
#include "ThreeSliceBitmap.h"
#include "afxwin.h"
#include "RoomPanels.h"
#include "threadcheck.h"

#include <map>

#define IDD_DLG_CONTROLPANEL 229

// Control ids of template 229.
enum {
  IDC_CP_SPEAK = 1006,
  IDC_CP_LEAD = 1004,
  IDC_CP_UPLOAD = 1005,
  IDC_CP_SHAREDOC = 1138,
  IDC_CP_SHARESCREEN = 1139,
  IDC_CP_SHAREMEDIA = 1140,
  IDC_CP_COBROWSE = 1141,
  IDC_CP_CONFMODE = 1143,
  IDC_CP_FULLSCREEN = 1087,
  IDC_CP_CHAT = 1014,
  IDC_CP_SHOWVIDEO = 1134,
  IDC_CP_LAYOUTPOPUP = 1086,
  IDC_CP_DATAPOPUP = 1144,
  IDC_CP_RECORD = 1090,
  IDC_CP_COBROWSEONLY = 1198,
  IDC_CP_SYSTEM = 1108,
  IDC_CP_REQUEST = 1109,
  IDC_CP_OPERATION = 1110,
  IDC_CP_MANAGE = 1111,
  IDC_CP_LAYOUT = 1112,
  IDC_CP_CONFSET = 1176,
  IDC_CP_HELP = 1177,
  IDC_CP_TERMINAL = 1178,
};

class CDlgControlPanel : public CDialog, public IControlPanel {
 public:
  // The popups, in the order of the menu buttons that open them.
  enum Popup { POPUP_SYSTEM, POPUP_REQUEST, POPUP_OPERATION, POPUP_MANAGE, POPUP_LAYOUT, POPUP_CONFSET,
               POPUP_HELP, POPUP_TERMINAL, POPUP_LANGUAGE };
  // Lower-row slot n: x = 139 + 98 n, y = 27, 88 x 38.
  // Slot n of the lower row; in a panel narrower than the row (1,011 pixels)
  // the slots close up so that the last button still shows whole.
  static CRect LowerSlot(int n, int panelWidth = 1 << 30) {
    int x = 139 + 98 * n;
    const int row = 139 + 98 * 8 + 88;
    if (panelWidth < row) x = x * std::max(0, panelWidth - 88 - 1) / (row - 88);
    return CRect(x, 27, x + 88, 27 + 38);
  }

  explicit CDlgControlPanel(CWnd* pParent = nullptr);
  ~CDlgControlPanel() override;
  BOOL CreatePanel(CWnd* pParent);

  // IControlPanel
  CWnd* GetWnd() override { return this; }
  int GetPanelHeight() override { return m_nPanelHeight; }
  void UpdateRights() override { UpdateButtonStates(); }
  void UpdateButtonStates() override;
  void UpdateScreenButton() override;
  void UpdateMediaButton() override;
  void SetSpeakState(BYTE bState) override;
  void SetLeadState(BYTE bState, BOOL bLocalUser) override;
  void SetUserType(BYTE bType) override;
  void EnableSpeakButton(BOOL bAudioPresent) override;
  void EnableRecordButton(BOOL) override {}
  void SetRecordState(BOOL bRecording) override { m_bRecording = bRecording; }
  void SetChatHidden(BYTE bHidden) override;
  CHoverBitmapButton* GetModeButton() override { return &m_btnConfMode; }
  void BuildMenus() override;
  void ReloadTexts() override;
  void RefreshPanel() {}

  // Applies the state of the moment to a freshly built popup (its checks,
  // greys and captions), as a menu button does before tracking it.
  void PreparePopup(Popup which);
  BCMenu* GetPopup(Popup which);
  // The folder the lower row's bitmaps were last loaded from.
  const CString& GetSkinFolder() const { return m_strSkinFolder; }
  // The tip last given to a lower-row button ("" for none).
  CString GetTip(UINT nID) const;
  CHoverBitmapButton* GetStateButton(UINT nID);
  BYTE GetDocMode() const { return m_byDocMode; }
  BYTE GetSpeakState() const { return m_bySpeakState; }
  BYTE GetLeadState() const { return m_byLeadState; }
  BOOL IsSpeakEnabled() const { return m_bSpeakEnabled; }
  // The skin folder a language name picks: "skins\ZelMEN\" unless English
  // or Traditional Chinese.
  static CString SkinFolderFor(const CString& language);
  // [ClientInfo] Language of the current language file.
  static CString CurrentLanguageName();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}
  // Tracks a prepared popup at a screen point with the panel as owner;
  // returns when the menu closes.
  virtual void TrackPopup(BCMenu* pMenu, CPoint pt);

  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  void PlaceLowerRow();
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);
  DECLARE_MESSAGE_MAP()

  void LoadSkin();
  void SetTip(CHoverBitmapButton& btn, UINT nID, const char* key);
  void SetUpperTexts();
  void OpenPopup(UINT nButton, Popup which);
  void BuildPopup(Popup which);
  void OnSpeak();
  void OnLead();
  void OnShareDoc();
  void OnCoBrowse();
  void OnCoBrowseOnly();
  void OnConfMode();
  // Posts (or sends) a menu command to the main window.
  void PostToMain(UINT nCmd);
  void SendToMain(UINT nCmd);
  void SetDocMode(BYTE bMode);

 private:
  CImageButton m_btnTerminal;
  CImageButton m_btnConfSet;
  CImageButton m_btnHelp;
  CImageButton m_btnOperation;
  CImageButton m_btnLayout;
  CImageButton m_btnManage;
  CImageButton m_btnRequest;
  CImageButton m_btnSystem;
  BYTE m_byDocMode = 0;
  CHoverBitmapButton m_btnConfMode{FALSE};
  CThreeSliceBitmap m_paintTop;
  CThreeSliceBitmap m_paintBody;
  BYTE m_bySpeakState = 0;
  BOOL m_bRecording = FALSE;
  BYTE m_byChatHidden = 0;
  BOOL m_bSpeakEnabled = FALSE;
  CHoverBitmapButton m_btnSpeak{FALSE};
  CHoverBitmapButton m_btnLead{FALSE};
  CHoverBitmapButton m_btnShareDoc{FALSE};
  CHoverBitmapButton m_btnShareScreen{FALSE};
  CHoverBitmapButton m_btnShareMedia{FALSE};
  CHoverBitmapButton m_btnCoBrowse{FALSE};
  CHoverBitmapButton m_btnFullScreen{FALSE};
  CHoverBitmapButton m_btnShowVideo{FALSE};
  CHoverBitmapButton m_btnChat{FALSE};
  BCMenu m_menuSystem, m_menuLanguage, m_menuOperation, m_menuRequest, m_menuLayout, m_menuManage, m_menuConfSet,
      m_menuTerminal, m_menuHelp;
  // One bit per Popup: to be built anew before it is next read.
  UINT m_staleMenus = ~0u;
  BYTE m_byUserType = 1;
  BYTE m_byLeadState = 0;
  int m_nPanelHeight = 0;

  CString m_strSkinFolder;
  std::map<UINT, CString> m_tips;
  // The main window's thread, the one caller of its panel entry points.
  CThreadChecker m_uiThread;
};
