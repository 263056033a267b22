// CWMVConverter: one open WMV file. Callers' pieces are copied into a queue
// of two buffers; the worker thread stamps each with the time it takes it,
// encodes it and hands it to the Windows Media writer, whose header and data
// units reach the file sink through the converter.
#pragma once

#include <vector>

#include "BufferPool.h"
#include "MemAllocator.h"
#include "WMCodec.h"
#include "critsec.h"
#include "WMVConvert.h"
#include "wmsdk.h"

class CFrameConverter;

class CWMVEncoder {
 public:
  ~CWMVEncoder() { Close(); }
  HRESULT OpenAudio(const WMV_CONVERT_PARAMS& p);
  HRESULT OpenVideo(const WMV_CONVERT_PARAMS& p);
  HRESULT BuildProfile(const WMV_CONVERT_PARAMS& p, IWMProfile** ppProfile);
  void Close();

  CWMVideoEncoder* m_pVideo = nullptr;
  CWMAudioEncoder* m_pAudio = nullptr;
  BOOL m_bVideoOpen = FALSE, m_bAudioOpen = FALSE;
  CFrameConverter* m_pConverter = nullptr;
  BYTE* m_pConverted = nullptr;
  DWORD m_dwConverted = 0;
};

class CWMWriterWrapper {
 public:
  ~CWMWriterWrapper() { Close(); }
  HRESULT Open(IWMProfile* pProfile, IWMWriterSink* pSink);
  HRESULT WriteSample(WORD wStream, QWORD qwTime, QWORD qwDuration, DWORD dwFlags, const BYTE* pData, DWORD cb);
  void Close();

  IWMWriter* m_pWriter = nullptr;
  IWMWriterAdvanced* m_pAdvanced = nullptr;
  IWMWriterSink* m_pSink = nullptr;
  WORD m_wAudioStream = 0, m_wVideoStream = 0;
  BOOL m_bAudio = FALSE, m_bVideo = FALSE;
};

// Where the writer sink hands the header and the data units.
struct IWMVDataTarget {
  virtual HRESULT OnHeader(INSSBuffer* pHeader) = 0;
  virtual HRESULT OnDataUnit(INSSBuffer* pDataUnit) = 0;
};

// Appends the codec's private data behind the video stream's bitmap header.
// E_FAIL for a header that is not a well-formed ASF header with a video
// stream able to take it; out is then untouched.
HRESULT WMVPatchHeader(const BYTE* pHeader, DWORD cbHeader, const BYTE* pPrivate, DWORD cbPrivate,
                       std::vector<BYTE>& out);

class CWMVWriterSink : public IWMWriterSink {
 public:
  CWMVWriterSink() = default;
  void SetPrivateData(const BYTE* p, DWORD cb) { m_private.assign(p, p + cb); }
  void SetTarget(IWMVDataTarget* p) { m_pTarget = p; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE OnHeader(INSSBuffer* pHeader) override;
  HRESULT STDMETHODCALLTYPE IsRealTime(BOOL* pf) override;
  HRESULT STDMETHODCALLTYPE AllocateDataUnit(DWORD cb, INSSBuffer** pp) override;
  HRESULT STDMETHODCALLTYPE OnDataUnit(INSSBuffer* p) override;
  HRESULT STDMETHODCALLTYPE OnEndWriting() override { return S_OK; }

 private:
  virtual ~CWMVWriterSink() = default;
  volatile LONG m_lRef = 1;
  std::vector<BYTE> m_private;
  IWMVDataTarget* m_pTarget = nullptr;
  CSampleAllocator m_alloc;
};

class CWMVConverter : public IWMVDataTarget {
 public:
  CWMVConverter();
  virtual ~CWMVConverter();
  HRESULT Open(const WMV_CONVERT_PARAMS* p);
  void WriteData(int nType, const BYTE* pData, int nLength);
  void Close();

  HRESULT OnHeader(INSSBuffer* pHeader) override;
  HRESULT OnDataUnit(INSSBuffer* pDataUnit) override;

  // Counts for tests and the benchmark.
  LONG Dropped() const { return m_lDropped; }
  LONG VideoWritten() const { return m_lVideoWritten; }

 private:
  static DWORD WINAPI ThreadProc(LPVOID pv);
  void Run();
  HRESULT ProcessSample(int nType, LONGLONG llTimeMs, const BYTE* pData, int nLength);
  HRESULT OpenInner(const WMV_CONVERT_PARAMS* p);
  DWORD MaxEntry(int nType) const;

  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  CBufferPool m_queue;
  CWMVEncoder m_encoder;
  CWMWriterWrapper m_writer;
  WMV_CONVERT_PARAMS m_params{};
  BYTE* m_pVideoOut = nullptr;
  BYTE* m_pAudioOut = nullptr;
  // The writer's header and the file it goes to: the writer calls back on
  // its own thread while Open and Close run on the caller's.
  CCritSection m_cs;
  INSSBuffer* m_pHeader GUARDED_BY(m_cs) = nullptr;
  IWMWriterFileSink* m_pFileSink GUARDED_BY(m_cs) = nullptr;
  CWMVWriterSink* m_pWriterSink = nullptr;
  HANDLE m_hStop = nullptr;
  DWORD m_dwPicture = 0;  // bytes of one input frame
  // Worker clock: 64-bit milliseconds since the first sample.
  bool m_bClockStarted = false;
  DWORD m_dwLastTick = 0;
  LONGLONG m_llElapsed = 0;
  volatile LONG m_lDropped = 0;
  volatile LONG m_lVideoWritten = 0;
};
