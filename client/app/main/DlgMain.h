// The main conference dialog (template 105) that fills the main frame: it
// creates and owns the room's panels and the seventeen video windows,
// arranges them, keeps which window shows which media id, and destroys
// them in a fixed order when the conference ends. The main window object
// (GMnFrm) derives from it. User-interface thread, except AttachVideo and
// DetachVideo, which also hold the video lock.
#pragma once

#include "LayoutState.h"
#include "NoticePopup.h"
#include "PanelFactory.h"
#include "SkinTabButton.h"
#include "afxmt.h"

#define IDD_MAINDLG 105
#define IDC_TAB_USERLIST 1096
#define IDC_TAB_FILELIST 1097
#define IDI_MAINFRAME 128
#define IDC_DRAG_CURSOR 157

// Messages of the main dialog.
#define WM_MAIN_EVENT (WM_USER + 256)  // (event code, value) from the libraries' threads
#define WM_PRESENTER_EVENT (WM_USER + 257)
#define WM_KEYTRAP_KEY (WM_USER + 9818)  // the keyboard hook's key presses
#define WM_KEYTRAP_MOUSE 0x9C1A          // the mouse hook's moves

// Timers of the main dialog.
#define TIMER_POLL 100
#define TIMER_DEFERRED_START 1023
#define TIMER_APPSHARE_LAYOUT 9899
#define TIMER_SPLITTER 9889
#define TIMER_TOPMOST 10000
#define TIMER_SHOT 9990  // VELMORA_SHOT: the desktop saved once after the start

class IScreenRecorder;

class GDlgMain : public CDialog {
public:
    explicit GDlgMain(CWnd* pParent = nullptr);
    ~GDlgMain() override;

    // The four operations the main window object supplies.
    virtual LRESULT OnServerEvent(WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT OnPresenterChanged(WPARAM wParam, LPARAM lParam) = 0;
    virtual void SendLayoutState(BOOL bForce) { (void)bForce; }
    virtual void DoOnTime() {}

    void DestroyPanels();
    // The window that now shows the media id, or NULL (id 0, or all busy).
    HWND AttachVideo(WORD wMediaID, DWORD dwRecvParam);
    void DetachVideo(WORD wMediaID);
    void BindVideoView(WORD wMediaID, const char* pszUserName, IVideoRemote* pView);
    IVideoWindow* VideoWindowFromPoint(int x, int y);
    int FindVideoIndex(int nStart, WORD wMediaID);
    void SetDocumentPanel(CWnd* pWnd);
    void SetFileListPanel(CWnd* pWnd);
    void ToggleLeftTab();
    void SelectLeftTab(int nTab);
    void SetAppShareHidden(BOOL bHidden);
    void RefreshAppShareFrame();
    void RelayoutForAppShare();

    // Layouts: the current mode again after a resize or a state change.
    void Relayout(BOOL bRepaint);
    void LayoutOnePlusFive(BOOL bRepaint);
    BOOL PlaceMainArea(const RECT* rc);
    void LayoutLeftColumn();
    void AfterLayout();
    void ShowDocumentArea();
    // The presenter and the layout sender, as the main window object knows.
    virtual BOOL IsPresenter() { return FALSE; }
    virtual BOOL IsLayoutSender() { return FALSE; }

    // Panels (NULL until created).
    CSkinTabButton m_btnUserList;
    CSkinTabButton m_btnFileList;
    HICON m_hIcon = nullptr;
    IControlPanel* m_pControlPanel = nullptr;
    ST_LAYOUT_STATE m_LayoutState;
    ST_LAYOUT_STATE m_RecvLayoutState;
    ST_LAYOUT_STATE m_SendLayoutState;
    ST_LAYOUT_STATE m_LastSentLayoutState;
    BOOL m_bPresenterLayoutPending = FALSE;
    ST_LAYOUT_STATE m_PresenterLayoutState;
    CNoticePopup m_noticePopup;
    IAppShare* m_pAppShare = nullptr;
    IRemoteControlDlg* m_pRemoteControl = nullptr;
    IStatusBar* m_pStatusBar = nullptr;
    IAudioPanel* m_pAudioPanel = nullptr;
    IDocPanel* m_pDocPanel = nullptr;  // created and freed by the main window object
    IChatPanel* m_pChat = nullptr;
    IUserListPanel* m_pUserListDlg = nullptr;
    IDevicePage* m_pDevicePage = nullptr;
    IAVSetting* m_pAVSetting = nullptr;
    ISysSetting* m_pSysSetting = nullptr;
    IVideoWindow* m_pVideoWnd[17] = {};
    RECT m_rcLayout[22] = {};
    CWnd* m_pFileListPanel = nullptr;
    CWnd* m_pDocumentPanel = nullptr;
    IMediaShare* m_pMediaShare = nullptr;
    IFileTransfer* m_pFileTransfer = nullptr;
    IRoomConfig* m_pRoomConfig = nullptr;
    IDualScreen* m_pDualScreen = nullptr;
    WORD m_wPanelHeight = 63;
    WORD m_wStatusHeight = 30;
    WORD m_wAudioHeight = 30;
    WORD m_wLeftWidth = 204;
    BOOL m_bFullScreen = FALSE;
    BOOL m_bVideoFullScreen = FALSE;
    IVideoWindow* m_pFullScreenVideo = nullptr;
    HCURSOR m_hDragCursor = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    HCURSOR m_hSizeCursor = nullptr;
    CWnd* m_pMainAreaWnd = nullptr;
    IConfRecorder* m_pConfRecorder = nullptr;
    IScreenRecorder* m_pScreenRecorder = nullptr;
    IWhiteBoardHost* m_pWhiteBoard = nullptr;  // created and freed by the main window object
    IWebShare* m_pWebShare = nullptr;
    CRITICAL_SECTION m_csVideo;
    int m_nActiveLeftTab = 1;       // 1 participant list, 2 file list
    HBITMAP m_hTabBitmaps[4] = {};  // selected and normal, for each tab button

    // The conference operations the panels get (the main window object's).
    virtual IConfControl* GetConfControl() { return nullptr; }

    // Alt, Enter and Escape stop here: they never reach the controls or
    // close the dialog.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    // The main window's timer dispatch.
    virtual void OnMainTimer(UINT_PTR nIDEvent);

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnMainEventMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPresenterMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTabUserList();
    afx_msg void OnTabFileList();
    DECLARE_MESSAGE_MAP()

    // TRUE while the mouse hook of the initialisation is installed.
    BOOL m_bMouseHook = FALSE;

private:
    // The common frame of a layout: entries 0 to 20 cleared, the video
    // area's size stored, the control panel, participant list, status bar
    // and microphone/speaker panel rectangles; w and h the cell size.
    void LayoutFrame(int W, int H, int divisor, int& w, int& h);
    void PlaceFramePanels();
    // The chat panel and the main area's content; TRUE when that is video.
    BOOL PlaceChatAndMainArea(BYTE mode);
    void AssignSlots(BOOL videoInMain);
};
