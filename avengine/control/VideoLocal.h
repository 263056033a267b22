// CVideoLocal: the local camera stream of a media control. Owns one capture
// pipeline of the video engine, fills its encode parameters and turns every
// coded frame into video stream packets: plain pieces of up to 1,394 bytes,
// or FEC blocks through its CFecEncoder. Packets leave only while sending is
// on; while a recording runs every frame also goes to the record sink as
// plain pieces (the form the player reads), whichever way it is sent.
//
// CVideoPreview is the local camera view: an IVideoRemote whose operations
// drive a preview renderer of the same pipeline.
//
// OnEncodedFrame runs on the pipeline's encode thread; every operation that
// reads or changes the capture handle, its parameters or the preview holds
// m_cs (the encode thread never takes it: StopCapture holds it while the
// pipeline joins that thread).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "FecEncoder.h"
#include "MediaInterfaces.h"
#include "VideoApi.h"
#include "VideoRemote.h"
#include "critsec.h"
#include "winbase.h"

class CVideoPreview : public CVideoRemote {
 public:
  explicit CVideoPreview(VIDEO_CAP_HANDLE hCapture);
  ~CVideoPreview() override;

  BOOL StartPreview(WPARAM wParam, HWND hWnd, UINT msg) override;
  void StopPreview() override;
  void SetPreviewPos(RECT* r) override;
  // The engine draws into the window itself: after an erase the preview puts
  // its last picture back at once rather than at the next camera frame.
  void Refresh() override;
  BOOL Snapshot(char* path) override;
  void SetDrawTextAt(char* text, int x, int y, BOOL bShow) override;
  int SetFrameSink(int cookie, IVideoFrameSink* sink) override;
  int GetVideoFormat(tagBITMAPINFOHEADER* out) override;
  void EnableRender(BOOL bEnable) override;
  void SetDrawText(char* text, BOOL bShow) override;
  int AddPicture(char* path, int x, int y, BOOL bShow) override;
  int SetLogo(char* path, int pos, BOOL bShow) override;

  // Binds the preview to a (new) pipeline and replays its state, or
  // (NULL) stops drawing.
  void AttachCapture(VIDEO_CAP_HANDLE hCapture);
  int GetPreviewID() const { return m_nPreviewID; }

 private:
  void StoreText(const char* text, BOOL bShow);

  VIDEO_CAP_HANDLE m_hCapture;
  int m_nPreviewID = 0;
  BOOL m_bDrawing = FALSE;
  BOOL m_bEnable = TRUE;
  HWND m_hWnd = nullptr;
  UINT m_uMsg = 0;
  WPARAM m_wParam = 0;
  RECT m_Rect{};
  BOOL m_bShowText = FALSE;
  char m_szText[260] = {};
};

class CVideoLocal : public IVideoLocal {
 public:
  static constexpr int kPieceData = 1394;

  CVideoLocal();
  ~CVideoLocal() override;
  CVideoLocal(const CVideoLocal&) = delete;
  CVideoLocal& operator=(const CVideoLocal&) = delete;

  BOOL StartCapture(int device, int encoder, int reserved, int frameRate, int quality1, int kbps1, int quality2,
                    int kbps2, int maxKbps, int width, int height) override;
  void SetVideoWidth(BYTE bVideoSizeType) override;
  int ShowProperty(HWND parent) override;
  int GetInputCount() override;
  int GetInputName(int index, char* buf, int len) override;
  int SetVideoInput(int input) override;
  int GetSizeCount() override;
  int GetSize(int index, int size[2]) override;
  void SetFec(BOOL bEnable, int k, int m) override;
  void SetBitRate(int kbps) override;
  int SetFrameRate(int fps) override;
  void StopCapture() override;
  virtual BOOL StartSend(WORD wMediaID);
  virtual void StopSend();
  virtual int GetVideoColor(int type);
  virtual int SetVideoColor(int type, int value);
  virtual int GetTVFormat();
  virtual int SetTVFormat(int type);

  BOOL Init();
  void UnInit();
  void Bind(IMediaSender* pSender);
  void SetRecorder(BOOL bRecord, WORD wOwnID, IMediaRecordSink* pSink);
  CVideoPreview* CreatePreview();
  void DestroyPreview(CVideoPreview* p);

  // The pipeline's coded frame: 6 writable bytes precede it.
  void OnEncodedFrame(BYTE* frame, int len, BOOL bKey);
  static int EncodedFrameCallback(void* owner, BYTE* frame, int len, int key);

  VIDEO_ENCODE_PARAM GetEncodeParam() const;
  BOOL IsSending() const { return m_bSend; }
  VIDEO_CAP_HANDLE GetCapture() const;

 private:
  void UpdateEncodeFlag() REQUIRES(m_cs);
  void PacketizeFrame(BYTE* frame, int len, bool toSender);
  int OutputPacket(BYTE* pkt, int len, bool toSender);
  void ApplyPreset() REQUIRES(m_cs);

  mutable CCritSection m_cs;
  CVideoPreview* m_pPreview GUARDED_BY(m_cs) = nullptr;
  std::atomic<IMediaSender*> m_pSender{nullptr};
  CFecEncoder m_FecEncoder;
  std::atomic<BOOL> m_bFec{TRUE};
  int m_nFecK = 8, m_nFecM = 2;
  BYTE m_bFrameCounter = 0;
  std::atomic<BOOL> m_bSend{FALSE};
  VIDEO_CAP_HANDLE m_hCapture GUARDED_BY(m_cs) = nullptr;
  VIDEO_ENCODE_PARAM m_Param GUARDED_BY(m_cs) = {};
  std::atomic<WORD> m_wMediaID{0};
  WORD m_wKbps1 GUARDED_BY(m_cs) = 0, m_wKbps2 GUARDED_BY(m_cs) = 0;
  BYTE m_bQuality1 GUARDED_BY(m_cs) = 0, m_bQuality2 GUARDED_BY(m_cs) = 0;
  BYTE m_bSizeType GUARDED_BY(m_cs) = 0;
  std::atomic<BOOL> m_bRecord{FALSE};
  std::atomic<IMediaRecordSink*> m_pRecordSink{nullptr};
  // Held around each call of the record sink: a detach waits for the call under way.
  CCritSection m_csRecordSink;
  std::vector<BYTE> m_RecordCopy;  // a pristine frame for the record sink
};

// The row of the bit-rate table a rate (bit/s) selects: frame rate, quality.
void VideoBitRateRow(int bitRate, int* frameRate, int* quality);
