// Web pages browsed together. Each client keeps the conference's pages as
// tabs; opening, activating and closing a page and navigating it travel to
// every participant as web-share packets (relayed record 273), and each
// client follows them in a page of the same id, shown by the embedded
// browser. Only http and https addresses (and "about:blank") are opened,
// sent or followed, and only those under 260 bytes as they are sent (what
// the others can follow); each address refused is told to the user with its
// reason. Headers and post data are neither sent nor used; only the
// presenter's pages are announced, to everyone and to whoever comes while
// she presents. User-interface thread.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "NoticeTip.h"
#include "OrvTabCtrl.h"
#include "afxext.h"
#include "afxhtml.h"
#include "afxwin.h"
#include "SharingPanels.h"

class IConfControl;

#define IDD_WEB_SHARE 398
#define IDC_WEB_TABS 12345
#define IDC_WEB_ADDRESS 32884
#define ID_WEB_BACK 32880
#define ID_WEB_FORWARD 32881
#define ID_WEB_STOP 32882
#define ID_WEB_REFRESH 32883
#define ID_WEB_GO 32885
#define WEB_MAX_PAGES 10

namespace webshare {

enum Op : BYTE {
  OP_NAVIGATE = 0x20,
  OP_NEW_PAGE = 0x21,
  OP_CLOSE_PAGE = 0x22,
  OP_ACTIVATE = 0x23,
  OP_CLOSE_ALL = 0x24
};

// A navigation record (after the packet's 12-byte head).
struct NavRecord {
  DWORD flags = 0;
  std::string url, target, headers;
  size_t postLength = 0;
};

std::vector<BYTE> PageOp(BYTE op, DWORD pageId);
std::vector<BYTE> CloseAll();
// A navigate packet: the address alone (no flags, target, headers or post data).
std::vector<BYTE> Navigate(DWORD pageId, const std::string& url);
// The navigate packet of an address of 260 bytes or more, which no follower
// opens: its first 260 bytes, so that each follower refuses it as too long
// and can tell its user why he stays on the page he has.
std::vector<BYTE> NavigateTooLong(DWORD pageId, const std::string& url);
// The record checks: its size is the count at offset 4 plus 16, the four
// lengths add up to the count, URL, target and headers are under 260 bytes.
bool ParseNavRecord(const BYTE* p, size_t n, NavRecord* out);
// http and https addresses a browser may be given, and "about:blank".
bool IsSharedAddress(const std::string& url);

// Why a navigation relayed by another participant is not followed.
enum class Refusal {
  kNone,               // followed
  kMalformed,          // the record's lengths do not add up (logged only)
  kTooLong,            // its address is 260 bytes or longer
  kNotUtf8,            // its address is not valid UTF-8
  kNotWeb,             // not an http or https address (file:, javascript:, data:, other schemes)
  kHostNotInCodePage,  // its host name has characters the code page cannot write
  kHostNoAsciiForm,    // its host name has no ASCII form (no name a server could have), or none
  kSpaceOrControl      // a space or control byte (typed: in its host name; after it they are encoded)
};
// Why an address that is not an http or https address fit to hand on is
// refused.
Refusal NotBrowsable(const std::string& url);
// The follower's rule: a navigation record from someone else is followed
// only when it is well formed and its address is an http or https address
// of valid UTF-8 under 260 bytes. Fills out when the record is well formed.
Refusal CheckRelayedRecord(const BYTE* p, size_t n, NavRecord* out);
bool IsUtf8(const std::string& s);
// A relayed address (UTF-8) as the page view takes it, in the code page:
// the bytes beyond ASCII after the host name percent-encoded (as a browser
// sends them, which every code page can write), the host name converted.
// "" when the code page cannot write the host name.
std::string AddressInCodePage(const std::string& utf8);

}  // namespace webshare

// What the web frame needs of the main window.
class IWebShareHost {
 public:
  virtual ~IWebShareHost() = default;
  virtual BOOL IsPresenter() = 0;
  // A line for the chat's system pane (text in the user's language).
  virtual void ShowSystemLine(const char* szText) = 0;
};

class CWebFrame;

#define IDR_WEB_TOOLBAR 401
#define IDB_WEB_TOOLBAR_DISABLED 399
#define IDB_WEB_TOOLBAR 400
#define WEB_ADDRESS_PLACE 4  // the address box's place on the toolbar

