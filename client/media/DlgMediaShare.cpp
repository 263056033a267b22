#include "DlgMediaShare.h"

#include <cstring>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "PromptDlg.h"
#include "SharingHost.h"
#include "MediaResources.h"
#include "afxdlgs.h"

namespace {

const char kFilter[] =
    "All Media Files (*.*)|*.avi; *.qt; *.mov; *.mpg; *.mpeg; *.vob; *.dat; *.wmv; *.asf; *.rm; *.rmvb; *.wav; *.mpa; "
    "*.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd; *.mid; *.midi; *.rmi|"
    "Video Files (*.avi; *.qt; *.mov; *.mpg; *.mpeg; *.vob; *.dat; *.wmv; *.asf; *.rm; *.rmvb)|*.avi; *.qt; *.mov; "
    "*.mpg; *.mpeg; *.vob; *.dat; *.wmv; *.asf; *.rm; *.rmvb|"
    "Audio files (*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd)|*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; "
    "*.aiff; *.snd|"
    "MIDI Files (*.mid, *.midi, *.rmi)|*.mid; *.midi; *.rmi|"
    "All Files (*.*)|*.*||";

const char* const kLevelKeys[4][2] = {{"Highbitrate", "Highquality"},
                                      {"Normalbitrate", "Normalquality"},
                                      {"Lowbitrate", "Lowquality"},
                                      {"Lowerbitrate", "Lowerquality"}};
const UINT kLevelCommands[4] = {ID_MS_HIGH, ID_MS_NORMAL, ID_MS_LOW, ID_MS_LOWER};
const char* const kLevelTexts[4] = {"CTRLS_MENU_HIGH", "CTRLS_MENU_NORMAL", "CTRLS_MENU_LOW", "CTRLS_MENU_LOWER"};

const int kStrip = 25;

void Face(CHoverBitmapButton& b, const char* name) {
  CString normal, hover, disabled;
  normal.Format("skins\\ZelPLAY\\%s.bmp", name);
  hover.Format("skins\\ZelPLAY\\%s_H.bmp", name);
  disabled.Format("skins\\ZelPLAY\\%s_D.bmp", name);
  b.LoadBitmapFiles(normal, hover, hover, disabled, nullptr, nullptr, nullptr);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgMediaShare, CDialog)
ON_BN_CLICKED(IDC_MS_PLAY, OnPlay)
ON_BN_CLICKED(IDC_MS_PAUSE, OnPause)
ON_BN_CLICKED(IDC_MS_STOP, OnStop)
ON_BN_CLICKED(IDC_MS_OPEN, OnOpen)
ON_BN_CLICKED(IDC_MS_QUALITY, OnQuality)
ON_COMMAND_RANGE(ID_MS_HIGH, ID_MS_LOWER, OnLevel)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_MESSAGE(WM_XE_STREAM_FORMAT, OnStreamFormat)
ON_MESSAGE(WM_MS_END_OF_MEDIA, OnEndOfMedia)
ON_WM_LBUTTONDBLCLK()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CDlgMediaShare::CDlgMediaShare(ISharingHost* pHost, CWnd* pParent) : CDialog(IDD_MEDIA_SHARE, pParent), m_pHost(pHost) {
  RegisterMediaResources();
  memset(&m_params, 0, sizeof m_params);
  memset(&m_info, 0, sizeof m_info);
}

CDlgMediaShare::~CDlgMediaShare() {
  if (m_hWnd) DestroyWindow();
  if (m_hMgr) Logout();
}

BOOL CDlgMediaShare::CreatePanel(CWnd* pParent) { return Create(IDD_MEDIA_SHARE, pParent); }

void CDlgMediaShare::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MS_PLAY, m_btnPlay);
  DDX_Control(pDX, IDC_MS_PAUSE, m_btnPause);
  DDX_Control(pDX, IDC_MS_STOP, m_btnStop);
  DDX_Control(pDX, IDC_MS_OPEN, m_btnOpen);
  DDX_Control(pDX, IDC_MS_QUALITY, m_btnQuality);
  DDX_Control(pDX, IDC_MS_SLIDER, m_slider);
}

