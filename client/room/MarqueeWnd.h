// The scrolling banner: CMarqueeText moves one line of text from right to
// left, 5 pixels every 100 ms (timer 100 of its host window), entering from
// the right edge (phase 0) and leaving to the left (phase 1). CMarqueeWnd is
// the child window that hosts it. UI thread only.
#pragma once

#include "afxwin.h"

#define MARQUEE_TIMER 100
#define MARQUEE_TEXT_MAX 259

class CMarqueeWnd;

class CMarqueeText {
 public:
  void SetHost(CMarqueeWnd* pHost) { m_pHost = pHost; }
  void SetArea(const CRect& rc) { m_rcArea = rc; }
  // Longer texts are cut on a whole character at 259 bytes.
  void SetText(const char* s);
  void Step();
  void Draw(CDC* pDC);

  char m_szText[MARQUEE_TEXT_MAX + 1] = {};
  CMarqueeWnd* m_pHost = nullptr;
  CRect m_rcArea;
  CRect m_rcCurrent;
  int m_nTextWidth = 0;
  int m_nPhase = 0;
};

class CMarqueeWnd : public CWnd {
 public:
  CMarqueeWnd() { m_text.SetHost(this); }
  ~CMarqueeWnd() override;
  void SetText(const char* s) { m_text.SetText(s); }
  void SetArea(const CRect& rc) { m_text.SetArea(rc); }
  CMarqueeText m_text;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()
};

// The length of s cut to at most max bytes without splitting a character
// of the ANSI code page.
int CutOnCharacter(const char* s, int max);
