#include "LayoutPanel.h"

#include "AppGlobals.h"
#include "RoomResources.h"

#include <algorithm>

namespace {

const COLORREF kBackground = RGB(209, 217, 227);
const COLORREF kFocusFrame = RGB(0, 255, 0);

struct Skin {
  const char *n, *s, *h, *d;
};
const Skin kBig = {"skins\\ZelBG\\BigbuttonN.bmp", "skins\\ZelBG\\BigbuttonS.bmp", "skins\\ZelBG\\BigbuttonH.bmp",
                   "skins\\ZelBG\\BigbuttonD.bmp"};
const Skin kRight = {"skins\\ZelBG\\Bigbutton_right_N.bmp", "skins\\ZelBG\\Bigbutton_right_S.bmp",
                     "skins\\ZelBG\\Bigbutton_right_H.bmp", "skins\\ZelBG\\Bigbutton_right_D.bmp"};
const Skin kMiddle = {"skins\\ZelBG\\Zel_CN.bmp", "skins\\ZelBG\\Zel_BS.bmp", "skins\\ZelBG\\Zel_CH.bmp",
                      "skins\\ZelBG\\Zel_CD.bmp"};

struct PageSize {
  int cx, cy;
};
const PageSize kPageSize[6] = {{0, 0}, {420, 239}, {325, 93}, {250, 25}, {250, 25}, {230, 166}};

const char* const kLayoutKeys[10] = {"CTRLS_MENU_1V",  "CTRLS_MENU_4V",  "CTRLS_MENU_5V", "CTRLS_MENU_6V",
                                     "CTRLS_MENU_8V",  "CTRLS_MENU_10V", "CTRLS_MENU_13V", "CTRLS_MENU_TV",
                                     "CTRLS_MENU_9V",  "CTRLS_MENU_16V"};

}  // namespace

const UINT CDlgLayoutPanel::kButtonIds[kButtonCount] = {32842, 32843, 32844, 32845, 32900, 32901, 32902,
                                                        32903, 32904, 32905, 32906, 32907, 32908, 32909,
                                                        32910, 32911, 32912, 32913, 32914, 32915};

BEGIN_MESSAGE_MAP(CDlgLayoutPanel, CDialog)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgLayoutPanel::CDlgLayoutPanel(CWnd* pParent) : CDialog(IDD_DLG_LAYOUTPANEL, pParent) {}

CDlgLayoutPanel::~CDlgLayoutPanel() = default;

BOOL CDlgLayoutPanel::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return CDialog::Create(IDD_DLG_LAYOUTPANEL, pParent);
}

int CDlgLayoutPanel::PageOf(UINT nID) {
  if (nID >= 32900 && nID <= 32911) return 1;
  if (nID >= 32843 && nID <= 32845) return 2;
  if (nID >= 32912 && nID <= 32915) return 5;
  return 0;
}

const char* CDlgLayoutPanel::LabelKey(UINT nID, IRoomHost* pHost) {
  if (nID >= 32900 && nID <= 32909) return kLayoutKeys[nID - 32900];
  switch (nID) {
    case 32910: return "CTRLS_MENU_FULLSC";
    case 32911: return pHost && pHost->IsChatVisible() ? "CTRLS_HIDECHAT" : "CTRLS_SHOWCHAT";
    case 32843: return "CTRLS_MENU_MAINDOC";
    case 32844: return "CTRLS_MENU_SCREEN";
    case 32845: return "CTRLS_MENU_MEDIA";
    case 32912: return pHost && pHost->IsConfLocked() ? "CTRLS_UNLOCKCONF" : "CTRLS_LOCKCONF";
    case 32913: return pHost && pHost->GetMyUserType() == 0 ? "CTRLS_ACHAIR" : "CTRLS_RCHAIR";
    case 32914: return pHost && pHost->IsNotFollowing() ? "CTRLS_FOLLOW" : "CTRLS_NOTFOLLOW";
    case 32915: return "CTRLS_MENU_SYSBROVIDEO";
    default: return "";
  }
}