BOOL CDlgMediaShare::OnInitDialog() {
  m_uiThread.Check("CDlgMediaShare::OnInitDialog");
  CDialog::OnInitDialog();
  Face(m_btnPlay, "Play");
  Face(m_btnPause, "Pause");
  Face(m_btnStop, "Stop");
  Face(m_btnOpen, "Open");
  Face(m_btnQuality, "Quality");
  m_slider.SetThumbBitmap(IDB_MS_SLIDER_THUMB, 9, 11);
  m_slider.SetChannelBitmaps(IDB_MS_SLIDER_AFTER, IDB_MS_SLIDER_BEFORE);
  m_slider.SetStretchMode(TRUE);
  m_picture.Load("Zel.jpg");
  m_picture1.Load("Zel1.jpg");
  for (int i = 0; i < 4; ++i) {
    m_levels[i].dwBitrate =
        ::GetPrivateProfileInt("BitrateCFG", kLevelKeys[i][0], int(m_levels[i].dwBitrate), g_strMainIni);
    m_levels[i].dwQuality =
        ::GetPrivateProfileInt("BitrateCFG", kLevelKeys[i][1], int(m_levels[i].dwQuality), g_strMainIni);
  }
  m_btnPause.EnableWindow(FALSE);
  m_btnStop.EnableWindow(FALSE);
  SetLangTexts();
  RelayoutClient();
  return TRUE;
}

void CDlgMediaShare::SetLangTexts() {
  m_uiThread.Check("CDlgMediaShare::SetLangTexts");
  if (!m_hWnd) return;
  m_btnPlay.SetTipText(LoadLangText("CTRLS_PLAY"), nullptr);
  m_btnPause.SetTipText(LoadLangText("CTRLS_PAUSE"), nullptr);
  m_btnStop.SetTipText(LoadLangText("CTRLS_STOPPLAY"), nullptr);
  m_btnOpen.SetTipText(LoadLangText("CTRLS_OPENFILE"), nullptr);
  m_btnQuality.SetTipText(LoadLangText("CTRLS_QUALITY"), nullptr);
}

// ---- the main window's calls ----------------------------------------------------------------

BOOL CDlgMediaShare::Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IXEStreamStatusSink* pSink) {
  m_uiThread.Check("CDlgMediaShare::Login");
  // No stream server named: nothing to log in to.
  if (m_hMgr || !szServer || !*szServer) return FALSE;
  m_hMgr = StreamCalls().Create(pSink, 0);
  return m_hMgr ? StreamCalls().Connect(m_hMgr, szServer, wPort, wUserID, dwKey) : FALSE;
}

void CDlgMediaShare::Logout() {
  m_uiThread.Check("CDlgMediaShare::Logout");
  if (!m_hMgr) return;
  StreamCalls().Disconnect(m_hMgr);
  StreamCalls().Destroy(&m_hMgr);
  m_hMgr = nullptr;
}

BOOL CDlgMediaShare::StartShare() { return OpenMediaFile(); }

void CDlgMediaShare::CloseStream() {
  m_uiThread.Check("CDlgMediaShare::CloseStream");
  m_bSharing = FALSE;
  if (m_slider.m_hWnd) m_slider.SetPos(0);
  if (m_hWnd) KillTimer(MS_TIMER_POSITION);
  if (m_hMgr) StreamCalls().StreamClose(m_hMgr);
}

void CDlgMediaShare::StopShare() {
  m_uiThread.Check("CDlgMediaShare::StopShare");
  m_bSharing = FALSE;
  RelayoutClient();
  m_btnPlay.EnableWindow(TRUE);
  m_btnOpen.EnableWindow(TRUE);
  m_btnPause.EnableWindow(FALSE);
  m_btnStop.EnableWindow(FALSE);
  CloseStream();
  Invalidate();
}

void CDlgMediaShare::StartRecv(WORD wSharerID, DWORD dwKey) {
  m_uiThread.Check("CDlgMediaShare::StartRecv");
  if (!m_hMgr) return;
  m_bSharing = m_bFullView = m_bOpening = FALSE;
  RelayoutClient();
  const int device = ::GetPrivateProfileInt("AudioCFG", "AudioDevice", 0, g_strMainIni);
  StreamCalls().SetPlayWindow(m_hMgr, m_hWnd, device);
  StreamCalls().ReqStartRecMediaData(m_hMgr, 1, wSharerID, int(dwKey));
  m_wSrcID = wSharerID;
  m_dwSrcKey = dwKey;
  Invalidate();
}

void CDlgMediaShare::RestartRecv(WORD wSharerID, DWORD dwKey) {
  m_uiThread.Check("CDlgMediaShare::RestartRecv");
  if (!m_hMgr) return;
  m_wSrcID = wSharerID;
  m_dwSrcKey = dwKey;
  StreamCalls().ReqStartRecMediaData(m_hMgr, 1, wSharerID, int(dwKey));
}

