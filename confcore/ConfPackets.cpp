// Building and checking conference-server packets. See ConfPackets.h.
#include "ConfPackets.h"

#include <cstring>

#include "platform_internal.h"

namespace {

void PutHead(BYTE* buf, WORD wCmdID, size_t nTotal)
{
    ST_CONF_PACKET_HEAD head;
    head.nVersion = CONF_PROTOCOL_VERSION;
    head.wCmdID = wCmdID;
    head.wResult = 0;
    head.wDataLen = (WORD)(nTotal - sizeof(ST_CONF_PACKET_HEAD));
    memcpy(buf, &head, sizeof(head));
}

// Text of `width` or more characters goes out as zeros; shorter text is
// copied and the rest of the field zero-filled.
void PutText(char* field, size_t width, const char* text)
{
    memset(field, 0, width);
    if (text) {
        size_t n = strnlen(text, width);
        if (n < width)
            memcpy(field, text, n);
    }
}

void PutRaw(void* field, size_t width, const void* src)
{
    if (src)
        memcpy(field, src, width);
    else
        memset(field, 0, width);
}

// Starts a fixed-size request of type T in buf; null when cap is too small.
template <class T>
T* Begin(BYTE* buf, size_t cap, WORD wCmdID, size_t nExtra = 0)
{
    if (!buf || cap < sizeof(T) + nExtra)
        return nullptr;
    memset(buf, 0, sizeof(T));
    PutHead(buf, wCmdID, sizeof(T) + nExtra);
    return reinterpret_cast<T*>(buf);
}

// Starts a request of type T followed by nLen bytes of caller data (at most
// nMax), copying the data behind the fixed part; null when refused.
template <class T>
T* BeginWithData(BYTE* buf, size_t cap, WORD wCmdID, size_t nMax, const void* pData, size_t nLen)
{
    if (nLen > nMax || (nLen && !pData))
        return nullptr;
    T* p = Begin<T>(buf, cap, wCmdID, nLen);
    if (p && nLen)
        memcpy(buf + sizeof(T), pData, nLen);
    return p;
}

// Reads a fixed-size notification: PKT_SHORT below its size.
template <class T>
ConfParseResult ReadFixed(const BYTE* pkt, int size, T* out)
{
    if (!pkt || size < (int)sizeof(T))
        return PKT_SHORT;
    if (out)
        memcpy(out, pkt, sizeof(T));
    return PKT_OK;
}

WORD CmdOf(const BYTE* pkt)
{
    WORD w;
    memcpy(&w, pkt + offsetof(ST_CONF_PACKET_HEAD, wCmdID), sizeof(w));
    return w;
}

int RecordsPresent(int size, int at, int recSize, int nAnnounced)
{
    if (size <= at)
        return 0;
    int n = (size - at) / recSize;
    return n < nAnnounced ? n : nAnnounced;
}

}  // namespace

// ---- building ---------------------------------------------------------------

int ConfBuildEmpty(BYTE* buf, size_t cap, WORD wCmdID)
{
    return Begin<ST_CONF_PACKET_HEAD>(buf, cap, wCmdID) ? (int)sizeof(ST_CONF_PACKET_HEAD) : 0;
}

int ConfBuildVersion(BYTE* buf, size_t cap, const char* szVersion)
{
    auto* p = Begin<ST_REQUEST_VERSION>(buf, cap, CMD_REQ_VERSION);
    if (!p)
        return 0;
    PutText(p->szVersion, sizeof(p->szVersion), szVersion);
    return sizeof(*p);
}

int ConfBuildConfList(BYTE* buf, size_t cap, const char* szUserName, const char* pPwdDigest32)
{
    auto* p = Begin<ST_REQUEST_CONF_LIST>(buf, cap, CMD_REQ_CONF_LIST);
    if (!p)
        return 0;
    PutText(p->szUserName, sizeof(p->szUserName), szUserName);
    PutRaw(p->szPwdDigest, sizeof(p->szPwdDigest), pPwdDigest32);
    return sizeof(*p);
}

