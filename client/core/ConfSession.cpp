#include "ConfSession.h"

#include "DebugLog.h"
#include "Md5Base64.h"
#include "PathCheck.h"
#include "platform_internal.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <string>
#include <vector>

namespace {

PromptBoxHook s_prompt;
IConfManager* (*s_create)() = &Zel_CreateConfManager;
void (*s_destroy)(IConfManager*) = &Zel_DestroyConfManager;

// Drive and folder of the program, with the trailing backslash.

void ShowPrompt(const CString& title, const CString& message)
{
    if (s_prompt)
        s_prompt(title, message);
}

// The program's own record or receive folder, left open by an earlier run,
// becomes owner-only.
void MakeOwnFolderPrivate(const CString& path)
{
    struct stat st{};
    const std::string local = velmora::MapPath(path);
    if (stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077))
        chmod(local.c_str(), 0700);
}

}  // namespace

void SetPromptBoxHook(PromptBoxHook hook)
{
    s_prompt = std::move(hook);
}

void SetConfManagerFactory(IConfManager* (*create)(), void (*destroy)(IConfManager*))
{
    s_create = create ? create : &Zel_CreateConfManager;
    s_destroy = destroy ? destroy : &Zel_DestroyConfManager;
}

void SplitString(CString text, CStringArray& out, char separator)
{
    out.RemoveAll();
    std::string s = (LPCSTR)text;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(separator, start);
        if (p == std::string::npos) {
            if (start < s.size())
                out.Add(s.substr(start).c_str());
            return;
        }
        out.Add(s.substr(start, p - start).c_str());
        start = p + 1;
    }
}

BOOL ParseServerPiece(const char* piece, CString& host, int& port)
{
    std::string text = piece ? piece : "";
    std::string name = text;
    int number = port;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return FALSE;
        number = std::stoi(digits);
        if (number < 1 || number > 65535)
            return FALSE;
        name = text.substr(0, colon);
    }
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string::npos)
        return FALSE;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return FALSE;
    host = name.c_str();
    port = number;
    return TRUE;
}

BOOL IsServerTextValid(const char* text)
{
    CStringArray pieces;
    SplitString(text ? text : "", pieces, ';');
    if (pieces.GetSize() == 0)
        return FALSE;
    for (INT_PTR i = 0; i < pieces.GetSize(); i++) {
        CString host;
        int port = 0;
        if (!ParseServerPiece(pieces[i], host, port))
            return FALSE;
    }
    return TRUE;
}

BOOL IsDottedAddress(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            return FALSE;
    return TRUE;
}

BOOL ResolveHostName(const char* name, char out[128])
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (!name || !*name || getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
        return FALSE;
    char buf[INET_ADDRSTRLEN] = {};
    BOOL ok = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, buf, sizeof buf) != nullptr;
    freeaddrinfo(res);
    if (ok) {
        strncpy(out, buf, 127);
        out[127] = '\0';
    }
    return ok;
}

CConfSession::CConfSession()
    : m_pMediaCtrl{}, m_pConfManager(nullptr), m_pUserList(nullptr), m_pConfInfo(nullptr), m_pConfPrivateData(nullptr),
      m_pConfConfig(nullptr), m_dwUpdateParam{}, m_nClientID(0),
      m_wPresenterID(0), m_szServerVersion{}, m_szClientVersion{}, m_nPort(7000), m_pMainMediaCtrl(nullptr),
      m_pAudioStream(nullptr), m_pVideoLocal(nullptr), m_nMediaLoginResult(0), m_bMediaConnected(0)
{
    LoadConfig();
    ConfInit();
}

CConfSession::~CConfSession()
{
    ConfRelease();
}

void CConfSession::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_strMsg.FormatV(velmora::AcpLiteral(format), args);  // the format is UTF-8 source text
    va_end(args);
    WriteLog("%s", (LPCSTR)m_strMsg);
}

