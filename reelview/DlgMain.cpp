#include "DlgMain.h"

#include "AboutDlg.h"
#include "KeyTrap.h"
#include "PlayerApp.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "SkinPicture.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "shellapi.h"
#include "winsta.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

BEGIN_MESSAGE_MAP(CDlgMain, CDBFrameDlg)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_TIMER()
ON_MESSAGE(WM_SIZING, OnSizingMsg)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_DROPFILES()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_ACTIVATE()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_MESSAGE(WM_PLAY_ENDOFFILE, OnEndOfFile)
ON_MESSAGE(WM_PLAY_MOUSEHOOK, OnMouseHook)
ON_MESSAGE(WM_PLAY_KEYHOOK, OnKeyHook)
END_MESSAGE_MAP()

extern "C" int PlayDataCallback(DWORD_PTR user, WORD wStreamId, DWORD dwFlags, BYTE* pData, DWORD dwLen, DWORD dwTime) {
  if (user) reinterpret_cast<CDlgMain*>(user)->HandleData(wStreamId, dwFlags, pData, WORD(dwLen), dwTime);
  return 1;
}

CDlgMain::CDlgMain(const char* szStartFile, CWnd* pParent)
    : CDBFrameDlg(IDD_REELVIEW_MAIN, pParent),
      m_strStartFile(szStartFile ? szStartFile : ""),
      m_viewer(nullptr),
      m_bar(this) {
  RegisterReelResources();
}

CDlgMain::~CDlgMain() {
  if (m_hRecord) OrvRecRdr_Close(m_hRecord);
}

BOOL CDlgMain::OnInitDialog() {
  CDBFrameDlg::OnInitDialog();
  m_nTitleTop = 8;
  m_nBorderTop = 0;
  m_nCaptionHeight = 30;
  SetSkinFolder(g_strPlayerDir + "Skins//ZelPLAYER//");
  LoadCaptionSkin();
  m_bmpStrip1.LoadFromFile(g_strPlayerDir + "skins\\ZelPLAYER\\ControlBk1.bmp", 20, 60, TRUE);
  m_bmpStrip2.LoadFromFile(g_strPlayerDir + "skins\\ZelPLAYER\\ControlBk2.bmp", 20, 30, TRUE);
  m_hIcon = ::LoadIcon(::GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_REELVIEW_ICON));
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  ::DragAcceptFiles(m_hWnd, TRUE);
  CenterWindow();
  ShowWindow(SW_SHOWNORMAL);
  m_viewer.Create(IDD_PLAY_VIEWER, this);
  m_bar.Create(this);
  m_hTimeWnd = m_bar.m_hWnd;
  Layout();
  KeyTrap_SetMouseHook(m_hWnd, TRUE, WM_PLAY_MOUSEHOOK, 0);
  KeyTrap_SetKeyboardHook(m_hWnd, TRUE, WM_PLAY_KEYHOOK, 0);
  std::string title = PlayerText("CTRLS_PLAYER_TITLE");
  SetWindowText(title == "Not found" ? "Velmora Conference Player" : title.c_str());
  m_bInitDone = TRUE;
  SetPlayerMainWindow(m_hWnd);
  SetTimer(kMoveTimer, 1000, nullptr);
  if (!m_strStartFile.IsEmpty()) m_bar.OpenFile(m_strStartFile);
  BuildMenuBar();
  if (!m_strStartFile.IsEmpty() && !m_hRecord && NobodyAtTheScreen()) {
    // Nobody could open another file or close an idle window: the
    // refusal is told on standard error and the player ends.
    const std::string path = velmora::MapPath(m_strStartFile);
    const char* why = access(path.c_str(), R_OK) != 0 ? strerror(errno) : "not a record the player can play";
    fprintf(stderr, "reelview: %s: %s\n", velmora::AcpToUtf8((LPCSTR)m_strStartFile).c_str(), why);
    EndDialog(IDABORT);
  }
  return TRUE;
}

// No person can see the screen (headless for want of a graphical session).
BOOL CDlgMain::NobodyAtTheScreen() {
  USEROBJECTFLAGS flags{};
  if (!GetUserObjectInformation(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr)) return FALSE;
  return !(flags.dwFlags & WSF_VISIBLE);
}

