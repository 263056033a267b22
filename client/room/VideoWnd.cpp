#include "VideoWnd.h"

#include <vector>

#include "AppGlobals.h"
#include "CameraPad.h"
#include "DebugLog.h"
#include "PathCheck.h"
#include "PromptDlg.h"
#include "RoomResources.h"
#include "SkinPicture.h"
#include "avengine.h"

#include <cstring>

namespace {

CSkinPicture* g_pLargePicture = nullptr;
CSkinPicture* g_pSmallPicture = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(XDlgBase, CDialog)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_MESSAGE(WM_VIDEO_FIRSTFRAME, OnFirstFrame)
ON_MESSAGE(WM_CAMERAPAD_CLOSE, OnCameraPadClose)
END_MESSAGE_MAP()

XDlgBase::XDlgBase(CWnd* pParent) : CDialog(IDD_DLG_VIDEO, pParent), m_recorder(CreateVideoRecorder()) {}

XDlgBase::~XDlgBase() {
  if (m_pCameraPad) {
    delete m_pCameraPad;
    m_pCameraPad = nullptr;
  }
}

BOOL XDlgBase::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return Create(IDD_DLG_VIDEO, pParent);
}

BOOL XDlgBase::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!g_pLargePicture) {
    g_pLargePicture = new CSkinPicture;
    g_pLargePicture->Load("dunra.jpg");
  }
  if (!g_pSmallPicture) {
    g_pSmallPicture = new CSkinPicture;
    g_pSmallPicture->Load("dunra_small.jpg");
  }
  return TRUE;
}

void XDlgBase::ReleaseSharedPictures() {
  delete g_pLargePicture;
  g_pLargePicture = nullptr;
  delete g_pSmallPicture;
  g_pSmallPicture = nullptr;
}

namespace {
HBITMAP g_hCorners[4] = {};  // top-left, top-right, bottom-left, bottom-right
}  // namespace

void XDlgBase::SetCornerBitmaps(HBITMAP hTopLeft, HBITMAP hTopRight, HBITMAP hBottomLeft, HBITMAP hBottomRight) {
  g_hCorners[0] = hTopLeft;
  g_hCorners[1] = hTopRight;
  g_hCorners[2] = hBottomLeft;
  g_hCorners[3] = hBottomRight;
}

void XDlgBase::SetRgnVideo() {
  m_uiThread.Check("XDlgBase::SetRgnVideo");
  for (HBITMAP h : g_hCorners)
    if (!h) {
      WriteLog("XDlgBase =%d, SetRgnVideo Failed\n", m_nIndex);
      return;
    }
  CRect rc;
  GetClientRect(&rc);
  HRGN rgn = ::CreateRectRgn(0, 0, rc.Width(), rc.Height());
  for (int corner = 0; corner < 4; ++corner) {
    BITMAP bm = {};
    if (!::GetObject(g_hCorners[corner], sizeof bm, &bm) || bm.bmBitsPixel != 32 || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0)
      continue;
    const int w = bm.bmWidth, h = bm.bmHeight;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    // A display DC: the screen's DC would compose the whole screen first.
    HDC dc = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    const int rows = ::GetDIBits(dc, g_hCorners[corner], 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    ::DeleteDC(dc);
    if (rows != h) continue;
    const int x0 = (corner == 1 || corner == 3) ? rc.Width() - w : 0;
    const int y0 = (corner == 2 || corner == 3) ? rc.Height() - h : 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (px[size_t(y) * size_t(w) + size_t(x)] >> 24) continue;
        // A run of transparent pixels at once.
        int end = x;
        while (end + 1 < w && !(px[size_t(y) * size_t(w) + size_t(end + 1)] >> 24)) ++end;
        HRGN cut = ::CreateRectRgn(x0 + x, y0 + y, x0 + end + 1, y0 + y + 1);
        ::CombineRgn(rgn, rgn, cut, RGN_XOR);
        ::DeleteObject(cut);
        x = end;
      }
  }
  if (!::SetWindowRgn(m_hWnd, rgn, TRUE)) ::DeleteObject(rgn);
}

