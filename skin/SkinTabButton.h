// Owner-drawn button used as a tab header: one skin bitmap while selected,
// another otherwise, with a caption on top. The owner selects exactly one
// of its group at a time; clicks reach it as ordinary BN_CLICKED. The
// bitmaps belong to the owner. User-interface thread only.
#pragma once

#include "afxwin.h"

class CSkinTabButton : public CButton {
 public:
  CSkinTabButton() = default;
  ~CSkinTabButton() override = default;

  // The base creation; TRUE in every case (the caller checks the window).
  BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  void SetBitmaps(HBITMAP hSelected, HBITMAP hNormal) {
    m_hSelected = hSelected;
    m_hNormal = hNormal;
  }
  void Select();
  void Deselect();
  void SetCaption(const CString& strCaption, int nOffset) {
    m_strCaption = strCaption;
    m_nCaptionOffset = nOffset;
  }
  void SetTopAlignedCaption();

  BOOL IsSelected() const { return m_bSelected; }
  const CString& GetCaption() const { return m_strCaption; }
  // The rectangle the caption was last drawn into (for tests).
  const RECT& LastCaptionRect() const { return m_rcLastCaption; }

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override { return CButton::PreCreateWindow(cs); }
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_bSelected = FALSE;
  BOOL m_bTopAligned = FALSE;
  CString m_strCaption;
  HBITMAP m_hSelected = NULL;
  HBITMAP m_hNormal = NULL;
  int m_nCaptionOffset = 0;
  RECT m_rcLastCaption = {};
};
