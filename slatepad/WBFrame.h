// The whiteboard's window: a child frame inside the main program's
// whiteboard host holding the strip of board tabs and the view manager
// whose boards are the drawing surfaces (and, beside them, the tool palette
// and the page bar). It owns the drawing settings every board reads, grants
// or withdraws the drawing right, turns commands into whiteboard records,
// applies the records of the others (drained from the command manager by a
// 10 ms timer) and keeps at most 32 boards open. Everything runs on the
// user-interface thread.
#pragma once

#include "CustomTabCtrl.h"
#include "WBParts.h"
#include "WBProtocol.h"
#include "WBViewManView.h"
#include "afxwin.h"
#include "critsec.h"
#include "threadbase.h"

#include <atomic>
#include <deque>

#include <string>
#include <vector>

#define WB_MAX_BOARDS 32
#define IDC_WB_TABSTRIP 50000
#define IDC_WB_VIEWMAN 0xE900
#define WB_TIMER_CLEARTEMP 9998
#define WB_TIMER_DRAIN 9999
#define WM_WB_GOTOPAGE (WM_USER + 605)
#define WM_WB_ZOOMLIST (WM_USER + 606)
#define WM_WB_SETCOLOR (WM_USER + 2968)
// Document jobs: their timers, the job codes, and the job thread's requests
// to the user-interface thread (wParam: what, lParam: its value).
#define WB_TIMER_SHOWCONVERT 9878
#define WB_TIMER_CONVERTED 9777
#define WB_TIMER_PRINTWAIT 100
#define WB_TIMER_PRINTED 101
#define WB_TIMER_OUTSIDEPRINT 102
#define WB_JOB_NONE 0
#define WB_JOB_PAGES 110
#define WB_JOB_PRESSPRINT 210
#define WB_JOB_HTML 310
#define WB_MAX_CONVERTED_PAGES 2000
#define WM_WB_JOBREQUEST (WM_USER + 9877)
class CDlgConvert;

// Commands of the frame.
#define ID_WB_NEWBOARD 32771
#define ID_WB_SAVE 32772
#define ID_WB_OPEN 32773
#define ID_WB_FONT 32784
#define ID_WB_ALWAYS 32782
#define ID_WB_PREVPAGE 32790
#define ID_WB_NEXTPAGE 32792
#define ID_WB_PENWIDTH 32809
#define ID_WB_DRAWTOOL 32810
#define ID_WB_LINESTYLE 32812
#define ID_WB_FILLSTYLE 32813
#define ID_WB_PAGELIST 1024
#define ID_WB_ZOOM_FIRST 5800
#define ID_WB_ZOOM_LAST 6200

class CDlgWBTools;
class CDlgPageBar;

class CWBFrame : public CFrameWnd, public IWBFrame, public IWBFrameCore, private wbproto::IWBRecordHandler {
    DECLARE_DYNCREATE(CWBFrame)
public:
    CWBFrame();
    ~CWBFrame() override;

    // IWBFrameCore
    BOOL Create(HWND parent) override;
    HWND GetHwnd() const override { return m_hWnd; }
    void SetMeetingId(DWORD id) override { m_dwMeetingId = id; }
    void SetCmdMgr(CCmdMgr* mgr) override { m_pCmd = mgr; }
    void SetFileTrsCore(IFileTrsCore* mgr) override { m_pFileMgr = mgr; }
    void ReloadTexts() override;
    void ReloadConvertDlgTexts() override;
    void Uninit() override;
    IWBFrame* GetWBFrame() override { return this; }
    int ShareDocument(const char* path, const BYTE* folderId, BYTE flag) override;
    int OpenSharedDocument(const ST_DOC_OPEN_INFO* info) override;
    void AnnounceDocBoard(DWORD viewId, const BYTE* docId, DWORD password, BYTE boardFiles, BYTE attribute,
                          const char* serverPath) override;
    void DropAnnouncement(DWORD viewId) override;
    int RepaintReceivedPage(DWORD viewId, int page) override;

