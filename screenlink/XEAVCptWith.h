// CXEAVCptWith: plays one received stream. Takes the stream header and the
// pieces (reassembled by CXEFrmMaker), opens the decoders the header
// names, plays the sound on the chosen wave-out device and draws the
// pictures into the play window, paced by the render timer.
//
// Audio is the master clock when there is audio: video is released to the
// renderer as the played audio moves on (cooperation thread). Without
// audio, video is released a second at a time. Late frames and overfull
// queues are dropped rather than played late. Each queue holds at most 500
// frames (the oldest goes, with a log line); stream times are compared by
// signed difference, so a sender's clock may wrap.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "FrmMaker.h"
#include "MemAllocator.h"
#include "StreamCodec.h"
#include "XEFormat.h"
#include "XEStreamOutput.h"
#include "critsec.h"
#include "threadbase.h"
#include "windows.h"

class CAudioStreamSample;
class CVideoStreamSample;

// Posted to the play window when a stream opens: wParam 0x6000 for a stream
// without video, 0x6001 for one without audio.
constexpr UINT XE_WM_STREAM_KIND = 27782;
constexpr WPARAM XE_STREAM_NO_VIDEO = 0x6000;
constexpr WPARAM XE_STREAM_NO_AUDIO = 0x6001;

class CXEAVCptWith : public CXEFrmMaker {
 public:
  static constexpr BYTE kNoMedia = 255;
  static constexpr LONG kMaxQueued = 500;
  static constexpr DWORD kLead = 200;
  static constexpr int kDecodeBufferSize = 1048576;

  explicit CXEAVCptWith(CLog* pLog);
  ~CXEAVCptWith() override;

  // 0 for the header in use again; S_FALSE (1) when the sound player or
  // the renderer started, S_OK when neither; E_FAIL for a header that
  // cannot be read (the stream in use goes on).
  HRESULT Open(const BYTE* pHeader, int nLen) override;
  HRESULT Close() override;
  HRESULT OnFrame(INSSBuffer* pFrame, BYTE bFrameNo) override;

  BOOL SetPlayWindow(HWND hWnd, int nAudioDevice);
  BOOL AdjustPlayArea();

  BOOL IsOpen();
  BYTE MediaId();
  BOOL HasAudio();
  BOOL HasVideo();
  HWND PlayWindow() const {
    CCritScope lock(m_cs);
    return m_hWnd;
  }
  int AudioDevice() const {
    CCritScope lock(m_cs);
    return m_nAudioDevice;
  }
  BOOL CooperationRunning() const { return m_coopThread.IsRunning(); }
  BOOL RenderTimerRunning() const { return m_vpm.TimerStarted(); }
  size_t AudioQueued();
  size_t VideoQueued();
  CVideoPlayMgr& RenderQueue() { return m_vpm; }

  // One step of the play thread; public for the tests' sake.
  void PlayStep();
  // Steps the play thread has finished since construction (tests wait on it).
  LONG PlaySteps() const { return m_lSteps.load(); }
  // Pictures the renderer has drawn (tests read it).
  int PicturesDrawn() const { return m_renderer.Drawn(); }

 private:
  DWORD ThreadProc();
  DWORD ThreadProc2();
  HRESULT OpenLocked(const BYTE* pHeader, int nLen) REQUIRES(m_csOpen);
  void CloseLocked() REQUIRES(m_csOpen);
  void InternalInitDecoder(const XE_HEADER_INFO& info);
  BOOL InternalInitPlayer();
  void NotePicture(DWORD t) REQUIRES(m_csVideo);
  bool HoldSound(DWORD dwSound, DWORD dwNow);
  void PushPicturesUpTo(DWORD dwLimit);  // those stamped before dwLimit
  void TrimAudio();
  void PlayAudioSample(CAudioStreamSample* s);
  void CooperateAsAudio();
  void CooperateAsVideo();
  void TrimVideo();
  // With the video lock held: a clock not yet set takes the first frame's
  // time less one, so that frame counts as later.
  void SeedVideoClock() REQUIRES(m_csVideo);
  bool Later(DWORD t) const REQUIRES(m_csVideo) { return XETimeDiff(t, m_dwVideoClock) > 0; }

  CSampleAllocator m_alloc;
  mutable CCritSection m_cs;  // the header and the open state
  CCritSection m_csOpen;      // Open and Close, each whole
  std::vector<BYTE> m_header GUARDED_BY(m_cs);
  BYTE m_bMediaId GUARDED_BY(m_cs) = kNoMedia;
  std::atomic<BOOL> m_bHasAudio{FALSE}, m_bHasVideo{FALSE};
  std::atomic<BOOL> m_bClosed{TRUE};
  HWND m_hWnd GUARDED_BY(m_cs) = nullptr;
  int m_nAudioDevice GUARDED_BY(m_cs) = -1;

  // The play thread (ThreadProc) and the cooperation thread (ThreadProc2).
  CMemberThread<CXEAVCptWith> m_playThread{this, &CXEAVCptWith::ThreadProc};
  CMemberThread<CXEAVCptWith> m_coopThread{this, &CXEAVCptWith::ThreadProc2};
  HANDLE m_hStop, m_hAudioSem, m_hVideoSem, m_hAudioPlayed, m_hAudioTrimmed, m_hDeviceLow;
  CCritSection m_csAudio, m_csVideo;
  std::deque<CAudioStreamSample*> m_audio GUARDED_BY(m_csAudio);
  std::deque<CVideoStreamSample*> m_video GUARDED_BY(m_csVideo);

  CStreamDecoder m_dec;
  bool m_bAudioDec = false, m_bVideoDec = false;
  CXEVideoPlayer m_renderer;
  CVideoPlayMgr m_vpm;
  CWaveOutPlayer m_wave;
  std::vector<BYTE> m_decoded;
  BOOL m_bAudioStarted = FALSE, m_bVideoStarted = FALSE;

  std::atomic<LONG> m_lSteps{0};
  std::atomic<DWORD> m_dwLastAudioPlay{0}, m_dwLastVideoPush{0};
  std::atomic<DWORD> m_dwAudioClock{0};
  DWORD m_dwVideoClock GUARDED_BY(m_csVideo) = 0;
  bool m_bVideoClockSet GUARDED_BY(m_csVideo) = false;
  // The newest picture received and when.
  DWORD m_dwNewestPicture GUARDED_BY(m_csVideo) = 0;
  DWORD m_dwLastPictureIn GUARDED_BY(m_csVideo) = 0;
  bool m_bPictureIn GUARDED_BY(m_csVideo) = false;
};