BOOL CDlgLayoutPanel::IsEnabledFor(UINT nID, IRoomHost* pHost) {
  if (!pHost) return FALSE;
  BOOL right9 = pHost->CheckRight(RIGHT_RECV_VIDEO);
  int ext = pHost->GetExtDisplayMode();
  if (nID == 32900 || nID == 32910 || nID == 32911) return right9;
  if (nID >= 32901 && nID <= 32909) return right9 && ext != 1 && ext != 3;
  switch (nID) {
    case 32843: return right9 && ext != 4;
    case 32844: return pHost->GetScreenBroadcastState() != 0 && right9 && ext != 6;
    case 32845: return pHost->GetMediaShareState() != 0 && right9 && ext != 5;
    case 32912: return pHost->GetMyUserType() == 0;
    case 32913: return TRUE;
    case 32914: return pHost->GetMyUserType() == 0;
    case 32915: return pHost->GetMyLeadingStatus() == 2;
    default: return FALSE;
  }
}

CHoverBitmapButton* CDlgLayoutPanel::GetButton(UINT nID) {
  for (int i = 0; i < kButtonCount; ++i)
    if (kButtonIds[i] == nID) return &m_buttons[i];
  return nullptr;
}

int CDlgLayoutPanel::GetLevel() { return m_level.m_hWnd ? m_level.GetPos() : 0; }

BOOL CDlgLayoutPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DLG_LAYOUTPANEL);
  m_label.SubclassDlgItem(IDC_LAYOUT_LABEL, this);
  m_level.SubclassDlgItem(IDC_LAYOUT_LEVEL, this);
  for (int i = 0; i < kButtonCount; ++i) {
    UINT id = kButtonIds[i];
    CHoverBitmapButton& b = m_buttons[i];
    b.SubclassDlgItem(id, this);
    const Skin* skin = nullptr;
    if (id >= 32900 && id <= 32911) {
      int col = int(id - 32900) % 4;
      skin = col == 0 ? &kBig : col == 3 ? &kRight : &kMiddle;
    } else if (id >= 32843 && id <= 32845) {
      skin = id == 32843 ? &kBig : id == 32844 ? &kMiddle : &kRight;
    } else if (id >= 32912) {
      skin = (id - 32912) % 2 == 0 ? &kBig : &kRight;
    }
    if (!skin) continue;  // 32842 stays hidden and plain
    b.LoadBitmapFiles(skin->n, skin->s, skin->h, skin->d, nullptr, nullptr, nullptr);
    b.SetShowText(TRUE);
    b.SetBoldText(TRUE);
    COLORREF hot = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    b.SetTextColors(::GetSysColor(COLOR_BTNTEXT), hot, hot, ::GetSysColor(COLOR_GRAYTEXT));
  }
  if (CWnd* never = GetDlgItem(32842)) never->ShowWindow(SW_HIDE);
  m_level.SetRange32(0, 100);
  m_level.SetStep(1);
  CenterWindow();
  m_brush.CreateSolidBrush(kBackground);
  return TRUE;
}

HBRUSH CDlgLayoutPanel::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_DLG) return (HBRUSH)m_brush.GetSafeHandle();
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CDlgLayoutPanel::SetPanelType(int nType, BOOL bShow) {
  m_uiThread.Check("CDlgLayoutPanel::SetPanelType");
  if (nType == m_nPanelType || nType < 1 || nType > 5 || !m_hWnd) return;
  KillTimer(LAYOUT_TIMER_HIDE);
  ShowWindow(SW_HIDE);
  m_nPanelType = nType;
  for (int i = 0; i < kButtonCount; ++i) {
    int page = PageOf(kButtonIds[i]);
    m_buttons[i].ShowWindow(page != 0 && page == nType ? SW_SHOW : SW_HIDE);
  }
  bool volume = nType == 3 || nType == 4;
  m_label.ShowWindow(volume ? SW_SHOW : SW_HIDE);
  m_level.ShowWindow(volume ? SW_SHOW : SW_HIDE);

  const PageSize& size = kPageSize[nType];
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (nType == 1) {
    for (int i = 0; i < 12; ++i) {
      CHoverBitmapButton* b = GetButton(32900 + i);
      CRect rc;
      b->GetWindowRect(&rc);
      b->MoveWindow(20 + 95 * (i % 4), 15 + 73 * (i / 4), rc.Width(), rc.Height());
    }
  } else if (nType == 2) {
    for (int i = 0; i < 3; ++i) GetButton(32843 + i)->MoveWindow(20 + 95 * i, 15, 95, 63);
  } else if (nType == 5) {
    for (int i = 0; i < 4; ++i) {
      CHoverBitmapButton* b = GetButton(32912 + i);
      CRect rc;
      b->GetWindowRect(&rc);
      b->MoveWindow(20 + 95 * (i % 2), 15 + 73 * (i / 2), rc.Width(), rc.Height());
    }
  } else {
    m_label.MoveWindow(0, 0, 50, size.cy);
    m_level.MoveWindow(50, 0, size.cx - 50, size.cy);
    m_level.SetPos(0);
    IRoomHost* host = GetRoomHost();
    IAudioPanel* audio = host ? host->GetAudioPanel() : nullptr;
    if (audio && audio->GetWnd() && audio->GetWnd()->m_hWnd)
      ::PostMessage(audio->GetWnd()->m_hWnd, WM_AUDIO_LEVEL_QUERY, nType, (LPARAM)m_hWnd);
    m_label.SetWindowText(LoadLangText(nType == 3 ? "CTRLS_MIC" : "CTRLS_SPEAKER"));
  }
  if (bShow) ShowWindow(SW_SHOW);
}

