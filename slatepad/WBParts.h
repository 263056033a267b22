// What the connection core needs of the whiteboard frame and of the file
// manager, as interfaces, so that the core runs and is tested without them.
// The library's real frame and file manager implement these; tests install
// recording fakes through SetWBPartsFactory.
#pragma once

#include "IDataCtr.h"

class CCmdMgr;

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

// The library's own parts until the full frame and file manager exist: a
// frame window that drains the received records into the record parser, and
// a file manager that forwards document results to its IFileTrsSink.
IWBFrameCore* MakeDefaultFrame();
IFileTrsCore* MakeDefaultFileMgr();
