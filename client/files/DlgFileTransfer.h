// The file-transfer window (dialog 387): offers from others on the left
// (receive list 1153), own offers on the right (send list 1154), one row
// per (transfer, peer). A sender uploads a file once to the conference's
// file server under a transfer id; every receiver that accepted downloads
// it from there into the receive folder.
//
// Threads: the handlers, buttons and list notifications run on the
// user-interface thread, which alone writes the rows (texts, states,
// tasks, buttons). Each running row has one poll thread that reads the
// file-transfer task's status every 100 ms and posts it to the window; the
// window acts on it. A row's poll thread is stopped and joined before the
// row changes task or state, and every poll thread before the window goes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxcmn.h"
#include "afxwin.h"
#include "SharingPanels.h"

class ISharingHost;

#define IDD_FILE_TRANSFER 387
#define IDC_FT_ACCEPT 1108
#define IDC_FT_REFUSE 1109
#define IDC_FT_STOPRECV 1110
#define IDC_FT_SEND 1111
#define IDC_FT_STOPSEND 1112
#define IDC_FT_CLOSE 1118
#define IDC_FT_RECVLIST 1153
#define IDC_FT_SENDLIST 1154
#define IDC_FT_OPENDIR 1157
#define IDC_FT_TITLE 2033
// A poll thread's reading: wParam the poll's serial, lParam the status.
#define WM_FT_POLL (WM_USER + 1301)

// The built-in file password of the transfers, [FileTrans] FilePassword of
// the main ini.
#define FILE_PASSWORD_DEFAULT 6749

struct ST_FILE_TRANS_ITEM {
  char szID[37];     // transfer id, 36 characters
  char szPeer[64];   // receiver (send list) or sender (receive list)
  char szFile[259];  // send list: full local path; receive list: the name as offered
  DWORD dwSize;
  int hTask;  // file-transfer task; 0 none (send > 0, receive < 0)
  BYTE bState;
  WORD wPeerID;       // as the offer came or was addressed
  char szLocal[260];  // receive list: the file the download writes, once chosen
  BYTE bFailed;       // receive list: the accepted download ended without the file
};

class CDlgFileTransfer : public CDialog, public IFileTransfer {
 public:
  CDlgFileTransfer(ISharingHost* pHost, CWnd* pParent = nullptr);
  ~CDlgFileTransfer() override;

  // Creates the window hidden.
  BOOL CreatePanel(CWnd* pParent);

  // IFileTransfer
  CWnd* GetWnd() override { return this; }
  void OnFileOffer(const BYTE* pData, WORD wLength, WORD wSrcUserID) override;
  void OnOfferCancelled(const char* szTransferID, WORD wSrcUserID) override;
  void OnUploadStarted(const char* szTransferID, WORD wSrcUserID) override;
  void OnOfferRefused(const char* szTransferID, WORD wSrcUserID) override;
  void OnOfferAccepted(const char* szTransferID, WORD wSrcUserID) override;
  void OnRecvStopped(const char* szTransferID, WORD wSrcUserID) override;
  void OnUserLeave(WORD wUserID) override;
  void EnableSendButton(BOOL bEnable) override;
  void SetLangTexts() override;

  // A new send row, from the receiver selection.
  void AddSendItem(ST_FILE_TRANS_ITEM item);
  ISharingHost* GetHost() { return m_pHost; }

  int FindRecvItem(const char* szID, const char* szPeer);
  int FindSendItem(const char* szID, const char* szPeer);
  BOOL HasUploadTask(const char* szID);
  int GetUploadTask(const char* szID);
  BOOL IsLastTaskUser(int hTask);
  // The records behind the rows (NULL past the end).
  ST_FILE_TRANS_ITEM* RecvItem(int nRow);
  ST_FILE_TRANS_ITEM* SendItem(int nRow);
  // Poll threads running now.
  int PollCount() const { return int(m_polls.size()); }

  CListCtrl m_listRecv, m_listSend;
  CImageButton m_btnStopSend, m_btnSend, m_btnRefuse, m_btnAccept, m_btnStopRecv, m_btnOpenDir, m_btnOK, m_btnCancel,
      m_btnClose;
  CTransparentStatic m_stcTitle;
  int m_nSendClicked = -1;
  int m_nRecvClicked = -1;

  afx_msg void OnAccept();
  afx_msg void OnRefuse();
  afx_msg void OnStopRecv();
  afx_msg void OnSendFile();
  afx_msg void OnStopSend();
  afx_msg void OnOpenFolder();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnHide();
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnSendListClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnSendListKillFocus(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnRecvListClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg LRESULT OnPoll(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  struct Poll;
  // The peer's name (the id rounded down to a multiple of 4); FALSE when unknown.
  BOOL PeerName(WORD wSrcUserID, char* szName);
  void SetRecvText(int nRow, const char* szKey, int nPercent = -1);
  void SetSendText(int nRow, const char* szKey, int nPercent = -1);
  void StartPoll(int nRow, BOOL bSend);
  // Stops and joins the row's poll thread, when one runs.
  void StopPoll(int nRow, BOOL bSend);
  void StartDownload(int nRow);
  // Ends a send row: text, the upload stopped when no other row uses it, task 0, state.
  void EndSendRow(int nRow, const char* szKey, BYTE bState);
  void EndRecvRow(int nRow, const char* szKey);
  void UpdateStopSendButton();
  void UpdateRecvButtons();
  DWORD FilePassword();

  ISharingHost* m_pHost;
  HBITMAP m_hBackground = nullptr;
  std::vector<std::unique_ptr<ST_FILE_TRANS_ITEM>> m_recv, m_send;
  std::map<WPARAM, std::unique_ptr<Poll>> m_polls;
  WPARAM m_nNextPoll = 1;
};
