// Caption text and logo overlays stamped into frames, in the six frame
// formats they can draw into.
#pragma once

#include <vector>

#include "PictureKit.h"
#include "VideoPicture.h"

namespace pic {
// Where an overlay may draw: the frame's layout and its pixel kind.
struct DrawTarget {
  enum Kind { None, Rgb16, Rgb24, Rgb32, Yuy2, Uyvy } kind = None;
  Layout layout;
  int Bpp() const { return kind == Rgb24 ? 3 : kind == Rgb32 ? 4 : 2; }
  // Memory of visual row r (0 = top of the picture).
  BYTE* Row(BYTE* frame, int r) const {
    return frame + (size_t)(layout.bottomUp ? layout.height - 1 - r : r) * layout.stride;
  }
};
DrawTarget DrawTargetOf(const BITMAPINFOHEADER& h);
}  // namespace pic

class CTextOverlay : public CVideoObject {
public:
  CTextOverlay();
  ~CTextOverlay() override;
  void SetFormat(const BITMAPINFOHEADER& h);
  void SetText(const char* text);
  void SetTextAt(const char* text, int x, int y);
  void Draw(BYTE* frame);

  int TextWidth() const { return m_tw; }
  int TextHeight() const { return m_th; }
  int X() const { return m_x; }
  int Y() const { return m_y; }
  const std::vector<BYTE>& Mask() const { return m_mask; }

private:
  void Place();
  void Render(const char* text);

  HDC m_dc = nullptr;
  HBITMAP m_bmp = nullptr;
  HGDIOBJ m_oldBmp = nullptr;
  int m_tw = 0, m_th = 0;
  std::vector<BYTE> m_mask;  // tw x th, top row first
  BITMAPINFOHEADER m_header{};
  pic::DrawTarget m_target;
  int m_x = 0, m_y = 0;
  bool m_positioned = false, m_formatKnown = false;
  float m_rx = 0, m_ry = 0;
};

class CLogoOverlay : public CVideoObject {
public:
  CLogoOverlay();
  ~CLogoOverlay() override;
  void SetFormat(const BITMAPINFOHEADER& h);
  void Load(const char* path, int mode);
  void LoadAt(const char* path, int x, int y);
  void Draw(BYTE* frame);

  bool Loaded() const { return m_loaded; }
  int X() const { return m_x; }
  int Y() const { return m_y; }
  int LogoWidth() const { return m_lw; }
  int LogoHeight() const { return m_lh; }

  // The converted logo buffer holds at least this much.
  static constexpr size_t kConvertedSize = 102400;

private:
  bool Read(const char* path);
  bool LoadBitmap(const char* path);
  void Prepare();
  void PlaceByMode();
  void PlaceByRule();

  int m_lw = 0, m_lh = 0;
  std::vector<BYTE> m_mask;  // lw x lh, bottom row first
  BITMAPINFOHEADER m_header{};
  pic::DrawTarget m_target;
  int m_x = 0, m_y = 0;
  CFrameConverter* m_conv = nullptr;
  BITMAPINFOHEADER m_bmpHeader{};
  BITMAPINFOHEADER m_convHeader{};
  std::vector<BYTE> m_data;
  std::vector<BYTE> m_converted;
  bool m_loaded = false, m_formatKnown = false, m_prepared = false;
  int m_mode = 254;
  float m_rx = 0, m_ry = 0;
};