int ConfBuildLogin(BYTE* buf, size_t cap, BYTE bFlag, DWORD dwConfID, const char* szUserName,
                   const char* pPwdDigest32)
{
    auto* p = Begin<ST_REQUEST_LOGIN>(buf, cap, CMD_REQ_LOGIN);
    if (!p)
        return 0;
    p->bFlag = bFlag;
    p->dwConfID = dwConfID;
    PutText(p->szUserName, sizeof(p->szUserName), szUserName);
    PutRaw(p->szPwdDigest, sizeof(p->szPwdDigest), pPwdDigest32);
    return sizeof(*p);
}

int ConfBuildUpdateDevice(BYTE* buf, size_t cap, WORD wUserID, const ST_DEVICE_INFO& device)
{
    auto* p = Begin<ST_UPDATE_DEVICE>(buf, cap, CMD_REQ_UPDATE_DEVICE);
    if (!p)
        return 0;
    p->wUserID = wUserID;
    p->device = device;
    return sizeof(*p);
}

int ConfBuildUserStatus(BYTE* buf, size_t cap, WORD wCmdID, WORD wUserID, BYTE bStatus)
{
    auto* p = Begin<ST_REQUEST_USER_STATUS>(buf, cap, wCmdID);
    if (!p)
        return 0;
    p->wUserID = wUserID;
    p->bStatus = bStatus;
    return sizeof(*p);
}

int ConfBuildObtainChair(BYTE* buf, size_t cap, const BYTE* pPassword32)
{
    auto* p = Begin<ST_REQUEST_OBTAIN_CHAIR>(buf, cap, CMD_REQ_OBTAIN_CHAIR);
    if (!p)
        return 0;
    PutRaw(p->bPassword, sizeof(p->bPassword), pPassword32);
    return sizeof(*p);
}

int ConfBuildKickUser(BYTE* buf, size_t cap, WORD wUserID, WORD wLeftTime, const char* szReason)
{
    auto* p = Begin<ST_KICK_USER>(buf, cap, CMD_REQ_KICK_USER);
    if (!p)
        return 0;
    p->wUserID = wUserID;
    p->wLeftTime = wLeftTime;
    PutText(p->szReason, sizeof(p->szReason), szReason);
    return sizeof(*p);
}

int ConfBuildTransmitData(BYTE* buf, size_t cap, WORD wDestUserID, WORD wSrcUserID, WORD wDataType,
                          const void* pData, size_t nLen)
{
    auto* p = BeginWithData<ST_REQUEST_TRANSMIT_DATA>(buf, cap, CMD_REQ_TRANSMIT_DATA, CONF_MAX_TRANSMIT_DATA, pData, nLen);
    if (!p)
        return 0;
    p->wDestUserID = wDestUserID;
    p->wSrcUserID = wSrcUserID;
    p->wDataType = wDataType;
    p->wDataLen = (WORD)nLen;
    return (int)(sizeof(*p) + nLen);
}

int ConfBuildRecvVideo(BYTE* buf, size_t cap, WORD wUserID)
{
    auto* p = Begin<ST_REQUEST_RECV_VIDEO>(buf, cap, CMD_REQ_RECV_VIDEO);
    if (!p)
        return 0;
    p->wUserID = wUserID;
    return sizeof(*p);
}

int ConfBuildConfMode(BYTE* buf, size_t cap, BYTE bMode)
{
    auto* p = Begin<ST_REQUEST_CONF_MODE>(buf, cap, CMD_REQ_CONF_MODE);
    if (!p)
        return 0;
    p->bMode = bMode;
    return sizeof(*p);
}

