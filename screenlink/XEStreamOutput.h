// The stream player's outputs: CXEVideoPlayer draws decoded pictures into
// the play window with GDI (stretched when the window's size differs),
// CVideoPlayMgr decodes and draws one queued picture per tick of a
// multimedia timer, CWaveOutPlayer plays PCM blocks and says when its
// device runs low.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "amvideo.h"
#include "mmsystem.h"
#include "critsec.h"
#include "threadbase.h"
#include "windows.h"

class CLog;
class CStreamDecoder;
class CVideoStreamSample;

class CXEVideoPlayer {
 public:
  explicit CXEVideoPlayer(CLog* pLog);
  ~CXEVideoPlayer();
  CXEVideoPlayer(const CXEVideoPlayer&) = delete;
  CXEVideoPlayer& operator=(const CXEVideoPlayer&) = delete;

  void SetWindow(HWND hWnd);
  BOOL Open(const VIDEOINFOHEADER* pFormat, int nLen);
  void Forget();  // the format, when the player closes
  BOOL ChangePlayerSize();
  BOOL Draw(const BYTE* pPicture);
  DWORD FrameBufferSize();
  BOOL IsOpened();
  BOOL IsStretched();
  int Drawn() const { return m_nDrawn.load(); }

 private:
  CLog* m_pLog;
  CCritSection m_cs;                            // the caller's thread sets the window and size
  std::vector<BYTE> m_format GUARDED_BY(m_cs);  // VIDEOINFOHEADER and what follows it
  HWND m_hWnd GUARDED_BY(m_cs) = nullptr;
  RECT m_rcClient GUARDED_BY(m_cs){};
  RECT m_rcSource GUARDED_BY(m_cs){};
  BOOL m_bStretch GUARDED_BY(m_cs) = FALSE;
  BOOL m_bOpened GUARDED_BY(m_cs) = FALSE;
  std::atomic<int> m_nDrawn{0};  // pictures drawn
};

// Its worker runs on the thread base (StartThread, WaitThread).
class CVideoPlayMgr : private CThreadBase {
 public:
  explicit CVideoPlayMgr(CLog* pLog);
  ~CVideoPlayMgr();
  CVideoPlayMgr(const CVideoPlayMgr&) = delete;
  CVideoPlayMgr& operator=(const CVideoPlayMgr&) = delete;

  BOOL Start(CStreamDecoder* pDecoder, CXEVideoPlayer* pRenderer);
  void Stop();
  void Push(CVideoStreamSample* pSample);
  size_t Queued();
  BOOL Running() const { return IsRunning(); }
  BOOL TimerStarted() const { return m_uTimer != 0; }

 private:
  DWORD ThreadProc() override;
  void ShowNext();

  CLog* m_pLog;
  HANDLE m_hStop;
  HANDLE m_hTimer;
  CCritSection m_cs;
  std::deque<CVideoStreamSample*> m_queue GUARDED_BY(m_cs);
  UINT m_uResolution = 0;
  UINT m_uTimer = 0;
  CStreamDecoder* m_pDecoder = nullptr;
  CXEVideoPlayer* m_pRenderer = nullptr;
  std::vector<BYTE> m_out;
  BYTE m_bCurKey = 0;
  BYTE m_bCurFrame = 0;
};

class CWaveOutPlayer {
 public:
  static constexpr LONG kLowBlocks = 2;

  // Takes the log as the video players do, but has nothing of its own to log.
  explicit CWaveOutPlayer(CLog*) {}
  ~CWaveOutPlayer() { Close(); }
  CWaveOutPlayer(const CWaveOutPlayer&) = delete;
  CWaveOutPlayer& operator=(const CWaveOutPlayer&) = delete;

  BOOL Open(int nDevice, const WAVEFORMATEX* pFormat, HANDLE hLowEvent);
  void Write(const BYTE* pData, int nLen);
  BOOL Close();
  void OnDone(WAVEHDR* pHdr);
  LONG Queued() const { return m_lQueued.load(); }
  BOOL IsOpen() const { return m_bOpen.load(); }

 private:
  // The callback type waveOutOpen calls through (WAVECALLBACK).
  static void CALLBACK WaveProc(HANDLE, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR);

  HWAVEOUT m_hWaveOut = nullptr;
  WAVEFORMATEX m_wfx{};
  std::atomic<LONG> m_lQueued{0};
  std::atomic<BOOL> m_bOpen{FALSE};
  std::atomic<HANDLE> m_hLow{nullptr};
};