void CDlgMain::BuildMenuBar() {
  CRect rc;
  GetClientRect(&rc);
  // Flat toolbars are transparent: the strip under it shows through.
  m_menuBar.Create(
      WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE,
      CRect(15, 3, rc.Width() - 15, 23), this, IDC_MENU_BAR);
  HINSTANCE inst = ::GetModuleHandle(nullptr);
  HICON exitIcon = ::LoadIcon(inst, MAKEINTRESOURCE(IDI_MENU_EXIT));
  HICON openIcon = ::LoadIcon(inst, MAKEINTRESOURCE(IDI_MENU_OPEN));
  HICON itemIcon = ::LoadIcon(inst, MAKEINTRESOURCE(IDI_MENU_ITEM));
  auto text = [](const char* key) { return CString(PlayerText(key).c_str()); };
  auto* menu = new CMenuXP;
  menu->CreateMenu();
  auto* system = new CMenuXP;
  system->CreatePopupMenu();
  system->AppendODMenu(text("CTRLS_OPENFILE"), MF_ENABLED, IDC_BAR_OPEN, openIcon);
  system->AppendSeparator();
  system->AppendODMenu(text("CTRLS_MENU_EXIT"), MF_ENABLED, ID_MENU_EXIT, exitIcon);
  auto* play = new CMenuXP;
  play->CreatePopupMenu();
  play->AppendODMenu(text("CTRLS_PLAY"), MF_ENABLED, IDC_BAR_PLAY, itemIcon);
  play->AppendODMenu(text("CTRLS_PAUSE"), MF_ENABLED, IDC_BAR_PAUSE, itemIcon);
  auto* help = new CMenuXP;
  help->CreatePopupMenu();
  help->AppendODMenu(text("CTRLS_MENU_ABOUT_ONLINE"), MF_ENABLED, ID_MENU_HOMEPAGE, itemIcon);
  help->AppendSeparator();
  help->AppendODMenu(text("CTRLS_MENU_ABOUT"), MF_ENABLED, ID_MENU_ABOUT, itemIcon);
  menu->AppendODPopup(text("CTRLS_SYSTEM"), system);
  menu->AppendODPopup(text("CTRLS_REQUST"), play);
  menu->AppendODPopup(text("CTRLS_SYSHELP"), help);
  m_menuBar.SetMenu(menu);
}

BOOL CDlgMain::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_BAR_OPEN:
    case IDC_BAR_PLAY:
    case IDC_BAR_PAUSE:
      if (m_bar.m_hWnd && (HWND)lParam != m_bar.m_hWnd) m_bar.PostMessage(WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
      return TRUE;
    case ID_MENU_HOMEPAGE: {
      char url[512] = {};
      ::GetPrivateProfileString("ClientInfo", "HomePage", "", url, sizeof url, g_strPlayerIni);
      OpenHomePage(url);
      return TRUE;
    }
    case ID_MENU_ABOUT: {
      CAboutDlg about(this);
      about.DoModal();
      return TRUE;
    }
    case ID_MENU_EXIT: PostMessage(WM_CLOSE); return TRUE;
    default: return CDBFrameDlg::OnCommand(wParam, lParam);
  }
}

BOOL CDlgMain::PreTranslateMessage(MSG* pMsg) {
  // Alt and a menu item's underlined letter open that item.
  if (pMsg->message == WM_SYSCHAR && m_menuBar.m_hWnd && m_menuBar.OpenByMnemonic((char)pMsg->wParam)) return TRUE;
  return CDBFrameDlg::PreTranslateMessage(pMsg);
}

BOOL CDlgMain::DestroyWindow() {
  if (PlayerMainWindow() == m_hWnd) SetPlayerMainWindow(nullptr);
  Stop();
  CloseRecord();
  if (m_bar.m_hWnd) m_bar.DestroyWindow();
  m_hTimeWnd = nullptr;
  if (m_viewer.m_hWnd) m_viewer.DestroyWindow();
  KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
  KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
  return CDBFrameDlg::DestroyWindow();
}

void CDlgMain::OnClose() { DestroyWindow(); }

// ---- the record -------------------------------------------------------------------------------------

