// CVideoCapEncDS: the capture-and-encode pipeline behind a capture handle.
// Frames arrive from the capture graph's streaming thread, pass a one-frame
// queue to the encode thread, are drawn into every preview window, paced,
// coded, given their frame header and handed to the owner's callback.
#pragma once

#include "DSCapture.h"
#include "EncodeRateControl.h"
#include "FrameQueue.h"
#include "RenderList.h"
#include "VideoCodec.h"
#include "VideoEngine.h"
#include "VideoThread.h"

#include <atomic>
#include <vector>

class CVideoCapEncDS : public CDSCapture, public CThread, public CFrameQueue {
public:
  static constexpr DWORD kOutputSize = 2097152;
  static constexpr DWORD kFront = 64;  // writable bytes in front of a coded frame

  CVideoCapEncDS(void* owner, VideoDataCallback callback);
  ~CVideoCapEncDS() override;

  using CDSCapture::StartCapture;
  void StopCapture() override;
  void OnCaptureData(double time, BYTE* buffer, LONG length) override;
  virtual BOOL StartCapture(VIDEO_ENCODE_PARAM* param);
  virtual BOOL SetParam(VIDEO_ENCODE_PARAM* param);

  void EnableEncode(BOOL on) { m_encode = on; }
  DWORD ThreadProc() override { return ProcessCaptureData(); }
  DWORD ProcessCaptureData();
  CVideoEncoder* OpenEncoder();
  void CloseEncoder();

  // Preview renderers.
  int AddRender(HWND hwnd);
  void RemoveRender(int id) { m_renders.Remove(id); }
  CRenderList& Renders() { return m_renders; }
  int SetFrameSink(int id, int cookie, IVideoFrameSink* sink);

  // Inspection for tests.
  double Target();
  int InputRate();
  BYTE FlagsByte();
  int HeaderLength();
  // Frames handed over by the capture graph, and frames the encode thread
  // has finished with.
  long Captured() const { return m_captured.load(); }
  long Processed() const { return m_processed.load(); }

private:
  void EncodeFrame(BYTE* frame, DWORD len);
  // The rows the encoder is given: all of them, or the top 592 of a frame
  // 600 rows or higher, which the header announces as 592 rows high.
  BYTE* CodedRows(BYTE* frame, DWORD len, DWORD* outLen) REQUIRES(m_lock);

  CCritSection m_lock;  // encoder, header state, callback, rate control
  CVideoEncoder* m_encoder GUARDED_BY(m_lock) = nullptr;
  VIDEO_ENCODE_PARAM m_param GUARDED_BY(m_lock){};
  BYTE* m_out GUARDED_BY(m_lock) = nullptr;
  VideoDataCallback m_callback GUARDED_BY(m_lock);
  void* m_owner GUARDED_BY(m_lock);
  std::atomic<BOOL> m_encode{FALSE};
  BYTE m_keySeq GUARDED_BY(m_lock) = 0;
  BYTE m_seq GUARDED_BY(m_lock) = 0;
  CVideoPacing m_pacing GUARDED_BY(m_lock);
  BYTE m_flags GUARDED_BY(m_lock) = 0;
  BYTE m_headerLen GUARDED_BY(m_lock) = 3;
  BITMAPINFOHEADER m_encFormat GUARDED_BY(m_lock){};
  int m_cropRows GUARDED_BY(m_lock) = 0;
  std::vector<BYTE> m_cropped GUARDED_BY(m_lock);
  CRenderList m_renders;
  CEncodeRateControl m_rate GUARDED_BY(m_lock);
  CCritSection m_sinkLock;
  int m_sinkCookie GUARDED_BY(m_sinkLock) = 0;
  IVideoFrameSink* m_sink GUARDED_BY(m_sinkLock) = nullptr;
  std::atomic<long> m_captured{0}, m_processed{0};
};
