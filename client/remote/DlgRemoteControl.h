// Remote assistance (dialog 286): one participant, the controller, sees and
// works another's whole screen after that participant, the controlled, said
// yes. The request and the answer travel as relayed records through the
// main window (268, 269); pictures and input are the screen library's.
// The controlled side shows a stop button above every window; the
// controller a maximised view with a toolbar along the top of the screen.
// User-interface thread only: the library's events arrive as posted
// messages (WM_USER+256).
//
// Consent: the screen goes out with input allowed only after this user's
// Yes, input is admitted only from the accepted peer (SetControlPeer), and
// every end turns input off in the library before anything else.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>

#include "RemoteControlHost.h"
#include "afxwin.h"
#include "deskshare.h"
#include "SharingPanels.h"
#include "threadcheck.h"

#define IDD_REMOTE_CONTROL 286
#define WM_RC_EVENT (WM_USER + 256)
#define RC_EVENT_CONNECT 0x3030
#define RC_EVENT_NOTIFY 0x3031
#define RC_EVENT_STATE 0x3032
#define RC_EVENT_PEER_STATE 0x3033
#define RC_EVENT_REQUEST 0x3103
#define RC_EVENT_COLOR 0x3104
#define RC_VIEW_BACK RGB(0xA2, 0xB3, 0xDF)  // 0xDFB3A2

class CDlgRemoteStop;
class CDlgRemoteToolBar;
class CPromptDlg;

class CDlgRemoteControl : public CDialog, public IRemoteControlDlg, public IRemoteControlSink {
 public:
  enum { STATE_IDLE = 0, STATE_CONTROLLED = 1, STATE_CONTROLLER = 2 };
  explicit CDlgRemoteControl(IRemoteControlHost* pHost, CWnd* pParent = nullptr);
  ~CDlgRemoteControl() override;
  BOOL CreatePanel(CWnd* pParent);

  // IRemoteControlDlg
  CWnd* GetWnd() override { return this; }
  void SetServer(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey) override;
  void OnControlRequest(WORD wSrcUserID, const char* szName, BYTE bFlag) override;
  void OnControlReply(BYTE bAnswer, WORD wSrcUserID, DWORD dwKey) override;
  void StopRemoteControl() override;
  void ShowToolBar(int nCmdShow) override;
  BOOL IsToolBarDocked() override;
  WORD GetPeerID() override;
  void SetRequested(WORD wUserID) override;
  void OnUserLeave(WORD wUserID) override;

  // IRemoteControlSink: the library's threads only post.
  void OnRCConnect(int nCode) override;
  void OnRCNotify(int nValue) override;
  int OnRCState(int nCode, LPARAM lParam) override;
  int OnRCPeerState(int nCode, LPARAM lParam) override;

  void Login();
  void Logout();
  void StartBeControlled();
  void StartControl();
  void Reconnect();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The open request prompt of a user, for tests.
  CPromptDlg* PromptOf(WORD wUserID);

  IRemoteControlHost* m_pHost;
  IRemoteControl* m_pRemoteControl = nullptr;
  BOOL m_bConnected = FALSE;
  int m_nState = STATE_IDLE;
  // The screen server's login, set and used on the user-interface thread.
  CThreadChecker m_uiThread;
  char m_szServer[20] GUARDED_BY(m_uiThread) = {};
  WORD m_wPort GUARDED_BY(m_uiThread) = 0;
  WORD m_wUserID GUARDED_BY(m_uiThread) = 0;
  DWORD m_dwKey GUARDED_BY(m_uiThread) = 0;
  WORD m_wPeerID = 0;
  DWORD m_dwPeerKey = 0;
  WORD m_wRequested = 0;     // asked with 268 flag 1, its answer awaited
  std::set<WORD> m_pending;  // ids whose prompt is being made
  CDlgRemoteStop* m_pStopDlg = nullptr;
  CDlgRemoteToolBar* m_pToolBar = nullptr;

 protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnRCEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPromptResult(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  struct Request;
  void ShowRequest(const Request& r);
  void Answer(WORD wUserID, BOOL bYes);
  void ClosePrompt(WORD wUserID);
  void EndLocal();  // input off and logout, no record
  void Maximise();

  // Request blocks posted to this window: owned here until handled, freed
  // with the window when it goes first.
  std::list<std::unique_ptr<Request>> m_requests;
  std::map<WORD, HWND> m_prompts;  // open prompts by asker
};
