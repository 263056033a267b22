// The camera pad (template 228): seven buttons along the bottom of a video
// window; holding one of six steers the shown camera (its command at once
// and every 100 ms), releasing sends 0; the seventh asks the window to
// close the pad. UI thread only.
#pragma once

#include "afxwin.h"
#include "ImageButton.h"

class XDlgBase;

#define IDD_DLG_CAMERAPAD 228
#define IDC_CAM_UP 1017
#define IDC_CAM_LEFT 1018
#define IDC_CAM_RIGHT 1019
#define IDC_CAM_DOWN 1020
#define IDC_CAM_ZOOMOUT 1021
#define IDC_CAM_ZOOMIN 1022
#define IDC_CAM_CLOSE 1023
#define CAMERAPAD_TIMER 1000

class CDlgCameraControl : public CDialog {
 public:
  explicit CDlgCameraControl(CWnd* pParent = nullptr);
  ~CDlgCameraControl() override;
  using CDialog::Create;  // the base class's Create stays callable beside this one
  BOOL Create(UINT nIDTemplate, CWnd* pParent);

  // A new target while a button is held stops the old camera first; the
  // held command then repeats to the new one.
  void SetTarget(WORD wMediaID, XDlgBase* pOwner);
  WORD GetTarget() const { return m_wTarget; }
  int GetCurrentCommand() const { return m_nCommand; }
  // Before the owner destroys the pad: a held command is stopped with 0.
  void Shutdown();
  // The command of a control id, -1 for none.
  static int CommandOf(UINT nID);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

  void Send(WORD wTarget, int nCommand);

 private:
  CImageButton m_buttons[7];
  CBrush m_brush;
  WORD m_wTarget = 0;
  int m_nCommand = -1;
  XDlgBase* m_pOwner = nullptr;
};
