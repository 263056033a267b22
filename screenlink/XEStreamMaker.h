// CXEStreamMaker: the sender. A local media file plays through a
// CVTMediaPlay graph whose two taps hand it PCM blocks and RGB24 pictures;
// each is encoded into a pooled buffer, queued, and cut into pieces by the
// send thread, which hands them to the packet callback (the stream
// manager, which sends them over the link) and to the data sink.
//
// Threads: the caller's (Open, Close, MediaControl, SetVideoParam), the two
// taps (WriteStreamSample), the send thread, and the link's command thread
// (SendStreamHeader after a reconnect). Nothing is encoded before the
// server's start (command 65 with 1).
//
// CFrameRateLimiter thins the sent video to CapFrameNum pictures a second,
// and further while the send queue stays long.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "MemAllocator.h"
#include "StreamCodec.h"
#include "VTMediaPlay.h"
#include "XEStream.h"
#include "critsec.h"
#include "sharedlock.h"
#include "threadbase.h"

class CLog;
class CNetManager;
class CNetOwner;

class CFrameRateLimiter {
 public:
  explicit CFrameRateLimiter(CLog* pLog = nullptr) : m_pLog(pLog) { Reset(15); }
  // Not thread-safe against Admit/Adapt: called while no picture arrives.
  void Reset(double dTarget);
  // One call per picture of the video tap.
  BOOL Admit();
  // The source stood still this long: the rate is measured without it
  // (any thread).
  void Skip(DWORD dwMs) { m_dwSkip += dwMs; }
  // One call per look at the send queue (the send thread).
  void Adapt(int nQueued);

  int Divisor() const { return m_nDivisor; }
  double MeasuredRate() const { return m_dMeasured; }

 private:
  CLog* m_pLog;
  double m_dTarget = 15;
  double m_dMeasured = 25;
  bool m_bWindow = false;
  DWORD m_dwWindowStart = 0;
  int m_nInWindow = 0;
  double m_dRatio = 1;
  double m_dAcc = 0;
  std::atomic<int> m_nDivisor{1};
  unsigned m_nAdmitted = 0;
  std::atomic<int> m_nDropCountdown{0};
  std::atomic<DWORD> m_dwSkip{0};
  bool m_bRaised = false;
  DWORD m_dwLastRaise = 0;
  bool m_bLow = false;
  DWORD m_dwLowSince = 0;
};

// Its send worker runs on the thread base (StartThread, WaitThread).
class CXEStreamMaker : private CThreadBase {
 public:
  CXEStreamMaker(CLog* pLog, CNetOwner* pOwner);
  ~CXEStreamMaker();
  CXEStreamMaker(const CXEStreamMaker&) = delete;
  CXEStreamMaker& operator=(const CXEStreamMaker&) = delete;

  HRESULT Open(XE_STREAM_OPEN_PARAMS* pParams);
  int Close();
  // Ends the file's taps (they have left their callbacks on return) and
  // tells the send thread to stop, before the link goes.
  void StopSources();
  // Kind 0xAA (PCM) or 0xAB (a picture), time in 100-ns units. 1 when the
  // sender is closing, 0 before the server's start or for a picture the
  // limiter drops; else the encoder's result.
  HRESULT WriteStreamSample(BYTE bKind, LONGLONG llTime, const BYTE* pData, int nLen);
  BOOL SendStreamHeader();
  int MediaControl(XE_MEDIA_INFO* pInfo, DWORD dwOp);
  HRESULT SetVideoParam(DWORD dwBitrate, DWORD dwQuality);

  void SetNet(CNetManager* pNet) { m_pNet = pNet; }
  BYTE MediaId() const { return m_bMediaId; }
  BOOL IsOpen() const { return m_bOpen; }
  CFrameRateLimiter& Limiter() { return m_limiter; }
  const XE_STREAM_OPEN_PARAMS& Params() const { return m_params; }
  const VTMediaState& State() const { return m_state; }
  size_t Queued();
  size_t BuffersInUse() { return m_alloc.InUseCount(); }
  // Pictures encoded and queued since construction.
  unsigned VideoFramesQueued() const { return m_nVideoQueued; }
  // The current stream header (empty when none is open).
  std::vector<BYTE> Header();

  // The taps (context: the sender).
  static void AudioSampleCallback(LONGLONG llStart, LONGLONG llDuration, void* pContext, const BYTE* pData, int nLen);
  static void VideoSampleCallback(LONGLONG llStart, LONGLONG llDuration, void* pContext, const BYTE* pData, int nLen);