WORD XDlgBase::GetMediaID() {
  CCritScope lock(m_lock);
  return m_wMediaID;
}

void XDlgBase::SetMediaID(WORD wMediaID) {
  m_uiThread.Check("XDlgBase::SetMediaID");
  CCritScope lock(m_lock);
  m_wMediaID = wMediaID;
  if (wMediaID == 0) {
    m_pVideoViewControl = nullptr;
    m_bFirstFrame = FALSE;
    m_dwRecvParam = 0;
    if (m_bRecording) StopLocalRecord();
    CloseCameraControl();
  }
  m_pVideoViewControl = nullptr;
  if (m_pCameraPad) m_pCameraPad->SetTarget(wMediaID, this);
  if (m_hWnd) InvalidateRect(nullptr, TRUE);
}

void XDlgBase::SetVideoView(IVideoRemote* pView) {
  m_uiThread.Check("XDlgBase::SetVideoView");
  CCritScope lock(m_lock);
  if (m_wMediaID == 0 || pView == nullptr) return;
  m_pVideoViewControl = pView;
  UpdateCameraPad();
}

void XDlgBase::OnRecVideoDataMsg(const char* szUserName) {
  m_uiThread.Check("XDlgBase::OnRecVideoDataMsg");
  // The window's text names whose picture it shows (as tools that read
  // windows, and the tests, see it); the window has no caption to show it.
  if (!szUserName) {
    m_strUserName.clear();
    if (m_hWnd) SetWindowText("");
    return;
  }
  m_strUserName = szUserName;
  if (m_hWnd) SetWindowText(m_strUserName.c_str());
  {
    CCritScope lock(m_lock);
    WriteLog("Orvdlgbase::OnRecVideoDataMsg m_bDrawName=%d m_pVideoViewControl = %d OrvName = %s\r\n", m_bDrawName,
             m_pVideoViewControl != nullptr, m_strUserName.c_str());
    if (m_bDrawName && m_pVideoViewControl)
      m_pVideoViewControl->SetDrawTextAt(const_cast<char*>(m_strUserName.c_str()), 6, 4, TRUE);
  }
  WriteLog("Orvdlgbase::OnRecVideoDataMsg 2\r\n");
}

void XDlgBase::GetUserName(char* szBuffer, size_t nSize) {
  m_uiThread.Check("XDlgBase::GetUserName");
  if (szBuffer && nSize) snprintf(szBuffer, nSize, "%s", m_strUserName.c_str());
}

void XDlgBase::ReopenVideo(avengine::IMediaControl* pControl) { ReopenVideoEx(pControl); }

// Follows the engine's transport report, possibly on the engine's thread:
// under the window's lock, so the rotation cannot swap the id meanwhile.
BOOL XDlgBase::ReopenVideoEx(avengine::IMediaControl* pControl) {
  m_uiThread.Check("XDlgBase::ReopenVideoEx");
  CCritScope lock(m_lock);
  if (!pControl || m_wMediaID == 0 || m_dwRecvParam == 0 || m_bFirstFrame) return FALSE;
  m_pVideoViewControl = nullptr;
  pControl->StopRecvVideo(m_wMediaID);
  ST_RECV_VIDEO_PARAM param{};
  param.wMediaID = m_wMediaID;
  param.dwValue = m_dwRecvParam;
  param.wParam = (WPARAM)this;
  param.hWnd = m_hWnd;
  param.uMsg = WM_VIDEO_FIRSTFRAME;
  pControl->StartRecvVideo(param);
  m_pVideoViewControl = pControl->GetVideoRemote(m_wMediaID);
  // The restarted receipt's view starts without a place to draw: it gets the
  // picture's rectangle, as a view handed over by SetVideoView does.
  if (m_pVideoViewControl && m_hWnd) {
    CRect rc = ViewRect();
    m_pVideoViewControl->SetPreviewPos(&rc);
  }
  return TRUE;
}

