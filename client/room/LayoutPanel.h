// The layout popup (template 170): a small topmost window offering one page
// of big buttons (1 layouts, 2 main area, 5 conference control) or a level
// bar (3 microphone, 4 speaker). A chosen button hides the popup and is
// posted to the main window as its menu command; left alone, a button page
// applies its focused entry when its time runs out. The volume pages step the
// levels through the microphone/speaker panel, by posted messages.
// User-interface thread only.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"
#include "HoverBitmapButton.h"
#include "RoomHost.h"
#include "RoomPanels.h"
#include "threadcheck.h"

#define IDD_DLG_LAYOUTPANEL 170
#define IDC_LAYOUT_LABEL 1076
#define IDC_LAYOUT_LEVEL 1074
#define LAYOUT_TIMER_HIDE 999
#define LAYOUT_TIMER_FRAME 998
// To the microphone/speaker panel: (3 mic / 4 speaker, reply window) asks
// for the level, which comes back as (3/4, level); 0x7479 (3/4, level) sets it.
#define WM_AUDIO_LEVEL_QUERY 0x7478
#define WM_AUDIO_LEVEL_SET 0x7479

class CDlgLayoutPanel : public CDialog, public ILayoutPanel {
 public:
  static const int kButtonCount = 20;
  static const UINT kButtonIds[kButtonCount];

  explicit CDlgLayoutPanel(CWnd* pParent = nullptr);
  ~CDlgLayoutPanel() override;
  BOOL CreatePanel(CWnd* pParent);

  // ILayoutPanel
  CWnd* GetWnd() override { return this; }
  void SetPanelType(int nType, BOOL bShow) override;
  void ShowPanel(int nType, int nSeconds) override;
  void ChangeMicVolume(int nDelta) override;
  void ChangeSpeakerVolume(int nDelta) override;
  void ReloadTexts() override;

  void MoveFocus();
  int GetPanelType() const { return m_nPanelType; }
  int GetMicStep() const { return m_nMicStep; }
  int GetSpeakerStep() const { return m_nSpeakerStep; }
  int GetLevel();
  CHoverBitmapButton* GetButton(UINT nID);

  // The label key of a button for the host's state ("" for none).
  static const char* LabelKey(UINT nID, IRoomHost* pHost);
  // Whether a button is enabled for the host's state.
  static BOOL IsEnabledFor(UINT nID, IRoomHost* pHost);
  // The page a button belongs to (0 for 32842, never shown).
  static int PageOf(UINT nID);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

  void UpdatePageTexts();
  void RunFocusedCommand();
  void DrawFocusFrame(CWnd* pWnd, COLORREF cr);
  void SetMicStep(int nLevel);
  void SetSpeakerStep(int nLevel);
  void ChangeVolume(int& nStep, int nDelta, WPARAM wWhich);
  static bool HasButtons(int nType) { return nType == 1 || nType == 2 || nType == 5; }

 private:
  CStatic m_label;
  CProgressCtrl m_level;
  CHoverBitmapButton m_buttons[kButtonCount];
  int m_nPanelType = 0;
  int m_nMicStep = 0;
  int m_nSpeakerStep = 0;
  CBrush m_brush;
  // The main window's thread, the one caller of its panel entry points.
  CThreadChecker m_uiThread;
};
