// The main conference dialog (template 105) that fills the main frame: it
// creates and owns the room's panels and the seventeen video windows,
// arranges them, keeps which window shows which media id, and destroys
// them in a fixed order when the conference ends. The main window object
// (GMnFrm) derives from it. User-interface thread, except AttachVideo and
// DetachVideo, which also hold the video lock.
#pragma once

#include "LayoutState.h"
#include "MainEvents.h"
#include "MainCommands.h"
#include "NoticePopup.h"
#include "PanelFactory.h"
#include "SkinTabButton.h"
#include "afxmt.h"

#define IDD_MAINDLG 105
#define IDC_TAB_USERLIST 1096
#define IDC_TAB_FILELIST 1097
#define IDI_MAINFRAME 128
#define IDC_DRAG_CURSOR 157

// Messages of the main dialog (WM_MAIN_EVENT and its codes: MainEvents.h).
#define WM_VIDEO_DATA 0x9D00           // to a video window: its received stream has data
#define WM_PRESENTER_EVENT (WM_USER + 257)
#define WM_STREAM_STATUS (WM_USER + 258)  // (status code, error) from the stream library's thread
#define WM_CYCLE_SWAP (WM_USER + 259)     // (swap id, media id) from the rotation thread
#define WM_KEYTRAP_KEY (WM_USER + 9818)  // the keyboard hook's key presses
#define WM_KEYTRAP_MOUSE 0x9C1A          // the mouse hook's moves
#define WM_VIDEO_FULLSCREEN 0x9409       // (media id, on) from a video window
#define WM_PANELS_HIDDEN 0x8409          // lParam: a record whose second 32-bit word is the flag
#define WM_DOC_OPENED 0x225A             // the document tree opened a shared document

// Layout and main-area commands.
#define ID_MAIN_VIDEO 32842
#define ID_MAIN_DOC 32843
#define ID_MAIN_SCREEN 32844
#define ID_MAIN_MEDIA 32845
#define ID_LAYOUT_FIRST 32900  // 32900 to 32909: the layout modes of the menu
#define ID_LAYOUT_LAST 32909
#define ID_PANELS_HIDDEN 32910
#define ID_CHAT_TOGGLE 32911
#define ID_FOLLOW_TOGGLE 32914
#define ID_MAIN_FULLSCREEN 32924

// Timers of the main dialog.
#define TIMER_POLL 100
#define TIMER_DEFERRED_START 1023
#define TIMER_APPSHARE_LAYOUT 9899
#define TIMER_SPLITTER 9889
#define TIMER_TOPMOST 10000
#define TIMER_SHOT 9990  // VELMORA_SHOT: the desktop saved once after the start
#define TIMER_RECORD_DEMO 9991  // VELMORA_RECORD_SECONDS: an unattended recording ends

class IScreenRecorder;

// The program-wide hidden-panels flag of the full-screen switch (32910).
BOOL& PanelsHiddenFlag();

class GDlgMain : public CDialog {
public:
    explicit GDlgMain(CWnd* pParent = nullptr);
    ~GDlgMain() override;