void CConfSession::LoadConfig()
{
    CString folder = ProgramDrivePath();
    g_strMainIni = folder + "Velmora.ini";
    GetPrivateProfileString("ClientInfo", "clientversion", "", m_szClientVersion, sizeof m_szClientVersion,
                            g_strMainIni);
    m_nClientID = int(GetPrivateProfileInt("ClientInfo", "ClientID", 0, g_strMainIni));
    m_nPort = int(GetPrivateProfileInt("ClientInfo", "port", 7000, g_strMainIni));
    g_nCycleInterval = int(GetPrivateProfileInt("ClientInfo", "CycleLVInterval", 6, g_strMainIni));
    g_bModeTCP = BYTE(GetPrivateProfileInt("VideoCFG", "ModeTCP", 0, g_strMainIni));
    g_bUseLVCycle = BYTE(GetPrivateProfileInt("ClientInfo", "UseLVCycle", 0, g_strMainIni));
    GetPrivateProfileString("ClientInfo", "ClientTitle", "Orv", g_szClientTitle, sizeof g_szClientTitle, g_strMainIni);
    char path[260] = {};
    GetPrivateProfileString("ClientInfo", "recordpath", "", path, sizeof path, g_strMainIni);
    const bool ownRecord = !path[0];
    g_strRecordPath = path[0] ? CString(path) : folder + "Rec";
    memset(path, 0, sizeof path);
    GetPrivateProfileString("ClientInfo", "receivepath", "", path, sizeof path, g_strMainIni);
    const bool ownReceive = !path[0];
    g_strReceivePath = path[0] ? CString(path) : folder + "ReceiveFile";
    if (ownRecord)
        MakeOwnFolderPrivate(g_strRecordPath);
    if (ownReceive)
        MakeOwnFolderPrivate(g_strReceivePath);
    CreateDir(g_strRecordPath);
    CreateDir(g_strReceivePath);
}

// The record and receive folders hold what others said and sent: a missing
// one is made owner-only, as the log folder is. A folder the user chose and
// made keeps its rights.
BOOL CConfSession::CreateDir(const char* path)
{
    if (IsValidPath(path))
        return TRUE;
    if (mkdir(velmora::MapPath(path).c_str(), 0700) == 0)
        return TRUE;
    WriteLog("Folder not created: %s\n", path);
    return FALSE;
}

IConfManager* CConfSession::ConfInit()
{
    m_pConfManager = s_create();
    WriteLog("ConfInit %s\n", m_pConfManager ? "success" : "failed");
    return m_pConfManager;
}

void CConfSession::ConfRelease()
{
    if (!m_pConfManager)
        return;
    WriteLog("ConfRelease 1\n");
    m_pUserList = nullptr;
    m_pConfInfo = nullptr;
    m_pConfPrivateData = nullptr;
    m_pConfConfig = nullptr;
    s_destroy(m_pConfManager);
    m_pConfManager = nullptr;
    WriteLog("ConfRelease 2\n");
}

void CConfSession::LogOutConf()
{
    WriteLog("LogOutConf begin\n");
    if (m_pConfManager)
        m_pConfManager->Close();
    WriteLog("LogOutConf end\n");
}

int CConfSession::Connect(const char* servers, char* errText)
{
    CStringArray pieces;
    SplitString(servers ? servers : "", pieces, ';');
    char version[13] = {};  // the server's 12 bytes need not be terminated
    char server12[12] = {};
    int result = -1;
    if (!m_pConfManager) {
        result = -1;
    } else if (pieces.GetSize() == 1) {
        // A server with a port of its own ("host:port") uses it, else the configured one.
        CString piece = pieces[0];
        int port = m_nPort;
        if (!ParseServerPiece(pieces[0], piece, port))
            WriteLog("The server text is not a host name\n");
        char resolved[128] = {};
        const char* addr = piece;
        if (!IsDottedAddress(piece) && ResolveHostName(piece, resolved))
            addr = resolved;
        ST_SERVER_ADDR* list = nullptr;
        result = m_pConfManager->Connect(addr, WORD(port), m_szClientVersion, server12, &list);
        free(list);
    } else if (pieces.GetSize() > 1) {
        std::vector<ST_SERVER_ADDR> addrs;
        for (INT_PTR i = 0; i < pieces.GetSize(); i++) {
            CString piece = pieces[i];
            int port = m_nPort;
            if (!ParseServerPiece(pieces[i], piece, port)) {
                WriteLog("Server %d left out: it is not a host name\n", int(i + 1));
                continue;
            }
            char resolved[128] = {};
            const char* ip = piece;
            if (!IsDottedAddress(piece) && ResolveHostName(piece, resolved))
                ip = resolved;
            if (strlen(ip) > 15) {
                // A cut name would reach another host: leave it out.
                WriteLog("Server %d left out: its address is too long\n", int(i + 1));
                continue;
            }
            ST_SERVER_ADDR a{};
            strcpy(a.szIP, ip);
            a.wPort = WORD(port);
            addrs.push_back(a);
        }
        if (!addrs.empty())
            result = m_pConfManager->ConnectServers(addrs.data(), int(addrs.size()), m_szClientVersion, server12);
    }
    if (result >= 0) {
        memcpy(version, server12, 12);
        if (strcmp(m_szClientVersion, version) == 0)
            return 0;
        m_strMsg = LoadLangText("CTRLS_MES55");
        memset(m_szServerVersion, 0, sizeof m_szServerVersion);
        memcpy(m_szServerVersion, version, sizeof version);
        WriteLog("%s\n", (LPCSTR)m_strMsg);
        return -4;
    }
    CString text = LoadLangText(result == -1 ? "CTRLS_MES56" : result == -2 ? "CTRLS_MES57" : "CTRLS_MES58");
    if (errText) {
        size_t n = velmora::AcpFit(text, size_t(text.GetLength()), 255);  // a long text ends on a whole character
        memcpy(errText, (LPCSTR)text, n);
        errText[n] = '\0';
    }
    WriteLog("%s\n", (LPCSTR)text);
    return result;
}

