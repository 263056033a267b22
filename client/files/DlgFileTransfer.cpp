#include "DlgFileTransfer.h"
#include "SkinDialog.h"
#include "SkinWindow.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DlgSelectUser.h"
#include "FileTransNames.h"
#include "UrlLaunch.h"
#include "PathCheck.h"
#include "PromptDlg.h"
#include "SharingHost.h"
#include "FileResources.h"
#include "critsec.h"
#include "FtpCalls.h"

namespace {

void SkinButton(CImageButton& b, const char* hover, const char* normal, BOOL transparent) {
  b.SetBitmaps(LoadSkinBitmap(hover), RGB(255, 0, 0), LoadSkinBitmap(normal), RGB(255, 0, 0));
  if (transparent) b.SetTransparent(TRUE);
}

// A poll thread's reading in one message parameter.
LPARAM PackStatus(int r, int percent) {
  return LPARAM((uint64_t(uint32_t(r))) | (uint64_t(uint32_t(percent) & 0xFF) << 32));
}

// The status of a task that has ended: a done count, a failure, or a server
// that cannot be reached.
bool IsFinal(DWORD r) { return r == 0 || r == FTP_STATUS_CONNECTFAIL || r == FTP_STATUS_BADTASK || r < 0xF0000000u; }

// The file server of the conference: address (terminated) and port.
BOOL FileServer(ISharingHost* host, char* szIP, WORD& wPort) {
  CONFERENCE_INFO* ci = host ? host->GetConfInfo() : nullptr;
  szIP[0] = '\0';
  wPort = 0;
  if (!ci) return FALSE;
  size_t n = strnlen(ci->OrvFTPSrvIP, sizeof ci->OrvFTPSrvIP);
  memcpy(szIP, ci->OrvFTPSrvIP, n);
  szIP[n] = '\0';
  wPort = ci->GFTPSrvPort;
  return TRUE;
}

// The receive folder exists, or is created with the folders above it.
BOOL MakeFolder(const CString& folder) {
  if (folder.IsEmpty()) return FALSE;
  if (IsValidPath(folder)) return TRUE;
  std::string path = (const char*)folder;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (!IsValidPath(part.c_str())) ::CreateDirectory(part.c_str(), nullptr);
  }
  return IsValidPath(folder);
}

void CopyField(char* field, size_t width, const char* text) {
  size_t n = text ? strnlen(text, width - 1) : 0;
  memset(field, 0, width);
  if (n) memcpy(field, text, n);
}

// The language text of key, with the percent where the text takes one.
CString StatusText(const char* key, int percent) {
  CString text = LoadLangText(key);
  if (percent < 0) return text;
  CString out;
  if (FormatTakes(text, "d"))
    out.Format(text, percent);
  else
    out.Format("%s %d%%", (const char*)text, percent);
  return out;
}

CString SizeText(DWORD dwSize) {
  CString s;
  s.Format("%d k", int(dwSize / 1000));
  return s;
}

const char* const kHeadings[4] = {"CTRLS_LSTFILENAME", "CTRLS_LSTSENDER", "CTRLS_LSTFILESIZE", "CTRLS_LSTFILEST"};
const int kWidths[4] = {80, 60, 60, 84};

}  // namespace

// A poll thread's stop: its 100 ms wait ends at once when set. A plain
// condition keeps the ten waits a second of each row cheap.
struct PollStop {
  CStdMutex mu;
  std::condition_variable cv;
  bool stopped GUARDED_BY(mu) = false;
  void Set() {
    CMutexScope lk(mu);
    stopped = true;
    cv.notify_all();
  }
  // True when stopped within the time.
  bool Wait(int ms) {
    CMutexScope lk(mu);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopped)
      if (!lk.WaitUntil(cv, deadline)) break;
    return stopped;
  }
};

struct CDlgFileTransfer::Poll {
  int row = -1;
  BOOL send = FALSE;
  int task = 0;
  bool announced = false;
  std::shared_ptr<PollStop> stop = std::make_shared<PollStop>();
  std::thread thread;
};