int ConfBuildUpdateServerQuery(BYTE* buf, size_t cap, const DWORD dwValue[4], const char* szVersion,
                               DWORD dwClientID)
{
    auto* p = Begin<ST_REQUEST_UPDATE_SERVER>(buf, cap, CMD_REQ_UPDATE_SERVER);
    if (!p)
        return 0;
    if (dwValue)
        memcpy(p->dwValue, dwValue, sizeof(p->dwValue));
    PutText(p->szVersion, sizeof(p->szVersion), szVersion);
    p->dwClientID = dwClientID;
    return sizeof(*p);
}

int ConfBuildGetConfPrivateData(BYTE* buf, size_t cap, WORD wOffset, WORD wSize)
{
    auto* p = Begin<ST_REQUEST_GET_CONF_PRIVATEDATA>(buf, cap, CMD_REQ_GET_CONF_PRIVATEDATA);
    if (!p)
        return 0;
    p->wOffset = wOffset;
    p->wSize = wSize;
    return sizeof(*p);
}

int ConfBuildSetConfPrivateData(BYTE* buf, size_t cap, BYTE bFlag, WORD wOffset, const void* pData,
                                size_t nLen)
{
    auto* p = BeginWithData<ST_REQUEST_SET_CONF_PRIVATEDATA>(buf, cap, CMD_REQ_SET_CONF_PRIVATEDATA, CONF_MAX_SET_CONF_PRIVATEDATA, pData, nLen);
    if (!p)
        return 0;
    p->bFlag = bFlag;
    p->wOffset = wOffset;
    p->wLength = (WORD)nLen;
    return (int)(sizeof(*p) + nLen);
}

int ConfBuildGetUserPrivateData(BYTE* buf, size_t cap, WORD wUserID, WORD wOffset, WORD wSize)
{
    auto* p = Begin<ST_REQUEST_GET_USER_PRIVATEDATA>(buf, cap, CMD_REQ_GET_USER_PRIVATEDATA);
    if (!p)
        return 0;
    p->wUserID = wUserID;
    p->wOffset = wOffset;
    p->wSize = wSize;
    return sizeof(*p);
}

int ConfBuildSetUserPrivateData(BYTE* buf, size_t cap, WORD wUserID, BYTE bFlag, WORD wOffset,
                                const void* pData, size_t nLen)
{
    auto* p = BeginWithData<ST_REQUEST_SET_USER_PRIVATEDATA>(buf, cap, CMD_REQ_SET_USER_PRIVATEDATA, CONF_MAX_SET_USER_PRIVATEDATA, pData, nLen);
    if (!p)
        return 0;
    p->wUserID = wUserID;
    p->bFlag = bFlag;
    p->wOffset = wOffset;
    p->wLength = (WORD)nLen;
    return (int)(sizeof(*p) + nLen);
}

int ConfBuildSetConfConfigInfo(BYTE* buf, size_t cap, BYTE bFirstFlag, BYTE bSecondFlag, WORD wOffset,
                               const void* pData, size_t nLen)
{
    auto* p = BeginWithData<ST_REQUEST_SET_CONF_CONFIGINFO>(buf, cap, CMD_REQ_SET_CONF_CONFIGINFO, CONF_MAX_SET_CONF_CONFIGINFO, pData, nLen);
    if (!p)
        return 0;
    p->bFirstFlag = bFirstFlag;
    p->bSecondFlag = bSecondFlag;
    p->wOffset = wOffset;
    p->wLength = (WORD)nLen;
    return (int)(sizeof(*p) + nLen);
}

// ---- parsing ------------------------------------------------------------------

ConfParseResult ConfParseHead(const BYTE* pkt, int size, ST_CONF_PACKET_HEAD* head)
{
    ST_CONF_PACKET_HEAD h;
    if (ReadFixed(pkt, size, &h) != PKT_OK)
        return PKT_SHORT;
    if (head)
        *head = h;
    return h.nVersion == CONF_PROTOCOL_VERSION ? PKT_OK : PKT_BAD;
}