void CDlgMediaShare::StopRecv() {
  m_uiThread.Check("CDlgMediaShare::StopRecv");
  if (!m_hMgr || !m_wSrcID) return;
  StreamCalls().ReqStartRecMediaData(m_hMgr, 0, m_wSrcID, int(m_dwSrcKey));
  StreamCalls().StopPlay(m_hMgr);
  m_wSrcID = 0;
  m_dwSrcKey = 0;
  m_bNoVideo = FALSE;
  Invalidate();
}

void CDlgMediaShare::SetDataSink(BOOL bEnable, IXEStreamDataSink* pSink) {
  m_uiThread.Check("CDlgMediaShare::SetDataSink");
  if (m_hMgr) StreamCalls().SetDataSink(m_hMgr, bEnable, pSink);
}

// ---- opening a file ---------------------------------------------------------------------------

BOOL CDlgMediaShare::OpenMediaFile() {
  m_uiThread.Check("CDlgMediaShare::OpenMediaFile");
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter, this);
  dlg.m_ofn.lpstrTitle = "Open File...";
  if (dlg.DoModal() != IDOK) return FALSE;
  m_bOpening = TRUE;
  if (m_pMainWnd && m_pHost && !m_pHost->CheckRight(RIGHT_MEDIA_SHARE)) {
    // No right: no strip stays shown for a stream that never comes.
    m_bOpening = FALSE;
    RelayoutClient();
    Invalidate();
    return FALSE;
  }
  if (m_bSharing) CloseStream();
  memset(&m_params, 0, sizeof m_params);
  memset(&m_info, 0, sizeof m_info);
  const Level& level = m_levels[m_nLevel];
  m_params.wVideoQuality = WORD(level.dwQuality);
  m_params.wVideoQuality2 = WORD(level.dwQuality);
  m_params.dwVideoBitrate = level.dwBitrate;
  m_params.dwSourceKind = 1;
  const CString path = dlg.GetPathName();
  ::MultiByteToWideChar(CP_ACP, 0, path, -1, m_params.szPath, int(sizeof m_params.szPath / sizeof(WCHAR)) - 1);
  m_params.hVideoWnd = m_hWnd;
  m_params.hOwnerWnd = m_hWnd;
  m_params.dwEndMessage = WM_MS_END_OF_MEDIA;
  m_info.hVideoWnd = m_hWnd;
  m_info.hOwnerWnd = m_hWnd;
  m_info.dwEndMessage = WM_MS_END_OF_MEDIA;
  m_info.dwPlayState = 0;
  if (!m_hMgr || !StreamCalls().StreamOpen(m_hMgr, &m_params)) {
    m_bOpening = FALSE;
    m_nTotal = m_nCurrent = 0;
    RelayoutClient();
    Invalidate();
    CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_OPENMEDIAFILEFAILED"), 0, 0,
                      AfxGetMainWnd() ? AfxGetMainWnd() : this);
    prompt.DoModal();
    return FALSE;
  }
  m_bSharing = TRUE;
  RelayoutClient();
  m_btnPlay.EnableWindow(FALSE);
  m_btnPause.EnableWindow(TRUE);
  m_btnStop.EnableWindow(TRUE);
  StreamCalls().MediaControl(m_hMgr, &m_info, 4);
  const int duration = m_info.dDuration > 0 && m_info.dDuration < 1e9 ? int(m_info.dDuration) : 0;
  m_slider.SetRange(0, duration, TRUE);
  if (duration > 10) m_slider.SetPageSize(10);
  m_nTotal = duration;
  m_nCurrent = 0;
  InvalidateRect(&m_rcTotal, FALSE);
  SetTimer(MS_TIMER_POSITION, 1000, nullptr);
  m_bNoVideo = FALSE;
  m_bOpening = FALSE;
  Invalidate();
  return TRUE;
}

// ---- layout and painting --------------------------------------------------------------------

