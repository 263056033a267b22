#include "DlgAudio.h"

#include "DeviceResources.h"
#include "RoomHost.h"
#include "SkinResources.h"
#include "avengine.h"

#include <algorithm>

#define WM_AUDIO_VOLUME_GET 0x7478
#define WM_AUDIO_VOLUME_SET 0x7479

BEGIN_MESSAGE_MAP(CDlgAudio, CDialog)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_AUDIO_MICMUTE, OnMicMute)
ON_BN_CLICKED(IDC_AUDIO_SPKMUTE, OnSpeakerMute)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_AUDIO_MICSLIDER, OnMicReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_AUDIO_SPKSLIDER, OnSpeakerReleased)
END_MESSAGE_MAP()

CDlgAudio::CDlgAudio(CWnd* pParent) : CDialog(IDD_DLG_AUDIO, pParent) {}

CDlgAudio::~CDlgAudio() = default;

BOOL CDlgAudio::CreatePanel(CWnd* pParent) {
  RegisterDeviceResources();
  RegisterSkinResources();
  return CDialog::Create(IDD_DLG_AUDIO, pParent);
}

int CDlgAudio::ScaleLevel(int nLevel) { return std::min(nLevel * 12 / 10, 100); }

HWND CDlgAudio::LayoutPopup() {
  IRoomHost* host = GetRoomHost();
  ILayoutPanel* popup = host ? host->GetLayoutPanel() : nullptr;
  CWnd* wnd = popup ? popup->GetWnd() : nullptr;
  return wnd && ::IsWindow(wnd->m_hWnd) ? wnd->m_hWnd : nullptr;
}

BOOL CDlgAudio::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnMic.SubclassDlgItem(IDC_AUDIO_MICMUTE, this);
  m_btnSpeaker.SubclassDlgItem(IDC_AUDIO_SPKMUTE, this);
  m_btnMic.SetCheckState(TRUE);  // sound on
  m_btnSpeaker.SetCheckState(TRUE);
  m_btnSpeaker.LoadBitmapFiles("skins\\ZelAudio\\Zel_U.bmp", "skins\\ZelAudio\\Zel_ok.bmp", "skins\\ZelAudio\\Zel_ok.bmp",
                               nullptr, "skins\\ZelAudio\\Zel_S.bmp", "skins\\ZelAudio\\Zel_O.bmp",
                               "skins\\ZelAudio\\Zel_O.bmp");
  m_btnMic.LoadBitmapFiles("skins\\ZelAudio\\Audio_Zel_n.bmp", "skins\\ZelAudio\\Zel_k.bmp", "skins\\ZelAudio\\Zel_k.bmp",
                           nullptr, "skins\\ZelAudio\\Audio_Zel.bmp", "skins\\ZelAudio\\ADO_Zel.bmp",
                           "skins\\ZelAudio\\ADO_Zel.bmp");
  m_micSlider.SubclassDlgItem(IDC_AUDIO_MICSLIDER, this);
  m_spkSlider.SubclassDlgItem(IDC_AUDIO_SPKSLIDER, this);
  m_micLevel.SubclassDlgItem(IDC_AUDIO_MICLEVEL, this);
  m_spkLevel.SubclassDlgItem(IDC_AUDIO_SPKLEVEL, this);
  for (CSkinSliderCtrl* s : {&m_micSlider, &m_spkSlider}) {
    s->SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);
    s->SetChannelBitmaps(IDB_SLIDER_AFTER, IDB_SLIDER_BEFORE);
    s->EnablePercentTip(TRUE);
    s->SetStretchMode(FALSE);
  }
  m_btnSpeaker.MoveWindow(102, 4, 21, 21);
  m_btnMic.MoveWindow(5, 5, 21, 21);
  m_micSlider.SetMargin(4);
  m_micSlider.MoveWindow(25, 0, 70, 15);
  m_spkSlider.SetMargin(4);
  m_spkSlider.MoveWindow(124, 0, 70, 15);
  m_micLevel.MoveWindow(28, 18, 65, 7);
  m_spkLevel.MoveWindow(127, 18, 65, 7);
  for (CSkinProgressCtrl* p : {&m_micLevel, &m_spkLevel}) {
    p->SetRange(0, 100);
    p->SetStep(1);
    p->SetBarColor(RGB(0, 0, 0));
  }
  m_background.Load("useVolume.bmp");
  SetTimer(AUDIO_TIMER_LEVELS, 100, nullptr);
  return TRUE;
}

void CDlgAudio::Stop() {
  m_uiThread.Check("CDlgAudio::Stop");
  if (m_hWnd) KillTimer(AUDIO_TIMER_LEVELS);
  m_pAudio = nullptr;
}

BOOL CDlgAudio::OnEraseBkgnd(CDC* pDC) {
  CDialog::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(&rc);
  m_background.Render(pDC, rc);
  return TRUE;
}

// ---- mutes and sliders ----------------------------------------------------------------------