BEGIN_MESSAGE_MAP(CDlgFileTransfer, CDialog)
ON_BN_CLICKED(IDC_FT_ACCEPT, OnAccept)
ON_BN_CLICKED(IDC_FT_REFUSE, OnRefuse)
ON_BN_CLICKED(IDC_FT_STOPRECV, OnStopRecv)
ON_BN_CLICKED(IDC_FT_SEND, OnSendFile)
ON_BN_CLICKED(IDC_FT_STOPSEND, OnStopSend)
ON_BN_CLICKED(IDC_FT_OPENDIR, OnOpenFolder)
ON_BN_CLICKED(IDC_FT_CLOSE, OnHide)
ON_NOTIFY(NM_CLICK, IDC_FT_SENDLIST, OnSendListClick)
ON_NOTIFY(NM_KILLFOCUS, IDC_FT_SENDLIST, OnSendListKillFocus)
ON_NOTIFY(NM_CLICK, IDC_FT_RECVLIST, OnRecvListClick)
ON_MESSAGE(WM_FT_POLL, OnPoll)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDlgFileTransfer::CDlgFileTransfer(ISharingHost* pHost, CWnd* pParent)
    : CDialog(IDD_FILE_TRANSFER, pParent), m_pHost(pHost) {
  RegisterFileResources();
}

CDlgFileTransfer::~CDlgFileTransfer() {
  if (m_hWnd) DestroyWindow();
  for (auto& p : m_polls) {
    p.second->stop->Set();
    if (p.second->thread.joinable()) p.second->thread.join();
  }
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

BOOL CDlgFileTransfer::CreatePanel(CWnd* pParent) { return Create(IDD_FILE_TRANSFER, pParent); }

void CDlgFileTransfer::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_FT_RECVLIST, m_listRecv);
  DDX_Control(pDX, IDC_FT_SENDLIST, m_listSend);
  DDX_Control(pDX, IDC_FT_STOPSEND, m_btnStopSend);
  DDX_Control(pDX, IDC_FT_SEND, m_btnSend);
  DDX_Control(pDX, IDC_FT_REFUSE, m_btnRefuse);
  DDX_Control(pDX, IDC_FT_ACCEPT, m_btnAccept);
  DDX_Control(pDX, IDC_FT_STOPRECV, m_btnStopRecv);
  DDX_Control(pDX, IDC_FT_OPENDIR, m_btnOpenDir);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
  DDX_Control(pDX, IDC_FT_CLOSE, m_btnClose);
}

BOOL CDlgFileTransfer::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(nullptr, 0, 0, 600, 350, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowRgn(::CreateRoundRectRgn(0, 0, 601, 351, 15, 15), TRUE);
  SkinButton(m_btnClose, "skins\\ZelBG\\closeOn.bmp", "skins\\ZelBG\\close.bmp", TRUE);
  for (CImageButton* b : {&m_btnOK, &m_btnCancel, &m_btnSend})
    SkinButton(*b, "skins\\ZelBG\\Zel_MO.bmp", "skins\\ZelBG\\Zel_NOM.bmp", b != &m_btnSend);
  for (CImageButton* b : {&m_btnAccept, &m_btnRefuse, &m_btnStopRecv, &m_btnStopSend})
    SkinButton(*b, "skins\\ZelBG\\Zel_NON.bmp", "skins\\ZelBG\\Zel_NM.bmp", FALSE);
  SkinButton(m_btnOpenDir, "skins\\ZelBG\\Zel_NO.bmp", "skins\\ZelBG\\Zel_NRM.bmp", FALSE);
  if (g_fontUI.m_hObject) {
    m_btnSend.SetFont(&g_fontUI);
    m_btnStopSend.SetFont(&g_fontUI);
  }
  m_btnSend.EnableWindow(m_pHost && m_pHost->CheckRight(RIGHT_SEND_FILE));
  m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_FILE.bmp");
  m_stcTitle.SubclassDlgItem(IDC_FT_TITLE, this);
  m_stcTitle.SetFontBold();
  m_stcTitle.SetAlignLeft();
  m_stcTitle.SetTextColor(RGB(0, 0, 0));
  m_stcTitle.MoveWindow(10, 7, 150, 20);
  m_btnClose.MoveWindow(574, 5, 20, 20);
  m_btnAccept.MoveWindow(8, 35, 55, 21);
  m_btnRefuse.MoveWindow(65, 35, 55, 21);
  m_btnStopRecv.MoveWindow(122, 35, 55, 21);
  m_btnOpenDir.MoveWindow(179, 35, 90, 21);
  m_listRecv.MoveWindow(8, 63, 288, 256);
  m_btnSend.MoveWindow(8, 324, 55, 20);
  m_btnStopSend.MoveWindow(65, 324, 55, 21);
  m_listSend.MoveWindow(296, 63, 288, 256);
  m_btnOK.MoveWindow(296, 324, 55, 20);
  m_btnCancel.ShowWindow(SW_HIDE);
  for (CListCtrl* l : {&m_listRecv, &m_listSend}) {
    l->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 4; i++) {
      const char* key = i == 1 && l == &m_listSend ? "CTRLS_LSTRECEIVER" : kHeadings[i];
      l->InsertColumn(i, LoadLangText(key), i == 0 ? LVCFMT_LEFT : LVCFMT_CENTER, kWidths[i]);
    }
  }
  for (CWnd* b : {(CWnd*)&m_btnAccept, (CWnd*)&m_btnRefuse, (CWnd*)&m_btnStopRecv, (CWnd*)&m_btnStopSend})
    b->EnableWindow(FALSE);
  SetLangTexts();
  return TRUE;
}

