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
  int PictureWidth() const { return m_width; }
  int PictureHeight() const { return m_height; }
  bool HasDecoder();
  bool PostProcEnabled() const { return m_postProc.load(); }
  size_t PictureCapacity();
  long Handled() const { return m_handled.load(); }  // frames the thread took

private:
  BOOL DrawLocked();
  void Notify(LPARAM lParam);

  std::atomic<BOOL> m_postProc{FALSE};
  CPostProcChain* m_pp = nullptr;
  BOOL m_captionOn = FALSE;
  CTextOverlay* m_caption = nullptr;
  BOOL m_logoOn = FALSE;
  CLogoOverlay* m_logo = nullptr;

  CRITICAL_SECTION m_notifyLock;
  HWND m_notifyWnd = nullptr;
  UINT m_notifyMsg = 0;
  WPARAM m_notifyParam = 0;

  HWND m_hwnd = nullptr;
  CVideoDrawer m_drawer;
  bool m_drawerOpen = false;
  CVideoDecoder* m_decoder = nullptr;
  BYTE* m_picture = nullptr;
  size_t m_pictureCap = 0;
  BYTE m_flags = 0, m_lastFlags = 0;
  int m_width = 0, m_height = 0;          // in use by the drawer
  int m_decWidth = 0, m_decHeight = 0;    // in use by the decoder
  RECT m_dst{0, 0, 1, 1};
  VIDEO_DRAW_FORMAT m_picFormat{};
  size_t m_pictureSize = 0;
  bool m_havePicture = false;
  std::atomic<BOOL> m_enabled{TRUE};
  std::atomic<BOOL> m_refresh{FALSE};
  BYTE m_lastKeySeq = 0, m_lastSeq = 0;

  // Received-rate statistics, kept by the network side.
  DWORD m_statStart = 0;
  double m_statBytes = 0;
  DWORD m_statFrames = 0;

  std::atomic<long> m_handled{0};
  CVideoOverlayList m_overlays;
  CRITICAL_SECTION m_lockA;  // picture, caption, logo, drawer, sink
  CRITICAL_SECTION m_lockB;  // decoder
};
