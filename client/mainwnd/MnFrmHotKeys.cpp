// The hooks' messages (key presses and mouse moves of the program's own
// input) and the panels' texts after a language switch.
#include "DebugLog.h"
#include "MnFrm.h"
#include "avengine.h"

#include <cstring>

namespace {

BOOL IsShown(CWnd* pWnd)
{
    return pWnd && pWnd->m_hWnd && pWnd->IsWindowVisible();
}

BOOL CtrlDown()
{
    return ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_LCONTROL) < 0 || ::GetKeyState(VK_RCONTROL) < 0;
}

}  // namespace

void GMnFrm::OnKeyTrapKey(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 2)
        return;
    const UINT vk = UINT(lParam);
    CWnd* layout = g_pLayoutPanel ? g_pLayoutPanel->GetWnd() : nullptr;
    CWnd* devices = m_pAVSetting ? m_pAVSetting->GetWnd() : nullptr;

    // 1. Page keys go to the whiteboard while it fills the main area.
    if ((vk == VK_PRIOR || vk == VK_NEXT) && m_pWhiteBoard && m_pWhiteBoard->GetWnd()->m_hWnd &&
        m_pMainAreaWnd == m_pWhiteBoard->GetWnd()) {
        m_pWhiteBoard->GetWnd()->SetFocus();
        m_pWhiteBoard->OnKeyDown(vk);
        return;
    }
    // 2. Escape closes what is open, or leaves a full-screen form.
    if (vk == VK_ESCAPE) {
        if (IsShown(layout)) {
            layout->ShowWindow(SW_HIDE);
        } else if (IsShown(devices)) {
            devices->ShowWindow(SW_HIDE);
        } else if (MayArrangeLayout()) {
            if (m_bVideoFullScreen)
                LeaveVideoFullScreen();
            else if (m_bFullScreen)
                SetFullScreen(FALSE);
            else if (PanelsHiddenFlag())
                PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        }
        return;
    }
    const BOOL ctrl = CtrlDown();
    // 3. Function keys and the volume keys put the popups away.
    const BOOL volumeKey = vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT ||
                           (vk >= VK_NUMPAD1 && vk <= VK_NUMPAD3) || vk == '1' || vk == '2';
    if ((vk >= VK_F1 && vk <= VK_F10) || (ctrl && volumeKey)) {
        if (vk == VK_F8) {
            if (IsShown(layout))
                layout->ShowWindow(SW_HIDE);
        } else if (IsShown(devices)) {
            devices->ShowWindow(SW_HIDE);
        }
    }
    if (!ctrl)
        return;
    // 4. The Ctrl keys.
    auto volume = [&](int page, int delta) {
        if (!g_pLayoutPanel || !layout || !layout->m_hWnd)
            return;
        g_pLayoutPanel->SetPanelType(page, FALSE);
        if (!layout->IsWindowVisible()) {
            g_pLayoutPanel->ShowPanel(page, 3);
            return;
        }
        if (::GetForegroundWindow() != layout->m_hWnd)
            layout->SetForegroundWindow();
        if (page == 4)
            g_pLayoutPanel->ChangeSpeakerVolume(delta);
        else
            g_pLayoutPanel->ChangeMicVolume(delta);
    };
    switch (vk) {
    case VK_F1:
        if (IsShown(devices))
            devices->ShowWindow(SW_HIDE);
        if (IsShown(layout))
            layout->ShowWindow(SW_HIDE);
        if (CWnd* frame = GetParent())
            frame->PostMessage(WM_CLOSE);
        break;
    case VK_F2:
        if (!m_hasRelease)
            RequestSpeek();
        break;
    case VK_F3:
        if (!m_hasRelease)
            ObtainLeading();
        break;
    case VK_F4:
        ToggleLeftTab();
        break;
    case VK_F7:
        if (m_pConfInfo && CConfSession::CheckRight(RIGHT_RECORD))
            PostMessage(WM_COMMAND, 0x18058, 0);
        break;
    case VK_F8:
        if (!IsShown(devices)) {
            if (m_pDevicePage && m_pDevicePage->GetWnd()->m_hWnd)
                m_pDevicePage->ShowDeviceParam(GetMyUserID());
            if (devices && devices->m_hWnd) {
                devices->CenterWindow();
                devices->ShowWindow(SW_SHOW);
            }
        } else {
            devices->BringWindowToTop();
        }
        break;
    case VK_UP:
    case VK_F9:
        volume(4, +1);
        break;
    case VK_DOWN:
    case VK_F10:
        volume(4, -1);
        break;
    case VK_RIGHT:
    case VK_F11:
        volume(3, +1);
        break;
    case VK_LEFT:
    case VK_F12:
        volume(3, -1);
        break;
    default:
        break;
    }
}

void GMnFrm::OnKeyTrapMouse(WPARAM wParam, LPARAM lParam)
{
    CWnd* frame = GetParent();
    if ((frame && frame->IsIconic()) || !m_pRemoteControl || wParam != WM_MOUSEMOVE)
        return;
    CWnd* dlg = m_pRemoteControl->GetWnd();
    if (!dlg || !dlg->m_hWnd || !dlg->IsWindowVisible() || !dlg->IsZoomed() || m_pRemoteControl->IsToolBarDocked())
        return;
    CRect rc;
    dlg->GetClientRect(&rc);
    dlg->ClientToScreen(&rc);
    const int y = short(HIWORD(lParam));
    if (y < rc.top + 20)
        m_pRemoteControl->ShowToolBar(SW_SHOWNORMAL);
    else if (y > rc.top + 20)
        m_pRemoteControl->ShowToolBar(SW_HIDE);
}

void GMnFrm::ReloadAllTexts()
{
    auto live = [](auto* panel) { return panel && panel->GetWnd() && panel->GetWnd()->m_hWnd; };
    if (live(m_pChat))
        m_pChat->ReloadTexts();
    if (live(m_pControlPanel))
        m_pControlPanel->ReloadTexts();
    if (live(m_pDevicePage))
        m_pDevicePage->ReloadTexts();
    if (live(m_pAVSetting))
        m_pAVSetting->ReloadTexts();
    if (live(m_pSysSetting))
        m_pSysSetting->ReloadTexts();
    if (live(g_pLayoutPanel))
        g_pLayoutPanel->ReloadTexts();
    if (live(m_pStatusBar))
        m_pStatusBar->ReloadTexts();
    if (live(m_pUserListDlg))
        m_pUserListDlg->ReloadTexts();
    if (live(m_pDocPanel))
        m_pDocPanel->SetLangTexts();
    if (live(m_pWhiteBoard))
        m_pWhiteBoard->SetLanguageFile(g_strLangFile);
    if (live(m_pMediaShare))
        m_pMediaShare->SetLangTexts();
    if (live(m_pFileTransfer))
        m_pFileTransfer->SetLangTexts();
    if (live(m_pRoomConfig))
        m_pRoomConfig->LoadTexts();
}