void CDlgFileTransfer::SetLangTexts() {
  if (!m_hWnd) return;
  m_stcTitle.SetWindowText(LoadLangText("CTRLS_FMTITLE"));
  m_btnAccept.SetWindowText(LoadLangText("CTRLS_BTNACCETP"));
  m_btnRefuse.SetWindowText(LoadLangText("CTRLS_BTNREFUSE"));
  m_btnStopRecv.SetWindowText(LoadLangText("CTRLS_BTNSTOP"));
  m_btnStopSend.SetWindowText(LoadLangText("CTRLS_BTNSTOP"));
  m_btnOpenDir.SetWindowText(LoadLangText("CTRLS_BTNOPENDIR"));
  m_btnSend.SetWindowText(LoadLangText("CTRLS_BTNSEND"));
  m_btnOK.SetWindowText(LoadLangText("CTRLS_HIDE"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
  for (CListCtrl* l : {&m_listRecv, &m_listSend})
    for (int i = 0; i < 4; i++) {
      CString heading = LoadLangText(i == 1 && l == &m_listSend ? "CTRLS_LSTRECEIVER" : kHeadings[i]);
      LVCOLUMN col = {};
      col.mask = LVCF_TEXT;
      col.pszText = const_cast<char*>((const char*)heading);
      l->SetColumn(i, &col);
    }
}

void CDlgFileTransfer::OnOK() { OnHide(); }

void CDlgFileTransfer::OnCancel() { OnHide(); }

void CDlgFileTransfer::OnHide() { ShowWindow(SW_HIDE); }

void CDlgFileTransfer::OnDestroy() {
  // Every poll thread ends before the records go; the tasks of rows still
  // running end with them.
  for (auto& p : m_polls) {
    p.second->stop->Set();
    if (p.second->thread.joinable()) p.second->thread.join();
  }
  m_polls.clear();
  for (auto& r : m_recv)
    if (r->hTask) Ftp().StopRec(r->hTask);
  for (auto& s : m_send)
    if (s->hTask && IsLastTaskUser(s->hTask)) {
      Ftp().StopSend(s->hTask);
      s->hTask = 0;
    } else {
      s->hTask = 0;
    }
  m_recv.clear();
  m_send.clear();
  CDialog::OnDestroy();
}

BOOL CDlgFileTransfer::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(236, 241, 248));
  BlitSkinBackground(pDC, m_hBackground);
  return TRUE;
}

LRESULT CDlgFileTransfer::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

// ---- rows -----------------------------------------------------------------------------------

ST_FILE_TRANS_ITEM* CDlgFileTransfer::RecvItem(int nRow) {
  return nRow >= 0 && size_t(nRow) < m_recv.size() ? m_recv[size_t(nRow)].get() : nullptr;
}

ST_FILE_TRANS_ITEM* CDlgFileTransfer::SendItem(int nRow) {
  return nRow >= 0 && size_t(nRow) < m_send.size() ? m_send[size_t(nRow)].get() : nullptr;
}

