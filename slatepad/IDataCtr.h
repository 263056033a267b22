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