void XDlgBase::PostFullScreen(BOOL bOn) {
  IRoomHost* host = GetRoomHost();
  CWnd* main = host ? host->GetMainDlg() : nullptr;
  if (main && main->m_hWnd) ::PostMessage(main->m_hWnd, WM_VIDEO_FULLSCREEN, GetMediaID(), bOn);
}

CPoint XDlgBase::PosInParent() {
  CRect rc;
  GetWindowRect(&rc);
  CWnd* parent = GetParent();
  if (parent) parent->ScreenToClient(&rc);
  return rc.TopLeft();
}

CRect XDlgBase::PictureRect(const CRect& rcClient, CPoint pos, int nMode, BOOL bChatVisible) {
  CRect rc = rcClient;
  if (pos.x == 204 && nMode == 2 && !bChatVisible) {
    int h = rcClient.Height();
    rc.top = h / 8;
    rc.bottom = 7 * (h / 8);
    rc.left += 2;
  } else {
    rc.left += 1;
    rc.top += pos.y == 63 ? 2 : 1;
    rc.right -= 1;
    rc.bottom -= 1;
  }
  return rc;
}

CRect XDlgBase::ViewRect() {
  m_uiThread.Check("XDlgBase::ViewRect");
  IRoomHost* host = GetRoomHost();
  CRect rcClient;
  GetClientRect(&rcClient);
  CRect rc = PictureRect(rcClient, PosInParent(), host ? host->GetLayoutMode() : 0,
                         host ? host->IsChatVisible() : TRUE);
  if (m_pCameraPad && m_pCameraPad->m_hWnd) rc.bottom -= 20;
  return rc;
}

void XDlgBase::UpdateCameraPad() {
  m_uiThread.Check("XDlgBase::UpdateCameraPad");
  CCritScope lock(m_lock);
  if (!m_hWnd) return;
  CRect rc = ViewRect();
  if (m_pCameraPad && m_pCameraPad->m_hWnd) m_pCameraPad->MoveWindow(rc.left, rc.bottom, rc.Width(), 20, TRUE);
  if (m_pVideoViewControl) m_pVideoViewControl->SetPreviewPos(&rc);
  m_bViewVisible = rc.Width() >= 10 && rc.Height() >= 10;
}

void XDlgBase::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  UpdateCameraPad();
  InvalidateRect(nullptr, TRUE);
}

void XDlgBase::DrawWaitText(CDC* pDC, const CRect& rc) {
  pDC->FillSolidRect(&rc, RGB(0, 0, 0));
  CString text = LoadLangText("CTRLS_RECEIVEVIDEO");
  CSize size = pDC->GetTextExtent(text);
  int oldMode = pDC->SetBkMode(TRANSPARENT);
  COLORREF oldColor = pDC->SetTextColor(RGB(255, 255, 255));
  pDC->TextOut((rc.Width() - size.cx) / 2, (rc.Height() - size.cy) / 2, text);
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}