int CDlgFileTransfer::FindRecvItem(const char* szID, const char* szPeer) {
  for (size_t i = 0; i < m_recv.size(); ++i)
    if (strcmp(m_recv[i]->szID, szID) == 0 && strcmp(m_recv[i]->szPeer, szPeer) == 0) return int(i);
  return -1;
}

int CDlgFileTransfer::FindSendItem(const char* szID, const char* szPeer) {
  for (size_t i = 0; i < m_send.size(); ++i)
    if (strcmp(m_send[i]->szID, szID) == 0 && strcmp(m_send[i]->szPeer, szPeer) == 0) return int(i);
  return -1;
}

BOOL CDlgFileTransfer::HasUploadTask(const char* szID) { return GetUploadTask(szID) != 0; }

int CDlgFileTransfer::GetUploadTask(const char* szID) {
  for (auto& s : m_send)
    if (s->hTask && strcmp(s->szID, szID) == 0) return s->hTask;
  return 0;
}

BOOL CDlgFileTransfer::IsLastTaskUser(int hTask) {
  int users = 0;
  for (auto& s : m_send) users += s->hTask == hTask;
  return users == 1;
}

BOOL CDlgFileTransfer::PeerName(WORD wSrcUserID, char* szName) {
  memset(szName, 0, 64);
  IConfUserList* users = m_pHost ? m_pHost->GetUserList() : nullptr;
  if (!users || users->GetUserName(WORD(wSrcUserID - wSrcUserID % 4), szName, 64) < 1) {
    WriteLog("CDlgFileTransfer: record from unknown user %u dropped\n", wSrcUserID);
    return FALSE;
  }
  szName[63] = '\0';
  return TRUE;
}

void CDlgFileTransfer::SetRecvText(int nRow, const char* szKey, int nPercent) {
  m_listRecv.SetItemText(nRow, 3, StatusText(szKey, nPercent));
}

void CDlgFileTransfer::SetSendText(int nRow, const char* szKey, int nPercent) {
  m_listSend.SetItemText(nRow, 3, StatusText(szKey, nPercent));
}

DWORD CDlgFileTransfer::FilePassword() {
  return ::GetPrivateProfileInt("FileTrans", "FilePassword", FILE_PASSWORD_DEFAULT, g_strMainIni);
}

// ---- poll threads ---------------------------------------------------------------------------

void CDlgFileTransfer::StartPoll(int nRow, BOOL bSend) {
  StopPoll(nRow, bSend);
  ST_FILE_TRANS_ITEM* item = bSend ? SendItem(nRow) : RecvItem(nRow);
  if (!item || !m_hWnd) return;
  auto poll = std::make_unique<Poll>();
  poll->row = nRow;
  poll->send = bSend;
  poll->task = item->hTask;
  const WPARAM serial = m_nNextPoll++;
  HWND hwnd = m_hWnd;
  std::shared_ptr<PollStop> stop = poll->stop;
  const int task = poll->task;
  poll->thread = std::thread([hwnd, serial, stop, task, bSend] {
    // Only a reading that differs from the last one posted reaches the
    // window: a stalled transfer costs its row nothing but the poll.
    LPARAM last = 0;
    bool posted = false;
    for (;;) {
      int index = 0, percent = 0, done = 0;
      int r = bSend ? Ftp().GetSendStatus(task, &index, &percent, &done)
                    : Ftp().GetRecvStatus(task, &index, &percent, &done);
      const LPARAM status = PackStatus(r, percent);
      if (!posted || status != last) ::PostMessage(hwnd, WM_FT_POLL, serial, status);
      posted = true;
      last = status;
      if (IsFinal(DWORD(r)) || stop->Wait(100)) return;
    }
  });
  m_polls[serial] = std::move(poll);
}

void CDlgFileTransfer::StopPoll(int nRow, BOOL bSend) {
  for (auto it = m_polls.begin(); it != m_polls.end(); ++it) {
    Poll& p = *it->second;
    if (p.row != nRow || p.send != bSend) continue;
    p.stop->Set();
    if (p.thread.joinable()) p.thread.join();
    m_polls.erase(it);
    return;
  }
}

