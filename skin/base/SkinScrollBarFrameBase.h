// Skinned scroll bars for any scrollable child window (list box, tree, list
// view, edit, a whiteboard view), shared by the main program's toolkit and
// the whiteboard library; each has its own AttachSkinScrollBars
// (SkinScrollBarFrame.h) that wraps with its own variant:
//
//   AttachSkinScrollBars(&m_list, skin);      // the owner keeps the bitmap
//   ShowSkinScrollFrame(&m_list, SW_HIDE);    // show, hide and move the frame,
//   MoveSkinScrollFrame(&m_list, 0, 0, x, y); //   not the control
//
// The control then lives in a CSkinScrollBarFrame that takes over its place,
// id, visibility and border: the control sits in a clip window that keeps
// its own scroll bars out of sight, and two CSkinScrollBar windows stand in
// for them. The bars send WM_HSCROLL / WM_VSCROLL to the frame, which passes
// them on to the control; the control's scroll state is copied back into
// the bars when it erases, when its frame is recomputed, after each scroll
// and by a 500 ms timer. The control's GWLP_USERDATA holds its frame, its
// window procedure is SkinScrollWndProc; destroying the control detaches
// and frees everything. User-interface thread only.
#pragma once

#include "SkinScrollBar.h"

class CSkinScrollBarFrame;

// Where the two libraries' frames differ.
struct SkinScrollFrameVariant {
  // The smallest part size (skin width / 9) that is wrapped.
  int minPartSize = 1;
  // A control whose GWLP_USERDATA holds something else counts as wrapped
  // and gets that value back (else NULL).
  bool userDataCountsAsWrapped = false;
  // Detached while the frame lives, the control goes back to the frame's
  // place in the frame's parent (else only to the parent).
  bool keepPlaceOnDetach = false;
  // Style bits added to the frame window's.
  DWORD frameStyle = 0;
  // Any timer of the frame synchronises the bars (else only ID_SYNC_TIMER).
  bool anyTimerSyncs = false;
};

// The control's frame, created on the first call and returned again on
// later ones. NULL, leaving the control as it was (in its parent, at its
// place), when the skin is missing or its part size is below the variant's,
// or when a window of the frame cannot be made.
CSkinScrollBarFrame* AttachSkinScrollFrame(CWnd* pControl, HBITMAP hSkin, const SkinScrollFrameVariant& variant);
// ShowWindow on the control's frame; 0 when it has none.
BOOL ShowSkinScrollFrame(CWnd* pControl, int nCmdShow);
// Places the frame at (x, y) in its parent with its size grown by (dx, dy).
// Twice in a row, with (1, 1) and (-1, -1), forces a new layout.
int MoveSkinScrollFrame(CWnd* pControl, int dx, int dy, int x, int y);
// Undoes the attachment; run by SkinScrollWndProc when the control is
// destroyed.
BOOL DetachSkinScrollBars(HWND hControl);
LRESULT CALLBACK SkinScrollWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The frame of a wrapped control, NULL for any other window.
CSkinScrollBarFrame* SkinScrollFrameOf(HWND hControl);

#define WM_SKINSCROLL_RELAYOUT (WM_USER + 100)

class CSkinScrollBarFrame : public CWnd {
 public:
  enum { ID_HORZ = 100, ID_VERT = 101, ID_LIMIT = 200, ID_SYNC_TIMER = 100 };
  BOOL CreateFrame(CWnd* pControl, HBITMAP hSkin);
  void MoveFrame(int dx, int dy, int x, int y);
  int GetPartSize() const { return m_nPart; }
  int GetCornerMode() const { return m_nCorner; }
  HWND GetControl() const { return m_hControl; }

  CSkinScrollBar m_barHorz;
  CSkinScrollBar m_barVert;
  CWnd m_wndLimit;

 protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnRelayout(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT CALLBACK SkinScrollWndProc(HWND, UINT, WPARAM, LPARAM);
  friend BOOL DetachSkinScrollBars(HWND);
  CSkinScrollBarFrame() = default;
  friend CSkinScrollBarFrame* AttachSkinScrollFrame(CWnd*, HBITMAP, const SkinScrollFrameVariant&);
  ~CSkinScrollBarFrame() override;

  LRESULT PassScroll(UINT message, int nBar, CSkinScrollBar& bar, WPARAM wParam);
  // Copies the control's scroll state into the bar when nMin, nMax, nPage
  // or nPos differ; TRUE when it did.
  BOOL Sync(int nBar, CSkinScrollBar& bar);
  void OnControlEraseBkgnd();
  void OnControlNcCalcSize(NCCALCSIZE_PARAMS* p, const RECT& window);

  SkinScrollFrameVariant m_variant;
  int m_nPart = 16;
  HBITMAP m_hSkin = NULL;
  BOOL m_bBusy = FALSE;
  int m_nCorner = 0;  // 0 none, 1 both bars with the vertical one left, 2 right
  WNDPROC m_pfnOldProc = NULL;
  HWND m_hControl = NULL;
  BOOL m_bDestroying = FALSE;
};
