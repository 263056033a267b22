#include "DataCtr.h"

#include "CmdMgr.h"
#include "NetMgr.h"
#include "SlateModule.h"
#include "WBParts.h"
#include "tcpwire.h"

#include <cstring>

namespace {

// The icon-title font, or height -11, DEFAULT_CHARSET, "System" when the
// system gives none; delta makes the height larger in magnitude.
HFONT MakeUIFont(int delta)
{
    LOGFONT lf = {};
    if (SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
        if (lf.lfHeight < 0)
            lf.lfHeight -= delta;
        else
            lf.lfHeight += delta;
    } else {
        lf = LOGFONT{};
        lf.lfHeight = -11;
        lf.lfCharSet = DEFAULT_CHARSET;
        strcpy(lf.lfFaceName, "System");
    }
    return CreateFontIndirect(&lf);
}

}  // namespace

CDataCtr::CDataCtr()
{
    SlateSetUIFont(MakeUIFont(1));
}

CDataCtr::~CDataCtr()
{
    Uninit();
}

BOOL CDataCtr::Init(HWND parent)
{
    rarev_startup();
    WBPartsFactory f = GetWBPartsFactory();
    m_pCmdMgr = new CCmdMgr;
    m_pFileMgr = f.makeFileMgr ? f.makeFileMgr() : MakeDefaultFileMgr();
    if (!m_pFileMgr)
        DataLog("new CFileTrsMgr() Failed \n");
    m_pFrame = m_pFileMgr ? (f.makeFrame ? f.makeFrame() : MakeDefaultFrame()) : nullptr;
    if (m_pFileMgr && !m_pFrame)
        DataLog("new CWBFrame() Failed \n");
    if (!m_pFileMgr || !m_pFrame) {
        Uninit();
        return FALSE;
    }
    if (!m_pFrame->Create(parent)) {
        DataLog("m_pWbFrm->Create() Failed \n");
        Uninit();
        return FALSE;
    }
    ShowWindow(m_pFrame->GetHwnd(), SW_SHOW);
    m_pFileMgr->SetCmdMgr(m_pCmdMgr);
    m_pFileMgr->SetFrame(m_pFrame);
    m_pCmdMgr->SetFileTrsMgr(m_pFileMgr);
    m_pCmdMgr->SetWBFrame(m_pFrame->GetHwnd());
    m_pFrame->SetCmdMgr(m_pCmdMgr);
    m_pFrame->SetFileTrsCore(m_pFileMgr);
    if (m_pSink)
        m_pCmdMgr->SetEventSink(m_pSink);
    m_bInit = TRUE;
    return TRUE;
}

void CDataCtr::Uninit()
{
    if (m_pFrame) {
        m_pFrame->SetFileTrsCore(nullptr);
        m_pFrame->SetCmdMgr(nullptr);
    }
    if (m_pCmdMgr) {
        m_pCmdMgr->SetFileTrsMgr(nullptr);
        m_pCmdMgr->SetWBFrame(nullptr);
    }
    if (m_pFileMgr) {
        m_pFileMgr->SetCmdMgr(nullptr);
        m_pFileMgr->SetFrame(nullptr);
    }
    // The command thread is joined before the parts it may call are freed.
    if (m_pCmdMgr) {
        m_pCmdMgr->Close();
        delete m_pCmdMgr;
        m_pCmdMgr = nullptr;
    }
    if (m_pFileMgr) {
        m_pFileMgr->Close();
        delete m_pFileMgr;
        m_pFileMgr = nullptr;
    }
    if (m_pFrame) {
        m_pFrame->Uninit();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    m_bInit = FALSE;
}

int CDataCtr::Release()
{
    Uninit();
    rarev_cleanup();
    return 1;
}

BOOL CDataCtr::Login(const ST_WB_LOGIN_INFO* info)
{
    if (!info || !m_bInit) {
        DataLog("Login Failed beacuse pLoginInfo=%d, Binit=%d", info ? 1 : 0, int(m_bInit));
        return FALSE;
    }
    if (!info->szHost || info->wPort == 0 || strnlen(info->szHost, WB_HOST_MAX) >= WB_HOST_MAX) {
        DataLog("OrvMgr->Conet(%s, %d) failed \n", info->szHost ? "(too long)" : "(null)", int(info->wPort));
        return FALSE;
    }
    m_dwUserId = info->dwUserId;
    m_dwMeetingId = info->dwMeetingId;
    m_nPort = info->wPort;
    m_strHost = info->szHost;
    m_pFrame->SetMeetingId(m_dwMeetingId);
    m_pFileMgr->SetMeetingId(m_dwMeetingId);
    if (!m_pCmdMgr->Connect(m_strHost.c_str(), WORD(m_nPort))) {
        DataLog("OrvMgr->Conet(%s, %d) failed \n", m_strHost.c_str(), m_nPort);
        return FALSE;
    }
    DataLog("pCmdMgr->Connect(%s, %d) Successed \n", m_strHost.c_str(), m_nPort);
    if (!m_pCmdMgr->SetLoginInfo(m_dwMeetingId, m_dwUserId, m_dwThird)) {
        DataLog("pCmdMgr->SetLoginInfo(MeetingId=%d, UserId=%d) failed \n", int(m_dwMeetingId), int(m_dwUserId));
        return FALSE;
    }
    return TRUE;
}

void CDataCtr::Logout()
{
    if (m_bInit && m_pCmdMgr)
        m_pCmdMgr->Close();
}

BOOL CDataCtr::SetFont(const LOGFONT* lf)
{
    HFONT f = lf ? CreateFontIndirect(lf) : MakeUIFont(0);
    if (!f)
        return FALSE;
    SlateSetUIFont(f);
    return TRUE;
}

int CDataCtr::SetLanguageFile(const char* path)
{
    SlateSetLangFile(path);
    if (m_pFrame) {
        m_pFrame->ReloadTexts();
        m_pFrame->ReloadConvertDlgTexts();
    }
    return 1;
}

void CDataCtr::SetEventSink(IWBEventSink* sink)
{
    m_pSink = sink;
    if (m_pCmdMgr)
        m_pCmdMgr->SetEventSink(sink);
}

IWBFrame* CDataCtr::GetWBFrame()
{
    return m_pFrame ? m_pFrame->GetWBFrame() : nullptr;
}

IFileTrsMgr* CDataCtr::GetFileTrsMgr()
{
    return m_pFileMgr ? m_pFileMgr->GetFileTrsMgr() : nullptr;
}

extern "C" IDataCtr* InitZelDataCtr(HWND parent)
{
    SlateModuleInit();
    CDataCtr* dc = new CDataCtr;
    if (dc->Init(parent)) {
        DataLog("InitZelDataCtr Init Success \n");
        return dc;
    }
    DataLog("InitZelDataCtr Failed \n");
    dc->Release();
    delete dc;
    return nullptr;
}

extern "C" int DestroyOrvDataCtr(IDataCtr* dc)
{
    if (!dc)
        return 1;
    DataLog("DestroyOrvDataCtr  \n");
    CDataCtr* c = static_cast<CDataCtr*>(dc);
    c->Release();
    delete c;
    return 1;
}
