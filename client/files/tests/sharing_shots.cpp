// Pictures of the sharing windows to look at (not a test): the file-transfer
// window with rows in every state, the receiver selection, the media window
// sharing a file (with its control strip) and receiving a stream without
// video. Usage: sharing_shots OUTDIR en|zh [WIDTHxHEIGHT]
#include <cstdlib>
#include <string>

#include "DlgMediaShare.h"
#include "DlgSelectUser.h"
#include "FileTransNames.h"
#include "SharingTestSupport.h"
#include "ProgramShots.h"
#include "ShotTool.h"

namespace {

using namespace shots;
using namespace sharingtest;

// The streaming library as one open 95-second stream.
struct ShotStream {
  static CXEStreamMgr* Create(IXEStreamStatusSink*, DWORD) {
    static int m;
    return (CXEStreamMgr*)&m;
  }
  static int Destroy(CXEStreamMgr** p) {
    *p = nullptr;
    return 1;
  }
  static int Connect(CXEStreamMgr*, const char*, WORD, WORD, DWORD) { return 1; }
  static int One(CXEStreamMgr*) { return 1; }
  static int Req(CXEStreamMgr*, int, int, int) { return 1; }
  static int Open(CXEStreamMgr*, XE_STREAM_OPEN_PARAMS*) { return 1; }
  static int Control(CXEStreamMgr*, XE_MEDIA_INFO* info, DWORD op) {
    if (op == 4) info->dDuration = 95, info->dPosition = 37;
    return 1;
  }
  static int Play(CXEStreamMgr*, HWND, int) { return 1; }
  static int Sink(CXEStreamMgr*, int, IXEStreamDataSink*) { return 1; }
  static HRESULT Param(CXEStreamMgr*, DWORD, DWORD) { return S_OK; }
  static constexpr XEStreamCalls table = {Create,  Destroy, Connect, One, Req,  Open, One,
                                          Control, Play,    One,     One, Sink, Param};
};

CString StatusText(const char* key, int percent = -1) {
  CString text = LoadLangText(key), out;
  if (percent < 0) return text;
  out.Format(text, percent);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string lang;
  if (int failed = StartProgramTool(argc, argv, "sharing_shots", lang)) return failed;
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  SetStreamCalls(&ShotStream::table);

  Net net;
  const char* names[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace"};
  for (int i = 0; i < 7; ++i) net.users.users.push_back(User(WORD(4 * (i + 1)), names[i]));
  PeerHost host(&net, 4);
  CWnd desk;
  desk.CreateEx(0, AfxRegisterWndClass(0, NULL, (HBRUSH)::GetStockObject(GRAY_BRUSH)), "desk", WS_POPUP | WS_VISIBLE, 0,
                0, width, height, NULL, NULL);

  // The file-transfer window: receive rows in states 1, 4, 0 (done), 2, 3, 5, 0 (failed);
  // send rows in states 1, 3, 0 (done), 2, 4, 5, 0 (receiver left).
  CDlgFileTransfer ft(&host, &desk);
  ft.CreatePanel(&desk);
  const char* files[] = {"minutes.docx", "budget-2027.xlsx", "slides.pptx", "photo.jpg",
                         "notes.txt",    "draft.pdf",        "setup.zip"};
  const DWORD sizes[] = {48200, 2310000, 9800000, 730000, 999, 125000, 31000000};
  for (int i = 0; i < 7; ++i) {
    auto rec = OfferRecord(0, NewTransferID().c_str(), files[i], sizes[i]);
    ft.OnFileOffer(rec.data(), WORD(rec.size()), WORD(4 * (i % 6 + 2)));
    ST_FILE_TRANS_ITEM item = {};
    snprintf(item.szID, sizeof item.szID, "%s", NewTransferID().c_str());
    snprintf(item.szPeer, sizeof item.szPeer, "%s", names[i % 6 + 1]);
    snprintf(item.szFile, sizeof item.szFile, "C:\\Users\\alice\\%s", files[6 - i]);
    item.dwSize = sizes[6 - i];
    item.bState = 1;
    item.wPeerID = WORD(4 * (i % 6 + 2));
    ft.AddSendItem(item);
  }
  const struct {
    BYTE state;
    const char* key;
    int percent;
  } recv[7] = {{1, "CTRLS_MES65", -1}, {4, "CTRLS_MES74", 42}, {0, "CTRLS_MES75", -1}, {2, "CTRLS_MES66", -1},
               {3, "CTRLS_MES73", -1}, {5, "CTRLS_MES72", -1}, {0, "CTRLS_MES81", -1}},
    send[7] = {{1, "CTRLS_MES82", -1}, {3, "CTRLS_MES76", 67}, {0, "CTRLS_MES77", -1}, {2, "CTRLS_MES67", -1},
               {4, "CTRLS_MES68", -1}, {5, "CTRLS_MES70", -1}, {0, "CTRLS_MES79", -1}};
  for (int i = 0; i < 7; ++i) {
    ft.RecvItem(i)->bState = recv[i].state;
    ft.m_listRecv.SetItemText(i, 3, StatusText(recv[i].key, recv[i].percent));
    ft.SendItem(i)->bState = send[i].state;
    ft.m_listSend.SetItemText(i, 3, StatusText(send[i].key, send[i].percent));
  }
  ft.m_listRecv.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  ft.m_btnStopRecv.EnableWindow(TRUE);
  ft.CenterWindow();
  ft.ShowWindow(SW_SHOW);
  bool ok = Shot("filetransfer-" + lang);

  // The receiver selection over it.
  CDlgSelectUser sel(&host, &ft);
  sel.Create(IDD_SELECT_USER, &ft);
  sel.CheckRow(1, TRUE);
  sel.CheckRow(3, TRUE);
  sel.CenterWindow();
  sel.ShowWindow(SW_SHOW);
  ok &= Shot("selectuser-" + lang);
  sel.DestroyWindow();
  ft.ShowWindow(SW_HIDE);

  // The media window in a main area of 640 x 420: sharing a file, then receiving one without video.
  CWnd area;
  area.CreateEx(0, AfxRegisterWndClass(0), "area", WS_POPUP | WS_VISIBLE, (width - 640) / 2, (height - 420) / 2, 640,
                420, desk.m_hWnd, NULL);
  CDlgMediaShare media(&host, &area);
  media.CreatePanel(&area);
  media.MoveWindow(0, 0, 640, 420);
  media.ShowWindow(SW_SHOW);
  media.Login("127.0.0.1", 9000, 4, 1, nullptr);
  media.m_bSharing = TRUE;
  XE_MEDIA_INFO info = {};
  ShotStream::Control(nullptr, &info, 4);
  media.m_nTotal = 95;
  media.m_nCurrent = 37;
  media.m_slider.SetRange(0, 95, TRUE);
  media.m_slider.SetPos(37);
  media.m_btnPlay.EnableWindow(FALSE);
  media.m_btnPause.EnableWindow(TRUE);
  media.m_btnStop.EnableWindow(TRUE);
  media.Relayout(CRect(0, 0, 640, 420));
  media.SendMessage(WM_XE_STREAM_FORMAT, 0x6000, 0);
  media.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ok &= Shot("mediashare-" + lang);
  media.StopShare();
  media.StartRecv(8, 1);
  media.SendMessage(WM_XE_STREAM_FORMAT, 0x6000, 0);
  media.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ok &= Shot("mediarecv-" + lang);
  media.DestroyWindow();
  area.DestroyWindow();
  ft.DestroyWindow();
  desk.DestroyWindow();
  return ok ? 0 : 1;
}
