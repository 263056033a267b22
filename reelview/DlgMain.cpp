#include "DlgMain.h"

#include "KeyTrap.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "SkinPicture.h"
#include "platform_test.h"
#include "shellapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

BEGIN_MESSAGE_MAP(CDlgMain, CDialog)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_TIMER()
ON_MESSAGE(WM_SIZING, OnSizingMsg)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_DROPFILES()
ON_WM_PAINT()
ON_WM_CLOSE()
ON_MESSAGE(WM_PLAY_ENDOFFILE, OnEndOfFile)
ON_MESSAGE(WM_PLAY_MOUSEHOOK, OnMouseHook)
ON_MESSAGE(WM_PLAY_KEYHOOK, OnKeyHook)
END_MESSAGE_MAP()

extern "C" int PlayDataCallback(DWORD_PTR user, WORD wStreamId, DWORD dwFlags, BYTE* pData, DWORD dwLen, DWORD dwTime)
{
    if (user)
        reinterpret_cast<CDlgMain*>(user)->HandleData(wStreamId, dwFlags, pData, WORD(dwLen), dwTime);
    return 1;
}

CDlgMain::CDlgMain(const char* szStartFile, CWnd* pParent)
    : CDialog(IDD_REELVIEW_MAIN, pParent), m_strStartFile(szStartFile ? szStartFile : ""), m_viewer(nullptr)
{
    RegisterReelResources();
}

CDlgMain::~CDlgMain()
{
    if (m_hRecord)
        OrvRecRdr_Close(m_hRecord);
}

BOOL CDlgMain::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hIcon = ::LoadIcon(::GetModuleHandle(nullptr), MAKEINTRESOURCE(IDR_REELVIEW_ICON));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    ::DragAcceptFiles(m_hWnd, TRUE);
    CenterWindow();
    ShowWindow(SW_SHOWNORMAL);
    m_viewer.Create(IDD_PLAY_VIEWER, this);
    Layout();
    KeyTrap_SetMouseHook(m_hWnd, TRUE, WM_PLAY_MOUSEHOOK, 0);
    KeyTrap_SetKeyboardHook(m_hWnd, TRUE, WM_PLAY_KEYHOOK, 0);
    SetWindowText("Velmora Conference Player");
    m_bInitDone = TRUE;
    SetTimer(kMoveTimer, 1000, nullptr);
    if (!m_strStartFile.IsEmpty())
        OpenRecord(m_strStartFile);
    return TRUE;
}

BOOL CDlgMain::DestroyWindow()
{
    Stop();
    CloseRecord();
    if (m_viewer.m_hWnd)
        m_viewer.DestroyWindow();
    KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
    KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
    return CDialog::DestroyWindow();
}

void CDlgMain::OnClose()
{
    DestroyWindow();
}

// ---- the record -------------------------------------------------------------------------------------

void CDlgMain::OpenRecord(const char* szPath)
{
    Stop();
    CloseRecord();
    if (!szPath || !szPath[0])
        return;
    if (strlen(szPath) >= 256)
        return;
    m_hRecord = OrvRecRdr_Open(szPath, &PlayDataCallback, reinterpret_cast<DWORD_PTR>(this));
    if (!m_hRecord)
        return;
    m_dwDuration = 0;
    OrvRecRdr_GetDuration(m_hRecord, &m_dwDuration);
    Play();
}

void CDlgMain::Play()
{
    if (!m_hRecord)
        return;
    if (m_nPlayState == kStopped) {
        m_viewer.CreatePlayers(0);
        m_nPlayState = kPlaying;
        OrvRecRdr_Play(m_hRecord);
        m_viewer.ShowWindow(SW_SHOW);
    } else if (m_nPlayState == kPaused) {
        m_nPlayState = kPlaying;
        OrvRecRdr_Play(m_hRecord);
    }
}

void CDlgMain::Pause()
{
    if (!m_hRecord || m_nPlayState != kPlaying)
        return;
    m_nPlayState = kPaused;
    // A play thread waiting for a free command buffer would hold the pause
    // forever: the pool lets it go (its record is dropped) until the pause is done.
    m_viewer.StopCommandPool();
    OrvRecRdr_Pause(m_hRecord);
    m_viewer.ResetCommandPool();
}

void CDlgMain::Stop()
{
    if (!m_hRecord)
        return;
    if (m_nPlayState != kStopped) {
        m_nPlayState = kStopped;
        m_viewer.StopCommandPool();
        OrvRecRdr_Pause(m_hRecord);
        m_viewer.ResetCommandPool();
        if (m_viewer.m_hWnd)
            m_viewer.ShowWindow(SW_HIDE);
        m_viewer.DestroyPlayers();
    }
    m_dwDuration = 0;
    m_dwCurTime = 0;
}

void CDlgMain::CloseRecord()
{
    if (!m_hRecord)
        return;
    m_viewer.StopCommandPool();
    OrvRecRdr_Close(m_hRecord);
    m_viewer.ResetCommandPool();
    m_hRecord = nullptr;
}

void CDlgMain::SeekPos(DWORD dwMs)
{
    if (!m_hRecord)
        return;
    m_viewer.StopCommandPool();
    OrvRecRdr_Seek(m_hRecord, dwMs);
    m_viewer.ResetCommandPool();
}

