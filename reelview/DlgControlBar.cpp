#include "DlgControlBar.h"

#include <afxdlgs.h>

#include "DlgMain.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "platform_internal.h"
#include "shellapi.h"

namespace {

struct ButtonDef {
  UINT id;
  UINT faces[7];  // normal, pressed, hover, disabled; checked normal, pressed, hover
  int x, y;
  const char* tipKey;
};
const ButtonDef kButtons[] = {
    {IDC_BAR_PLAY, {137, 138, 136, 0, 158, 159, 158}, 13, 10, "CTRLS_PLAY"},
    {IDC_BAR_PAUSE, {158, 159, 157, 0, 0, 0, 0}, 13, 10, "CTRLS_PAUSE"},
    {IDC_BAR_STOP, {144, 132, 145, 0, 0, 0, 0}, 65, 16, "CTRLS_STOPPLAY"},
    {IDC_BAR_FULLSCREEN, {134, 135, 133, 0, 0, 0, 0}, 108, 26, "CTRLS_MAXX"},
    {IDC_BAR_MUTE, {142, 143, 141, 0, 139, 140, 139}, 287, 26, "CTRLS_MUTE"},
    {IDC_BAR_OPEN, {148, 146, 147, 0, 0, 0, 0}, 287, 26, "CTRLS_OPENFILE"},
    {IDC_BAR_MIN, {154, 155, 155, 0, 0, 0, 0}, 285, 19, "CTRLS_MIN"},
    {IDC_BAR_CLOSE, {152, 153, 153, 0, 0, 0, 0}, 302, 19, "CTRLS_CLOSING"},
};

HBRUSH StaticBrush() {
  static HBRUSH brush = ::CreateSolidBrush(RGB(178, 178, 178));
  return brush;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgControlBar, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_DROPFILES()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_PLAY_TIME, OnPlayTime)
ON_MESSAGE(WM_HELP, OnHelpMsg)
END_MESSAGE_MAP()

CDlgControlBar::CDlgControlBar(CDlgMain* pMain) : CDialog(IDD_CONTROL_BAR, nullptr), m_pMain(pMain) {
  RegisterReelResources();
  m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 134, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FF_SWISS, velmora::AcpLiteral("宋体"));
}

CDlgControlBar::~CDlgControlBar() = default;

BOOL CDlgControlBar::Create(CWnd* pOwner) { return CDialog::Create(IDD_CONTROL_BAR, pOwner); }

CHoverBitmapButton& CDlgControlBar::Button(UINT id) {
  switch (id) {
    case IDC_BAR_PLAY: return m_btnPlay;
    case IDC_BAR_PAUSE: return m_btnPause;
    case IDC_BAR_STOP: return m_btnStop;
    case IDC_BAR_FULLSCREEN: return m_btnFull;
    case IDC_BAR_MUTE: return m_btnMute;
    case IDC_BAR_OPEN: return m_btnOpen;
    case IDC_BAR_MIN: return m_btnMin;
    default: return m_btnClose;
  }
}

BOOL CDlgControlBar::OnInitDialog() {
  CDialog::OnInitDialog();
  m_back.LoadFromFile(g_strPlayerDir + "skins\\ZelPLAYER\\DlgZelPlayerBack.bmp", 30, 370, TRUE);
  m_tip.Create(this);
  m_tip.Activate(TRUE);
  m_tip.SetDelayTime(TTDT_AUTOMATIC, 200);
  for (const ButtonDef& b : kButtons) {
    CHoverBitmapButton& btn = Button(b.id);
    btn.SubclassDlgItem(b.id, this);
    ::SetProp(btn.m_hWnd, "NoSkin", (HANDLE)1);
    btn.LoadBitmapResources(b.faces[0], b.faces[1], b.faces[2], b.faces[3], b.faces[4], b.faces[5], b.faces[6]);
    CBitmap face;
    if (face.LoadBitmap(b.faces[0])) {
      BITMAP bm = {};
      face.GetBitmap(&bm);
      btn.MoveWindow(b.x, b.y, bm.bmWidth, bm.bmHeight);
    }
    AddRelayedTool(m_tip.m_hWnd, btn.m_hWnd, 0, nullptr, PlayerText(b.tipKey).c_str());
  }
  // Pause, open, minimise and close stay hidden until the bar needs them.
  for (UINT hidden : {IDC_BAR_PAUSE, IDC_BAR_OPEN, IDC_BAR_MIN, IDC_BAR_CLOSE}) Button(hidden).ShowWindow(SW_HIDE);
  m_slider.SubclassDlgItem(IDC_BAR_SEEK, this);
  m_slider.MoveWindow(138, 30, 107, 15);
  m_slider.SetRange(0, 0);
  m_slider.SetThumbBitmap(IDB_SEEK_THUMB, 19, 15);
  m_slider.SetChannelBitmaps(IDB_SEEK_AFTER, IDB_SEEK_BEFORE);
  m_slider.SetStretchMode(TRUE);
  m_slider.SetMargin(0);
  m_slider.EnablePercentTip(FALSE);
  ::DragAcceptFiles(m_hWnd, TRUE);
  CRect rc;
  GetClientRect(&rc);
  Place(rc.Width());
  return TRUE;
}