LRESULT CDlgFileTransfer::OnPoll(WPARAM wParam, LPARAM lParam) {
  auto it = m_polls.find(wParam);
  if (it == m_polls.end()) return 0;  // a poll that was stopped since
  Poll& p = *it->second;
  const DWORD r = DWORD(uint64_t(lParam) & 0xFFFFFFFFu);
  int percent = int((uint64_t(lParam) >> 32) & 0xFF);
  const int row = p.row;
  if (percent == 1) percent = 0;  // the library reports 1 before anything has moved
  if (p.send) {
    ST_FILE_TRANS_ITEM* item = SendItem(row);
    if (!item || item->bState != 3 || item->hTask != p.task) return 0;
    const bool done = r >= 1 && r < 0xF0000000u;
    if ((percent > 1 && !p.announced) || done) {
      // The receiver (re)starts its download from the file server:
      // once the upload is under way, and again once the file is
      // whole there (a download that gave up meanwhile gets it then).
      p.announced = true;
      if (m_pHost) m_pHost->SendFileOffer(item->wPeerID, item->szID, nullptr, 0, 2);
    }
    if (done)
      EndSendRow(row, "CTRLS_MES77", 0);
    else if (r == FTP_STATUS_CONNECTFAIL)
      EndSendRow(row, "CTRLS_MES80", 0);
    else if (r == 0 || r == FTP_STATUS_BADTASK)
      EndSendRow(row, "CTRLS_MES83", 0);
    else
      SetSendText(row, "CTRLS_MES76", percent);
    return 0;
  }
  ST_FILE_TRANS_ITEM* item = RecvItem(row);
  if (!item || item->bState != 4 || item->hTask != p.task) return 0;
  if (r >= 1 && r < 0xF0000000u) {
    EndRecvRow(row, "CTRLS_MES75");
  } else if (r == FTP_STATUS_CONNECTFAIL || r == 0 || r == FTP_STATUS_BADTASK) {
    EndRecvRow(row, r == FTP_STATUS_CONNECTFAIL ? "CTRLS_MES80" : "CTRLS_MES81");
    item->bFailed = 1;
  } else
    SetRecvText(row, "CTRLS_MES74", percent);
  return 0;
}

void CDlgFileTransfer::EndSendRow(int nRow, const char* szKey, BYTE bState) {
  ST_FILE_TRANS_ITEM* item = SendItem(nRow);
  if (!item) return;
  StopPoll(nRow, TRUE);
  SetSendText(nRow, szKey);
  if (item->hTask && IsLastTaskUser(item->hTask)) Ftp().StopSend(item->hTask);
  item->hTask = 0;
  item->bState = bState;
  UpdateStopSendButton();
}

void CDlgFileTransfer::EndRecvRow(int nRow, const char* szKey) {
  ST_FILE_TRANS_ITEM* item = RecvItem(nRow);
  if (!item) return;
  StopPoll(nRow, FALSE);
  SetRecvText(nRow, szKey);
  if (item->hTask) Ftp().StopRec(item->hTask);
  item->hTask = 0;
  item->bState = 0;
  m_btnAccept.EnableWindow(FALSE);
  m_btnRefuse.EnableWindow(FALSE);
  m_btnStopRecv.EnableWindow(FALSE);
}

void CDlgFileTransfer::StartDownload(int nRow) {
  ST_FILE_TRANS_ITEM* item = RecvItem(nRow);
  if (!item) return;
  StopPoll(nRow, FALSE);
  if (item->hTask) {
    // Only one task writes the file.
    Ftp().StopRec(item->hTask);
    item->hTask = 0;
  }
  if (item->dwSize == 0 && item->szLocal[0]) {
    // Nothing to fetch (the library uploads no empty file): the
    // reserved empty file is the whole file.
    item->bState = 0;
    item->bFailed = 0;
    SetRecvText(nRow, "CTRLS_MES75");
    return;
  }
  GUID id = {};
  StringToGuid(item->szID, &id);
  char server[17];
  WORD port = 0;
  FileServer(m_pHost, server, port);
  const char* paths[1] = {item->szLocal};
  item->hTask = item->szLocal[0]
                    ? Ftp().RecFile(0, (const char*)&id, FilePassword(), paths, server, port, 1, 0, item->wPeerID)
                    : 0;
  item->bState = 4;
  StartPoll(nRow, FALSE);
}

// ---- records from the peers ---------------------------------------------------------------

