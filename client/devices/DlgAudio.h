// The microphone and speaker panel (template 165): two mute buttons, two
// volume sliders and two level bars over the media engine's audio stream,
// refreshed by a 100 ms timer. It also answers the layout popup's volume
// messages, which must be posted to it: 0x7478 (3 microphone / 4 speaker)
// asks for a volume and is answered by a post of 0x7478 (same wParam, the
// volume) to the layout popup; 0x7479 (3/4, volume) sets one.
// User-interface thread only: its entry points check the thread, and the
// stream and the shown state are bound to it instead of locked.
#pragma once

#include "HoverBitmapButton.h"
#include "SkinPicture.h"
#include "SkinProgressCtrl.h"
#include "SkinSliderCtrl.h"
#include "afxwin.h"
#include "DevicePanels.h"
#include "threadcheck.h"

#define IDD_DLG_AUDIO 165
#define IDC_AUDIO_MICSLIDER 1001
#define IDC_AUDIO_MICLEVEL 1002
#define IDC_AUDIO_SPKSLIDER 1003
#define IDC_AUDIO_SPKLEVEL 1004
#define IDC_AUDIO_MICMUTE 1005
#define IDC_AUDIO_SPKMUTE 1006
#define AUDIO_TIMER_LEVELS 1000

// The audio stream's parameters the panel reads and writes.
enum {
  AUDIO_PARAM_SPK_VOLUME = 5,
  AUDIO_PARAM_MIC_VOLUME = 6,
  AUDIO_PARAM_SPK_MUTE = 7,
  AUDIO_PARAM_MIC_MUTE = 8,
  AUDIO_PARAM_CAPTURE_LEVEL = 101,
  AUDIO_PARAM_PLAY_LEVEL = 102,
};

class CDlgAudio : public CDialog, public IAudioPanel {
 public:
  explicit CDlgAudio(CWnd* pParent = nullptr);
  ~CDlgAudio() override;
  BOOL CreatePanel(CWnd* pParent);

  // IAudioPanel
  CWnd* GetWnd() override { return this; }
  void SetMediaControl(IAudioStream* pAudio) override {
    m_uiThread.Check("CDlgAudio::SetMediaControl");
    m_pAudio = pAudio;
  }
  void Stop() override;

  // What the panel shows, for tests and pictures.
  int GetMicLevel() { return m_micLevel.m_hWnd ? m_micLevel.GetPos() : 0; }
  int GetSpeakerLevel() { return m_spkLevel.m_hWnd ? m_spkLevel.GetPos() : 0; }
  int GetMicSlider() { return m_micSlider.m_hWnd ? m_micSlider.GetPos() : 0; }
  int GetSpeakerSlider() { return m_spkSlider.m_hWnd ? m_spkSlider.GetPos() : 0; }
  BOOL IsMicOn() const { return m_btnMic.GetCheckState(); }
  BOOL IsSpeakerOn() const { return m_btnSpeaker.GetCheckState(); }
  // A level as the bars show it: 12/10 of the engine's, at most 100.
  static int ScaleLevel(int nLevel);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnMicMute();
  afx_msg void OnSpeakerMute();
  afx_msg void OnMicReleased(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnSpeakerReleased(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()

  void ToggleMute(int& nMuted, CHoverBitmapButton& btn, int nParam) REQUIRES(m_uiThread);
  void WriteSlider(CSkinSliderCtrl& slider, int nParam) REQUIRES(m_uiThread);
  // The layout popup's window, NULL when there is none.
  static HWND LayoutPopup();

 private:
  CSkinPicture m_background;
  CHoverBitmapButton m_btnMic{FALSE};
  CHoverBitmapButton m_btnSpeaker{FALSE};
  CSkinProgressCtrl m_spkLevel;
  CSkinProgressCtrl m_micLevel;
  CSkinSliderCtrl m_spkSlider;
  CSkinSliderCtrl m_micSlider;
  // The main window's thread, the one caller of its entry points and the
  // one thread of its messages.
  CThreadChecker m_uiThread;
  IAudioStream* m_pAudio GUARDED_BY(m_uiThread) = nullptr;
  int m_nShownMicVolume GUARDED_BY(m_uiThread) = 0;
  int m_nShownSpeakerVolume GUARDED_BY(m_uiThread) = 0;
  int m_nMicMuted GUARDED_BY(m_uiThread) = 0;
  int m_nSpeakerMuted GUARDED_BY(m_uiThread) = 0;
};
