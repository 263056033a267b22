// One of the player's seventeen video windows: the media engine's video view
// draws the recorded pictures into it; the window paints its background while
// no picture is drawn, keeps the view sized to it and passes clicks on to the
// play viewer.
#pragma once

#include "afxwin.h"
#include "avengine.h"

// The video engine's first-frame message to the window it draws in.
#define WM_PLAY_FIRSTFRAME 0x9D00

class CDlgPlayVideo : public CDialog {
 public:
  explicit CDlgPlayVideo(CWnd* pParent = nullptr);

  void SetVideoId(WORD wVideoId);
  WORD GetVideoId() const { return m_wVideoId; }
  void SetIndex(int nIndex) { m_nIndex = nIndex; }
  int GetIndex() const { return m_nIndex; }
  void SetVideoRemote(IVideoRemote* pRemote);
  IVideoRemote* GetVideoRemote() const { return m_pRemote; }
  BOOL HasFirstFrame() const { return m_bFirstFrame; }

 protected:
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnFirstFrame(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void SizeRemote();

  WORD m_wVideoId = 0;
  int m_nIndex = 0;
  IVideoRemote* m_pRemote = nullptr;
  BOOL m_bFirstFrame = FALSE;
};