void CDlgFileTransfer::OnFileOffer(const BYTE* pData, WORD wLength, WORD wSrcUserID) {
  // Kind, id (37), size (4), name length, name.
  if (!pData || wLength < 43 || size_t(43) + pData[42] > wLength) {
    WriteLog("CDlgFileTransfer: short offer from %u dropped (%u bytes)\n", wSrcUserID, wLength);
    return;
  }
  char peer[64];
  if (!PeerName(wSrcUserID, peer)) return;
  char id[37] = {};
  memcpy(id, pData + 1, 36);
  GUID guid;
  if (!StringToGuid(id, &guid)) {
    WriteLog("CDlgFileTransfer: offer from %u without a transfer id dropped\n", wSrcUserID);
    return;
  }
  DWORD size = 0;
  memcpy(&size, pData + 38, 4);
  std::string name = SafeOfferName((const char*)pData + 43, pData[42]);
  if (name.empty()) {
    // Nothing this name could be written as: refused at once.
    WriteLog("CDlgFileTransfer: offer from %u with an unusable file name refused\n", wSrcUserID);
    if (m_pHost) m_pHost->SendFileReply(wSrcUserID, id, 0);
    return;
  }
  auto item = std::make_unique<ST_FILE_TRANS_ITEM>();
  memset(item.get(), 0, sizeof *item);
  memcpy(item->szID, id, 37);
  memcpy(item->szPeer, peer, 64);
  CopyField(item->szFile, sizeof item->szFile, name.c_str());
  item->dwSize = size;
  item->bState = 1;
  item->wPeerID = wSrcUserID;
  const int row = m_listRecv.InsertItem(m_listRecv.GetItemCount(), item->szFile);
  m_listRecv.SetItemText(row, 1, peer);
  m_listRecv.SetItemText(row, 2, SizeText(size));
  m_listRecv.SetItemText(row, 3, LoadLangText("CTRLS_MES65"));
  m_recv.push_back(std::move(item));
  m_btnAccept.EnableWindow(TRUE);
  m_btnRefuse.EnableWindow(TRUE);
  m_btnStopRecv.EnableWindow(FALSE);
  m_listRecv.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  m_listRecv.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_listRecv.EnsureVisible(row, FALSE);
  m_nRecvClicked = row;
  if (IsWindowVisible()) m_listRecv.SetFocus();
}

void CDlgFileTransfer::OnOfferCancelled(const char* szTransferID, WORD wSrcUserID) {
  char peer[64];
  if (!szTransferID || !PeerName(wSrcUserID, peer)) return;
  int row = FindRecvItem(szTransferID, peer);
  ST_FILE_TRANS_ITEM* item = RecvItem(row);
  if (!item) return;
  StopPoll(row, FALSE);
  SetRecvText(row, "CTRLS_MES66");
  item->bState = 2;
  if (item->hTask) {
    Ftp().StopRec(item->hTask);
    item->hTask = 0;
  }
}

void CDlgFileTransfer::OnUploadStarted(const char* szTransferID, WORD wSrcUserID) {
  char peer[64];
  if (!szTransferID || !PeerName(wSrcUserID, peer)) return;
  int row = FindRecvItem(szTransferID, peer);
  ST_FILE_TRANS_ITEM* item = RecvItem(row);
  // Only a download the user accepted restarts (also one that gave up
  // before the file was on the server); no other row gets a file.
  if (!item || !(item->bState == 4 || (item->bState == 0 && item->bFailed))) return;
  item->bFailed = 0;
  StartDownload(row);
}

void CDlgFileTransfer::OnOfferRefused(const char* szTransferID, WORD wSrcUserID) {
  char peer[64];
  if (!szTransferID || !PeerName(wSrcUserID, peer)) return;
  int row = FindSendItem(szTransferID, peer);
  ST_FILE_TRANS_ITEM* item = SendItem(row);
  if (!item || item->bState != 1) return;
  item->bState = 2;
  SetSendText(row, "CTRLS_MES67");
  UpdateStopSendButton();
}