void CDlgMain::OpenRecord(const char* szPath) {
  Stop();
  CloseRecord();
  if (!szPath || !szPath[0]) return;
  if (strlen(szPath) >= 256) return;
  m_hRecord = OrvRecRdr_Open(szPath, &PlayDataCallback, reinterpret_cast<DWORD_PTR>(this));
  if (!m_hRecord) return;
  m_dwDuration = 0;
  OrvRecRdr_GetDuration(m_hRecord, &m_dwDuration);
  if (m_bar.m_hWnd) m_bar.ResetSeekBar();
  Play();
}

void CDlgMain::Play() {
  if (!m_hRecord) return;
  if (m_nPlayState == kStopped) {
    // The stop cleared the length shown; the record still has it.
    OrvRecRdr_GetDuration(m_hRecord, &m_dwDuration);
    m_viewer.CreatePlayers(0);
    ++m_nRun;
    m_nPlayState = kPlaying;
    OrvRecRdr_Play(m_hRecord);
    m_viewer.ShowWindow(SW_SHOW);
  } else if (m_nPlayState == kPaused) {
    m_nPlayState = kPlaying;
    OrvRecRdr_Play(m_hRecord);
  }
  if (m_bar.m_hWnd) m_bar.UpdatePlayButton();
}

void CDlgMain::Pause() {
  if (!m_hRecord) return;
  if (m_nPlayState != kPlaying) {
    if (m_bar.m_hWnd) m_bar.UpdatePlayButton();
    return;
  }
  m_nPlayState = kPaused;
  // A play thread waiting for a free command buffer would hold the pause
  // forever: the pool lets it go (its record is dropped) until the pause is done.
  m_viewer.StopCommandPool();
  OrvRecRdr_Pause(m_hRecord);
  m_viewer.ResetCommandPool();
  if (m_bar.m_hWnd) m_bar.UpdatePlayButton();
}

void CDlgMain::Stop() {
  if (!m_hRecord) return;
  if (m_nPlayState != kStopped) {
    m_nPlayState = kStopped;
    m_viewer.StopCommandPool();
    OrvRecRdr_Pause(m_hRecord);
    m_viewer.ResetCommandPool();
    if (m_viewer.m_hWnd) m_viewer.ShowWindow(SW_HIDE);
    m_viewer.DestroyPlayers();
  }
  m_dwDuration = 0;
  m_dwCurTime = 0;
  if (m_bar.m_hWnd) {
    // The thumb goes back to the start with the times, which read 00:00:00.
    m_bar.SeekBar().SetPos(0);
    m_bar.SeekBar().Invalidate(FALSE);
    m_bar.UpdatePlayButton();
    m_bar.Invalidate(FALSE);
  }
}

void CDlgMain::CloseRecord() {
  if (!m_hRecord) return;
  m_viewer.StopCommandPool();
  OrvRecRdr_Close(m_hRecord);
  m_viewer.ResetCommandPool();
  m_hRecord = nullptr;
}

void CDlgMain::SeekPos(DWORD dwMs) {
  if (!m_hRecord) return;
  m_viewer.StopCommandPool();
  OrvRecRdr_Seek(m_hRecord, dwMs);
  m_viewer.ResetCommandPool();
}

void CDlgMain::HandleData(WORD wStreamId, DWORD dwFlags, const BYTE* pData, WORD wLen, DWORD dwTime) {
  if (wStreamId == 0) {
    PostMessage(WM_PLAY_ENDOFFILE, m_nRun.load(), 0);
    return;
  }
  if (m_nPlayState != kPlaying) return;
  m_viewer.WriteStream(wStreamId, dwFlags, pData, wLen);
  m_dwCurTime = dwTime;
  if (m_hTimeWnd) ::PostMessage(m_hTimeWnd, WM_PLAY_TIME, dwTime, 0);
}