void CDlgLayoutPanel::ReloadTexts() {
  m_uiThread.Check("CDlgLayoutPanel::ReloadTexts");
  if (!m_hWnd) return;
  IRoomHost* host = GetRoomHost();
  if (m_nPanelType == 3 || m_nPanelType == 4) {
    m_label.SetWindowText(LoadLangText(m_nPanelType == 3 ? "CTRLS_MIC" : "CTRLS_SPEAKER"));
    return;
  }
  for (int i = 0; i < kButtonCount; ++i)
    if (PageOf(kButtonIds[i]) == m_nPanelType) m_buttons[i].SetWindowText(LoadLangText(LabelKey(kButtonIds[i], host)));
}

void CDlgLayoutPanel::UpdatePageTexts() {
  IRoomHost* host = GetRoomHost();
  ReloadTexts();
  for (int i = 0; i < kButtonCount; ++i)
    if (PageOf(kButtonIds[i]) == m_nPanelType) m_buttons[i].EnableWindow(IsEnabledFor(kButtonIds[i], host));
  UINT focus = 0;
  if (m_nPanelType == 1 && host) {
    int mode = host->GetLayoutMode();
    if (mode >= 0 && mode <= 9) focus = 32900 + mode;
  } else if (m_nPanelType == 2 && host) {
    switch (host->GetMainAreaMode()) {
      case 4: focus = 32843; break;
      case 16: focus = 32844; break;
      case 8: focus = 32845; break;
      default: break;
    }
  } else if (m_nPanelType == 5) {
    focus = 32913;
  }
  if (focus)
    if (CWnd* w = GetDlgItem(focus)) w->SetFocus();
}

void CDlgLayoutPanel::ShowPanel(int nType, int nSeconds) {
  m_uiThread.Check("CDlgLayoutPanel::ShowPanel");
  if (!m_hWnd || nType < 1 || nType > 5) return;
  IRoomHost* host = GetRoomHost();
  if (IDevicePage* page = host ? host->GetDeviceDlg() : nullptr)
    if (CWnd* w = page->GetWnd(); w && w->m_hWnd && w->IsWindowVisible()) w->ShowWindow(SW_HIDE);
  if (nType != m_nPanelType) {
    SetPanelType(nType, TRUE);
    ReloadTexts();
  }
  CRect rc;
  GetWindowRect(&rc);
  int cxScreen = ::GetSystemMetrics(SM_CXSCREEN), cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
  int x = (cxScreen - rc.Width()) / 2;
  int y = (cyScreen - rc.Height()) / 2;
  if (nType == 3 || nType == 4) y = y * 5 / 3;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdatePageTexts();
  SetTimer(LAYOUT_TIMER_HIDE, UINT(std::max(nSeconds, 0)) * 1000u, nullptr);
  SetTimer(LAYOUT_TIMER_FRAME, 1, nullptr);
}

void CDlgLayoutPanel::RunFocusedCommand() {
  KillTimer(LAYOUT_TIMER_HIDE);
  HWND focus = ::GetFocus();
  IRoomHost* host = GetRoomHost();
  CWnd* main = host ? host->GetMainDlg() : nullptr;
  if (focus && ::IsWindowVisible(focus) && main && main->m_hWnd)
    ::PostMessage(main->m_hWnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), 1), 0);
  ShowWindow(SW_HIDE);
}

