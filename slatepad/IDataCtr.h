// The whiteboard library's public face: the data-conference object the main
// program creates with InitZelDataCtr and frees with DestroyOrvDataCtr.
//
//   IDataCtr* dc = InitZelDataCtr(hwndParent);
//   dc->SetEventSink(&sink);               // events arrive on the library's
//   dc->SetLanguageFile("Lng\\English.ini");  // command thread
//   ST_WB_LOGIN_INFO li = {"DEvidev", "DEvidev", userId, meetingId, port, host, 0};
//   dc->Login(&li);                         // the result comes as event 1, 2 or 6
//   ...
//   dc->Logout();
//   DestroyOrvDataCtr(dc);
#pragma once

#include "windows.h"

// Events of IWBEventSink::OnWBEvent (event, code).
#define WB_EVENT_LOGIN_REFUSED 1  // code: the server's result word
#define WB_EVENT_LOGIN_OK 2       // first login accepted
#define WB_EVENT_LINK_LOST 3      // the library reconnects by itself
#define WB_EVENT_RELOGIN_OK 5     // accepted again after a reconnection
#define WB_EVENT_CONNECTING 6     // code 1: first connection, 2: reconnection

// Record passed to IDataCtr::Login; lives only inside one process, so its
// pointers take their natural size.
struct ST_WB_LOGIN_INFO {
    const char* szName1;  // not read
    const char* szName2;  // not read
    DWORD dwUserId;
    DWORD dwMeetingId;
    WORD wPort;
    const char* szHost;
    int nExtra;  // not read
};

class IWBEventSink {
public:
    virtual void OnWBEvent(int event, int code) = 0;
};

class IFileTrsMgr;

// The record IFileTrsMgr::OpenDocument takes, filled from a document-list
// entry (inside one process: natural pointers).
struct ST_DOC_OPEN_INFO {
    BYTE docId[16];
    DWORD dwPassword;
    BYTE attribute;       // compression flag of the document's files
    WORD wPageWidth;
    WORD wPageHeight;
    WORD wPageCount;      // 0: nothing to open
    const char* szName;
    const char* szLocation;  // server list (for HTML documents followed by the remote path)
};

// The main program's document tree, told what changed. Called on the
// library's command thread (server replies) and on the user-interface
// thread (an upload of the local user started).
class IFileTrsSink {
public:
    // itemType 1 folder, 2 file; listKind 1 whiteboard documents, 0 web documents.
    virtual void OnItemInfo(const BYTE* itemId, DWORD password, BYTE itemType, const BYTE* parentId, BYTE attribute,
                            WORD pageCount, int pageWidth, int pageHeight, const char* name, const char* location,
                            BYTE listKind) = 0;
    virtual void OnDeleteResult(const BYTE* itemId, BYTE listKind) = 0;
    virtual void OnRenameResult(const BYTE* itemId, const char* newName, BYTE listKind) = 0;
    virtual void OnMoveResult(const BYTE* itemId, const BYTE* oldParentId, const BYTE* newParentId,
                              BYTE listKind) = 0;
    // (NULL, 0) when the server refused the request.
    virtual void OnListResult(const BYTE* data, int length) = 0;
};

// The file exchange as the main program drives it (user-interface thread).
// Every slot but SetSink returns 0 and does nothing before the library is
// set up or after it closed.
class IFileTrsMgr {
public:
    virtual int SetSink(IFileTrsSink* sink) = 0;
    virtual int ShareDocument(const BYTE folderId[16], const char* path, BYTE flag) = 0;
    virtual int SendFileInfo(BYTE kind, const BYTE fileId[16], BYTE attribute, const char* name, const char* extra1,
                             const char* extra2) = 0;
    virtual int RenameItem(const BYTE itemId[16], const char* newName, BYTE listKind) = 0;
    virtual int DeleteItem(const BYTE itemId[16], BYTE listKind) = 0;
    virtual int MoveItem(const BYTE itemId[16], const BYTE oldParentId[16], const BYTE newParentId[16],
                         BYTE listKind) = 0;
    virtual int NewWBFolder(const BYTE parentId[16], const char* name) = 0;
    virtual int NewWebFolder(const BYTE parentId[16], const char* name) = 0;
    virtual int OpenDocument(const ST_DOC_OPEN_INFO* info) = 0;
    virtual int RefreshList() = 0;
    virtual ~IFileTrsMgr() = default;
};

// The whiteboard frame as the main program drives it (user-interface thread).
class IWBFrame {
public:
    virtual HWND GetHwnd() = 0;
    virtual void GetWindowRect(RECT* rc) = 0;
    virtual void MoveWindow(const RECT* rc) = 0;
    virtual void Show(BOOL show) = 0;
    virtual void SetOperateRight(BOOL right) = 0;
    // 0x21 (page up): previous page, 0x22 (page down): next page.
    virtual void OnKeyDown(UINT key) = 0;
    virtual void SetPointerMode(BOOL on) = 0;
    virtual void NewWhiteBoard() = 0;
    // A document to show on a new board of this client (folderId: the
    // document-list folder, NULL for none).
    virtual BOOL ShareFile(const char* path, const BYTE* folderId, BOOL docFlag) = 0;
    virtual BOOL ConvertFile(const char* path, const BYTE* folderId, BOOL docFlag) = 0;
};

class IDataCtr {
public:
    virtual BOOL Login(const ST_WB_LOGIN_INFO* info) = 0;
    virtual void Logout() = 0;
    virtual BOOL SetFont(const LOGFONT* lf) = 0;
    virtual int SetLanguageFile(const char* path) = 0;
    virtual void SetEventSink(IWBEventSink* sink) = 0;
    virtual IWBFrame* GetWBFrame() = 0;
    virtual IFileTrsMgr* GetFileTrsMgr() = 0;
};

#define SLATEPAD_API __attribute__((visibility("default")))

extern "C" {
// The parent window of the whiteboard frame. NULL on failure.
SLATEPAD_API IDataCtr* InitZelDataCtr(HWND parent);
// Frees an object of InitZelDataCtr; NULL does nothing. Always 1.
SLATEPAD_API int DestroyOrvDataCtr(IDataCtr* dc);
}