BOOL CConfSession::GetConfList(const char* user, const char* password, ST_CONF_LIST_ITEM** ppList, int& count)
{
    char digest[33];
    memcpy(digest, MD5String(password), sizeof digest);
    ST_CONF_LIST_ITEM* own = nullptr;
    int result = m_pConfManager ? m_pConfManager->GetConfList(user, digest, &own, &count) : -1;
    memset(digest, 0, sizeof digest);
    if (ppList) {
        *ppList = new ST_CONF_LIST_ITEM[count > 0 ? count : 0];
        if (count > 0 && own)
            memcpy(*ppList, own, sizeof(ST_CONF_LIST_ITEM) * size_t(count));
    }
    if (m_pConfManager)
        m_pConfManager->FreeConfList();
    if (result == 0) {
        Log("获取会议室列表成功!ConfCount = %d\n", count);
        WriteLog("ConfID  szConfName   wMaxUser  wCurCount\t wConfStatus\n");
        for (int i = 0; ppList && i < count; i++) {
            const ST_CONF_LIST_ITEM& e = (*ppList)[i];
            char name[65] = {};
            memcpy(name, e.szConfName, 64);
            WriteLog("%d    %s\t\t%d\t\t%d\t\t%d \n", int(e.ConfID), name, e.wMaxUser, e.wCurCount, e.wConfStatus);
        }
        return TRUE;
    }
    const char* key = "CTRLS_MES14";
    switch (result) {
    case -1:
        key = "CTRLS_MES8";
        break;
    case -2:
        key = "CTRLS_MES9";
        break;
    case -4:
        key = "CTRLS_MES10";
        break;
    case 0x8003:
        key = "CTRLS_MES11";
        break;
    case 0x8005:
        key = "CTRLS_MES12";
        break;
    case 0x8007:
        key = "CTRLS_MES13";
        break;
    default:
        break;
    }
    m_strMsg = LoadLangText(key);
    ShowPrompt(LoadLangText("CTRLS_Zel"), m_strMsg);
    WriteLog("%s", (LPCSTR)m_strMsg);
    return FALSE;
}