void CDlgMediaShare::ShowControls(BOOL bShow) {
  for (CWnd* w : {(CWnd*)&m_btnPlay, (CWnd*)&m_btnPause, (CWnd*)&m_btnStop, (CWnd*)&m_btnOpen, (CWnd*)&m_btnQuality,
                  (CWnd*)&m_slider})
    if (w->m_hWnd) w->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CDlgMediaShare::RelayoutClient() {
  m_uiThread.Check("CDlgMediaShare::RelayoutClient");
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  Relayout(rc);
}

void CDlgMediaShare::Relayout(const CRect& rc) {
  m_uiThread.Check("CDlgMediaShare::Relayout");
  if ((!m_bSharing && !m_bOpening) || m_bFullView) {
    ShowControls(FALSE);
    m_rcPicture = rc;
    m_rcElapsed.SetRectEmpty();
    m_rcTotal.SetRectEmpty();
  } else {
    const int top = rc.bottom - kStrip;
    m_btnPlay.MoveWindow(rc.left, rc.bottom - 21, 21, 21);
    m_btnPause.MoveWindow(rc.left + 25, top + 4, 21, 21);
    m_btnStop.MoveWindow(rc.left + 50, top + 4, 21, 21);
    m_btnOpen.MoveWindow(rc.left + 75, top + 4, 21, 21);
    m_btnQuality.MoveWindow(rc.left + 100, top + 4, 21, 21);
    if (rc.Width() - 248 < 60) {
      m_slider.MoveWindow(rc.left + 124, top + 5, rc.Width() - 124, 20);
      m_rcElapsed.SetRectEmpty();
      m_rcTotal.SetRectEmpty();
    } else {
      m_slider.MoveWindow(rc.left + 124, top + 5, rc.Width() - 248, 20);
      m_rcElapsed.SetRect(rc.right - 124, top + 10, rc.right - 64, top + 32);
      m_rcTotal.SetRect(rc.right - 64, top + 10, rc.right, top + 32);
    }
    m_rcPicture.SetRect(rc.left, rc.top, rc.right, top);
    ShowControls(TRUE);
  }
  if (!m_hMgr) return;
  if (m_bSharing) {
    m_info.rcVideo[0] = m_rcPicture.left;
    m_info.rcVideo[1] = m_rcPicture.top;
    m_info.rcVideo[2] = m_rcPicture.right;
    m_info.rcVideo[3] = m_rcPicture.bottom;
    StreamCalls().MediaControl(m_hMgr, &m_info, 2);
  } else {
    StreamCalls().AdjustPlayArea(m_hMgr);
  }
}

void CDlgMediaShare::OnSize(UINT nType, int cx, int cy) {
  m_uiThread.Check("CDlgMediaShare::OnSize");
  CDialog::OnSize(nType, cx, cy);
  RelayoutClient();
}

BOOL CDlgMediaShare::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgMediaShare::OnPaint() {
  m_uiThread.Check("CDlgMediaShare::OnPaint");
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  const bool strip = (m_bSharing || m_bOpening) && !m_bFullView;
  CRect above = rc;
  if (strip) above.bottom -= kStrip;
  // The picture stands in while no frame is shown: no video, opening, no stream.
  if (m_bNoVideo || m_bOpening || (!m_bSharing && !m_wSrcID)) m_picture.Render(&dc, above);
  if (strip) dc.FillSolidRect(rc.left, rc.bottom - kStrip, rc.Width(), kStrip, RGB(232, 232, 232));
  DrawTimes(&dc);
}

void CDlgMediaShare::DrawTimes(CDC* pDC) {
  m_uiThread.Check("CDlgMediaShare::DrawTimes");
  if (m_bFullView || (!m_bSharing && !m_bOpening) || m_rcElapsed.IsRectEmpty()) return;
  CFont* old = g_fontUI.m_hObject ? pDC->SelectObject(&g_fontUI) : nullptr;
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  CString text;
  text.Format("%02d:%02d:%02d", m_nCurrent / 3600, m_nCurrent / 60 % 60, m_nCurrent % 60);
  CRect r = m_rcElapsed;
  pDC->DrawText(text, &r, DT_RIGHT | DT_SINGLELINE);
  text.Format("-%02d:%02d:%02d", m_nTotal / 3600, m_nTotal / 60 % 60, m_nTotal % 60);
  r = m_rcTotal;
  pDC->DrawText(text, &r, DT_LEFT | DT_SINGLELINE);
  if (old) pDC->SelectObject(old);
}

// ---- controls -------------------------------------------------------------------------------

void CDlgMediaShare::OnPlay() {
  m_uiThread.Check("CDlgMediaShare::OnPlay");
  m_btnPlay.EnableWindow(FALSE);
  m_btnPause.EnableWindow(TRUE);
  m_btnStop.EnableWindow(TRUE);
  m_info.dwPlayState = 0;
  if (m_hMgr) StreamCalls().MediaControl(m_hMgr, &m_info, 0);
}

void CDlgMediaShare::OnPause() {
  m_uiThread.Check("CDlgMediaShare::OnPause");
  m_btnPlay.EnableWindow(TRUE);
  m_btnStop.EnableWindow(TRUE);
  m_btnPause.EnableWindow(FALSE);
  m_info.dwPlayState = 1;
  if (m_hMgr) StreamCalls().MediaControl(m_hMgr, &m_info, 0);
}

void CDlgMediaShare::OnStop() {
  m_uiThread.Check("CDlgMediaShare::OnStop");
  m_btnPlay.EnableWindow(TRUE);
  m_btnPause.EnableWindow(FALSE);
  m_btnStop.EnableWindow(FALSE);
  m_slider.SetPos(0);
  m_info.dPosition = 0;
  m_info.dwPlayState = 2;
  if (m_hMgr) {
    StreamCalls().MediaControl(m_hMgr, &m_info, 3);
    StreamCalls().MediaControl(m_hMgr, &m_info, 0);
  }
}

void CDlgMediaShare::OnOpen() {
  m_uiThread.Check("CDlgMediaShare::OnOpen");
  if (!OpenMediaFile()) return;
  m_btnOpen.EnableWindow(FALSE);
  SetTimer(MS_TIMER_REOPEN, 5000, nullptr);
}

void CDlgMediaShare::OnQuality() {
  m_uiThread.Check("CDlgMediaShare::OnQuality");
  HMENU menu = ::CreatePopupMenu();
  for (int i = 0; i < 4; ++i)
    ::AppendMenu(menu, MF_STRING | (i == m_nLevel ? MF_CHECKED : 0), kLevelCommands[i], LoadLangText(kLevelTexts[i]));
  CRect rc;
  m_btnQuality.GetWindowRect(&rc);
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, rc.left, rc.bottom, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void CDlgMediaShare::OnLevel(UINT nID) {
  m_uiThread.Check("CDlgMediaShare::OnLevel");
  int level = -1;
  for (int i = 0; i < 4; ++i)
    if (kLevelCommands[i] == nID) level = i;
  if (level < 0 || level == m_nLevel) return;
  m_nLevel = level;
  if (m_hMgr) StreamCalls().SetVideoParam(m_hMgr, m_levels[level].dwBitrate, m_levels[level].dwQuality);
}

void CDlgMediaShare::OnHScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) {
  m_uiThread.Check("CDlgMediaShare::OnHScroll");
  if ((CWnd*)pScrollBar != &m_slider && (!pScrollBar || pScrollBar->m_hWnd != m_slider.m_hWnd)) return;
  if (nSBCode != TB_ENDTRACK && nSBCode != TB_THUMBPOSITION) return;
  m_info.dPosition = m_slider.GetPos();
  if (m_hMgr) StreamCalls().MediaControl(m_hMgr, &m_info, 3);
}

void CDlgMediaShare::OnTimer(UINT_PTR nIDEvent) {
  m_uiThread.Check("CDlgMediaShare::OnTimer");
  if (nIDEvent == MS_TIMER_POSITION) {
    if (m_hMgr) StreamCalls().MediaControl(m_hMgr, &m_info, 4);
    m_nCurrent = m_info.dPosition > 0 && m_info.dPosition < 1e9 ? int(m_info.dPosition) : 0;
    if (!m_bFullView) InvalidateRect(&m_rcElapsed, FALSE);
    m_slider.SetPos(m_nCurrent);
    return;
  }
  if (nIDEvent == MS_TIMER_REOPEN) {
    KillTimer(MS_TIMER_REOPEN);
    if (m_btnOpen.IsWindowVisible()) m_btnOpen.EnableWindow(TRUE);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}

LRESULT CDlgMediaShare::OnStreamFormat(WPARAM wParam, LPARAM) {
  m_uiThread.Check("CDlgMediaShare::OnStreamFormat");
  if (wParam == 0x6000) {
    m_bNoVideo = TRUE;
    Invalidate();
  }
  return 0;
}

LRESULT CDlgMediaShare::OnEndOfMedia(WPARAM wParam, LPARAM) {
  m_uiThread.Check("CDlgMediaShare::OnEndOfMedia");
  if (wParam != 1) return 0;
  // From the start again.
  m_slider.SetPos(0);
  m_info.dPosition = 0;
  if (m_hMgr) {
    StreamCalls().MediaControl(m_hMgr, &m_info, 3);
    m_info.dwPlayState = 0;
    StreamCalls().MediaControl(m_hMgr, &m_info, 0);
  }
  return 0;
}

void CDlgMediaShare::OnLButtonDblClk(UINT nFlags, CPoint point) {
  m_uiThread.Check("CDlgMediaShare::OnLButtonDblClk");
  if (m_bSharing && (m_bFullView || m_rcPicture.PtInRect(point))) {
    m_bFullView = !m_bFullView;
    RelayoutClient();
    Invalidate();
  }
  CDialog::OnLButtonDblClk(nFlags, point);
}