LRESULT CDlgMain::OnEndOfFile(WPARAM run, LPARAM) {
  if (run != m_nRun.load()) return 0;  // the end of a run stopped since
  // Unattended (VELMORA_SHOT names a picture): the last picture of the
  // record is saved, the time reached is printed and the player ends.
  const char* shot = getenv("VELMORA_SHOT");
  const BOOL unattended = shot && *shot;
  if (unattended) {
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const BOOL saved = PlatformTest_SaveDesktopPng(shot);
    printf("played to %lu ms of %lu; picture %s%s\n", (unsigned long)m_dwCurTime, (unsigned long)m_dwDuration,
           saved ? "saved to " : "not saved to ", shot);
    if (const char* sound = getenv("VELMORA_PLAYED_SOUND"); sound && *sound) {
      const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
      FILE* f = fopen(sound, "wb");
      const bool written = f && fwrite(played.data(), sizeof(short), played.size(), f) == played.size();
      if (f) fclose(f);
      printf("sound at %d Hz, %zu samples %s %s\n", PlatformTest_MediaPlayedRate(0), played.size(),
             written ? "saved to" : "not saved to", sound);
    }
    PrintPlayedFrames();
    fflush(stdout);
  }
  Stop();
  if (unattended) EndDialog(IDOK);
  return 0;
}

// ---- layout, full screen, moving ---------------------------------------------------------------------------

void CDlgMain::Layout() {
  if (!m_viewer.m_hWnd || !m_bar.m_hWnd) return;
  CRect rc;
  GetWindowRect(&rc);
  if (rc.right <= 0 || rc.bottom <= 0) return;
  if (m_bFullScreen) {
    m_viewer.MoveWindow(0, 0, rc.Width(), rc.Height());
    m_bar.MoveWindow(0, rc.Height() - 68, rc.Width(), 68);
  } else {
    m_viewer.MoveWindow(0, 25, rc.Width(), std::max(0, int(rc.Height()) - m_nCaptionHeight - 93));
    ::SetWindowPos(m_bar.m_hWnd, HWND_NOTOPMOST, rc.left + 1, rc.bottom - 73, rc.Width() - 4, 68, SWP_SHOWWINDOW);
  }
  if (m_menuBar.m_hWnd) {
    CRect client;
    GetClientRect(&client);
    m_menuBar.MoveWindow(15, 3, std::max(0, int(client.Width()) - 30), 20);
  }
  Invalidate(TRUE);
  m_bar.Invalidate(TRUE);
  if (!m_viewer.IsWindowVisible()) m_viewer.Invalidate(TRUE);
  SendMessage(WM_NCPAINT, 1, 0);
}

void CDlgMain::OnSize(UINT nType, int cx, int cy) {
  CDBFrameDlg::OnSize(nType, cx, cy);
  Layout();
}

void CDlgMain::OnMove(int x, int y) {
  CDBFrameDlg::OnMove(x, y);
  m_bMoved = TRUE;
  if (!m_bFullScreen && m_bar.m_hWnd) {
    CRect rc;
    GetWindowRect(&rc);
    m_bar.MoveWindow(rc.left + 2, rc.bottom - 73, rc.Width() - 4, 68);
  }
}

void CDlgMain::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kMoveTimer && m_bMoved) {
    m_viewer.RepositionScreen();
    m_bMoved = FALSE;
  }
  CDBFrameDlg::OnTimer(nIDEvent);
}

LRESULT CDlgMain::OnSizingMsg(WPARAM, LPARAM lParam) {
  LPRECT pRect = reinterpret_cast<LPRECT>(lParam);
  if (!m_bInitDone || !pRect) return TRUE;
  if (m_bFullScreen) {
    GetWindowRect(pRect);
    return TRUE;
  }
  if (pRect->right - pRect->left < 320) pRect->right = pRect->left + 320;
  if (pRect->bottom - pRect->top < 308) pRect->bottom = pRect->top + 308;
  return TRUE;
}