BOOL XDlgBase::OnEraseBkgnd(CDC* pDC) {
  m_uiThread.Check("XDlgBase::OnEraseBkgnd");
  CRect rcClient;
  GetClientRect(&rcClient);
  CRect rc = rcClient;
  rc.left += 1;
  rc.top += 1;
  pDC->SetStretchBltMode(HALFTONE);
  {
    CCritScope lock(m_lock);
    if (m_wMediaID != 0 && m_pVideoViewControl) {
      // The engine draws into this window itself: fill first, then let it
      // put its last picture back on top.
      pDC->FillSolidRect(&rc, RGB(204, 233, 244));
      m_pVideoViewControl->Refresh();
    }
    if (m_wMediaID == 0) {
      CSkinPicture* picture = m_nIndex == 0 ? g_pLargePicture : g_pSmallPicture;
      if (picture) picture->Render(pDC, rc);
    } else if (!m_bFirstFrame) {
      DrawWaitText(pDC, rcClient);
    }
  }
  if (m_nIndex == 0) {
    IRoomHost* host = GetRoomHost();
    CPen pen(PS_SOLID, 1, RGB(65, 126, 147));
    CPen* old = pDC->SelectObject(&pen);
    CPoint pos = PosInParent();
    if (host && host->IsChatVisible()) {
      pDC->MoveTo(rcClient.left + 1, rcClient.bottom - 1);
      pDC->LineTo(rcClient.right, rcClient.bottom - 1);
    }
    if (pos.x == 204 || (host && host->GetLayoutMode() == 2)) {
      pDC->MoveTo(rcClient.left + 1, rcClient.top);
      pDC->LineTo(rcClient.left + 1, rcClient.bottom);
    }
    pDC->MoveTo(rcClient.right - 1, rcClient.top);
    pDC->LineTo(rcClient.right - 1, rcClient.bottom);
    pDC->SelectObject(old);
  }
  return TRUE;
}

LRESULT XDlgBase::OnFirstFrame(WPARAM, LPARAM) {
  m_uiThread.Check("XDlgBase::OnFirstFrame");
  m_bFirstFrame = TRUE;
  return 0;
}

LRESULT XDlgBase::OnCameraPadClose(WPARAM, LPARAM) {
  CloseCameraControl();
  return 0;
}

BOOL XDlgBase::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_CAMERAPAD_CLOSE && pMsg->hwnd == m_hWnd) {
    CloseCameraControl();
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

BOOL XDlgBase::MayUseVideo() {
  IRoomHost* host = GetRoomHost();
  if (!host || !host->CheckRight(RIGHT_RECV_VIDEO)) return FALSE;
  int ext = host->GetExtDisplayMode();
  return ext != 1 && ext != 3;
}

void XDlgBase::OnLButtonDblClk(UINT nFlags, CPoint point) {
  m_uiThread.Check("XDlgBase::OnLButtonDblClk");
  if (!MayUseVideo()) return;
  if (GetMediaID() != 0) {
    m_bFullScreen = !m_bFullScreen;
    PostFullScreen(m_bFullScreen);
  }
  CDialog::OnLButtonDblClk(nFlags, point);
}

void XDlgBase::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!MayUseVideo()) return;
  if (GetMediaID() != 0) GetRoomHost()->BeginDrag();
  CDialog::OnLButtonDown(nFlags, point);
}

VideoMenuState XDlgBase::MenuState() {
  m_uiThread.Check("XDlgBase::MenuState");
  VideoMenuState s;
  IRoomHost* host = GetRoomHost();
  WORD id = GetMediaID();
  s.hasVideo = id != 0;
  s.drawName = m_bDrawName;
  s.fullScreen = m_bFullScreen;
  s.padOpen = m_pCameraPad != nullptr;
  s.recording = m_bRecording;
  if (!host) return s;
  s.self = (WORD)(id & ~3) == host->GetMyUserID();
  s.right3 = host->CheckRight(RIGHT_RECORD);
  s.right4 = host->CheckRight(RIGHT_VIDEO_CYCLE);
  s.right9 = host->CheckRight(RIGHT_RECV_VIDEO);
  s.right17 = host->CheckRight((ConfRight)17);
  s.right18 = host->CheckRight((ConfRight)18);
  s.ext = host->GetExtDisplayMode();
  s.area = host->GetMainAreaMode();
  s.mode = host->GetLayoutMode();
  s.mainVideoID = host->GetMainVideoID();
  s.layoutFullScreen = host->IsLayoutFullScreen();
  s.chatVisible = host->IsChatVisible();
  // A broadcast or a media file this participant views may go to the main
  // area as well as its own.
  s.screenBroadcast = host->GetScreenBroadcastState() != 0;
  s.mediaSharing = host->GetMediaShareState() != 0;
  CVideoCycle* cycle = host->GetVideoCycle();
  s.inCycle = cycle && cycle->IsCycleWindow(this);
  return s;
}