int ConfMinPacketSize(WORD wCmdID)
{
    switch (wCmdID) {
    case CMD_RSP_CONF_INFO: return sizeof(ST_RESPONSE_CONF_INFO);
    case CMD_RSP_KICK_LEFT_TIME: return sizeof(ST_RESPONSE_KICK_LEFT_TIME);
    case CMD_RSP_OBTAIN_CHAIR: return sizeof(ST_CONF_PACKET_HEAD);
    case CMD_NTF_KICK_USER: return sizeof(ST_KICK_USER);
    case CMD_RSP_HEARTBEAT: return sizeof(ST_CONF_PACKET_HEAD);
    case CMD_RSP_RECV_VIDEO: return sizeof(ST_RESPONSE_RECV_VIDEO);
    case CMD_RSP_GET_CONF_PRIVATEDATA: return sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA);
    case CMD_RSP_GET_USER_PRIVATEDATA: return sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA);
    case CMD_NTF_NEW_USER: return sizeof(ST_NOTIFY_NEW_USER);
    case CMD_NTF_UPDATE_DEVICE: return sizeof(ST_UPDATE_DEVICE);
    case CMD_NTF_MCU_LIST: return sizeof(ST_NOTIFY_MCU_LIST);
    case CMD_NTF_LEADING_STATUS: return sizeof(ST_NOTIFY_LEADING_STATUS);
    case CMD_NTF_USER_TYPE: return sizeof(ST_NOTIFY_USER_TYPE);
    case CMD_NTF_LOCK_CONF: return sizeof(ST_NOTIFY_LOCK_CONF);
    case CMD_NTF_TRANSMIT_DATA: return sizeof(ST_NOTIFY_TRANSMIT_DATA);
    case CMD_NTF_USER_LEAVE: return sizeof(ST_NOTIFY_USER_LEAVE);
    case CMD_NTF_VIDEO_STATUS: return sizeof(ST_NOTIFY_VIDEO_STATUS);
    case CMD_NTF_SPEAK_STATUS: return sizeof(ST_NOTIFY_SPEAK_STATUS);
    case CMD_NTF_CONF_MODE: return sizeof(ST_NOTIFY_CONF_MODE);
    case CMD_NTF_CONF_CONFIGINFO: return sizeof(ST_NOTIFY_CONF_CONFIGINFO);
    default: return 0;
    }
}

void ConfCopyText(char* dst, const char* field, size_t width)
{
    size_t n = field ? strnlen(field, width) : 0;
    if (n)
        memcpy(dst, field, n);
    dst[n] = 0;
}

// A field the peer filled to the last byte loses that byte to the terminator,
// and with it a double-byte character it would split.
template <size_t N>
static void Term(char (&field)[N])
{
    size_t keep = strnlen(field, N) < N ? N - 1 : velmora::AcpFit(field, N, N - 1);
    memset(field + keep, 0, N - keep);
}

void ConfTerminate(CONFERENCE_INFO& r)
{
    Term(r.szConfName);
    Term(r.OrvAVSrIP);
    Term(r.OrvDATASrvIP);
    Term(r.OrvFTPSrvIP);
    Term(r.OrvFTPURName);
    Term(r.OrvSrnSrvIP);
    Term(r.OrvMdaSrvIP);
}

void ConfTerminate(ST_USER_INFO& r) { Term(r.szUserName); }
void ConfTerminate(ST_SERVER_ADDR& r) { Term(r.szIP); }
void ConfTerminate(ST_MCU_INFO& r) { Term(r.szName); }
void ConfTerminate(ST_CONF_LIST_ITEM& r) { Term(r.szConfName); }
void ConfTerminate(ST_UPDATE_SERVER& r) { Term(r.szIP); }

