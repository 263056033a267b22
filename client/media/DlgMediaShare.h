// The media-sharing window (dialog 353): the sender's player of a local
// audio or video file streamed to the room (play, pause, stop, open,
// quality, position, elapsed and total time) and the receivers' picture
// area. The main window logs it in to the stream server, starts and stops
// a share and dispatches the share records (type 266) to it.
// User-interface thread (its entry points and messages check it); the
// stream library's status goes to the main window's own observer, never to
// this window's controls.
#pragma once

#include "HoverBitmapButton.h"
#include "SkinPicture.h"
#include "SkinSliderCtrl.h"
#include "StreamCalls.h"
#include "afxwin.h"
#include "SharingPanels.h"
#include "threadcheck.h"

class ISharingHost;

#define IDD_MEDIA_SHARE 353
#define IDC_MS_QUALITY 1108
#define IDC_MS_SLIDER 1124
#define IDC_MS_PLAY 1125
#define IDC_MS_PAUSE 1126
#define IDC_MS_STOP 1127
#define IDC_MS_OPEN 1128
#define ID_MS_HIGH 32918
#define ID_MS_NORMAL 32919
#define ID_MS_LOW 32920
#define ID_MS_LOWER 32927
#define IDB_MS_SLIDER_AFTER 382
#define IDB_MS_SLIDER_THUMB 383
#define IDB_MS_SLIDER_BEFORE 384
// Posted by the stream player when it opens a stream (wParam 0x6000: no video).
#define WM_XE_STREAM_FORMAT 27782
// Posted by the library at the end of the shared file (wParam 1).
#define WM_MS_END_OF_MEDIA (WM_USER + 1006)
#define MS_TIMER_POSITION 1000
#define MS_TIMER_REOPEN 1001

class CDlgMediaShare : public CDialog, public IMediaShare {
 public:
  struct Level {
    DWORD dwBitrate;
    DWORD dwQuality;
  };

  CDlgMediaShare(ISharingHost* pHost, CWnd* pParent = nullptr);
  ~CDlgMediaShare() override;
  BOOL CreatePanel(CWnd* pParent);

  // IMediaShare
  CWnd* GetWnd() override { return this; }
  void SetMainWnd(CWnd* pMainDlg) override {
    m_uiThread.Check("CDlgMediaShare::SetMainWnd");
    m_pMainWnd = pMainDlg;
  }
  BOOL Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IXEStreamStatusSink* pSink) override;
  void Logout() override;
  BOOL StartShare() override;
  void StopShare() override;
  BOOL IsSharing() override {
    m_uiThread.Check("CDlgMediaShare::IsSharing");
    return m_bSharing;
  }
  void StartRecv(WORD wSharerID, DWORD dwKey) override;
  void RestartRecv(WORD wSharerID, DWORD dwKey) override;
  void StopRecv() override;
  void SetDataSink(BOOL bEnable, IXEStreamDataSink* pSink) override;
  void SetLangTexts() override;

  BOOL OpenMediaFile();
  // Places the controls and the picture area in rc (normally the client area).
  void Relayout(const CRect& rc);

  CHoverBitmapButton m_btnPlay, m_btnPause, m_btnStop, m_btnOpen, m_btnQuality;
  CSkinSliderCtrl m_slider;
  // The main window's thread, the one caller of its entry points.
  CThreadChecker m_uiThread;
  Level m_levels[4] GUARDED_BY(m_uiThread) = {{250000, 95}, {150000, 85}, {100000, 75}, {70000, 35}};
  int m_nLevel GUARDED_BY(m_uiThread) = 2;
  CXEStreamMgr* m_hMgr GUARDED_BY(m_uiThread) = nullptr;
  BOOL m_bSharing GUARDED_BY(m_uiThread) = FALSE;
  BOOL m_bFullView GUARDED_BY(m_uiThread) = FALSE;
  BOOL m_bNoVideo GUARDED_BY(m_uiThread) = FALSE;
  BOOL m_bOpening GUARDED_BY(m_uiThread) = FALSE;
  WORD m_wSrcID GUARDED_BY(m_uiThread) = 0;
  DWORD m_dwSrcKey GUARDED_BY(m_uiThread) = 0;
  int m_nTotal GUARDED_BY(m_uiThread) = 0, m_nCurrent GUARDED_BY(m_uiThread) = 0;
  CRect m_rcElapsed GUARDED_BY(m_uiThread), m_rcTotal GUARDED_BY(m_uiThread), m_rcPicture GUARDED_BY(m_uiThread);
  XE_STREAM_OPEN_PARAMS m_params GUARDED_BY(m_uiThread);
  XE_MEDIA_INFO m_info GUARDED_BY(m_uiThread);

  afx_msg void OnPlay();
  afx_msg void OnPause();
  afx_msg void OnStop();
  afx_msg void OnOpen();
  afx_msg void OnQuality();
  afx_msg void OnLevel(UINT nID);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg LRESULT OnStreamFormat(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnEndOfMedia(WPARAM wParam, LPARAM lParam);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void RelayoutClient();
  void CloseStream();
  void ShowControls(BOOL bShow);
  void DrawTimes(CDC* pDC);

  ISharingHost* m_pHost;
  CWnd* m_pMainWnd GUARDED_BY(m_uiThread) = nullptr;
  CSkinPicture m_picture, m_picture1;
};