// The frame's toolbar, on a skin bitmap (the button face when it is missing).
class CWebToolBar : public CToolBar {
 public:
  CWebToolBar();
  ~CWebToolBar() override;
  // The six places of toolbar 401 with the images of bitmaps 400 (normal
  // and hot) and 399 (disabled); the address box's place is a 200-pixel
  // separator.
  BOOL CreateBar(CWnd* pParent);
  HBITMAP Background() const { return m_hBack; }
  void SetAddressWidth(int cx);
  // The brush its transparent background is painted with (NULL: none).
  HBRUSH BackBrush() const { return m_hBrush; }
  // A button's tooltip text in the user's language (empty: none).
  static CString TipText(UINT nID);
  // The buttons follow the page (CWebFrame::UpdateCommands): the idle
  // update of the window frame the panel sits in knows none of their
  // commands and would grey them all.
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override {}

 protected:
  BOOL OnEraseBkgnd(CDC* pDC);
  BOOL OnTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()

 private:
  HBITMAP m_hBack = nullptr;
  HBRUSH m_hBrush = nullptr;
  int m_addressWidth = 0;
  CImageList m_normal, m_disabled;
};

// A dispatch object with a callback; installed as the error handler of each
// loaded page with no callback, so it only swallows what it is given.
class CHtmlEventHandler : public IDispatch {
 public:
  using Callback = void (*)(void* user, DWORD id, VARIANT* result);
  CHtmlEventHandler(Callback cb = nullptr, void* user = nullptr, DWORD id = 0) : m_cb(cb), m_user(user), m_id(id) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override;

 private:
  virtual ~CHtmlEventHandler() = default;
  Callback m_cb;
  void* m_user;
  DWORD m_id;
  ULONG m_refs = 1;
};

// One page: an HTML view with its page id that announces its navigations.
class CWebView : public CHtmlView {
 public:
  explicit CWebView(CWebFrame* pFrame = nullptr) : m_pFrame(pFrame) {}
  DWORD GetPageId() const { return m_dwPageId; }
  void SetPageId(DWORD id) { m_dwPageId = id; }
  // A received navigation record: checked as a whole, then followed when
  // its address passes the follower's rule (CheckRelayedRecord) and the
  // page can send it to its server; headers, target and post data are not
  // used. A refused address is told, with why (CWebFrame::ReportRefusal).
  BOOL NavigateShared(const BYTE* pRecord, int nLength);
  void Reset();
  // Announces the address this page shows (a form's fields left out), as a
  // navigation with no flags, to one participant (0: everyone); nothing for
  // a blank page.
  void SendLocation(WORD wDestUserID = 0);
  BOOL CanGoBack() const { return m_bCanGoBack; }
  BOOL CanGoForward() const { return m_bCanGoForward; }
  BOOL UserClicked() const { return m_bUserClicked; }
  const CString& StatusText() const { return m_strStatus; }
  std::string Url() const { return std::string((const char*)GetLocationURL()); }
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName, CByteArray& baPostedData,
                         LPCTSTR lpszHeaders, BOOL* pbCancel) override;
  void OnNavigateComplete2(LPCTSTR strURL) override;
  void OnNewWindow2(LPDISPATCH* ppDisp, BOOL* Cancel) override;
  void OnCommandStateChange(long nCommand, BOOL bEnable) override;
  void OnPageStopped(LPCTSTR lpszURL, LPCTSTR lpszWhy) override;
  void OnStatusTextChange(LPCTSTR lpszText) override;
  void OnTitleChange(LPCTSTR lpszText) override;
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  DECLARE_MESSAGE_MAP()

 private:
  bool ControlOn() const;
  // The address followers are sent: an address a form's submission reached
  // goes without its query, which holds the form's fields.
  std::string SharedUrl(const std::string& url) const;
  void RememberFormResult(const std::string& url);
  CWebFrame* m_pFrame;
  DWORD m_dwPageId = 0;
  BOOL m_bUserClicked = FALSE;
  BOOL m_bResetting = FALSE;
  BOOL m_bCanGoBack = FALSE, m_bCanGoForward = FALSE;
  std::string m_savedUrl;  // a navigation that carried post data (its address only)
  DWORD m_dwSavedFlags = 0;
  std::string m_strLastUrl;
  std::deque<std::string> m_formResults;  // addresses reached by submitting a form, latest last
  BOOL m_bFromForm = FALSE;               // the latest navigation asked for submits a form
  CString m_strStatus;
  char m_szUrl[260] = {}, m_szTarget[260] = {}, m_szHeaders[260] = {};
};

