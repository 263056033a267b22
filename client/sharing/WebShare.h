// Web pages browsed together. Each client keeps the conference's pages as
// tabs; opening, activating and closing a page and navigating it travel to
// every participant as web-share packets (relayed record 273), and each
// client follows them in a page of the same id. There is no browser engine
// inside the program: a page is its address (and title), shown in the
// page view, and the page on show is opened in the user's own web browser
// through the web launcher (one argument, never a shell). Only http and
// https addresses (and "about:blank") are opened, sent or followed; headers
// and post data are neither sent nor used. User-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OrvTabCtrl.h"
#include "afxwin.h"
#include "panels/SharingPanels.h"

class IConfControl;

#define IDD_WEB_SHARE 398
#define IDC_WEB_TABS 12345
#define IDC_WEB_ADDRESS 32884
#define ID_WEB_BACK 32880
#define ID_WEB_FORWARD 32881
#define ID_WEB_STOP 32882
#define ID_WEB_REFRESH 32883
#define ID_WEB_GO 32885
#define RECORD_TYPE_WEB_SHARE 273
#define WEB_MAX_PAGES 10

namespace webshare {

enum Op : BYTE { OP_NAVIGATE = 0x20, OP_NEW_PAGE = 0x21, OP_CLOSE_PAGE = 0x22, OP_ACTIVATE = 0x23, OP_CLOSE_ALL = 0x24 };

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
// The record checks: its size is the count at offset 4 plus 16, the four
// lengths add up to the count, URL, target and headers are under 260 bytes.
bool ParseNavRecord(const BYTE* p, size_t n, NavRecord* out);
// http and https addresses a browser may be given, and "about:blank".
bool IsSharedAddress(const std::string& url);

}  // namespace webshare

// What the web frame needs of the main window.
class IWebShareHost {
public:
    virtual ~IWebShareHost() = default;
    virtual BOOL IsPresenter() = 0;
};

struct CWebPage {
    DWORD id = 0;
    std::string url = "about:blank";
    std::string title;
};

// The pages: the open ones in order and the closed ones kept for reuse.
class CWebViewManView : public CWnd {
public:
    ~CWebViewManView() override;
    CWebPage* NewPage(DWORD id);
    BOOL ClosePage(DWORD id);
    void CloseAllPages();
    BOOL ActivatePage(DWORD id);
    CWebPage* GetActivePage() const { return m_pActive; }
    int GetPageCount() const { return int(m_open.size()); }
    CWebPage* FindPage(DWORD id) const;
    const std::vector<CWebPage*>& OpenPages() const { return m_open; }
    int FreeCount() const { return int(m_free.size()); }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    static void Reset(CWebPage* page);
    CWebPage* m_pActive = nullptr;
    std::vector<CWebPage*> m_open, m_free;
};

class CWebFrame : public CWnd {
public:
    CWebFrame(IConfControl* pConf, IWebShareHost* pHost);
    BOOL CreateFrame(CWnd* pParent, const RECT& rc);

    void OpenUrl(const char* szUrl);   // from the document tree
    void NavigateAddress();            // the address box
    int OnShareData(const BYTE* pData, int nLength);
    void EnableControl(DWORD dwFlag);
    DWORD GetControl() const { return m_dwControl; }
    void SetPageTitle(DWORD id, const char* szTitle);
    DWORD NewPageId();

    CWebViewManView& Views() { return m_views; }
    OrvTabCtrl& Tabs() { return m_tabs; }
    CEdit& AddressBox() { return m_address; }

    // How pages are shown in the user's browser (tests record it); NULL
    // restores the web launcher.
    using PageOpener = bool (*)(const char* url);
    static void SetPageOpenerForTest(PageOpener opener);

protected:
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* pDC);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    DECLARE_MESSAGE_MAP()

private:
    void OpenAddress(const std::string& url);
    void NavigatePage(CWebPage* page, const std::string& url, bool send);
    void ShowPage(CWebPage* page);
    void Send(const std::vector<BYTE>& packet);
    bool MaySend();

    IConfControl* m_pConf;
    IWebShareHost* m_pHost;
    CButton m_btnGo, m_btnRefresh;
    CEdit m_address;
    OrvTabCtrl m_tabs;
    CWebViewManView m_views;
    DWORD m_dwControl = 0;
    DWORD m_dwPageCounter = 0;
    DWORD m_dwShareFlag = 0;
};

// The host dialog (398) of the frame, the main window's IWebShare.
class CDlgWebShare : public CDialog, public IWebShare {
public:
    CDlgWebShare(IConfControl* pConf, IWebShareHost* pHost, CWnd* pParent = nullptr);
    BOOL CreatePanel(CWnd* pParent);
    CWnd* GetWnd() override { return this; }
    void OnShareData(const BYTE* pData, WORD wLength) override;
    void OpenUrl(const char* szUrl) override;
    CWebFrame& Frame() { return m_frame; }

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy);
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    CWebFrame m_frame;
};
