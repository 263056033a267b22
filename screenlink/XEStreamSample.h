// A received frame as the player queues it: the frame buffer (held with a
// reference), the time stamp and what the frame head says. Reference
// counted; the data points into the frame buffer, which is not copied.
#pragma once

#include <atomic>

#include "XEFormat.h"
#include "wmsdkidl.h"

class CStreamSample {
 public:
  ULONG AddRef() { return ULONG(++m_lRef); }
  virtual ULONG Release() {
    const long n = --m_lRef;
    if (n == 0) delete this;
    return ULONG(n);
  }

  INSSBuffer* pBuf = nullptr;
  DWORD dwTime = 0;  // ms of the sender's clock
  BYTE bNumber = 0;  // video: frame number in its group; audio: sequence
  const BYTE* pData = nullptr;
  int nData = 0;
  BYTE bMediaId = 0;
  DWORD dwExtra = 0;  // video: key flag; audio: duration (ms)

 protected:
  explicit CStreamSample(INSSBuffer* b) : pBuf(b) {
    if (pBuf) pBuf->AddRef();
  }
  virtual ~CStreamSample() {
    if (pBuf) pBuf->Release();
  }

 private:
  std::atomic<long> m_lRef{1};
};

class CVideoStreamSample : public CStreamSample {
 public:
  // NULL for a buffer that does not hold a video frame.
  static CVideoStreamSample* FromFrame(INSSBuffer* b) {
    BYTE* p = nullptr;
    DWORD n = 0;
    XE_VIDEO_FRAME f;
    if (!b || FAILED(b->GetBufferAndLength(&p, &n)) || !XEReadVideoFrame(p, int(n), &f)) return nullptr;
    auto* s = new CVideoStreamSample(b);
    s->dwTime = f.dwTime;
    s->bNumber = f.bFrameNum;
    s->pData = f.pData;
    s->nData = f.nData;
    s->bMediaId = f.bMediaId;
    s->dwExtra = f.bKeyFlag;
    s->bKeyNum = f.bKeyNum;
    return s;
  }
  bool IsKey() const { return (dwExtra & 1) != 0; }
  BYTE bKeyNum = 0;

 private:
  using CStreamSample::CStreamSample;
};

class CAudioStreamSample : public CStreamSample {
 public:
  static CAudioStreamSample* FromFrame(INSSBuffer* b) {
    BYTE* p = nullptr;
    DWORD n = 0;
    XE_AUDIO_FRAME f;
    if (!b || FAILED(b->GetBufferAndLength(&p, &n)) || !XEReadAudioFrame(p, int(n), &f)) return nullptr;
    auto* s = new CAudioStreamSample(b);
    s->dwTime = f.dwTime;
    s->bNumber = f.bSeq;
    s->pData = f.pData;
    s->nData = f.nData;
    s->bMediaId = f.bMediaId;
    s->dwExtra = f.dwDuration;
    return s;
  }
  DWORD Duration() const { return dwExtra; }

 private:
  using CStreamSample::CStreamSample;
};