    // The four operations the main window object supplies.
    virtual LRESULT OnServerEvent(WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT OnPresenterChanged(WPARAM wParam, LPARAM lParam) = 0;
    // The stream library's status, handed over to this thread.
    virtual void OnStreamStatusUI(int nCode, int nError) = 0;
    virtual void SendLayoutState(BOOL bForce) { (void)bForce; }
    virtual void DoOnTime() {}
    // The rotation's swap of one window's video, on this thread; the id is
    // the rotation's (CVideoCycle::PendingSwap).
    virtual void OnCycleSwap(DWORD dwSwapID, WORD wMediaID) { (void)dwSwapID, (void)wMediaID; }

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

    // Layouts (modes 0 to 10). Relayout applies the current mode again
    // after a resize or a state change; each operation stores its mode,
    // fills m_rcLayout and moves the panels and video windows there.
    void Relayout(BOOL bRepaint);
    void LayoutSingle(BOOL bRepaint);
    void LayoutFour(BOOL bRepaint);
    void LayoutOnePlusFour(BOOL bRepaint);
    void LayoutOnePlusFive(BOOL bRepaint);
    void LayoutOnePlusSeven(BOOL bRepaint);
    void LayoutTwoPlusEight(BOOL bRepaint);
    void LayoutThirteen(BOOL bRepaint);
    void LayoutTraining(BOOL bRepaint);
    void LayoutNine(BOOL bRepaint);
    void LayoutSixteen(BOOL bRepaint);
    void LayoutOnePlusThree(BOOL bRepaint);
    // Shows the main area's content in rc; TRUE when that is video window 0.
    BOOL PlaceMainArea(const RECT* rc);
    void LayoutLeftColumn();
    void ArrangeTrainingColumn(int n);
    void SwapVideoWindows(IVideoWindow* a, IVideoWindow* b);
    void AfterLayout();
    // The part of the dialog the screen recorder captures, in screen
    // coordinates (empty: nothing of the main area is left to capture).
    CRect ScreenRecordArea();
    // Gives the screen recorder the area; one not started yet (its area was
    // empty) starts on the first area that is not.
    void UpdateScreenRecorder();
    void ShowVideoArea();
    void ShowDocumentArea();
    void ShowMediaArea();
    void ShowScreenArea();
    void ToggleChatArea();
    void ShowChatArea(BOOL bShow);
    // Whether the chat shows: layout 1+4 shows its strip while the flag is
    // 0, the others show the chat under the content while it is set.
    BOOL ChatShown() const;
    // Tells the control panel's chat button what a press does.
    void TellChatButton();
    void InvalidateSplitter();
    void LeaveTrainingLayout();
    void RepaintEmptyWindows();

    // The layout state received from the presenter (60 bytes, else ignored).
    void ApplyLayoutState(const void* pData, WORD length);
    void ApplyReceivedVideoIds();
    int FindReceivedSlot(WORD wMediaID);
    void PruneSentVideoIds();
    void StoreChatSplit();
    void ApplyChatSplit();

    // Chat splitter, video drag, full-screen forms.
    void MoveChatSplitter(int dy);
    // Timer 9889 after a splitter move over the screen broadcast: the band's
    // area and the chat's controls painted once.
    void RepaintSplitterArea();
    void BeginDrag();
    void EndDrag();
    BOOL IsDragging() { return m_bDragging; }
    void SetFullScreen(BOOL bOn);
    void SetVideoFullScreen(WORD wMediaID, BOOL bOn);
    void SetPanelsHidden(BOOL bHidden);
    void LeaveVideoFullScreen();
    // The frame switches: the main frame's full-screen form follows.
    void ApplyPanelsHiddenState(const ST_LAYOUT_STATE* pState);
    void ApplyVideoFullScreenState(WORD wMediaID, BOOL bOn);
    void TogglePanelsHidden();    // 32910
    void ShowMainAreaFullScreen();  // 32924
    // The main frame's own full-screen form (bOn or the hidden-panels flag).
    virtual void SetFrameFullScreen(BOOL bOn);
    BOOL m_bFrameFullScreen = FALSE;

    // Menu commands: an entry's state when a popup opens, and the handler
    // of every id the layouts do not take (FALSE: not a command of the
    // main window).
    virtual MenuEntryState GetMenuEntryState(UINT id) { (void)id; return MenuEntryState{}; }
    virtual BOOL OnMainCommand(UINT id) { (void)id; return FALSE; }
    virtual void OnRecordSizeLimit() {}
    // The hooks' messages: a key press, a mouse move.
    virtual void OnKeyTrapKey(WPARAM wParam, LPARAM lParam) { (void)wParam, (void)lParam; }
    virtual void OnKeyTrapMouse(WPARAM wParam, LPARAM lParam) { (void)wParam, (void)lParam; }

    // The presenter and the layout sender, as the main window object knows.
    virtual BOOL IsPresenter() { return FALSE; }
    virtual BOOL IsLayoutSender() { return FALSE; }
    // Right 9: the local user may arrange the layout.
    virtual BOOL MayArrangeLayout() { return FALSE; }
    virtual BOOL IsBroadcastVideo(WORD wMediaID);
    // 32914: follow the presenter's layout or not (the main window object's).
    virtual void ToggleFollowing() {}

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
    IVideoWindow* m_pVideoWnd[kVideoWindowCount] = {};
    // The layout's rectangles of the panels, the video windows and the areas.
    static constexpr int kLayoutRectCount = 22;
    RECT m_rcLayout[kLayoutRectCount] = {};
    CWnd* m_pFileListPanel = nullptr;
    CWnd* m_pDocumentPanel = nullptr;
    IMediaShare* m_pMediaShare = nullptr;
    IFileTransfer* m_pFileTransfer = nullptr;
    IRoomConfig* m_pRoomConfig = nullptr;
    IDualScreen* m_pDualScreen = nullptr;
    WORD m_wPanelHeight = 63;
    // The control panel's own height, read once when it is made: the layout
    // goes back to it after full screen and hidden panels.
    WORD m_wPanelHeightShown = 63;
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
    BOOL m_bScreenRecording = FALSE;  // the screen recorder runs
    IWhiteBoardHost* m_pWhiteBoard = nullptr;  // created and freed by the main window object
    IWebShare* m_pWebShare = nullptr;
    // The video windows' media ids and the layout state's table of them
    // belong to this dialog's thread: the rotation thread only posts its
    // swaps (WM_CYCLE_SWAP), so they take no lock. Ends the program, with a
    // log line, when called from another thread.
    void CheckVideoThread(const char* szWhere);
    int m_nActiveLeftTab = 1;       // 1 participant list, 2 file list
    HBITMAP m_hTabBitmaps[4] = {};  // selected and normal, for each tab button

    // The conference operations the panels get (the main window object's).
    virtual IConfControl* GetConfControl() { return nullptr; }

    // Alt, Enter and Escape stop here: they never reach the controls or
    // close the dialog; Escape leaves single-video full screen, then
    // hidden panels. 0x9409 and 0x8409 are the video windows' and the
    // frame's full-screen requests.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Splitter state (client y, screen bands).
    int m_nSplitStartY = 0;
    BOOL m_bSplitDragging = FALSE;
    BOOL m_bSplitHover = FALSE;
    CRect m_rcSplitBand;
    CRect m_rcSplitStart;
    int m_nSplitMinY = 0;
    int m_nSplitMaxY = 0;
    // Video drag.
    BOOL m_bDragging = FALSE;
    CPoint m_ptDragStart;
    HCURSOR m_hSavedCursor = nullptr;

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
    afx_msg LRESULT OnStreamStatusMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPresenterMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCycleSwapMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyTrapKeyMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyTrapMouseMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecordSizeLimitMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTabUserList();
    afx_msg void OnTabFileList();
    afx_msg LRESULT OnVideoFullScreenMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPanelsHiddenMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDocOpenedMsg(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // TRUE while the mouse hook of the initialisation is installed.
    BOOL m_bMouseHook = FALSE;

private:
    // The common start of a layout: the repaint rule, the mode stored,
    // entries 0 to 20 cleared, the video area's size stored (at least 0)
    // and the cell size for divisor; with frame, the frame rectangles.
    BOOL BeginLayout(BYTE mode, BOOL bRepaint, int divisor, BOOL frame, int& w, int& h);
    void PlaceFramePanels();
    // The chat panel and the main area's content; TRUE when that is video.
    BOOL PlaceChatAndMainArea(BYTE mode);
    void AssignSlots(BOOL videoInMain);
    // The common end: left column, chat and main area, slots, repaint.
    void FinishLayout(BYTE mode, BOOL bRepaint);
    void SlotRow(int first, int last, int x0, int y, int w, int h);
    CWnd* ChatWnd();
};
