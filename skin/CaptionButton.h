// The caption buttons of the skinned frame: four state faces (0 normal,
// 1 pressed, 2 hover, 3 disabled) drawn into the frame's non-client area,
// and a mouse state machine fed with the frame's messages. A click becomes
// a WM_COMMAND with the button's command id posted to the frame.
//
// One process-wide pointer names the button holding the mouse capture;
// while it is set only that button reacts.
#pragma once

#include "afxwin.h"

class CCaptionButton {
 public:
  CCaptionButton() = default;
  virtual ~CCaptionButton();
  CCaptionButton(const CCaptionButton&) = delete;
  CCaptionButton& operator=(const CCaptionButton&) = delete;

  virtual void Draw(int x, int y, CDC* pDC);
  virtual void Redraw(int x, int y);

  // A strip that cannot be loaded leaves the button not set up (no command
  // id): it then neither draws nor reacts. FALSE then.
  BOOL InitFromStrip(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, LPCTSTR lpszStrip);
  BOOL InitFromFiles(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, LPCTSTR lpszNormal, LPCTSTR lpszPressed,
                     LPCTSTR lpszHover, LPCTSTR lpszDisabled);
  BOOL InitFromResources(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, UINT nNormal, UINT nPressed, UINT nHover,
                         UINT nDisabled);
  void SetBitmaps(HBITMAP hNormal, HBITMAP hPressed, HBITMAP hHover, HBITMAP hDisabled);

  void Refresh();
  void Enable(BOOL bEnable);
  void Reset();
  // Size of the normal face; 0 x 0 without one.
  CSize GetBitmapSize() const;
  CRect GetHitRect() const { return m_rcHit; }
  void MoveHitRect(CPoint pt) { m_rcHit.MoveToXY(pt.x, pt.y); }
  void RelayMessage(const MSG* pMsg);

  int GetState() const { return m_nState; }
  UINT GetCommandId() const { return m_nCmdId; }
  BOOL IsPressed() const { return m_bPressed; }
  static CCaptionButton* GetCaptured() { return s_pCaptured; }

 protected:
  // Cuts a four-state strip into four screen-compatible bitmaps.
  static BOOL CutStrip(LPCTSTR lpszStrip, CBitmap (&faces)[4]);
  void Capture();
  void Release();

  CBitmap m_bitmaps[4];
  UINT m_nCmdId = 0;
  BOOL m_bPressed = FALSE;
  int m_nState = 0;
  CRect m_rcHit;
  CWnd* m_pOwner = nullptr;
  CPoint m_ptLast;

  static CCaptionButton* s_pCaptured;
};

// The maximise button that turns into the restore button and back.
class CMaxRestoreButton : public CCaptionButton {
 public:
  CMaxRestoreButton() = default;
  ~CMaxRestoreButton() override;

  BOOL InitFromStrips(const RECT& rcHit, CWnd* pOwner, UINT nCmdId, UINT nAltCmdId, LPCTSTR lpszStrip,
                      LPCTSTR lpszAltStrip);
  void Toggle();
  void ResetAlternate();

  BOOL m_bMinimized = FALSE;
  BOOL m_bMaximized = FALSE;

 private:
  UINT m_nAltCmdId = 0;
  CBitmap m_altBitmaps[4];
};
