// Recording one video window into a Windows Media file: the window's video
// view hands every drawn picture to the recorder, and the conference sound
// being played reaches every running recorder through one audio feed. A
// change of the picture size closes the file and opens one named with the
// new size. Writing only copies into the library's queue.
#pragma once

#include "../../wmvexport/WMVConvert.h"
#include "VideoRecorder.h"
#include "afxwin.h"
#include "avengine.h"
#include "critsec.h"
#include "video/VideoRender.h"

class CWmvRecorder : public IVideoFrameSink, public IVideoRecorder {
 public:
  CWmvRecorder();
  ~CWmvRecorder() override;

  // Opens a file in the folder for pictures of the format; FALSE when the
  // file could not be made.
  BOOL Start(const tagBITMAPINFOHEADER& format, const char* szFolder) override;
  void Stop() override;
  IVideoFrameSink* GetSink() override { return this; }
  // The view's drawing thread, after each drawn picture.
  void OnVideoFrame(int cookie, int width, int height, BYTE* pixels, int len) override;
  void WriteSample(int nType, const BYTE* pData, int nLength);

  // The main audio stream's play data feeds every running recorder.
  static void InitRecorderList(IAudioStream* pAudio);
  static void FreeRecorderList();
  static int RunningCount();
  // The running recorders' list lock, which also guards every recorder's
  // file and its settings (the audio feed writes to all of them under it).
  static CCritSection& ListLock();

  BOOL IsRecording();
  // The current file's name (empty while not recording).
  CString FileName();

 private:
  void ComposeFileName() REQUIRES(ListLock());

  WMV_CONVERT_PARAMS m_params GUARDED_BY(ListLock());
  int m_nWidth GUARDED_BY(ListLock()) = 0;
  int m_nHeight GUARDED_BY(ListLock()) = 0;
  void* m_hConvert GUARDED_BY(ListLock()) = nullptr;
  CString m_strFolder GUARDED_BY(ListLock());
};

// The play-data callback on the main audio stream (audio playback thread).
int OnWmvAudioData(void* context, const BYTE* data, int length);