int CConfSession::Login(DWORD dwConfID, const char* user, const char* password, WORD& wLeftTime, BYTE bFlag)
{
    if (!m_pConfManager)
        return -1;
    char digest[33];
    memcpy(digest, MD5String(password), sizeof digest);
    int result = m_pConfManager->Login(dwConfID, user, digest, bFlag);
    memset(digest, 0, sizeof digest);
    if (result == CONF_RESULT_KICKED) {
        wLeftTime = m_pConfManager->GetKickLeftTime();
        Log("user kicked! Lefttime = %d\n", wLeftTime);
        return result;
    }
    if (result != 0) {
        Log("user Login false nRet = %x\n", result);
        return result;
    }
    m_pConfInfo = m_pConfManager->GetConfInfo();
    m_pUserList = m_pConfManager->GetUserList();
    CONFERENCE_INFO* ci = m_pConfInfo;

    m_videoCycle.SetUserList(m_pUserList, ci->wUserID);
    m_videoCycle.SetInterval(DWORD(g_nCycleInterval) * 1000);
    m_videoCycle.SetExcludeOwnVideo(g_bUseLVCycle == 0);

    m_pUserList->Lock();
    int n = m_pUserList->GetUserCount();
    std::vector<ST_USER_INFO> users(size_t(n > 0 ? n : 0));
    int got = n > 0 ? m_pUserList->GetUsers(users.data(), n) : 0;
    m_pUserList->Unlock();
    m_wPresenterID = 0;
    for (int i = 0; i < got; i++) {
        m_videoCycle.PushBackUser(users[size_t(i)].wUserID);
        if (users[size_t(i)].bLeadingStatus == 2)
            m_wPresenterID = users[size_t(i)].wUserID;
    }

    m_pConfPrivateData = ci->bPrivateData;
    m_pConfConfig = ci->bConfigInfo;
    SetConfSetting(SETTING_LAYOUT_SYNC, ci->bConfMode == 0 ? 0 : 2);

    // Access values and passwords of the servers stay out of the log.
    char name[65] = {}, ftpUser[65] = {};
    memcpy(name, ci->szConfName, 64);
    memcpy(ftpUser, ci->OrvFTPURName, 64);
    auto ip = [](const char* field) { return std::string(field, strnlen(field, 16)); };
    Log("dwConfeID=%d, szConfName = %s, bConfMode=%d, wUserID=%d bUserType=%d\n", int(ci->dwConfeID), name,
        ci->bConfMode, ci->wUserID, ci->bUserType);
    Log("OrvAVSrIP=%s, OrvAVSrvPort = %d, GwAVPwd=%s\n", ip(ci->OrvAVSrIP).c_str(), ci->OrvAVSrvPort, LOG_SECRET);
    Log("OrvDATASrvIP=%s, GDATASrvPort = %d, GwDTPwd=%s\n", ip(ci->OrvDATASrvIP).c_str(), ci->GDATASrvPort, LOG_SECRET);
    Log("OrvFTPSrvIP=%s, GFTPSrvPort = %d, OrvFTPURName=%s , OrvFTPPwd=%s\n", ip(ci->OrvFTPSrvIP).c_str(),
        ci->GFTPSrvPort, ftpUser, LOG_SECRET);
    Log("OrvSrnSrvIP=%s, OrvSrnSrvPT = %d, GwScrnPwd=%s\n", ip(ci->OrvSrnSrvIP).c_str(), ci->OrvSrnSrvPT, LOG_SECRET);
    Log("OrvMdaSrvIP=%s, GwMdaSrvPort = %d,GwMdaPwd=%s\n", ip(ci->OrvMdaSrvIP).c_str(), ci->GwMdaSrvPort, LOG_SECRET);

    WORD broadcaster;
    memcpy(&broadcaster, m_pConfPrivateData, 2);
    if (broadcaster == ci->wUserID) {
        // A screen broadcast of ours left over from an earlier login.
        BYTE zero[6] = {};
        m_pConfManager->SetConfPrivateData(0, 6, zero, 0);
    }
    return 0;
}

int CConfSession::GetUpdateServerAddr(ST_UPDATE_SERVER** ppServers)
{
    if (!m_pConfManager)
        return -2;
    return m_pConfManager->GetUpdateServerAddr(m_dwUpdateParam[0], m_dwUpdateParam[1], m_dwUpdateParam[2],
                                               m_dwUpdateParam[3], m_szClientVersion, DWORD(m_nClientID), ppServers);
}

WORD CConfSession::GetMyUserID()
{
    return m_pConfInfo->wUserID;
}
BYTE CConfSession::GetMyUserType()
{
    return m_pConfInfo->bUserType;
}
BYTE CConfSession::GetMyLeadingStatus()
{
    return m_pConfInfo->bLeadingStatus;
}
BYTE CConfSession::IsConfLocked()
{
    return m_pConfInfo ? m_pConfInfo->bLockState : 0;
}

BYTE CConfSession::GetMySpeakStatus()
{
    if (!m_pUserList || !m_pConfInfo)
        return 0;
    m_pUserList->Lock();
    ST_USER_INFO* u = m_pUserList->FindUser(m_pConfInfo->wUserID);
    BYTE s = u ? u->bSpeakStatus : 0;
    m_pUserList->Unlock();
    return s;
}

