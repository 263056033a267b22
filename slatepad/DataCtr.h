// The data-conference object behind IDataCtr: the frame window inside the
// main program's window, the command manager with its data-server
// connection, and the file manager, wired together by Init.
#pragma once

#include "IDataCtr.h"

#include <string>

class CCmdMgr;
class IWBFrameCore;
class IFileTrsCore;

class CDataCtr : public IDataCtr {
public:
    CDataCtr();
    virtual ~CDataCtr();

    BOOL Login(const ST_WB_LOGIN_INFO* info) override;
    void Logout() override;
    BOOL SetFont(const LOGFONT* lf) override;
    int SetLanguageFile(const char* path) override;
    void SetEventSink(IWBEventSink* sink) override;
    IWBFrame* GetWBFrame() override;
    IFileTrsMgr* GetFileTrsMgr() override;

    BOOL Init(HWND parent);
    void Uninit();
    int Release();

    CCmdMgr* CmdMgr() const { return m_pCmdMgr; }
    IWBFrameCore* Frame() const { return m_pFrame; }

private:
    CCmdMgr* m_pCmdMgr = nullptr;
    IWBFrameCore* m_pFrame = nullptr;
    IFileTrsCore* m_pFileMgr = nullptr;
    IWBEventSink* m_pSink = nullptr;
    BOOL m_bInit = FALSE;
    DWORD m_dwUserId = 0;
    DWORD m_dwMeetingId = 0;
    int m_nPort = 0;
    std::string m_strHost;  // a copy: the caller's text may not outlive the call
    DWORD m_dwThird = 0;    // never set: the login always carries 0
};
