// CVideoRenderDec: one received video stream shown in one window. Coded
// frames (each with its 3- or 7-byte frame header) are queued by the network
// side and decoded, post-processed, stamped with the overlays, drawn and
// handed to the frame sink on the entry's own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "FrameQueue.h"
#include "VideoCodec.h"
#include "VideoRender.h"
#include "VideoThread.h"
#include "threadcheck.h"

// The coded-frame header written by the capture pipeline and read here.
constexpr BYTE VIDEO_HDR_VALID = 0x80;
constexpr BYTE VIDEO_HDR_KEY = 0x40;
// Width and height of a size code (0..6); FALSE for 7 (sizes in the header).
BOOL VideoSizeOfCode(int code, int* width, int* height);
// Size code of a picture size: 0..6, or 7 for any other size.
int VideoCodeOfSize(int width, int height);
// Largest picture a header may announce.
constexpr int kVideoMaxSide = 2048;

class CVideoRenderDec : public CFrameQueue, public CThread, public CVideoRenderBase {
public:
  CVideoRenderDec();
  ~CVideoRenderDec() override;

  using CThread::Start;
  void Start(HWND hwnd);
  void Stop();
  void WriteData(const BYTE* data, unsigned len);
  void SetRenderPos(const RECT* rc);
  void EnableRender(BOOL on);
  void EnablePostProc(BOOL on);
  void SetPostProcSettings(const POSTPROC_SETTINGS* s);
  void SetDrawText(const char* text);
  int SetLogo(const char* path, int position);
  int AddPicture(const char* path, int x, int y);
  void SetNotify(HWND hwnd, UINT msg, WPARAM wParam);
  int Snapshot(const char* path);
  int Refresh();
  int SetFrameSink(int cookie, IVideoFrameSink* sink) override;
  int GetFormat(BITMAPINFOHEADER* out) override;

  // One coded frame through sequence check, (re)creation, decoding and
  // drawing; 1 when a picture was decoded. Runs on the entry's thread.
  int RealDraw(const BYTE* frame, unsigned len);
  DWORD ThreadProc() override;

  // Inspection for tests.
  int PictureWidth() {
    CCritScope a(m_lockA);
    return m_width;
  }
  int PictureHeight() {
    CCritScope a(m_lockA);
    return m_height;
  }
  bool HasDecoder();
  // Whether the last picture went from the decoder's planes to the window
  // in one pass.
  bool DrewFromPlanes() {
    CCritScope a(m_lockA);
    return m_fromPlanes;
  }
  bool PostProcEnabled() const { return m_postProc.load(); }
  size_t PictureCapacity();
  long Handled() const { return m_handled.load(); }  // frames the thread took

private:
 BOOL DrawLocked() REQUIRES(m_lockA);
 // Converts a picture drawn from the decoder's planes into m_picture, for
 // those who read it (snapshot, a stop, a drawer that cannot draw planes).
 void PictureFromPlanesLocked() REQUIRES(m_lockA);
 void Notify(LPARAM lParam);

 std::atomic<BOOL> m_postProc{FALSE};
 CPostProcChain* m_pp = nullptr;  // made and freed with the object; the chain locks itself
 BOOL m_captionOn GUARDED_BY(m_lockA) = FALSE;
 CTextOverlay* m_caption GUARDED_BY(m_lockA) = nullptr;
 BOOL m_logoOn GUARDED_BY(m_lockA) = FALSE;
 CLogoOverlay* m_logo GUARDED_BY(m_lockA) = nullptr;

 CCritSection m_notifyLock;
 HWND m_notifyWnd GUARDED_BY(m_notifyLock) = nullptr;
 UINT m_notifyMsg GUARDED_BY(m_notifyLock) = 0;
 WPARAM m_notifyParam GUARDED_BY(m_notifyLock) = 0;

 HWND m_hwnd GUARDED_BY(m_lockA) = nullptr;
 CVideoDrawer m_drawer GUARDED_BY(m_lockA);
 bool m_drawerOpen GUARDED_BY(m_lockA) = false;
 CVideoDecoder* m_decoder GUARDED_BY(m_lockB) = nullptr;
 BYTE* m_picture GUARDED_BY(m_lockA) = nullptr;
 size_t m_pictureCap GUARDED_BY(m_lockA) = 0;
 BYTE m_flags GUARDED_BY(m_drawThread) = 0;
 BYTE m_lastFlags GUARDED_BY(m_lockA) = 0;
 int m_width GUARDED_BY(m_lockA) = 0;
 int m_height GUARDED_BY(m_lockA) = 0;  // in use by the drawer
 int m_decWidth GUARDED_BY(m_lockB) = 0;
 int m_decHeight GUARDED_BY(m_lockB) = 0;  // in use by the decoder
 RECT m_dst GUARDED_BY(m_lockA){0, 0, 1, 1};
 VIDEO_DRAW_FORMAT m_picFormat GUARDED_BY(m_lockA){};
 size_t m_pictureSize GUARDED_BY(m_lockA) = 0;
 bool m_havePicture GUARDED_BY(m_lockA) = false;
 // The last picture was drawn in one pass from the decoder's planes (kept in
 // m_planes until the decoder's next frame); m_picture does not hold it yet.
 bool m_fromPlanes GUARDED_BY(m_lockA) = false;
 VIDEO_PLANES m_planes GUARDED_BY(m_lockA);
 std::atomic<BOOL> m_enabled{TRUE};
 std::atomic<BOOL> m_refresh{FALSE};
 // The sequence check's state: the entry's thread alone reads the frames.
 CThreadChecker m_drawThread;
 BYTE m_lastKeySeq GUARDED_BY(m_drawThread) = 0;
 BYTE m_lastSeq GUARDED_BY(m_drawThread) = 0;

 // Received-rate statistics, kept by the network side.
 DWORD m_statStart = 0;
 double m_statBytes = 0;
 DWORD m_statFrames = 0;

 std::atomic<long> m_handled{0};
 CVideoOverlayList m_overlays;
 CCritSection m_lockA;  // picture, caption, logo, drawer, sink
 CCritSection m_lockB;  // decoder
};