    // IWBFrame
    HWND GetHwnd() override { return m_hWnd; }
    void GetWindowRect(RECT* rc) override;
    void MoveWindow(const RECT* rc) override;
    void Show(BOOL show) override;
    void SetOperateRight(BOOL right) override;
    void OnKeyDown(UINT key) override;
    void SetPointerMode(BOOL on) override;
    void NewWhiteBoard() override;
    BOOL ShareFile(const char* path, const BYTE* folderId, BOOL docFlag) override;
    BOOL ConvertFile(const char* path, const BYTE* folderId, BOOL docFlag) override;

    // The boards' send callback.
    static void SendViewData(void* user, CWBView* view, const BYTE* op, int len);
    void ParseRecords(const BYTE* data, int len);

    // For the palette, the page bar and tests.
    WB_DRAW_CONTEXT& Context() { return m_ctx; }
    CWBViewManView* GetViewManager() { return m_pViewMan; }
    CCustomTabCtrl& GetTabStrip() { return m_tabs; }
    BOOL HasOperateRight() const { return m_bOperateRight; }
    BOOL IsLoggedIn() const { return m_bLoggedIn; }
    CDlgWBTools* GetTools() { return m_pTools; }
    CDlgPageBar* GetPageBar() { return m_pPageBar; }
    // The page list's entries ("%d/%d") and selection.
    std::vector<std::string> GetPageEntries() const { return m_pageEntries; }
    int GetPageSelection() const { return m_nPageSel; }
    // The palette's grid box: boards without a picture show page marks.
    void SetShowGrid(BOOL on);
    // The style menu: the pen width, line style and fill submenus (owner
    // drawn, 22 pixels an item) and the zoom entries; rebuilt with the texts.
    HMENU GetStyleMenu() const { return m_hStyleMenu; }