void CDlgFileTransfer::OnOfferAccepted(const char* szTransferID, WORD wSrcUserID) {
  char peer[64];
  if (!szTransferID || !PeerName(wSrcUserID, peer)) return;
  int row = FindSendItem(szTransferID, peer);
  ST_FILE_TRANS_ITEM* item = SendItem(row);
  if (!item || item->bState != 1) return;
  if (item->dwSize == 0) {
    // An empty file needs no upload: the receiver makes it by itself.
    item->bState = 0;
    SetSendText(row, "CTRLS_MES77");
    UpdateStopSendButton();
    return;
  }
  item->bState = 3;
  int task = GetUploadTask(item->szID);
  if (!task) {
    // One upload serves every receiver of the offer.
    GUID id = {};
    StringToGuid(item->szID, &id);
    char server[17];
    WORD port = 0;
    FileServer(m_pHost, server, port);
    const char* paths[1] = {item->szFile};
    task = Ftp().SendFile(0, (const char*)&id, FilePassword(), paths, server, port, 1, 0);
  }
  item->hTask = task;
  SetSendText(row, "CTRLS_MES69");
  StartPoll(row, TRUE);
  UpdateStopSendButton();
}

void CDlgFileTransfer::OnRecvStopped(const char* szTransferID, WORD wSrcUserID) {
  char peer[64];
  if (!szTransferID || !PeerName(wSrcUserID, peer)) return;
  int row = FindSendItem(szTransferID, peer);
  ST_FILE_TRANS_ITEM* item = SendItem(row);
  if (!item || item->bState != 3) return;
  EndSendRow(row, "CTRLS_MES68", 4);
}

void CDlgFileTransfer::OnUserLeave(WORD wUserID) {
  for (size_t i = 0; i < m_send.size(); ++i) {
    ST_FILE_TRANS_ITEM* item = m_send[i].get();
    if (item->wPeerID == wUserID && (item->bState == 1 || item->bState == 3)) EndSendRow(int(i), "CTRLS_MES79", 0);
  }
  m_btnStopSend.EnableWindow(FALSE);
}

void CDlgFileTransfer::EnableSendButton(BOOL bEnable) {
  if (m_hWnd) m_btnSend.EnableWindow(bEnable);
}