// The pages: the open ones in order and the closed ones kept for reuse.
class CWebViewManView : public CWnd {
 public:
  explicit CWebViewManView(CWebFrame* pFrame = nullptr) : m_pFrame(pFrame) {}
  ~CWebViewManView() override;
  CWebView* NewPage(DWORD id);
  BOOL ClosePage(DWORD id);
  void CloseAllPages();
  BOOL ActivatePage(DWORD id);
  CWebView* GetActivePage() const { return m_pActive; }
  int GetPageCount() const { return int(m_open.size()); }
  CWebView* FindPage(DWORD id) const;
  const std::vector<CWebView*>& OpenPages() const { return m_open; }
  int FreeCount() const { return int(m_free.size()); }

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CWebFrame* m_pFrame;
  CWebView* m_pActive = nullptr;
  std::vector<CWebView*> m_open, m_free;
};

class CWebFrame : public CWnd {
 public:
  CWebFrame(IConfControl* pConf, IWebShareHost* pHost);
  ~CWebFrame() override;
  BOOL CreateFrame(CWnd* pParent, const RECT& rc);

  void OpenUrl(const char* szUrl);  // from the document tree
  void NavigateAddress();           // the address box
  int OnShareData(const BYTE* pData, int nLength);
  // The local user now presents: the others' pages (or those of one
  // participant, who has just come) are replaced by the ones open here, in
  // the tabs' order, each at its address, the current one shown. Nothing
  // when no page is open.
  void PresentPages(WORD wDestUserID = 0);
  void EnableControl(DWORD dwFlag);
  DWORD GetControl() const { return m_dwControl; }
  DWORD GetShareFlag() const { return m_dwShareFlag; }
  void SetPageTitle(DWORD id, const char* szTitle);
  DWORD NewPageId();
  // A pop-up from a page: a new page whose view takes it (NULL: none).
  CWebView* OnNewWindow();
  // A page's navigation to announce (only while the local user presents),
  // to one participant (0: everyone). An address the others cannot follow
  // (260 bytes or more) goes as a record they refuse as too long
  // (NavigateTooLong), so that each is told; the presenter is told when it
  // was for everyone.
  void SendNavigate(DWORD id, DWORD flags, const std::string& url, WORD wDestUserID = 0);
  bool IsPresenter() const;
  void OnPageNavigated(CWebView* view);
  // Tells the user, with its reason, that a relayed address was not followed.
  void ReportRefusal(webshare::Refusal why);
  // A relayed address was followed: a refusal not yet told is no news now.
  void OnFollowed() { m_strPending.Empty(); }
  // Tells the user a text (a language key) where she looks: a tip at the
  // address box, and a line in the chat's system pane. While the frame is
  // not on the screen the tip waits until it is (ShowPendingNotice).
  void Tell(const char* szKey);
  void ShowPendingNotice();
  void HideNotice() { m_tip.Hide(); }
  CNoticeTip& Notice() { return m_tip; }
  // The toolbar's buttons as the control flag and the page on show allow.
  void UpdateCommands();
  CWebToolBar& ToolBar() { return m_toolbar; }

  CWebViewManView& Views() { return m_views; }
  OrvTabCtrl& Tabs() { return m_tabs; }
  CEdit& AddressBox() { return m_address; }

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* pDC);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  LRESULT OnShowPending(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void OpenAddress(const std::string& url);
  // Tells the user, with its reason, that an address was not opened.
  void ReportNotOpened(webshare::Refusal why);
  // The address box shows a page's address as a reader reads it.
  void ShowAddress(CWebView* view);
  void Send(const std::vector<BYTE>& packet, WORD wDestUserID = 0);
  bool MaySend() const;

  IConfControl* m_pConf;
  IWebShareHost* m_pHost;
  CWebToolBar m_toolbar;
  CEdit m_address;
  OrvTabCtrl m_tabs;
  CWebViewManView m_views;
  DWORD m_dwControl = 0;
  DWORD m_dwPageCounter = 0;
  DWORD m_dwShareFlag = 0;
  CNoticeTip m_tip;
  CString m_strPending;  // a notice waiting for the frame to be on the screen
};

// The host dialog (398) of the frame, the main window's IWebShare.
class CDlgWebShare : public CDialog, public IWebShare {
 public:
  CDlgWebShare(IConfControl* pConf, IWebShareHost* pHost, CWnd* pParent = nullptr);
  BOOL CreatePanel(CWnd* pParent);
  CWnd* GetWnd() override { return this; }
  void OnShareData(const BYTE* pData, WORD wLength) override;
  void OpenUrl(const char* szUrl) override;
  void OnBecamePresenter() override;
  void OnUserJoined(WORD wUserID) override;
  CWebFrame& Frame() { return m_frame; }

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy);
  void OnOK() override {}
  void OnCancel() override {}
  void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  CWebFrame m_frame;
};