BOOL CDlgLayoutPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if ((id >= 32842 && id <= 32845) || (id >= 32900 && id <= 32915)) {
    RunFocusedCommand();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgLayoutPanel::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_AUDIO_LEVEL_QUERY && pMsg->hwnd == m_hWnd) {
    if (pMsg->wParam == 3) SetMicStep(int(pMsg->lParam));
    if (pMsg->wParam == 4) SetSpeakerStep(int(pMsg->lParam));
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN) {
    if (pMsg->wParam == VK_RETURN) {
      if (HasButtons(m_nPanelType)) RunFocusedCommand();
      KillTimer(LAYOUT_TIMER_HIDE);
      ShowWindow(SW_HIDE);
      return TRUE;
    }
    if (pMsg->wParam == VK_ESCAPE) {
      KillTimer(LAYOUT_TIMER_HIDE);
      ShowWindow(SW_HIDE);
      return TRUE;
    }
    SetTimer(LAYOUT_TIMER_HIDE, 2000, nullptr);
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgLayoutPanel::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == LAYOUT_TIMER_HIDE) {
    KillTimer(LAYOUT_TIMER_HIDE);
    if (IsWindowVisible() && HasButtons(m_nPanelType)) RunFocusedCommand();
    ShowWindow(SW_HIDE);
    return;
  }
  if (nIDEvent == LAYOUT_TIMER_FRAME) {
    KillTimer(LAYOUT_TIMER_FRAME);
    CWnd* focus = CWnd::GetFocus();
    if (focus && focus->m_hWnd != m_hWnd) DrawFocusFrame(focus, kFocusFrame);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}

void CDlgLayoutPanel::DrawFocusFrame(CWnd* pWnd, COLORREF cr) {
  if (!pWnd || !pWnd->m_hWnd || ::GetParent(pWnd->m_hWnd) != m_hWnd) return;
  CRect rc;
  pWnd->GetWindowRect(&rc);
  ScreenToClient(&rc);
  rc.InflateRect(2, 2);
  CClientDC dc(this);
  CBrush brush(cr);
  for (int i = 0; i < 2; ++i) {
    dc.FrameRect(&rc, &brush);
    rc.DeflateRect(1, 1);
  }
}

void CDlgLayoutPanel::MoveFocus() {
  if (!HasButtons(m_nPanelType)) return;
  CWnd* focus = CWnd::GetFocus();
  if (focus && focus->m_hWnd != m_hWnd) DrawFocusFrame(focus, kBackground);
  if (HWND next = ::GetNextDlgTabItem(m_hWnd, focus ? focus->m_hWnd : nullptr, FALSE)) ::SetFocus(next);
  SetTimer(LAYOUT_TIMER_FRAME, 1, nullptr);
}

void CDlgLayoutPanel::SetMicStep(int nLevel) {
  nLevel = std::clamp(nLevel, 0, 100);
  m_level.SetPos(nLevel);
  m_nMicStep = nLevel / 20;
}

void CDlgLayoutPanel::SetSpeakerStep(int nLevel) {
  nLevel = std::clamp(nLevel, 0, 100);
  m_level.SetPos(nLevel);
  m_nSpeakerStep = nLevel / 20;
}

void CDlgLayoutPanel::ChangeVolume(int& nStep, int nDelta, WPARAM wWhich) {
  nStep = std::clamp(nStep + nDelta, 0, 5);
  IRoomHost* host = GetRoomHost();
  if (host && host->GetMainDlg()) {
    IAudioPanel* audio = host->GetAudioPanel();
    if (audio && audio->GetWnd() && audio->GetWnd()->m_hWnd)
      ::PostMessage(audio->GetWnd()->m_hWnd, WM_AUDIO_LEVEL_SET, wWhich, nStep * 20);
  }
  if (m_level.m_hWnd) m_level.SetPos(nStep * 20);
}

void CDlgLayoutPanel::ChangeMicVolume(int nDelta) {
  m_uiThread.Check("CDlgLayoutPanel::ChangeMicVolume");
  ChangeVolume(m_nMicStep, nDelta, 3);
}

void CDlgLayoutPanel::ChangeSpeakerVolume(int nDelta) {
  m_uiThread.Check("CDlgLayoutPanel::ChangeSpeakerVolume");
  ChangeVolume(m_nSpeakerStep, nDelta, 4);
}