void CDlgFileTransfer::AddSendItem(ST_FILE_TRANS_ITEM item) {
  auto copy = std::make_unique<ST_FILE_TRANS_ITEM>(item);
  copy->szFile[sizeof copy->szFile - 1] = '\0';
  copy->szPeer[sizeof copy->szPeer - 1] = '\0';
  copy->szID[sizeof copy->szID - 1] = '\0';
  copy->hTask = 0;
  const char* name = copy->szFile;
  for (const char* p = copy->szFile; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const int row = m_listSend.InsertItem(m_listSend.GetItemCount(), name);
  m_listSend.SetItemText(row, 1, copy->szPeer);
  m_listSend.SetItemText(row, 2, SizeText(copy->dwSize));
  m_listSend.SetItemText(row, 3, LoadLangText("CTRLS_MES82"));
  m_send.push_back(std::move(copy));
}

// ---- buttons --------------------------------------------------------------------------------

void CDlgFileTransfer::OnAccept() {
  const int row = m_listRecv.GetNextItem(-1, LVNI_SELECTED);
  ST_FILE_TRANS_ITEM* item = RecvItem(row);
  if (item && !item->hTask) {
    // The folder and the file first: an acceptance that cannot be
    // written is a refusal.
    std::string local;
    if (MakeFolder(g_strReceivePath))
      local = item->szLocal[0] ? std::string(item->szLocal) : ReserveReceivePath(g_strReceivePath, item->szFile);
    if (local.empty()) {
      item->bState = 5;
      SetRecvText(row, "CTRLS_MES72");
      if (m_pHost) m_pHost->SendFileReply(item->wPeerID, item->szID, 0);
      m_btnAccept.EnableWindow(FALSE);
      m_btnRefuse.EnableWindow(FALSE);
      m_btnStopRecv.EnableWindow(FALSE);
      CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_MES47"), 0, 0, this);
      prompt.DoModal();
      return;
    }
    CopyField(item->szLocal, sizeof item->szLocal, local.c_str());
    item->bState = 4;
    SetRecvText(row, "CTRLS_MES71");
    if (m_pHost) m_pHost->SendFileReply(item->wPeerID, item->szID, 1);
    SetRecvText(row, "CTRLS_MES74", 0);
    StartDownload(row);
    if (item->bState != 4) {
      m_btnAccept.EnableWindow(FALSE);
      m_btnRefuse.EnableWindow(FALSE);
      m_btnStopRecv.EnableWindow(FALSE);
      return;
    }
  } else if (item) {
    item->bState = 4;
  }
  m_btnAccept.EnableWindow(FALSE);
  m_btnRefuse.EnableWindow(FALSE);
  m_btnStopRecv.EnableWindow(TRUE);
}

void CDlgFileTransfer::OnRefuse() {
  const int row = m_listRecv.GetNextItem(-1, LVNI_SELECTED);
  ST_FILE_TRANS_ITEM* item = RecvItem(row);
  if (item) {
    StopPoll(row, FALSE);
    item->bState = 5;
    if (!item->hTask) {
      SetRecvText(row, "CTRLS_MES72");
      if (m_pHost) m_pHost->SendFileReply(item->wPeerID, item->szID, 0);
    }
  }
  m_btnAccept.EnableWindow(FALSE);
  m_btnRefuse.EnableWindow(FALSE);
  m_btnStopRecv.EnableWindow(FALSE);
}

void CDlgFileTransfer::OnStopRecv() {
  const int row = m_listRecv.GetNextItem(-1, LVNI_SELECTED);
  ST_FILE_TRANS_ITEM* item = RecvItem(row);
  if (item) {
    StopPoll(row, FALSE);
    item->bState = 3;
    if (item->hTask) {
      if (m_pHost) m_pHost->SendFileReply(item->wPeerID, item->szID, 2);
      Ftp().StopRec(item->hTask);
      item->hTask = 0;
      SetRecvText(row, "CTRLS_MES73");
    }
  }
  m_btnAccept.EnableWindow(FALSE);
  m_btnRefuse.EnableWindow(FALSE);
  m_btnStopRecv.EnableWindow(FALSE);
}

void CDlgFileTransfer::OnSendFile() {
  CDlgSelectUser dlg(m_pHost, this);
  dlg.DoModal();
}

void CDlgFileTransfer::OnStopSend() {
  const int row = m_listSend.GetNextItem(-1, LVNI_SELECTED);
  ST_FILE_TRANS_ITEM* item = SendItem(row);
  if (item) {
    if (m_pHost) m_pHost->SendFileOffer(item->wPeerID, item->szID, item->szFile, item->dwSize, 1);
    EndSendRow(row, "CTRLS_MES70", 5);
  }
  m_btnStopSend.EnableWindow(FALSE);
}

void CDlgFileTransfer::OnOpenFolder() { OpenFolderInFileManager(g_strReceivePath); }

// ---- list notifications ---------------------------------------------------------------------

void CDlgFileTransfer::UpdateStopSendButton() {
  ST_FILE_TRANS_ITEM* item = SendItem(m_nSendClicked);
  m_btnStopSend.EnableWindow(item && (item->bState == 1 || item->bState == 3));
}

void CDlgFileTransfer::UpdateRecvButtons() {
  ST_FILE_TRANS_ITEM* item = RecvItem(m_nRecvClicked);
  const BYTE state = item ? item->bState : 0;
  m_btnAccept.EnableWindow(state == 1);
  m_btnRefuse.EnableWindow(state == 1);
  m_btnStopRecv.EnableWindow(state == 4);
}

void CDlgFileTransfer::OnSendListClick(NMHDR* pNMHDR, LRESULT* pResult) {
  m_nSendClicked = ((NMITEMACTIVATE*)pNMHDR)->iItem;
  UpdateStopSendButton();
  *pResult = 0;
}

void CDlgFileTransfer::OnSendListKillFocus(NMHDR*, LRESULT* pResult) {
  if (m_nSendClicked >= 0) m_listSend.SetItemState(m_nSendClicked, LVIS_SELECTED, LVIS_SELECTED);
  UpdateStopSendButton();
  *pResult = 0;
}

void CDlgFileTransfer::OnRecvListClick(NMHDR* pNMHDR, LRESULT* pResult) {
  const int row = ((NMITEMACTIVATE*)pNMHDR)->iItem;
  *pResult = 0;
  if (row >= 0 && !RecvItem(row)) return;
  m_nRecvClicked = row;
  UpdateRecvButtons();
}