BYTE CConfSession::GetConfSetting(ConfSetting setting)
{
    if (!m_pConfConfig)
        return 0;
    if (setting == SETTING_LAYOUT_SYNC || setting == SETTING_CHAIR_APPLY)
        return m_pConfConfig[setting - 1];
    if (setting >= SETTING_RECORD && setting <= SETTING_PRIVATE_CHAT)
        return m_pConfConfig[setting - 1] & 0x0E;
    return 0;
}

BOOL CConfSession::UserHasRight(WORD wUserID, ConfRight right)
{
    if (!m_pUserList || !m_pConfConfig || right < RIGHT_RECORD || right > RIGHT_CAMERA_CONTROL)
        return FALSE;
    const BYTE mask = m_pConfConfig[right - 1];
    m_pUserList->Lock();
    const ST_USER_INFO* u = m_pUserList->FindUser(WORD(wUserID & ~3));
    BOOL allowed = u &&
        (((mask & 1) && u->bUserType == 0) || ((mask & 2) && u->bLeadingStatus == 2) ||
         ((mask & 4) && u->bUserType == 1));
    m_pUserList->Unlock();
    return allowed;
}

BOOL CConfSession::CheckRight(ConfRight right)
{
    if (!m_pConfConfig || !m_pConfInfo)
        return FALSE;
    const BYTE* c = m_pConfConfig;
    BYTE myType = m_pConfInfo->bUserType, lead = m_pConfInfo->bLeadingStatus;
    auto allowed = [&](BYTE b) -> BOOL {
        return ((b & 1) && myType == 0) || ((b & 2) && lead == 2) || ((b & 4) && myType == 1);
    };
    switch (right) {
    case RIGHT_LAYOUT_SYNC:
        return c[0];
    case RIGHT_CHAIR_APPLY:
        return c[1];
    case RIGHT_RECV_VIDEO:
        return m_wPresenterID == 0 || c[0] == 0 || myType == 0 || lead == 2;
    case RIGHT_PRESENT:
        return m_wPresenterID == 0 || lead == 2;
    default:
        break;
    }
    if (right >= RIGHT_RECORD && right <= RIGHT_CAMERA_CONTROL)
        return allowed(c[right - 1]);
    return FALSE;
}

BOOL CConfSession::SetConfSetting(ConfSetting setting, BYTE value)
{
    if (setting < SETTING_LAYOUT_SYNC || setting > SETTING_PRIVATE_CHAT || !m_pConfConfig)
        return FALSE;
    m_pConfConfig[setting - 1] = value;
    if (m_pConfManager)
        m_pConfManager->SetConfConfigInfo(WORD(setting - 1), 1, &value, 1, 1);
    return TRUE;
}

void CConfSession::SetMarqueeText(const char* text, BOOL show)
{
    if (!m_pConfPrivateData)
        return;
    WORD size;
    if (show) {
        if (!text)
            return;
        size_t n = strlen(text);
        if (n > 255)
            n = 255;
        m_pConfPrivateData[13] = BYTE(n);
        memcpy(m_pConfPrivateData + 14, text, n);
        m_pConfPrivateData[14 + n] = 0;
        size = WORD(n + 1);
    } else {
        m_pConfPrivateData[13] = 0;
        size = 1;
    }
    if (m_pConfManager)
        m_pConfManager->SetConfPrivateData(13, size, m_pConfPrivateData + 13, 1);
}

int CConfSession::GetMarqueeText(char* buffer, int max)
{
    if (!m_pConfPrivateData || m_pConfPrivateData[13] == 0 || max <= 0)
        return 0;
    int n = m_pConfPrivateData[13] < max ? m_pConfPrivateData[13] : max;
    memcpy(buffer, m_pConfPrivateData + 14, size_t(n));
    return n;
}

int CConfSession::RequestSpeek()
{
    if (GetMySpeakStatus() == 0) {
        BOOL r = m_pConfManager->RequestSpeak(true);
        WriteLog("RequestSpeek \n");
        return r;
    }
    BOOL r = m_pConfManager->RequestSpeak(false);
    WriteLog("AbandonSpeek \n");
    return r;
}

void CConfSession::ObtainLeading()
{
    if (m_pConfInfo && m_pConfInfo->bLeadingStatus != 0) {
        m_pConfManager->AbandonLeading();
        WriteLog("Abandonleading \n");
    } else {
        m_pConfManager->ObtainLeading();
        WriteLog("ObtainLeading \n");
    }
}

