// The player's main dialog (160): owns the record reader, the play state and
// the view. Every record the reader delivers passes HandleData on the
// reader's play thread on its way to the view; end of file and the time
// reach the dialog's thread as posted messages.
#pragma once

#include <atomic>

#include "DBFrameDlg.h"
#include "DlgControlBar.h"
#include "MenuBarCtrl.h"
#include "PlayViewer.h"
#include "ThreeSliceBitmap.h"
#include "afxwin.h"
#include "play/tapeplay.h"

#define WM_PLAY_MOUSEHOOK (WM_USER + 100)
#define WM_PLAY_KEYHOOK (WM_USER + 101)
#define WM_PLAY_TIME (WM_USER + 102)
#define WM_PLAY_ENDOFFILE (WM_USER + 1001)

class CDlgMain : public CDBFrameDlg {
 public:
  enum { kPlaying = 0, kPaused = 1, kStopped = 2, kMoveTimer = 100 };

  explicit CDlgMain(const char* szStartFile = nullptr, CWnd* pParent = nullptr);
  ~CDlgMain() override;

  void OpenRecord(const char* szPath);
  static BOOL NobodyAtTheScreen();
  void Play();
  void Pause();
  void Stop();
  void CloseRecord();
  void SeekPos(DWORD dwMs);
  int GetPlayState() const { return m_nPlayState; }
  DWORD GetDuration() const { return m_dwDuration; }
  DWORD GetCurTime() const { return m_dwCurTime; }
  BOOL IsFullScreen() const { return m_bFullScreen; }
  void SetFullScreen(BOOL bFull);
  // The record reader's play thread.
  void HandleData(WORD wStreamId, DWORD dwFlags, const BYTE* pData, WORD wLen, DWORD dwTime);

  CPlayViewer& Viewer() { return m_viewer; }
  CDlgControlBar& ControlBar() { return m_bar; }
  CMenuBarCtrl& MenuBar() { return m_menuBar; }
  HRECREADER RecordHandle() const { return m_hRecord; }
  // The window that hears of the play time (the control bar, once it exists).
  void SetTimeWindow(HWND hWnd) { m_hTimeWnd = hWnd; }
  BOOL DestroyWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnSizingMsg(WPARAM, LPARAM);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnDropFiles(HDROP hDrop);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnClose();
  afx_msg LRESULT OnEndOfFile(WPARAM, LPARAM);
  afx_msg LRESULT OnMouseHook(WPARAM, LPARAM);
  afx_msg LRESULT OnKeyHook(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void Layout();
  void BuildMenuBar();

  HRECREADER m_hRecord = nullptr;
  std::atomic<int> m_nPlayState{kStopped};  // read by the file's reading thread too
  DWORD m_dwDuration = 0;
  // Counts the runs from a stop: an end of file the reader posted for a run
  // that was stopped since does not end the next one.
  std::atomic<unsigned> m_nRun{0};
  std::atomic<DWORD> m_dwCurTime{0};  // written by the file's reading thread
  BOOL m_bFullScreen = FALSE;
  CRect m_rcNormal;
  BOOL m_bMoved = FALSE;
  BOOL m_bInitDone = FALSE;
  CPoint m_ptDrag;
  CString m_strStartFile;
  HICON m_hIcon = nullptr;
  HWND m_hTimeWnd = nullptr;
  CPlayViewer m_viewer;
  CDlgControlBar m_bar;
  CMenuBarCtrl m_menuBar;
  CThreeSliceBitmap m_bmpStrip1, m_bmpStrip2;
};

// The reader's callback: hands each record to the dialog given as user value.
extern "C" int PlayDataCallback(DWORD_PTR user, WORD wStreamId, DWORD dwFlags, BYTE* pData, DWORD dwLen, DWORD dwTime);