ConfParseResult ConfParseVersionReply(const BYTE* pkt, int size, ConfVersionReply* out)
{
    ST_RESPONSE_VERSION r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    memcpy(out->szServerVersion, r.szServerVersion, sizeof(out->szServerVersion));
    out->bCount = r.bCount;
    out->nPresent = RecordsPresent(size, sizeof(r), sizeof(ST_SERVER_ADDR), r.bCount);
    out->pRecords = pkt + sizeof(r);
    return PKT_OK;
}

ConfParseResult ConfParseConfListBatch(const BYTE* pkt, int size, ConfListBatch* out)
{
    ST_RESPONSE_CONF_LIST r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    out->wResult = r.head.wResult;
    out->wCount = r.wCount;
    out->wTotal = r.wTotal;
    out->bLast = r.bLast;
    out->pItems = pkt + sizeof(r);
    if ((long)size != (long)sizeof(r) + (long)sizeof(ST_CONF_LIST_ITEM) * r.wCount)
        return PKT_BAD;
    return PKT_OK;
}

ConfParseResult ConfParseUpdateServerReply(const BYTE* pkt, int size, ConfUpdateServerReply* out)
{
    ST_RESPONSE_UPDATE_SERVER r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    out->bCount = r.bCount;
    out->nPresent = RecordsPresent(size, sizeof(r), sizeof(ST_UPDATE_SERVER), r.bCount);
    out->pRecords = pkt + sizeof(r);
    return PKT_OK;
}

ConfParseResult ConfParseConfInfo(const BYTE* pkt, int size, CONFERENCE_INFO* info)
{
    if (!pkt || size < (int)sizeof(ST_RESPONSE_CONF_INFO))
        return PKT_SHORT;
    if (CmdOf(pkt) != CMD_RSP_CONF_INFO)
        return PKT_BAD;
    memcpy(info, pkt + sizeof(ST_CONF_PACKET_HEAD), sizeof(*info));
    ConfTerminate(*info);
    return PKT_OK;
}

ConfParseResult ConfParseKickLeftTime(const BYTE* pkt, int size, WORD* wLeftTime)
{
    ST_RESPONSE_KICK_LEFT_TIME r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    if (r.head.wCmdID != CMD_RSP_KICK_LEFT_TIME)
        return PKT_BAD;
    *wLeftTime = r.wLeftTime;
    return PKT_OK;
}

ConfParseResult ConfParseKickUser(const BYTE* pkt, int size, ConfKickNotice* out)
{
    ST_KICK_USER r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    out->wUserID = r.wUserID;
    out->wLeftTime = r.wLeftTime;
    ConfCopyText(out->szReason, r.szReason, sizeof(r.szReason));
    return PKT_OK;
}

ConfParseResult ConfParseRecvVideo(const BYTE* pkt, int size, ConfRecvVideoResult* out)
{
    ST_RESPONSE_RECV_VIDEO r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    out->wUserID = r.wUserID;
    out->wResult = r.head.wResult;
    out->dwValue = r.dwValue;
    return PKT_OK;
}

// Fixed part T followed by exactly wGetSize bytes, wResult 0.
template <class T>
static ConfParseResult ParseDataBlock(const BYTE* pkt, int size, ConfDataBlock* out, T* r)
{
    if (ReadFixed(pkt, size, r) != PKT_OK)
        return PKT_SHORT;
    out->wOffset = r->wOffset;
    out->wGetSize = r->wGetSize;
    out->pData = pkt + sizeof(T);
    if (r->head.wResult != 0 || size != (int)sizeof(T) + (int)r->wGetSize)
        return PKT_BAD;
    return PKT_OK;
}

ConfParseResult ConfParseConfPrivateData(const BYTE* pkt, int size, ConfDataBlock* out)
{
    ST_RESPONSE_GET_CONF_PRIVATEDATA r;
    out->wUserID = 0;
    return ParseDataBlock(pkt, size, out, &r);
}

