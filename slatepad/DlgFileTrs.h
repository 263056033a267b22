// The upload and download tasks of the whiteboard's file exchange: each is
// a small dialog that owns one task of the file-transfer library and polls
// it on a window timer. CDlgFileSend (template 529) uploads the page files
// of a board, or one shared file, behind a floating 330 x 120 progress box;
// CDlgFileRec (template 530) downloads a board's page files behind a thin
// strip in the board's top-left corner, shown while the page on screen is
// still arriving. Both are made hidden by CFileTrsMgr, report their result
// back to it and free themselves when they end. User-interface thread only.
#pragma once

#include "ImageButton.h"
#include "SlateResources.h"
#include "TransparentStatic.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <string>
#include <vector>

class CFileTrsMgr;
class CWBView;

#define IDD_WB_FILESEND 529
#define IDD_WB_FILERECV 530
#define IDB_WB_FILESEND_BACK IDB_FILESEND_BACK
#define IDC_FILESEND_PROGRESS 1000
#define IDC_FILESEND_TEXT 1015
#define IDC_FILESEND_TITLE 1017
#define IDC_FILESEND_CLOSE 1014
#define IDC_FILESEND_HIDE 3
#define IDC_FILERECV_TOTALBAR 1000
#define IDC_FILERECV_FILEBAR 1001
#define IDC_FILERECV_CURRENT 1008
#define IDC_FILERECV_TOTAL 1010

#define WB_FT_TIMER_POLL 1000
#define WB_FT_TIMER_START 2000
#define WB_FT_TIMER_ANNOUNCE 2008
#define WB_FT_TIMER_END 9898
#define WB_FT_HOST 64

void RegisterFileTrsTemplates();

class CDlgFileSend : public CDialog {
public:
    CDlgFileSend(CFileTrsMgr* mgr, CWBView* view);
    ~CDlgFileSend() override;

    BOOL SetFileList(WORD count, char** paths);
    void Start(const BYTE fileId[16], const char* serverString);
    void SetServer(const char* serverList);
    void StopSendFile();
    void PrioritizeFile(int index);
    // Ends the task on this thread without a result (the manager's 9898).
    void EndByManager();
    void DestroyAndFree();

    BOOL m_bHtml = FALSE;
    DWORD m_dwViewId = 0;
    BYTE m_folderId[16] = {};
    BYTE m_fileId[17] = {};
    BYTE m_bCmpFlag = 1;
    BYTE m_bBoardFiles = 0;
    WORD m_wFileCount = 0;
    DWORD m_dwConfId = 0;
    DWORD m_dwPassword = 0;
    std::string m_strServer;
    std::string m_strRemotePath;
    std::string m_strName;
    int m_nPageWidth = 0, m_nPageHeight = 0;
    WORD m_wKey = 0;
    BOOL m_bAnnounceWhenDone = FALSE;
    CFileTrsMgr* m_pMgr;
    CWBView* m_pView;
    std::vector<std::string> m_paths;
    int m_nTaskId = 0;
    char m_szHost[WB_FT_HOST] = {};
    WORD m_wPort = 0;
    // What the progress shows (tests read them).
    int m_nShownPercent = 0;
    std::string m_strShownText;

    CProgressCtrl m_progress;
    CTransparentStatic m_stcTitle, m_stcText;
    CImageButton m_btnHide, m_btnCancel, m_btnClose;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Poll();
    void Finish(int count);
    CBitmap m_bmpBack;
};

class CDlgFileRec : public CDialog {
public:
    CDlgFileRec(CFileTrsMgr* mgr, CWBView* view);
    ~CDlgFileRec() override;

    BOOL SetFileList(WORD count, char** names);
    BOOL Start(const char* location);
    void SetServer(const char* serverList);
    void StopRecvFile();
    void PrioritizeFile(int index);
    void EndByManager();
    void DestroyAndFree();

    DWORD m_dwViewId = 0;
    BYTE m_fileId[17] = {};
    BYTE m_bCmpFlag = 0;
    WORD m_wFileCount = 0;
    DWORD m_dwConfId = 0;
    DWORD m_dwPassword = 0;
    int m_nLastIndex = -1;
    CFileTrsMgr* m_pMgr;
    CWBView* m_pView;
    std::vector<std::string> m_names;
    int m_nTaskId = 0;
    char m_szHost[WB_FT_HOST] = {};
    WORD m_wPort = 0;
    CProgressCtrl m_barTotal, m_barFile;
    CTransparentStatic m_stcCurrent, m_stcTotal;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override {}
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Poll();
    void End(int page, int count);
};