CString CDlgControlBar::FormatTime(DWORD ms, BOOL current) {
  DWORD s = ms / 1000;
  CString t;
  t.Format(current ? " - %02d:%02d:%02d" : "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  return t;
}

CString CDlgControlBar::RecordFolder() {
  char path[MAX_PATH] = {};
  ::GetPrivateProfileString("ClientInfo", "recordpath", "", path, sizeof path, g_strPlayerIni);
  if (!path[0]) return g_strPlayerDir + "Rec";
  return path;
}

void CDlgControlBar::OpenFile(const char* path) {
  m_pMain->OpenRecord(path);
  RepaintTimes();
}

void CDlgControlBar::ResetSeekBar() {
  DWORD len = m_pMain->GetDuration();
  m_slider.SetRange(0, (int)len, FALSE);
  m_slider.SetPos(0);
  m_slider.SetPageSize(len <= 100 ? 1 : int(len / 100));
  InvalidateRect(m_rcLength);
}

void CDlgControlBar::UpdatePlayButton() { m_btnPlay.SetCheckState(m_pMain->GetPlayState() == CDlgMain::kPlaying); }

void CDlgControlBar::RepaintTimes() {
  InvalidateRect(m_rcLength);
  InvalidateRect(m_rcCurrent);
}

BOOL CDlgControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_BAR_PLAY:
      m_slider.Invalidate();
      if (m_pMain->GetPlayState() == CDlgMain::kPlaying)
        m_pMain->Pause();
      else if (m_pMain->GetPlayState() == CDlgMain::kPaused)
        m_pMain->Play();
      else if (m_pMain->RecordHandle()) {
        // Stopped (at the end, or by the stop button): the record plays
        // again from its start, the seek bar with it.
        m_pMain->SeekPos(0);
        m_pMain->Play();
        ResetSeekBar();
        RepaintTimes();
      }
      UpdatePlayButton();
      return TRUE;
    case IDC_BAR_PAUSE:
      m_pMain->Pause();
      UpdatePlayButton();
      return TRUE;
    case IDC_BAR_STOP:
      m_pMain->Stop();
      UpdatePlayButton();
      InvalidateRect(m_rcCurrent);
      return TRUE;
    case IDC_BAR_FULLSCREEN: {
      BOOL entering = !m_pMain->IsFullScreen();
      m_tip.UpdateTipText(PlayerText(entering ? "CTRLS_RESTORE" : "CTRLS_MAXX").c_str(), &m_btnFull);
      m_pMain->SetFullScreen(entering);
      return TRUE;
    }
    case IDC_BAR_MUTE: {
      CPlayViewer& viewer = m_pMain->Viewer();
      viewer.SetMute(!viewer.IsMuted());
      m_btnMute.SetCheckState(viewer.IsMuted());
      return TRUE;
    }
    case IDC_BAR_OPEN: OnOpen(); return TRUE;
    case IDC_BAR_MIN: m_pMain->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); return TRUE;
    case IDC_BAR_CLOSE: m_pMain->PostMessage(WM_CLOSE, 0, 0); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

void CDlgControlBar::OnOpen() {
  // The record folder goes to the dialog as its initial folder: the
  // process's current folder stays as it is (other threads open files
  // by relative paths).
  CString folder = RecordFolder();
  CFileDialog dlg(TRUE, "zelv", "*.zelv", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "(*.zelv)|*.zelv|(*.*)|*.*|", this);
  dlg.m_ofn.lpstrTitle = "Open File...";
  if (::GetFileAttributes(folder) != INVALID_FILE_ATTRIBUTES) dlg.m_ofn.lpstrInitialDir = folder;
  if (dlg.DoModal() != IDOK) return;
  m_pMain->OpenRecord(dlg.GetPathName());
  RepaintTimes();
}

