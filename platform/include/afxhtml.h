// CHtmlView: a view that shows web pages through the embedded browser
// (velweb). Pages are opened over http and https only. Once the program has
// selected the web engine (velweb::Browser::UseEngine), the page runs its
// scripts and forms, scrolls itself and takes the view's mouse, wheel, keys
// and focus; views made before load nothing. Post data given to Navigate2
// is reported to OnBeforeNavigate2 and never sent. Events come on the
// view's thread, as the browser's do.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "afxcoll.h"
#include "afxwin.h"
#include "mshtml.h"

namespace velweb {
class Browser;
}  // namespace velweb

// A flag of OnBeforeNavigate2: a form of the page is submitted (what was
// typed into it may be in the address).
#define HTMLNAV_FORMSUBMISSION 0x01000000

// Command ids of OnCommandStateChange.
#define CSC_NAVIGATEFORWARD 1
#define CSC_NAVIGATEBACK 2

class CHtmlView : public CView {
  DECLARE_DYNCREATE(CHtmlView)
 public:
  CHtmlView();
  ~CHtmlView() override;

  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext = NULL) override;

  void Navigate2(LPCTSTR lpszURL, DWORD dwFlags = 0, LPCTSTR lpszTargetFrameName = NULL, LPCTSTR lpszHeaders = NULL,
                 LPVOID lpvPostData = NULL, DWORD dwPostDataLen = 0);
  void GoBack();
  void GoForward();
  void Stop();
  void Refresh();
  // Drops the page and its history (no class-library call: this engine's
  // history cannot be emptied otherwise): a view reused for another page
  // starts with nothing behind it.
  void ClearHistory();
  CString GetLocationURL() const;
  CString GetLocationName() const;
  BOOL GetBusy() const;
  void SetSilent(BOOL bSilent) { m_bSilent = bSilent; }
  BOOL GetSilent() const { return m_bSilent; }
  // The browser object (a reference added): what OnNewWindow2 hands over.
  LPDISPATCH GetApplication() const;
  // The page's document (IHTMLDocument2 by QueryInterface; a reference added).
  LPDISPATCH GetHtmlDocument() const;

  void OnDraw(CDC* pDC) override;

  // Events of the browser.
  virtual void OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName, CByteArray& baPostedData,
                                 LPCTSTR lpszHeaders, BOOL* pbCancel) {}
  virtual void OnNavigateComplete2(LPCTSTR strURL) {}
  virtual void OnDocumentComplete(LPCTSTR lpszURL) {}
  // *ppDisp: another view's GetApplication() takes the new window; with
  // none and *Cancel FALSE the window is not opened.
  virtual void OnNewWindow2(LPDISPATCH* ppDisp, BOOL* Cancel) {}
  virtual void OnCommandStateChange(long nCommand, BOOL bEnable) {}
  virtual void OnStatusTextChange(LPCTSTR lpszText) {}
  virtual void OnTitleChange(LPCTSTR lpszText) {}
  // The page's process ended (it crashed, or was stopped at its memory
  // limit) and an error page shows instead; lpszWhy is the status text.
  virtual void OnPageStopped(LPCTSTR lpszURL, LPCTSTR lpszWhy) {}

  velweb::Browser& Browser() { return *m_browser; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg UINT OnGetDlgCode();
  afx_msg LRESULT OnBrowserResults(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  class CBrowserApp;
  class CPageDocument;
  void Wire();
  std::unique_ptr<velweb::Browser> m_browser;
  CBrowserApp* m_pApp = nullptr;
  CPageDocument* m_pDocument = nullptr;
  BOOL m_bSilent = FALSE;
  CByteArray m_pendingPost;
  // The window the engine's thread posts its results to (read there, set here).
  std::shared_ptr<std::atomic<HWND>> m_wakeTarget;
};