void CDlgMain::SetFullScreen(BOOL bFull) {
  if (!bFull == !m_bFullScreen) return;
  if (bFull) {
    GetWindowRect(&m_rcNormal);
    m_bFullScreen = TRUE;
    if (m_bar.m_hWnd) m_bar.ShowWindow(SW_HIDE);
    // The view covers the whole screen: the menu bar would stand in it.
    if (m_menuBar.m_hWnd) m_menuBar.ShowWindow(SW_HIDE);
    ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    ShowWindow(SW_MAXIMIZE);
    MoveWindow(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  } else {
    m_bFullScreen = FALSE;
    ModifyStyle(0, WS_CAPTION | WS_THICKFRAME, SWP_FRAMECHANGED);
    ShowWindow(SW_SHOWNORMAL);
    if (m_bar.m_hWnd) m_bar.ShowWindow(SW_SHOW);
    if (m_menuBar.m_hWnd) m_menuBar.ShowWindow(SW_SHOW);
    Invalidate(TRUE);
    MoveWindow(&m_rcNormal);
  }
  Layout();
}

LRESULT CDlgMain::OnMouseHook(WPARAM wParam, LPARAM lParam) {
  if (!m_bFullScreen || IsIconic() || wParam != WM_MOUSEMOVE || !m_bar.m_hWnd) return 0;
  const int y = (short)HIWORD(lParam);
  CRect rc;
  GetWindowRect(&rc);
  if (m_bar.IsWindowVisible() && y < rc.bottom - 73)
    m_bar.ShowWindow(SW_HIDE);
  else if (!m_bar.IsWindowVisible() && y > rc.bottom - 15)
    ::SetWindowPos(m_bar.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  return 0;
}

LRESULT CDlgMain::OnKeyHook(WPARAM wParam, LPARAM lParam) {
  if (wParam == 2 && lParam == VK_ESCAPE && m_bFullScreen && !IsIconic()) {
    if (m_bar.m_hWnd) m_bar.Tips().UpdateTipText(PlayerText("CTRLS_MAXX").c_str(), &m_bar.Button(IDC_BAR_FULLSCREEN));
    SetFullScreen(FALSE);
  }
  return 0;
}

void CDlgMain::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_bFullScreen) {
    SetCapture();
    ::GetCursorPos(&m_ptDrag);
  }
  CDBFrameDlg::OnLButtonDown(nFlags, point);
}

void CDlgMain::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bFullScreen && !m_bCaptured && nFlags == MK_LBUTTON && ::GetCapture() == m_hWnd) {
    CPoint now;
    ::GetCursorPos(&now);
    CRect rc;
    GetWindowRect(&rc);
    rc.OffsetRect(now.x - m_ptDrag.x, now.y - m_ptDrag.y);
    MoveWindow(&rc);
    m_ptDrag = now;
  }
  CDBFrameDlg::OnMouseMove(nFlags, point);
}

void CDlgMain::OnLButtonUp(UINT nFlags, CPoint point) {
  if (::GetCapture() == m_hWnd && !m_bCaptured) ::ReleaseCapture();
  CDBFrameDlg::OnLButtonUp(nFlags, point);
}

void CDlgMain::OnDropFiles(HDROP hDrop) {
  if (m_bar.m_hWnd) {
    m_bar.SendMessage(WM_DROPFILES, (WPARAM)hDrop, 0);
    return;
  }
  char path[MAX_PATH] = {};
  if (::DragQueryFile(hDrop, 0, path, sizeof path)) OpenRecord(path);
  ::DragFinish(hDrop);
}

void CDlgMain::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CDBFrameDlg::OnActivate(nState, pWndOther, bMinimized);
  // The control bar stays above the dialog it belongs to.
  if (nState != WA_INACTIVE && m_bar.m_hWnd && m_bar.IsWindowVisible())
    ::SetWindowPos(m_bar.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HBRUSH CDlgMain::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The menu bar takes the strip's colour.
  if (pWnd && pWnd->m_hWnd == m_menuBar.m_hWnd) {
    static HBRUSH strip = ::CreateSolidBrush(RGB(40, 58, 90));
    return strip;
  }
  return CDBFrameDlg::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlgMain::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  m_bmpStrip1.Draw(pDC, CPoint(0, 0), CSize(19, 26));
  m_bmpStrip2.Draw(pDC, CPoint(19, 0), CSize(std::max(0, int(rc.Width()) - 19), 26));
  return TRUE;
}

void CDlgMain::OnPaint() {
  CPaintDC dc(this);
  if (IsIconic()) {
    CRect rc;
    GetClientRect(&rc);
    dc.DrawIcon((rc.Width() - 32) / 2, (rc.Height() - 32) / 2, m_hIcon);
    return;
  }
  PaintFrame();
  if (!m_viewer.m_hWnd || m_viewer.IsWindowVisible()) return;
  CRect view = m_viewer.Rect(4);
  m_viewer.GetWindowRect(&view);
  ScreenToClient(&view);
  view.right -= 2;
  if (CSkinPicture* picture = PlayerBackground()) picture->Render(&dc, view);
}
