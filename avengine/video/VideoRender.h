// Renderers: the raw-frame sink interface, the render base, the window
// drawer (DirectDraw with a DrawDib fallback), the raw camera-frame renderer
// with its overlays, and the snapshot writer.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "VideoPicture.h"
#include "VideoThread.h"
#include "YuvToBgra.h"
#include "../include/VideoFrameSink.h"
#include "ddraw.h"
#include "vfw.h"
#include "windows.h"

class CVideoRenderBase {
public:
  virtual ~CVideoRenderBase() = default;
  virtual int SetFrameSink(int cookie, IVideoFrameSink* sink);
  virtual int GetFormat(BITMAPINFOHEADER* out);

protected:
  IVideoFrameSink* m_sink = nullptr;
  BITMAPINFOHEADER m_format{};
  int m_cookie = 0;
};

// A drawer's picture format: the header and the three colour masks.
struct VIDEO_DRAW_FORMAT {
  BITMAPINFOHEADER h;
  DWORD masks[3];
};
static_assert(sizeof(VIDEO_DRAW_FORMAT) == 52, "drawer format is 52 bytes");

class CVideoDrawer {
public:
  CVideoDrawer() = default;
  ~CVideoDrawer() { Close(); }
  CVideoDrawer(const CVideoDrawer&) = delete;
  CVideoDrawer& operator=(const CVideoDrawer&) = delete;

  BOOL Open(HWND hwnd, const VIDEO_DRAW_FORMAT* format);
  void Close();
  void SetDestRect(const RECT* rc);
  void GetFormat(VIDEO_DRAW_FORMAT* out) const;
  BOOL Draw(BYTE* pixels);
  bool UsesDirectDraw() const { return m_draw == &CVideoDrawer::DDSDraw; }
  // Whether DrawPlanes can draw: DirectDraw at 32 bits.
  bool CanDrawPlanes() const { return UsesDirectDraw() && m_format.h.biBitCount == 32; }
  // A decoded picture converted and scaled in one pass into a surface of
  // the destination's size, then copied to the window: the picture Draw
  // shows of its converted pixels, without them. FALSE as Draw's.
  BOOL DrawPlanes(const VIDEO_PLANES& planes);

 private:
  bool OpenDirectDraw();
  bool OpenGdi();
  static BOOL DDSDraw(CVideoDrawer* d, BYTE* pixels);
  static BOOL GDIDraw(CVideoDrawer* d, BYTE* pixels);
  void RestoreAll();

  IDirectDraw7* m_dd = nullptr;
  IDirectDrawSurface7* m_primary = nullptr;
  IDirectDrawClipper* m_clipper = nullptr;
  IDirectDrawSurface7* m_offscreen = nullptr;
  IDirectDrawSurface7* m_scaled = nullptr;  // DrawPlanes': of the destination's size
  int m_scaledW = 0, m_scaledH = 0;
  BYTE* m_surface = nullptr;
  LONG m_pitch = 0;
  RECT m_src{0, 0, 0, 0};
  RECT m_dst{0, 0, 0, 0};
  HDRAWDIB m_dib = nullptr;
  HDC m_dc = nullptr;
  BOOL (*m_draw)(CVideoDrawer*, BYTE*) = nullptr;
  HWND m_hwnd = nullptr;
  VIDEO_DRAW_FORMAT m_format{};
};

// Text and picture overlays keyed by their position.
class CVideoOverlayList {
public:
  CVideoOverlayList();
  ~CVideoOverlayList();
  void AddText(const char* text, int x, int y);
  void AddPicture(const char* path, int x, int y);
  void SetFormat(const BITMAPINFOHEADER* format);
  void Draw(BYTE* pixels, int len);
  void Clear();
  int Count();

private:
  struct TextNode {
    int x, y;
    CTextOverlay* overlay;
  };
  struct PictureNode {
    int x, y;
    CLogoOverlay* overlay;
  };
  std::vector<TextNode> m_texts GUARDED_BY(m_lock);
  std::vector<PictureNode> m_pictures GUARDED_BY(m_lock);
  BITMAPINFOHEADER m_format GUARDED_BY(m_lock){};
  CCritSection m_lock;
};

class CVideoRenderRaw : public CVideoRenderBase {
public:
  CVideoRenderRaw();
  ~CVideoRenderRaw() override;
  int SetFrameSink(int cookie, IVideoFrameSink* sink) override;
  int GetFormat(BITMAPINFOHEADER* out) override;

  BOOL StartRender(HWND hwnd, const BITMAPINFOHEADER* source);
  void StopRender();
  BOOL RestartRender(const BITMAPINFOHEADER* source);
  void WriteData(BYTE* frame, int len);
  void EnableRender(BOOL on);
  void SetRenderPos(const RECT* rc);
  // Draws the last picture again, as it was drawn (with its overlays).
  void Refresh();
  void SetDrawText(const char* text);
  void SetLogo(const char* path, int position);
  void AddText(const char* text, int x, int y);
  void AddPicture(const char* path, int x, int y);
  int Snapshot(const char* path);

  bool UsesDirectDraw();

private:
 BOOL StartLocked(HWND hwnd, const BITMAPINFOHEADER* source) REQUIRES(m_lock);
 void StopLocked() REQUIRES(m_lock);

 CFrameConverter* m_conv GUARDED_BY(m_lock) = nullptr;
 BOOL m_captionOn GUARDED_BY(m_lock) = FALSE;
 CTextOverlay* m_caption GUARDED_BY(m_lock) = nullptr;
 CLogoOverlay* m_logo GUARDED_BY(m_lock) = nullptr;
 BOOL m_logoOn GUARDED_BY(m_lock) = FALSE;
 HWND m_hwnd GUARDED_BY(m_lock) = nullptr;
 CCritSection m_lock;
 CVideoDrawer m_drawer GUARDED_BY(m_lock);
 // Shared so that a picture handed to the sink outside the lock outlives a
 // concurrent restart.
 std::shared_ptr<std::vector<BYTE>> m_buffer GUARDED_BY(m_lock);
 std::vector<BYTE> m_last GUARDED_BY(m_lock);  // the last picture drawn, for Refresh
 RECT m_dst GUARDED_BY(m_lock){0, 0, 1, 1};
 VIDEO_DRAW_FORMAT m_drawFormat GUARDED_BY(m_lock){};
 BITMAPINFOHEADER m_source GUARDED_BY(m_lock){};
 std::atomic<BOOL> m_enabled{TRUE};
 BOOL m_snapshot GUARDED_BY(m_lock) = FALSE;
 char m_snapshotPath[260] GUARDED_BY(m_lock) = {0};
 CVideoOverlayList m_overlays;
};

// Writes the picture as a 24-bit BMP file; 1 written, 0 not.
int WriteSnapshotBmp(const BYTE* pixels, int len, const BITMAPINFOHEADER* format, const char* path);
// 1 when the file can be opened for reading.
int FileExists(const char* path);
// The destination rectangle, widened to at least one pixel each way.
RECT RenderDestRect(const RECT& rc);
// Applies a logo setting: position 254 hides the logo, any other loads it
// when the file exists. Returns whether the logo is shown.
BOOL ApplyLogo(CLogoOverlay* logo, const char* path, int position);
