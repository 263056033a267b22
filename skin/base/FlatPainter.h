// Drawing engine of the flat controls: HLS colour arithmetic, pen and brush
// selectors, the flat frame painter for one button part, the hover
// tracker, and the flat-framed edit control.
#pragma once

#include "afxwin.h"

// HLS values pack hue (low byte), luminance and saturation, each 0..255.
DWORD RGBToHLS(COLORREF rgb);
COLORREF HLSToRGB(DWORD hls);
int HueToRGB(float m1, float m2, float hue);
// Moves luminance and saturation by the given percentages (-100..100).
COLORREF AdjustColorHLS(COLORREF rgb, int lumPercent, int satPercent);

// Selects a 1-pixel solid pen for its lifetime.
class CPenSelector {
 public:
  CPenSelector(HDC hdc, COLORREF colour);
  ~CPenSelector();
  void SetColor(COLORREF colour);

 private:
  CPen m_pen;
  HDC m_hdc;
  HGDIOBJ m_old;
};

// Selects a solid brush (or the null brush for colour (COLORREF)-1).
class CBrushSelector {
 public:
  CBrushSelector(HDC hdc, COLORREF colour);
  ~CBrushSelector();
  void SetColor(COLORREF colour);

 private:
  HGDIOBJ Make(COLORREF colour);
  CBrush m_brush;
  HDC m_hdc;
  HGDIOBJ m_old;
};

// Painter flags: the low byte is the part type, the rest the state.
enum : UINT {
  FPF_UP = 1, FPF_DOWN = 2, FPF_SPIN = 5, FPF_ELLIPSIS = 7, FPF_CLOSE = 8,
  FPF_DISABLED = 0x0100, FPF_FRAME = 0x0200, FPF_FLAT = 0x0800, FPF_PRESSED = 0x1000,
  FPF_PRESSED2 = 0x2000, FPF_HOT = 0x4000, FPF_NOFACE = 0x8000,
};

void DrawArrow(CDC* pDC, int x, int y, int rows, int direction);

class CFlatFramePainter {
 public:
  CFlatFramePainter(UINT flags, const RECT& rect) : m_flags(flags), m_rect(rect) {}
  virtual ~CFlatFramePainter() = default;
  // flags 0: the stored flags.
  virtual void Draw(CDC* pDC, UINT flags = 0);

 private:
  void Face(HDC dc, UINT flags, RECT r, bool pushed3d, COLORREF base, COLORREF hotFill, COLORREF pressedFill,
            CPenSelector& pen, CBrushSelector& brush);
  UINT m_flags;
  RECT m_rect;
};

// Hover flag of a control from WM_MOUSEMOVE / WM_MOUSELEAVE.
struct CHoverTracker {
  enum { REPAINT = 1, FRAMECHANGE = 2 };
  HWND m_hOwner = NULL;
  HWND m_hTracked = NULL;
  WORD m_options = 0;
  BYTE m_bHover = 0;

  void Reset() { m_bHover = 0; }
  void Init(HWND owner, WORD options) { m_hOwner = owner; m_options = options; }
  BOOL IsHovering() const { return m_bHover != 0; }
  BOOL OnMouseMove(HWND hWnd = NULL);
  BOOL OnMouseLeave(HWND hWnd = NULL);

 private:
  void Changed();
};

BOOL IsInDockedControlBar(CWnd* pWnd);

class CFlatEdit : public CEdit {
 public:
  BOOL IsMouseOver() const { return m_bMouseOver; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  afx_msg void OnSetFocus(CWnd*) { Default(); }
  afx_msg void OnKillFocus(CWnd*) { Default(); }
  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_bMouseOver = FALSE;
};
