// The whiteboard's file exchange: uploads and downloads of board page files
// through the file server (each one a CDlgFileSend or CDlgFileRec task), the
// shared-document list the data server keeps, and the notices to the main
// program's document tree (IFileTrsSink).
//
// Threads: IFileTrsMgr and the tasks run on the user-interface thread; the
// data server's answers come on the command manager's thread. An answer to
// an upload request is queued and handed to the user-interface thread (a
// message to the manager's own window), which looks the task up by its key
// again: tasks and their windows are only touched there. The task lists
// have their own locks because the command thread reads them.
#pragma once

#include "DlgFileTrs.h"
#include "IDataCtr.h"
#include "WBParts.h"
#include "critsec.h"

#include <atomic>
#include <deque>
#include <list>
#include <string>

class CWBView;

// Posted to the manager's window: queued upload answers are ready.
#define WM_WB_FILEANSWER (WM_USER + 9900)

class CFileTrsMgr : public IFileTrsMgr, public IFileTrsCore {
public:
    CFileTrsMgr();
    ~CFileTrsMgr() override;

    // IFileTrsMgr
    int SetSink(IFileTrsSink* sink) override;
    int ShareDocument(const BYTE folderId[16], const char* path, BYTE flag) override;
    int SendFileInfo(BYTE kind, const BYTE fileId[16], BYTE attribute, const char* name, const char* extra1,
                     const char* extra2) override;
    int RenameItem(const BYTE itemId[16], const char* newName, BYTE listKind) override;
    int DeleteItem(const BYTE itemId[16], BYTE listKind) override;
    int MoveItem(const BYTE itemId[16], const BYTE oldParentId[16], const BYTE newParentId[16],
                 BYTE listKind) override;
    int NewWBFolder(const BYTE parentId[16], const char* name) override;
    int NewWebFolder(const BYTE parentId[16], const char* name) override;
    int OpenDocument(const ST_DOC_OPEN_INFO* info) override;
    int RefreshList() override;

    // IFileTrsCore
    void SetMeetingId(DWORD id) override { m_dwMeetingId = id; }
    void SetCmdMgr(CCmdMgr* mgr) override { m_pCmd = mgr; }
    void SetFrame(IWBFrameCore* frame) override { m_pFrame = frame; }
    void Close() override;
    IFileTrsMgr* GetFileTrsMgr() override { return this; }
    void OnFileInfoAccepted(WORD key, const BYTE fileId[16], DWORD password, const char* location) override;
    void OnFileInfoRefused(WORD key) override;
    void OnFileNotice(const BYTE fileId[16], const BYTE parentId[16], BYTE attribute, const char* name,
                      BYTE listKind) override;
    void OnNewFolderResult(const BYTE* id, const BYTE* parentId, const char* name, BYTE listKind) override;
    void OnDeleteResult(const BYTE* id, BYTE listKind) override;
    void OnRenameResult(const BYTE* id, const char* name, BYTE listKind) override;
    void OnMoveResult(const BYTE* id, const BYTE* oldParent, const BYTE* newParent, BYTE listKind) override;
    void OnListResult(const BYTE* data, int len) override;
    BOOL StartSendFiles(CWBView* view, DWORD viewId, const BYTE folderId[16], BYTE attribute, BYTE boardFiles,
                        const char* name, const SIZE* pageSize, char** paths, WORD count, DWORD conferenceId,
                        BOOL announceWhenDone) override;
    BOOL StartSendHtmlFiles(CWBView* view, DWORD viewId, const BYTE folderId[16], BYTE attribute, BYTE boardFiles,
                            const char* name, const SIZE* pageSize, char** paths, WORD count, DWORD conferenceId,
                            BOOL announceWhenDone) override;
    BOOL StartRecvFiles(CWBView* view, DWORD viewId, const BYTE fileId[16], DWORD password, BYTE attribute,
                        char** names, WORD count, const char* location, DWORD conferenceId, const char* name,
                        int flag) override;
    void StopSend(DWORD viewId) override;
    void StopRecv(DWORD viewId) override;

    // Sink calls (nothing without a sink).
    void NotifyItemInfo(const BYTE* id, DWORD password, const BYTE* parentId, BYTE attribute, WORD pageCount,
                        int width, int height, const char* name, const char* location, BYTE listKind);
    void NotifyNewFolder(const BYTE* id, const BYTE* parentId, const char* name, BYTE listKind);

    // From the tasks (user-interface thread).
    void OnSendDone(CDlgFileSend* dlg);
    void OnFileSendResult(CDlgFileSend* dlg, int count);
    void OnFileRecvResult(CDlgFileRec* dlg, int count);
    int OnRecvPage(DWORD viewId, int page);

    // The upload answers queued by the command thread (user-interface thread).
    void RunQueuedAnswers();

    // For tests.
    WORD GetRequestCounter() const { return m_wRequest; }
    void SetRequestCounter(WORD w) { m_wRequest = w; }
    size_t SendTaskCount();
    size_t RecvTaskCount();
    CDlgFileSend* FindSendTask(WORD key);
    CDlgFileRec* FindRecvTask(DWORD viewId);
    HWND GetAnswerWindow() const { return m_hAnswerWnd; }

private:
    BOOL StartSend(BOOL html, CWBView* view, DWORD viewId, const BYTE folderId[16], BYTE attribute, BYTE boardFiles,
                   const char* name, const SIZE* pageSize, char** paths, WORD count, DWORD conferenceId,
                   BOOL announceWhenDone);
    HWND ParentFor(CWBView* view) const;
    void EndSendTask(CDlgFileSend* dlg);
    void EndRecvTask(CDlgFileRec* dlg);
    static LRESULT CALLBACK AnswerWndProc(HWND, UINT, WPARAM, LPARAM);

    struct Answer {
        bool accepted;
        WORD key;
        BYTE fileId[16];
        DWORD password;
        std::string location;
    };

    CCritSection m_csSend, m_csRecv, m_csAnswers;
    std::list<CDlgFileSend*> m_sendTasks GUARDED_BY(m_csSend);
    std::list<CDlgFileRec*> m_recvTasks GUARDED_BY(m_csRecv);
    std::deque<Answer> m_answers GUARDED_BY(m_csAnswers);
    std::atomic<IWBFrameCore*> m_pFrame{nullptr};
    std::atomic<CCmdMgr*> m_pCmd{nullptr};
    std::atomic<IFileTrsSink*> m_pSink{nullptr};
    WORD m_wRequest = 0;
    std::atomic<DWORD> m_dwMeetingId{0};
    HWND m_hAnswerWnd = nullptr;
};