void CDlgAudio::ToggleMute(int& nMuted, CHoverBitmapButton& btn, int nParam) {
  nMuted = nMuted == 0 ? 1 : 0;
  btn.SetCheckState(nMuted == 0);
  if (m_pAudio) m_pAudio->SetParam(nParam, &nMuted);
}

void CDlgAudio::OnMicMute() {
  m_uiThread.Check("CDlgAudio::OnMicMute");
  ToggleMute(m_nMicMuted, m_btnMic, AUDIO_PARAM_MIC_MUTE);
}

void CDlgAudio::OnSpeakerMute() {
  m_uiThread.Check("CDlgAudio::OnSpeakerMute");
  ToggleMute(m_nSpeakerMuted, m_btnSpeaker, AUDIO_PARAM_SPK_MUTE);
}

void CDlgAudio::WriteSlider(CSkinSliderCtrl& slider, int nParam) {
  if (!m_pAudio) return;
  int pos = slider.GetPos();
  m_pAudio->SetParam(nParam, &pos);
}

void CDlgAudio::OnMicReleased(NMHDR*, LRESULT* pResult) {
  m_uiThread.Check("CDlgAudio::OnMicReleased");
  WriteSlider(m_micSlider, AUDIO_PARAM_MIC_VOLUME);
  *pResult = 0;
}

void CDlgAudio::OnSpeakerReleased(NMHDR*, LRESULT* pResult) {
  m_uiThread.Check("CDlgAudio::OnSpeakerReleased");
  WriteSlider(m_spkSlider, AUDIO_PARAM_SPK_VOLUME);
  *pResult = 0;
}

// ---- the 100 ms refresh ---------------------------------------------------------------------

void CDlgAudio::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != AUDIO_TIMER_LEVELS) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  m_uiThread.Check("CDlgAudio::OnTimer");
  int micVolume = 0, captureLevel = 0, spkVolume = 0, playLevel = 0, spkMute = 0, micMute = 0;
  if (m_pAudio) {
    m_pAudio->GetParam(AUDIO_PARAM_MIC_VOLUME, &micVolume);
    m_pAudio->GetParam(AUDIO_PARAM_CAPTURE_LEVEL, &captureLevel);
    m_pAudio->GetParam(AUDIO_PARAM_SPK_VOLUME, &spkVolume);
    m_pAudio->GetParam(AUDIO_PARAM_PLAY_LEVEL, &playLevel);
    m_pAudio->GetParam(AUDIO_PARAM_SPK_MUTE, &spkMute);
    m_pAudio->GetParam(AUDIO_PARAM_MIC_MUTE, &micMute);
    if (spkMute != m_nSpeakerMuted) {
      m_nSpeakerMuted = spkMute;
      m_btnSpeaker.SetCheckState(m_nSpeakerMuted == 0);
    }
    if (micMute != m_nMicMuted) {
      m_nMicMuted = micMute;
      m_btnMic.SetCheckState(m_nMicMuted == 0);
    }
  }
  m_spkLevel.SetPos(ScaleLevel(playLevel));
  m_micLevel.SetPos(ScaleLevel(captureLevel));
  if (spkVolume != m_nShownSpeakerVolume) {
    m_nShownSpeakerVolume = spkVolume;
    m_spkSlider.SetPos(spkVolume);
  }
  if (micVolume != m_nShownMicVolume) {
    m_nShownMicVolume = micVolume;
    m_micSlider.SetPos(micVolume);
  }
}

// ---- the layout popup's volume messages ------------------------------------------------------

BOOL CDlgAudio::PreTranslateMessage(MSG* pMsg) {
  m_uiThread.Check("CDlgAudio::PreTranslateMessage");
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  if (pMsg->hwnd == m_hWnd && pMsg->message == WM_AUDIO_VOLUME_GET) {
    HWND popup = LayoutPopup();
    if (!popup) return TRUE;
    if (!m_pAudio) {
      ::PostMessage(popup, WM_AUDIO_VOLUME_GET, pMsg->wParam, 0);
      return TRUE;
    }
    if (pMsg->wParam == 3 || pMsg->wParam == 4) {
      int value = 0;
      m_pAudio->GetParam(pMsg->wParam == 3 ? AUDIO_PARAM_MIC_VOLUME : AUDIO_PARAM_SPK_VOLUME, &value);
      ::PostMessage(popup, WM_AUDIO_VOLUME_GET, pMsg->wParam, value);
    }
  } else if (pMsg->hwnd == m_hWnd && pMsg->message == WM_AUDIO_VOLUME_SET) {
    if (!m_pAudio) return TRUE;
    if (pMsg->wParam == 3 || pMsg->wParam == 4) {
      int value = (int)pMsg->lParam;
      m_pAudio->SetParam(pMsg->wParam == 3 ? AUDIO_PARAM_MIC_VOLUME : AUDIO_PARAM_SPK_VOLUME, &value);
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}