ConfParseResult ConfParseUserPrivateData(const BYTE* pkt, int size, ConfDataBlock* out)
{
    ST_RESPONSE_GET_USER_PRIVATEDATA r;
    ConfParseResult res = ParseDataBlock(pkt, size, out, &r);
    out->wUserID = res == PKT_SHORT ? 0 : r.wUserID;
    return res;
}

ConfParseResult ConfParseConfConfigInfo(const BYTE* pkt, int size, ConfDataBlock* out)
{
    ST_NOTIFY_CONF_CONFIGINFO r;
    out->wUserID = 0;
    return ParseDataBlock(pkt, size, out, &r);
}

ConfParseResult ConfParseNewUsers(const BYTE* pkt, int size, ConfUserBatch* out)
{
    ST_NOTIFY_NEW_USER r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    if (r.head.wCmdID != CMD_NTF_NEW_USER)
        return PKT_BAD;
    out->wCount = r.wCount;
    out->bLast = r.bLast;
    out->nPresent = RecordsPresent(size, sizeof(r), sizeof(ST_USER_INFO), r.wCount);
    out->pRecords = pkt + sizeof(r);
    return PKT_OK;
}

ConfParseResult ConfParseUpdateDevice(const BYTE* pkt, int size, WORD* wUserID, ST_DEVICE_INFO* device)
{
    ST_UPDATE_DEVICE r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    *wUserID = r.wUserID;
    *device = r.device;
    return PKT_OK;
}

ConfParseResult ConfParseMCUList(const BYTE* pkt, int size, ConfMCUList* out)
{
    ST_NOTIFY_MCU_LIST r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    out->wCount = r.wCount;
    out->pRecords = pkt + sizeof(r);
    if (r.head.wCmdID != CMD_NTF_MCU_LIST ||
        (long)size < (long)sizeof(r) + (long)sizeof(ST_MCU_INFO) * r.wCount)
        return PKT_BAD;
    return PKT_OK;
}

ConfParseResult ConfParseLeadingStatus(const BYTE* pkt, int size, ST_NOTIFY_LEADING_STATUS* out)
{
    return ReadFixed(pkt, size, out);
}

ConfParseResult ConfParseUserType(const BYTE* pkt, int size, ST_NOTIFY_USER_TYPE* out)
{
    return ReadFixed(pkt, size, out);
}

ConfParseResult ConfParseLockConf(const BYTE* pkt, int size, BYTE* bLock)
{
    ST_NOTIFY_LOCK_CONF r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    *bLock = r.bLock;
    return PKT_OK;
}

ConfParseResult ConfParseTransmitData(const BYTE* pkt, int size, ConfRelayedData* out)
{
    ST_NOTIFY_TRANSMIT_DATA r;
    if (ReadFixed(pkt, size, &r) != PKT_OK)
        return PKT_SHORT;
    out->wSrcUserID = r.wSrcUserID;
    out->wDestUserID = r.wDestUserID;
    out->wDataType = r.wDataType;
    out->wDataLen = r.wDataLen;
    int avail = size - (int)sizeof(r);
    out->nAvail = r.wDataLen < avail ? r.wDataLen : avail;
    out->pData = pkt + sizeof(r);
    return PKT_OK;
}

ConfParseResult ConfParseUserLeave(const BYTE* pkt, int size, ST_NOTIFY_USER_LEAVE* out)
{
    return ReadFixed(pkt, size, out);
}

ConfParseResult ConfParseVideoStatus(const BYTE* pkt, int size, ST_NOTIFY_VIDEO_STATUS* out)
{
    return ReadFixed(pkt, size, out);
}

ConfParseResult ConfParseSpeakStatus(const BYTE* pkt, int size, ST_NOTIFY_SPEAK_STATUS* out)
{
    return ReadFixed(pkt, size, out);
}

ConfParseResult ConfParseConfMode(const BYTE* pkt, int size, ST_NOTIFY_CONF_MODE* out)
{
    return ReadFixed(pkt, size, out);
}