BOOL CDlgControlBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->idFrom == IDC_BAR_SEEK && hdr->code == NM_RELEASEDCAPTURE) {
    m_pMain->SeekPos((DWORD)m_slider.GetPos());
    m_pMain->Play();
    UpdatePlayButton();
    // From the stopped state the record's length is read anew.
    RepaintTimes();
    *pResult = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

LRESULT CDlgControlBar::OnPlayTime(WPARAM wParam, LPARAM) {
  // A time posted just before a stop comes after it: the stopped bar stays at the start.
  if (m_pMain->GetPlayState() == CDlgMain::kStopped) return 0;
  m_slider.SetPos((int)wParam);
  m_slider.Invalidate(FALSE);
  InvalidateRect(m_rcCurrent);
  return 0;
}

BOOL CDlgControlBar::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  m_back.Draw(pDC, rc.TopLeft(), rc.Size());
  return TRUE;
}

void CDlgControlBar::OnPaint() {
  CPaintDC dc(this);
  // The times have no background of their own: the bar's picture goes under
  // them first, so that a repaint that erased nothing (a stop, the end of
  // the record) leaves no trace of the digits shown before.
  CRect rc, under;
  GetClientRect(&rc);
  under.UnionRect(m_rcLength, m_rcCurrent);
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(under);
  m_back.Draw(&dc, rc.TopLeft(), rc.Size());
  dc.RestoreDC(saved);
  int oldMode = dc.SetBkMode(TRANSPARENT);
  COLORREF oldColor = dc.SetTextColor(RGB(255, 255, 255));
  CFont* oldFont = dc.SelectObject(&m_font);
  dc.DrawText(FormatTime(m_pMain->GetDuration(), FALSE), m_rcLength, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc.DrawText(FormatTime(m_pMain->GetCurTime(), TRUE), m_rcCurrent, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc.SelectObject(oldFont);
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
}

void CDlgControlBar::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  Place(cx);
}

void CDlgControlBar::Place(int cx) {
  if (!m_btnClose.m_hWnd || !m_slider.m_hWnd) return;
  auto rectOf = [this](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
  };
  CRect close = rectOf(m_btnClose), min = rectOf(m_btnMin), open = rectOf(m_btnOpen), mute = rectOf(m_btnMute);
  int x = cx - close.Width() - 8;
  m_btnClose.MoveWindow(x, close.top, close.Width(), close.Height());
  m_btnMin.MoveWindow(x - min.Width(), min.top, min.Width(), min.Height());
  int right = cx - open.Width() - 15;
  m_btnMute.MoveWindow(right, mute.top, mute.Width(), mute.Height());
  m_btnOpen.MoveWindow(right, open.top, open.Width(), open.Height());
  CRect seek = rectOf(m_slider);
  m_slider.MoveWindow(seek.left, seek.top, std::max(0, int(right - 10 - seek.left)), seek.Height());
  Invalidate();
}

void CDlgControlBar::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_pMain->IsFullScreen()) {
    ::GetCursorPos(&m_ptDrag);
    SetCapture();
    m_bDragging = TRUE;
  }
  CDialog::OnLButtonDown(nFlags, point);
}

void CDlgControlBar::OnMouseMove(UINT nFlags, CPoint point) {
  if ((nFlags & MK_LBUTTON) && m_bDragging && !m_pMain->IsFullScreen()) {
    CPoint now;
    ::GetCursorPos(&now);
    CRect rc;
    m_pMain->GetWindowRect(&rc);
    rc.OffsetRect(now.x - m_ptDrag.x, now.y - m_ptDrag.y);
    m_pMain->MoveWindow(&rc);
    m_ptDrag = now;
  }
  CDialog::OnMouseMove(nFlags, point);
}

void CDlgControlBar::OnLButtonUp(UINT nFlags, CPoint point) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_bDragging = FALSE;
  CDialog::OnLButtonUp(nFlags, point);
}

void CDlgControlBar::OnDropFiles(HDROP hDrop) {
  char path[MAX_PATH] = {};
  if (::DragQueryFile(hDrop, 0, path, sizeof path)) OpenFile(path);
  ::DragFinish(hDrop);
}

HBRUSH CDlgControlBar::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    return StaticBrush();
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlgControlBar::PreTranslateMessage(MSG* pMsg) {
  if (m_tip.m_hWnd && pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST) m_tip.RelayEvent(pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}