 private:
  HRESULT OpenFileSource();
  HRESULT FillParamsFromFile();
  HRESULT OpenEncoders();
  HRESULT ReadEncoderFormats();
  HRESULT OpenVideoEncoder();
  void Queue(INSSBuffer* pBuf);
  DWORD ThreadProc() override;  // the send thread
  void InternalSendMediaData();
  void PushToDataSink(const BYTE* pPiece, int nLen);
  static int OnPiece(void* pCtx, BYTE bKind, const BYTE* pPiece, int nLen, BOOL bFirst, BOOL bLast);
  void CloseFile();

  CLog* m_pLog;
  CNetOwner* m_pOwner;
  CNetManager* m_pNet = nullptr;

  std::atomic<DWORD> m_dwLastHeaderPush{0};
  std::atomic<bool> m_bHeaderPushed{false};
  // The open parameters as given and completed from the file: the caller's
  // thread alone (Open, Close, MediaControl, SetVideoParam) reads and writes
  // them. What other threads need of them is copied out below.
  XE_STREAM_OPEN_PARAMS m_params{};
  // Where the pieces go: set by Open, read by the send thread and by the
  // link's command thread (SendStreamHeader after a reconnect), which call
  // it with the lock released.
  struct PacketTarget {
    XE_PACKET_CALLBACK pfn = nullptr;
    void* pContext = nullptr;
  };
  CCritSection m_csPacket;
  PacketTarget m_packet GUARDED_BY(m_csPacket);
  PacketTarget Packet();
  HANDLE m_hStop;
  HANDLE m_hEncoderReset;
  HANDLE m_hSendSem;
  CCritSection m_csQueue;
  std::deque<INSSBuffer*> m_queue GUARDED_BY(m_csQueue);
  VTMediaState m_state{};
  std::atomic<BOOL> m_bOpen{FALSE};
  CVTMediaPlay* m_pPlay = nullptr;
  CStreamEncoder m_enc;
  bool m_bHasAudio = false, m_bHasVideo = false;
  DWORD m_dwAvgBytes = 0;  // of the PCM input
  // A file's pictures of an odd width or height: the coder takes only even
  // sizes, so the last column and the bottom row are left out. Set when the
  // file opens, read by the video tap's thread as it encodes.
  struct PictureCrop {
    bool bCrop = false;  // a 24-bit file picture of another size than the coder's
    int nSrcWidth = 0, nSrcHeight = 0;
    int nWidth = 0, nHeight = 0;
  };
  PictureCrop m_picture GUARDED_BY(m_csEncoder);
  std::vector<BYTE> m_crop GUARDED_BY(m_csEncoder);
  CCritSection m_csHeader;
  // codec byte, length, format
  std::vector<BYTE> m_audioFormat GUARDED_BY(m_csHeader), m_videoFormat GUARDED_BY(m_csHeader);
  std::vector<BYTE> m_header GUARDED_BY(m_csHeader);
  BYTE m_bMediaId = 0;
  BYTE m_bFrameNo = 0, m_bKeyNum = 0, m_bInGroup = 0, m_bAudioSeq = 0;
  CFrameRateLimiter m_limiter;
  CCritSection m_csEncoder;
  std::atomic<bool> m_bForceKey{false};
  std::atomic<bool> m_bSoundBreak{false};  // the file ran again or moved: the next sound is timed afresh
  // The file's time of the sound the tap is handing over (100-ns units, -1
  // for sound from elsewhere), where in the file the sound before it ended,
  // and the stream time the sound coded so far reaches (-1: none yet); the
  // tap's thread alone uses them.
  LONGLONG m_llTapStart = -1, m_llTapLength = 0, m_llNextSound = -1, m_llSoundSent = -1;
  // Stream times are the clock's less this (ms): the time the file stood
  // still.
  std::atomic<DWORD> m_dwPaused{0};
  DWORD m_dwHeldAt = 0;  // clock when the file was paused or stopped (caller's thread)
  bool m_bHeld = false;
  void NoteBreak(DWORD dwOp, DWORD dwState);
  std::atomic<unsigned> m_nVideoQueued{0};
  // Held shared by every sample on its way through the encoders; Close
  // takes it alone before it closes them.
  CSharedMutex m_samples;
  CSampleAllocator m_alloc;
};