    // Document jobs: conversion to page pictures or web pages, printing.
    void StartConvert();
    void StartConvertJob();
    void StartSendPPtFile();
    void StartSendPPtHtml();
    void RestoreTxtFile();
    // The page number after the first six characters of a file title; -1
    // when there is none.
    static int PageNumberFromName(const char* fileTitle);
    BOOL IsJobRunning() const { return m_bJobRunning.load(); }
    int GetJobCode() const { return m_nJobCode.load(); }
    CDlgConvert* GetConvertDlg() const { return m_pDlgConvert; }
    // The job's folder: this process's temporary folder, no final backslash.
    static std::string JobFolder();

protected:
    // Every record leaves here (one record per data command).
    virtual void SendRecordBytes(const BYTE* rec, int len);
    // The prompt before a board is closed by its tab; TRUE to close.
    virtual BOOL ConfirmCloseBoard();
    // A job's prompt box (the key's text, titled by the product name).
    virtual void ShowJobPrompt(const char* key);
    // Whether the pages of the next job open here as a board.
    void SetOpenHere(BOOL on) { m_bOpenHere = on; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override {}

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    // Command states: tools and board commands need the drawing right; the
    // current tool's command is checked, 32810 with any drawing tool.
    afx_msg void OnUpdateCommand(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

private:
    // Records received.
    void OnViewData(DWORD viewId, const BYTE* op, WORD opLen) override;
    void OnViewOpen(const BYTE* head, const BYTE* texts, int textLen) override;
    void OnViewClose(DWORD viewId) override;
    void OnViewSelect(DWORD viewId) override;
    void OnZoom(WORD num, WORD den) override;
    void OnPageIndex(DWORD viewId, WORD page) override;
    void OnPointer(DWORD viewId, const BYTE* op19) override;

    // Records sent.
    void SendViewOpen(CWBView* v, const BYTE* docId, DWORD password, BYTE boardFiles, BYTE attribute,
                      const char* second, const char* third);
    void SendViewClose(DWORD viewId);
    void SendViewSelect(CWBView* v);
    void SendZoom(int num, int den);
    void SendPageIndex(CWBView* v);

    void OnNewWhiteBoard();
    void OpenFirstBoard();
    void ShowBoard(CWBView* v, BOOL announce);
    // A board's announcement: sent now, or once every board shown before it
    // has been announced (user-interface thread).
    struct Announcement {
        DWORD viewId = 0;
        BOOL ready = FALSE;  // FALSE while its page files upload
        BOOL hasDocId = FALSE;
        BYTE docId[16] = {};
        DWORD password = 0;
        BYTE boardFiles = 0;
        BYTE attribute = 0;
        std::string serverPath;
    };
    void AnnounceInOrder(const Announcement& a);
    void SendDueAnnouncements();
    BOOL AwaitsAnnouncement(DWORD viewId) const;
    void ActivateBoard(CWBView* v);
    void EnsureBoardLimit();
    void StartBoardDownload(CWBView* v, const BYTE* docId, DWORD password, BYTE attribute, const char* location,
                            DWORD confId);
    void CancelTransfers(DWORD viewId);
    void CloseBoard(CWBView* v, BOOL announce);
    void FillPageCombo(CWBView* v);
    void SelectPageEntry(int page);
    void StepPage(int delta);
    void GotoPage(int page);
    void SetZoomNumerator(int num, BOOL fromList);
    void SetTool(int tool);
    void EnableBars();
    void RemoveAllTabsAndBoards();
    CWBView* Current() const { return m_pViewMan ? m_pViewMan->GetCurrentBoard() : nullptr; }

    // Document jobs (WBFrameJobs.cpp).
    class CJobThread : public CThreadBase {
    public:
        CWBFrame* frame = nullptr;
        DWORD ThreadProc() override { return frame->JobThreadProc(); }
    };
    void StartJobThread(int code);
    void StopJobThread();
    DWORD JobThreadProc();
    BOOL RunConverter();
    BOOL PressPrintButton();
    void PostJobRequest(int what, LPARAM value);
    void OnJobRequest(WPARAM what, LPARAM value);
    void OnJobTimer(UINT_PTR id);
    void OpenOrUploadPages(std::vector<std::string>& pages);
    void OnOutsidePrint();
    void EndJobs();

    WB_DRAW_CONTEXT m_ctx;
    BOOL m_bOperateRight = TRUE;
    BOOL m_bPointerMode = FALSE;
    BOOL m_bLoggedIn = FALSE;
    CCmdMgr* m_pCmd = nullptr;
    IFileTrsCore* m_pFileMgr = nullptr;
    DWORD m_dwMeetingId = 0;
    BYTE m_folderId[16] = {};
    BYTE m_bDocFlag = 0;
    std::string m_strDocName;
    std::string m_strDocPath;
    CCritSection m_csSend;
    std::vector<BYTE> m_sendBuf GUARDED_BY(m_csSend);
    CCritSection m_csBoards;
    CCustomTabCtrl m_tabs;
    // Boards shown with announcement and not yet announced, in the order
    // they were shown: the room learns of boards in that order, so that
    // every member's tab strip lists them as this one does, whichever
    // upload ends first.
    std::deque<Announcement> m_unannounced;
    CWBViewManView* m_pViewMan = nullptr;
    CDlgWBTools* m_pTools = nullptr;
    CDlgPageBar* m_pPageBar = nullptr;
    std::vector<std::string> m_pageEntries;
    int m_nPageSel = -1;
    int m_nZoomIndex = 0;
    void BuildStyleMenu();
    void UpdateToolStates();
    HMENU m_hStyleMenu = nullptr;
    CRect m_rcLast;
    BOOL m_bTempMade = FALSE;

    BOOL m_bOpenHere = FALSE;
    BOOL m_bHtmlJob = FALSE;
    std::atomic<BOOL> m_bJobRunning{FALSE};
    std::atomic<int> m_nJobCode{WB_JOB_NONE};
    HANDLE m_hStopEvent = nullptr;
    CJobThread m_job;
    // What the running job works on (copied when it starts).
    std::string m_strJobPath, m_strJobName;
    std::atomic<CDlgConvert*> m_pDlgConvert{nullptr};  // made by the user-interface thread, read by the job thread
    std::atomic<HANDLE> m_hConvertProcess{nullptr};
    // The private copy a text file is printed from.
    std::string m_strTxtCopy;
};

// The view id of a room's first board (the blank board that opens with the
// drawing right when none is open).
DWORD WBFirstBoardId(DWORD meetingId);
