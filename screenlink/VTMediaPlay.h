// CVTMediaPlay: a local media file as a playback graph with two sample
// grabbers, the taps: "GrabberA" hands the sender the file's sound as PCM,
// "GrabberV" its pictures as bottom-up RGB24, while the rest of the graph
// plays the file in the caller's window and on the sound device. The state
// of the open file lives in a VTMediaState that the sender owns and fills.
//
// OpenMedia, Control and CloseMedia run on the caller's thread; the sample
// callbacks on the graph's streaming threads, one per tap; the end-of-media
// notice on the owner window's thread.
#pragma once

#include "amvideo.h"
#include "mmreg.h"
#include "windows.h"
#include "wingdi.h"

struct DShowPara;

// Called with (start, duration in 100-ns units, context, data, length).
typedef void (*VT_SAMPLE_CALLBACK)(LONGLONG llStart, LONGLONG llDuration, void* pContext, const BYTE* pData, int nLen);

struct VTMediaState {
  char szPath[256];  // ANSI code page
  HWND hVideoWnd;
  LONG rcVideo[4];  // left, top, right, bottom
  HWND hOwnerWnd;   // its window procedure is hooked for the graph's events
  DWORD dwEndMessage;
  double dDuration;  // seconds
  double dFps;
  DWORD dwHasVideo;
  DWORD dwHasAudio;
  WAVEFORMATEX wfx;      // of the PCM the audio tap delivers
  BITMAPINFOHEADER bmi;  // of the RGB24 pictures the video tap delivers
  void* pContext;
  VT_SAMPLE_CALLBACK pfnAudio;
  VT_SAMPLE_CALLBACK pfnVideo;
  DWORD dwPlayState;  // 0 running, 1 paused, 2 stopped
  double dPosition;   // seconds
  LONG lVolume;       // as written (negated); applied limited to -10,000..0
  LONG lBalance;
  DShowPara* pHolder;
};

class CLog;

class CVTMediaPlay {
 public:
  explicit CVTMediaPlay(CLog* pLog) : m_pLog(pLog) {}
  ~CVTMediaPlay() = default;
  CVTMediaPlay(const CVTMediaPlay&) = delete;
  CVTMediaPlay& operator=(const CVTMediaPlay&) = delete;

  BOOL OpenMedia(VTMediaState* pState);
  BOOL Control(VTMediaState* pState, DWORD dwOp);
  BOOL CloseMedia(VTMediaState* pState);

  // The message the graph notifies the owner window with, and the owner's
  // window property that finds the graph.
  static constexpr UINT kNotifyMessage = 2024;
  static constexpr const char* kNotifyProp = "VTMediaNotifyWndDataMaker";

 private:
  HRESULT CreateGraph(DShowPara* p);
  BOOL BuildGraph(DShowPara* p);
  static LRESULT CALLBACK NotifyWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  CLog* m_pLog;
};