std::vector<VideoMenuItem> XDlgBase::MenuItems(const VideoMenuState& s) {
  bool extFree = s.ext != 1 && s.ext != 3;
  bool v = s.hasVideo;
  return {
      {32841, "CTRLS_MENU_CLOSEVIDEO", v, false},
      {0, nullptr, true, false},
      {32805, "CTRLS_CHAIR_REMOTESET", v && (s.self || s.right17), false},
      {32807, "CTRLS_MENU_DISPLAYNAME", v, s.drawName},
      {32832, "CTRLS_MENU_CAMERACTRL", v && (s.self || s.right18), s.padOpen},
      {32874, "CTRLS_MENU_VIDEO_CYCLE", s.right4 && !s.recording, s.inCycle},
      {32846, "CTRLS_MENU_VREC", v && !s.inCycle && s.right3, v && s.recording},
      {0, nullptr, true, false},
      {32900, "CTRLS_MENU_1V", true, s.mode == 0},
      {32901, "CTRLS_MENU_4V", extFree, s.mode == 1},
      {32902, "CTRLS_MENU_5V", extFree, s.mode == 2},
      {32903, "CTRLS_MENU_6V", extFree, s.mode == 3},
      {32904, "CTRLS_MENU_8V", extFree, s.mode == 4},
      {32908, "CTRLS_MENU_9V", extFree, s.mode == 8},
      {32905, "CTRLS_MENU_10V", extFree, s.mode == 5},
      {32906, "CTRLS_MENU_13V", extFree, s.mode == 6},
      {32909, "CTRLS_MENU_16V", extFree, s.mode == 9},
      {32907, "CTRLS_MENU_TV", extFree, s.mode == 7},
      {0, nullptr, true, false},
      {32809, "CTRLS_MENU_FULLVIDEO", v && s.right9 && extFree, s.fullScreen},
      {32924, "CTRLS_MENU_FULLMAIND", !(s.area == 2 && s.mainVideoID == 0), false},
      {32910, "CTRLS_MENU_FULLSC", extFree, s.layoutFullScreen},
      {32911, "CTRLS_MENU_CHATS", true, s.chatVisible},
      {0, nullptr, true, false},
      {32842, "CTRLS_MENU_MAINVIDEO", s.mode != 7 && extFree, s.area == 2},
      {32843, "CTRLS_MENU_MAINDOC", s.ext != 4, s.area == 4},
      {32844, "CTRLS_MENU_SCREEN", s.screenBroadcast && s.right9 && s.ext != 6, s.area == 16},
      {32845, "CTRLS_MENU_MEDIA", s.mediaSharing && s.right9 && s.ext != 5, s.area == 8},
  };
}

void XDlgBase::BuildMenu() {
  m_uiThread.Check("XDlgBase::BuildMenu");
  m_menu.DestroyMenu();
  m_menu.CreatePopupMenu();
  for (const VideoMenuItem& item : MenuItems(MenuState())) {
    if (item.id == 0) {
      m_menu.AppendSeparator();
      continue;
    }
    UINT flags = (item.enabled ? MF_ENABLED : MF_GRAYED) | (item.checked ? MF_CHECKED : MF_UNCHECKED);
    m_menu.AppendODMenu(LoadLangText(item.key), flags, item.id);
  }
}

void XDlgBase::OnRButtonDown(UINT, CPoint) {
  m_uiThread.Check("XDlgBase::OnRButtonDown");
  IRoomHost* host = GetRoomHost();
  if (!host || !host->GetMainDlg() || !host->CheckRight(RIGHT_RECV_VIDEO)) return;
  BuildMenu();
  CPoint pt;
  ::GetCursorPos(&pt);
  m_menu.TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

// The menu's items are owner-drawn: this window owns the tracked popup.
void XDlgBase::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS) {
  m_uiThread.Check("XDlgBase::OnMeasureItem");
  if (lpMIS && lpMIS->CtlType == ODT_MENU)
    m_menu.MeasureItem(lpMIS);
  else
    CDialog::OnMeasureItem(nIDCtl, lpMIS);
}

