// What the connection core needs of the whiteboard frame and of the file
// manager, as interfaces, so that the core runs and is tested without them.
// The library's real frame and file manager implement these; tests install
// recording fakes through SetWBPartsFactory.
#pragma once

#include "IDataCtr.h"

class CCmdMgr;
class CWBView;

// The frame: the window that owns the boards and drains the received records.
class IWBFrameCore {
public:
    virtual ~IWBFrameCore() = default;
    // A child window of parent (WS_CHILD | WS_VISIBLE, empty rectangle).
    virtual BOOL Create(HWND parent) = 0;
    virtual HWND GetHwnd() const = 0;
    virtual void SetMeetingId(DWORD meetingId) = 0;
    virtual void SetCmdMgr(CCmdMgr* mgr) = 0;
    virtual void SetFileTrsCore(class IFileTrsCore* mgr) = 0;
    virtual void ReloadTexts() = 0;
    virtual void ReloadConvertDlgTexts() = 0;
    virtual void Uninit() = 0;
    virtual IWBFrame* GetWBFrame() = 0;

    // What the file manager asks of the frame (user-interface thread); the
    // defaults do nothing.
    virtual int ShareDocument(const char* /*path*/, const BYTE* /*folderId*/, BYTE /*flag*/) { return 0; }
    virtual int OpenSharedDocument(const ST_DOC_OPEN_INFO* /*info*/) { return 0; }
    // A board's upload is done: announce it with the server's answer.
    virtual void AnnounceDocBoard(DWORD /*viewId*/, const BYTE* /*docId*/, DWORD /*password*/, BYTE /*boardFiles*/,
                                  BYTE /*attribute*/, const char* /*serverPath*/)
    {
    }
    // A board's upload was refused: the board is never announced, and the
    // boards shown after it no longer wait for it.
    virtual void DropAnnouncement(DWORD /*viewId*/) {}
    virtual int RepaintReceivedPage(DWORD /*viewId*/, int /*page*/) { return 0; }
};

// The file manager as the command manager reports to it. Ids and names are
// parsed from the packet and terminated; NULL where the server refused.
class IFileTrsCore {
public:
    virtual ~IFileTrsCore() = default;
    virtual void SetMeetingId(DWORD meetingId) = 0;
    virtual void SetCmdMgr(CCmdMgr* mgr) = 0;
    virtual void SetFrame(IWBFrameCore* frame) = 0;
    virtual void Close() = 0;
    virtual IFileTrsMgr* GetFileTrsMgr() = 0;

    // Server answers (command thread).
    virtual void OnFileInfoAccepted(WORD taskKey, const BYTE fileId[16], DWORD password, const char* location) = 0;
    virtual void OnFileInfoRefused(WORD taskKey) = 0;
    virtual void OnFileNotice(const BYTE fileId[16], const BYTE parentId[16], BYTE attribute, const char* name,
                              BYTE listKind) = 0;
    virtual void OnNewFolderResult(const BYTE* id, const BYTE* parentId, const char* name, BYTE listKind) = 0;
    virtual void OnDeleteResult(const BYTE* id, BYTE listKind) = 0;
    virtual void OnRenameResult(const BYTE* id, const char* name, BYTE listKind) = 0;
    virtual void OnMoveResult(const BYTE* id, const BYTE* oldParent, const BYTE* newParent, BYTE listKind) = 0;
    virtual void OnListResult(const BYTE* data, int len) = 0;

    // Transfers the frame starts and cancels (user-interface thread); the
    // defaults refuse.
    virtual BOOL StartSendFiles(CWBView* /*view*/, DWORD /*viewId*/, const BYTE* /*folderId*/, BYTE /*attribute*/,
                                BYTE /*boardFiles*/, const char* /*name*/, const SIZE* /*pageSize*/,
                                char** /*paths*/, WORD /*count*/, DWORD /*conferenceId*/,
                                BOOL /*announceWhenDone*/)
    {
        return FALSE;
    }
    virtual BOOL StartSendHtmlFiles(CWBView* /*view*/, DWORD /*viewId*/, const BYTE* /*folderId*/,
                                    BYTE /*attribute*/, BYTE /*boardFiles*/, const char* /*name*/,
                                    const SIZE* /*pageSize*/, char** /*paths*/, WORD /*count*/,
                                    DWORD /*conferenceId*/, BOOL /*announceWhenDone*/)
    {
        return FALSE;
    }
    virtual BOOL StartRecvFiles(CWBView* /*view*/, DWORD /*viewId*/, const BYTE* /*fileId*/, DWORD /*password*/,
                                BYTE /*attribute*/, char** /*names*/, WORD /*count*/, const char* /*location*/,
                                DWORD /*conferenceId*/, const char* /*name*/, int /*flag*/)
    {
        return FALSE;
    }
    virtual void StopSend(DWORD /*viewId*/) {}
    virtual void StopRecv(DWORD /*viewId*/) {}
};

// Makes the frame and the file manager of a new data-conference object.
struct WBPartsFactory {
    IWBFrameCore* (*makeFrame)() = nullptr;
    IFileTrsCore* (*makeFileMgr)() = nullptr;
};
// Replaces the factory (tests); a default-constructed one restores the
// library's own parts.
void SetWBPartsFactory(const WBPartsFactory& f);
WBPartsFactory GetWBPartsFactory();

// The library's own parts: the whiteboard frame and the file exchange.
IWBFrameCore* MakeDefaultFrame();
IFileTrsCore* MakeDefaultFileMgr();