void CConfSession::RecvVideo(WORD wMediaID, BOOL bStart)
{
    if (wMediaID == 0)
        return;
    if (!bStart) {
        OnRecvVideoResult(wMediaID, 0, 0);
        return;
    }
    WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    if (own && wMediaID >= own && wMediaID < own + 4) {
        OnRecvVideoResult(wMediaID, 0, 123);
        return;
    }
    m_pConfManager->RecvVideo(wMediaID);
    Log("RecvVideo = %d \n", wMediaID);
}

void CConfSession::AwardSpeek(WORD wUserID, BYTE bStatus)
{
    m_pConfManager->AwardSpeak(wUserID, bStatus);
    Log("AwardSpeek  UserID= %d Status=%d\n", wUserID, bStatus);
}

void CConfSession::AwardLeading(WORD wUserID, BYTE bStatus)
{
    m_pConfManager->AwardLeading(wUserID, bStatus);
    Log("AwardLeading  UserID= %d Status=%d\n", wUserID, bStatus);
}

void CConfSession::BroadcastVideo(WORD wUserID, BYTE bStatus)
{
    m_pConfManager->BroadcastVideo(wUserID, bStatus);
    Log("BroadcastVideo UserID= %d, Status=%d\n", wUserID, bStatus);
}

void CConfSession::UpdateDevice(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                                BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex)
{
    if (!m_pConfManager)
        return;
    m_pConfManager->UpdateDevice(bHasAudio, bHasVideo, bVideoDevicesCount, bVideoDeviceIndex, bAudioDevicesCount,
                                 bAudioDeviceIndex);
    Log("UpdateDevice bHasAudio= %d bHasVideo= %d bVideoDevicesCount= %d bVideoDeviceIndex= %d "
        "bAudioDevicesCount= %d bAudioDeviceIndex= %d\n",
        bHasAudio, bHasVideo, bVideoDevicesCount, bVideoDeviceIndex, bAudioDevicesCount, bAudioDeviceIndex);
}

void CConfSession::ObtainChair(const char* szPassword)
{
    // The request carries exactly 32 bytes: a longer password is refused,
    // a shorter one padded with zeros.
    if (!szPassword || strlen(szPassword) > 32) {
        WriteLog("ObtainChair refused: password longer than 32 characters\n");
        return;
    }
    BYTE field[32] = {};
    memcpy(field, szPassword, strlen(szPassword));
    m_pConfManager->ObtainChair(field);
    memset(field, 0, sizeof field);
    Log("ObtainChair  ConfPWS= %s \n", LOG_SECRET);
}

void CConfSession::AbandonChair()
{
    m_pConfManager->AbandonChair();
    Log("AbandonChair \n");
}

void CConfSession::KickUser(WORD wUserID, WORD wLeftTime, const char* szReason)
{
    m_pConfManager->KickUser(wUserID, wLeftTime, szReason);
    Log("KickUser  UserID= %d LeftTime=%d,reason:%s\n", wUserID, wLeftTime, szReason ? szReason : "");
}

void CConfSession::LockConf()
{
    m_pConfManager->LockConf(true);
    Log("LockConf\n");
}

void CConfSession::UnlockConf()
{
    m_pConfManager->LockConf(false);
    Log("UnlockConf\n");
}

BOOL CConfSession::TransmitData(WORD wDestUserID, WORD wDataType, const void* pData, WORD wDataLen)
{
    if (!m_pConfManager)
        return FALSE;
    return m_pConfManager->TransmitData(wDestUserID, wDataType, pData, wDataLen);
}

int CConfSession::GetUsers(ST_USER_INFO** ppUsers)
{
    if (!m_pUserList || !ppUsers)
        return 0;
    m_pUserList->Lock();
    int n = m_pUserList->GetUserCount();
    *ppUsers = new ST_USER_INFO[n > 0 ? n : 0];
    int got = n > 0 ? m_pUserList->GetUsers(*ppUsers, n) : 0;
    m_pUserList->Unlock();
    return got > 0 ? got : 0;
}

void CConfSession::GetMyUserInfo(ST_USER_INFO* pUser)
{
    if (!m_pUserList || !m_pConfInfo || !pUser)
        return;
    m_pUserList->Lock();
    ST_USER_INFO* u = m_pUserList->FindUser(m_pConfInfo->wUserID);
    if (u)
        memcpy(pUser, u, sizeof *pUser);
    else
        memset(pUser, 0, sizeof *pUser);
    m_pUserList->Unlock();
}