void CDlgMain::HandleData(WORD wStreamId, DWORD dwFlags, const BYTE* pData, WORD wLen, DWORD dwTime)
{
    if (wStreamId == 0) {
        PostMessage(WM_PLAY_ENDOFFILE, 0, 0);
        return;
    }
    if (m_nPlayState != kPlaying)
        return;
    m_viewer.WriteStream(wStreamId, dwFlags, pData, wLen);
    m_dwCurTime = dwTime;
    if (m_hTimeWnd)
        ::PostMessage(m_hTimeWnd, WM_PLAY_TIME, dwTime, 0);
}

LRESULT CDlgMain::OnEndOfFile(WPARAM, LPARAM)
{
    // Unattended (VELMORA_SHOT names a picture): the last picture of the
    // record is saved, the time reached is printed and the player ends.
    const char* shot = getenv("VELMORA_SHOT");
    const BOOL unattended = shot && *shot;
    if (unattended) {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const BOOL saved = PlatformTest_SaveDesktopPng(shot);
        printf("played to %lu ms of %lu; picture %s%s\n", (unsigned long)m_dwCurTime, (unsigned long)m_dwDuration,
               saved ? "saved to " : "not saved to ", shot);
        fflush(stdout);
    }
    Stop();
    if (unattended)
        EndDialog(IDOK);
    return 0;
}

// ---- layout, full screen, moving ---------------------------------------------------------------------------

void CDlgMain::Layout()
{
    if (!m_viewer.m_hWnd)
        return;
    CRect rc;
    GetWindowRect(&rc);
    if (rc.right <= 0 || rc.bottom <= 0)
        return;
    CRect client;
    GetClientRect(&client);
    if (m_bFullScreen)
        m_viewer.MoveWindow(0, 0, rc.Width(), rc.Height());
    else
        // Until the skinned frame comes, the view fills the client area
        // under the 25-pixel menu strip.
        m_viewer.MoveWindow(0, 25, client.Width(), std::max(0, int(client.Height()) - 25));
    Invalidate(TRUE);
}

void CDlgMain::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    Layout();
}

void CDlgMain::OnMove(int x, int y)
{
    CDialog::OnMove(x, y);
    m_bMoved = TRUE;
}

void CDlgMain::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kMoveTimer && m_bMoved) {
        m_viewer.RepositionScreen();
        m_bMoved = FALSE;
    }
    CDialog::OnTimer(nIDEvent);
}

LRESULT CDlgMain::OnSizingMsg(WPARAM, LPARAM lParam)
{
    LPRECT pRect = reinterpret_cast<LPRECT>(lParam);
    if (!m_bInitDone || !pRect)
        return TRUE;
    if (m_bFullScreen) {
        GetWindowRect(pRect);
        return TRUE;
    }
    if (pRect->right - pRect->left < 320)
        pRect->right = pRect->left + 320;
    if (pRect->bottom - pRect->top < 308)
        pRect->bottom = pRect->top + 308;
    return TRUE;
}

void CDlgMain::SetFullScreen(BOOL bFull)
{
    if (!bFull == !m_bFullScreen)
        return;
    if (bFull) {
        GetWindowRect(&m_rcNormal);
        m_bFullScreen = TRUE;
        ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0, SWP_FRAMECHANGED);
        ShowWindow(SW_MAXIMIZE);
        MoveWindow(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    } else {
        m_bFullScreen = FALSE;
        ModifyStyle(0, WS_CAPTION | WS_THICKFRAME, SWP_FRAMECHANGED);
        ShowWindow(SW_SHOWNORMAL);
        Invalidate(TRUE);
        MoveWindow(&m_rcNormal);
    }
    Layout();
}

LRESULT CDlgMain::OnMouseHook(WPARAM, LPARAM)
{
    // The control bar's show and hide in full screen come with the bar.
    return 0;
}

LRESULT CDlgMain::OnKeyHook(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 2 && lParam == VK_ESCAPE && m_bFullScreen && !IsIconic())
        SetFullScreen(FALSE);
    return 0;
}

void CDlgMain::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bFullScreen) {
        SetCapture();
        ::GetCursorPos(&m_ptDrag);
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CDlgMain::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bFullScreen && nFlags == MK_LBUTTON && ::GetCapture() == m_hWnd) {
        CPoint now;
        ::GetCursorPos(&now);
        CRect rc;
        GetWindowRect(&rc);
        rc.OffsetRect(now.x - m_ptDrag.x, now.y - m_ptDrag.y);
        MoveWindow(&rc);
        m_ptDrag = now;
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CDlgMain::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CDialog::OnLButtonUp(nFlags, point);
}

void CDlgMain::OnDropFiles(HDROP hDrop)
{
    char path[MAX_PATH] = {};
    if (::DragQueryFile(hDrop, 0, path, sizeof path))
        OpenRecord(path);
    ::DragFinish(hDrop);
}

void CDlgMain::OnPaint()
{
    CPaintDC dc(this);
    if (IsIconic()) {
        CRect rc;
        GetClientRect(&rc);
        dc.DrawIcon((rc.Width() - 32) / 2, (rc.Height() - 32) / 2, m_hIcon);
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(0, 0, rc.Width(), 25, RGB(214, 226, 242));
    if (!m_viewer.m_hWnd || m_viewer.IsWindowVisible())
        return;
    CRect view = m_viewer.Rect(4);
    m_viewer.GetWindowRect(&view);
    ScreenToClient(&view);
    view.right -= 2;
    if (CSkinPicture* picture = PlayerBackground())
        picture->Render(&dc, view);
}