void XDlgBase::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
  m_uiThread.Check("XDlgBase::OnDrawItem");
  if (lpDIS && lpDIS->CtlType == ODT_MENU)
    m_menu.DrawItem(lpDIS);
  else
    CDialog::OnDrawItem(nIDCtl, lpDIS);
}

BOOL XDlgBase::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_VIDEO_CLOSE: OnCloseVideo(); return TRUE;
    case ID_VIDEO_REMOTESET: OnRemoteSet(); return TRUE;
    case ID_VIDEO_SHOWNAME: OnShowName(); return TRUE;
    case ID_VIDEO_FULLVIDEO: OnFullScreen(); return TRUE;
    case ID_VIDEO_CAMERACTRL: OnCameraCtrl(); return TRUE;
    case ID_VIDEO_CYCLE: OnVideoCycle(); return TRUE;
    case ID_VIDEO_LOCALREC: OnLocalRecord(); return TRUE;
    default: break;
  }
  if (LOWORD(wParam) >= 32800 && LOWORD(wParam) < 33000 && lParam == 0) {
    // Layout, chat and main-area commands belong to the main window.
    CWnd* parent = GetParent();
    if (parent) {
      parent->SendMessage(WM_COMMAND, wParam, lParam);
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void XDlgBase::OnCloseVideo() {
  m_uiThread.Check("XDlgBase::OnCloseVideo");
  IRoomHost* host = GetRoomHost();
  if (host) host->OnRecvVideoResult(GetMediaID(), 0, 0);
  if (m_bFullScreen) {
    m_bFullScreen = FALSE;
    PostFullScreen(FALSE);
  }
  CVideoCycle* cycle = host ? host->GetVideoCycle() : nullptr;
  if (cycle) cycle->RemoveCycleWindow(this);
}

void XDlgBase::OnRemoteSet() {
  IRoomHost* host = GetRoomHost();
  if (!host) return;
  if (IDevicePage* page = host->GetDeviceDlg()) page->ShowDeviceParam(GetMediaID());
  IAVSetting* dlg = host->GetAVSettingDlg();
  if (dlg && dlg->GetWnd()) {
    dlg->GetWnd()->CenterWindow(CWnd::GetDesktopWindow());
    dlg->GetWnd()->ShowWindow(SW_SHOW);
  }
}

void XDlgBase::OnShowName() {
  m_uiThread.Check("XDlgBase::OnShowName");
  CCritScope lock(m_lock);
  if (m_strUserName.empty() || !m_pVideoViewControl) return;
  m_bDrawName = !m_bDrawName;
  m_pVideoViewControl->SetDrawTextAt(const_cast<char*>(m_strUserName.c_str()), 6, 4, m_bDrawName);
}

void XDlgBase::OnFullScreen() {
  m_uiThread.Check("XDlgBase::OnFullScreen");
  if (GetMediaID() == 0) return;
  m_bFullScreen = !m_bFullScreen;
  PostFullScreen(m_bFullScreen);
}

void XDlgBase::OnCameraCtrl() {
  m_uiThread.Check("XDlgBase::OnCameraCtrl");
  if (m_pCameraPad)
    CloseCameraControl();
  else
    OpenCameraControl();
}

void XDlgBase::OnVideoCycle() {
  IRoomHost* host = GetRoomHost();
  CVideoCycle* cycle = host ? host->GetVideoCycle() : nullptr;
  if (!cycle) return;
  if (cycle->IsCycleWindow(this))
    cycle->RemoveCycleWindow(this);
  else
    cycle->AddCycleWindow(this);
}

void XDlgBase::OnLocalRecord() {
  m_uiThread.Check("XDlgBase::OnLocalRecord");
  if (m_bRecording)
    StopLocalRecord();
  else
    StartLocalRecord();
}

std::string XDlgBase::SafeFolderName(const char* szName, WORD wUserID) {
  std::string out;
  for (const char* p = szName ? szName : ""; *p && out.size() < 64; ++p) {
    unsigned char c = (unsigned char)*p;
    out += (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') ? '_' : (char)c;
  }
  // Never a name of only dots or blanks ("." or ".." would climb out).
  if (out.find_first_not_of(". ") == std::string::npos) out.clear();
  if (out.empty()) out = std::to_string(wUserID);
  return out;
}

BOOL XDlgBase::StartLocalRecord() {
  m_uiThread.Check("XDlgBase::StartLocalRecord");
  // The engine's thread may drop the view meanwhile (ReopenVideoEx): the
  // pointer is taken once, under the lock.
  IVideoRemote* view = GetVideoView();
  if (GetMediaID() != 0 && view) {
    CString folder = g_strRecordPath;
    if (!IsValidPath(folder) && !CreateOwnerFolder(folder)) {
      CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_MES47"), 0, 0, AfxGetMainWnd());
      prompt.DoModal();
      return FALSE;
    }
    folder += "\\";
    folder += SafeFolderName(m_strUserName.c_str(), (WORD)(GetMediaID() & ~3)).c_str();
    BITMAPINFOHEADER header{};
    view->GetVideoFormat(&header);
    IVideoFrameSink* sink = m_recorder->GetSink();
    view->SetFrameSink(sink ? (int)(intptr_t)sink : 0, sink);
    m_bRecording = m_recorder->Start(header, folder);
  }
  if (m_bRecording) SetTimer(VIDEO_RECORD_TIMER, 10, nullptr);
  return m_bRecording;
}

void XDlgBase::StopLocalRecord() {
  m_uiThread.Check("XDlgBase::StopLocalRecord");
  if (m_hWnd) KillTimer(VIDEO_RECORD_TIMER);
  {
    CCritScope lock(m_lock);
    if (m_pVideoViewControl) m_pVideoViewControl->SetFrameSink(0, nullptr);
  }
  m_recorder->Stop();
  m_bRecording = FALSE;
}

void XDlgBase::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == VIDEO_RECORD_TIMER) {
    CClientDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CBrush brush(RGB(255, 0, 0));
    CBrush* old = dc.SelectObject(&brush);
    dc.Ellipse(rc.right - 20, 5, rc.right - 5, 20);
    dc.SelectObject(old);
  }
  CDialog::OnTimer(nIDEvent);
}

void XDlgBase::OpenCameraControl() {
  m_uiThread.Check("XDlgBase::OpenCameraControl");
  if (m_pCameraPad) return;
  m_pCameraPad = new CDlgCameraControl(this);
  m_pCameraPad->Create(IDD_DLG_CAMERAPAD, this);
  m_pCameraPad->SetTarget(GetMediaID(), this);
  UpdateCameraPad();
  m_pCameraPad->ShowWindow(SW_SHOW);
}

void XDlgBase::CloseCameraControl() {
  m_uiThread.Check("XDlgBase::CloseCameraControl");
  if (!m_pCameraPad) return;
  CDlgCameraControl* pad = m_pCameraPad;
  m_pCameraPad = nullptr;
  pad->Shutdown();  // a held button stops its camera first
  pad->DestroyWindow();
  delete pad;
  UpdateCameraPad();
}

void XDlgBase::OnDestroy() {
  m_uiThread.Check("XDlgBase::OnDestroy");
  if (m_bRecording) StopLocalRecord();
  CDialog::OnDestroy();
  {
    CCritScope lock(m_lock);
    m_wMediaID = 0;
    m_pVideoViewControl = nullptr;
  }
  CloseCameraControl();
}
