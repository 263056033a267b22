// Wire format between confcore and the conference server: the packet
// header, the command ids, every request payload, every reply and
// notification payload, and the records the server delivers.
//
// Everything here is packed and little-endian exactly as it travels; each
// record carries a static_assert on its size and on the offsets callers
// read. One packet is one tcpwire message.
//
// Building: the Build* functions write header and payload into the caller's
// buffer and return the packet length, or 0 when the request is refused
// (payload too long) or the buffer too small. Text fields that do not fit
// their field (length not below the field width) are sent as zero bytes.
//
// Parsing: the Parse* functions check the received size for their command
// (never against wDataLen, which the server may fill as it likes), never read
// past the received size, and hand out terminated copies of text fields.
// They do not log: the caller logs its own texts on a PKT_SHORT / PKT_BAD.
#pragma once

#include "windef.h"

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little,
              "the conference records are read in place as little-endian");

#define CONF_PROTOCOL_VERSION 34
#define CONF_PACKET_HEAD_SIZE 10
#define CONF_MAX_PACKET_SIZE 65536

// Result word of the login reply: removed from this conference, barred for
// the kick left time that follows in a 773 packet.
#define CONF_RESULT_KICKED 4096

// ---- command ids ------------------------------------------------------------

enum ConfCmdID : WORD {
    // requests
    CMD_REQ_VERSION = 257,
    CMD_REQ_CONF_LIST = 258,
    CMD_REQ_LOGIN = 259,
    CMD_REQ_UPDATE_DEVICE = 260,
    CMD_REQ_OBTAIN_LEADING = 264,
    CMD_REQ_ABANDON_LEADING = 265,
    CMD_REQ_AWARD_LEADING = 266,
    CMD_REQ_OBTAIN_CHAIR = 267,
    CMD_REQ_LOCK_CONF = 268,
    CMD_REQ_UNLOCK_CONF = 269,
    CMD_REQ_KICK_USER = 272,
    CMD_REQ_ABANDON_CHAIR = 274,
    CMD_REQ_TRANSMIT_DATA = 275,
    CMD_REQ_HEARTBEAT = 278,
    CMD_REQ_RECV_VIDEO = 337,
    CMD_REQ_BROADCAST_VIDEO = 339,
    CMD_REQ_ASK_SPEAK = 341,
    CMD_REQ_STOP_SPEAK = 342,
    CMD_REQ_AWARD_SPEAK = 343,
    CMD_REQ_CONF_MODE = 352,
    CMD_REQ_UPDATE_SERVER = 354,
    CMD_REQ_COMMAND_356 = 356,
    CMD_REQ_GET_CONF_PRIVATEDATA = 357,
    CMD_REQ_SET_CONF_PRIVATEDATA = 358,
    CMD_REQ_GET_USER_PRIVATEDATA = 359,
    CMD_REQ_SET_USER_PRIVATEDATA = 360,
    CMD_REQ_SET_CONF_CONFIGINFO = 373,

    // replies read by the synchronous operations
    CMD_RSP_CONF_INFO = 772,
    CMD_RSP_KICK_LEFT_TIME = 773,

    // replies and notifications handled by polling
    CMD_RSP_OBTAIN_CHAIR = 779,
    CMD_NTF_KICK_USER = 784,
    CMD_RSP_HEARTBEAT = 790,
    CMD_RSP_RECV_VIDEO = 849,
    CMD_RSP_GET_CONF_PRIVATEDATA = 869,
    CMD_RSP_GET_USER_PRIVATEDATA = 871,
    CMD_NTF_NEW_USER = 1283,
    CMD_NTF_UPDATE_DEVICE = 1284,
    CMD_NTF_MCU_LIST = 1285,
    CMD_NTF_LEADING_STATUS = 1289,
    CMD_NTF_USER_TYPE = 1291,
    CMD_NTF_LOCK_CONF = 1292,
    CMD_NTF_TRANSMIT_DATA = 1299,
    CMD_NTF_USER_LEAVE = 1301,
    CMD_NTF_VIDEO_STATUS = 1363,
    CMD_NTF_SPEAK_STATUS = 1365,
    CMD_NTF_CONF_MODE = 1367,
    CMD_NTF_CONF_CONFIGINFO = 1397,
};

// Largest data lengths of the variable-length requests (the whole packet
// then fills the 65,536-byte send buffer, give or take a byte).
#define CONF_MAX_TRANSMIT_DATA 65518
#define CONF_MAX_SET_CONF_PRIVATEDATA 65520
#define CONF_MAX_SET_USER_PRIVATEDATA 65518
#define CONF_MAX_SET_CONF_CONFIGINFO 65519

// Relayed data type whose payload (the presenter's layout state) the
// manager caches.
#define CONF_DATA_TYPE_LAYOUT 258

#pragma pack(push, 1)

// ---- header -----------------------------------------------------------------

struct ST_CONF_PACKET_HEAD {
    DWORD nVersion;  // always CONF_PROTOCOL_VERSION
    WORD wCmdID;
    WORD wResult;    // 0 in requests; 0 = success in replies
    WORD wDataLen;   // payload bytes after the header
};
static_assert(sizeof(ST_CONF_PACKET_HEAD) == 10);
static_assert(offsetof(ST_CONF_PACKET_HEAD, wCmdID) == 4);
static_assert(offsetof(ST_CONF_PACKET_HEAD, wResult) == 6);
static_assert(offsetof(ST_CONF_PACKET_HEAD, wDataLen) == 8);

// ---- records ----------------------------------------------------------------

// Six device bytes, in this order in the participant record and in the
// device update request and notification.
struct ST_DEVICE_INFO {
    BYTE bHasAudio;
    BYTE bHasVideo;
    BYTE bVideoDevicesCount;
    BYTE bVideoDeviceIndex;
    BYTE bAudioDevicesCount;
    BYTE bAudioDeviceIndex;
};
static_assert(sizeof(ST_DEVICE_INFO) == 6);

struct CONFERENCE_INFO {
    DWORD dwConfeID;
    char szConfName[64];
    WORD wMCUID;            // MCU of the conference, root of the participant tree
    BYTE bConfMode;         // 0 free mode, 1 chair mode
    BYTE bLockState;
    DWORD dwUserNumber;     // not read by confcore
    WORD wUserID;           // own user id
    BYTE bUserType;         // own user type, 0 = chair
    BYTE bLeadingStatus;    // own presenter status, 2 = presenter
    BYTE bConfigInfo[128];
    // media-relay server
    char OrvAVSrIP[16];
    WORD OrvAVSrvPort;
    DWORD GwAVPwd;
    // whiteboard data server
    char OrvDATASrvIP[16];
    WORD GDATASrvPort;
    DWORD GwDTPwd;
    // file server
    char OrvFTPSrvIP[16];
    WORD GFTPSrvPort;
    char OrvFTPURName[64];
    char OrvFTPPwd[32];
    // screen server
    char OrvSrnSrvIP[16];
    WORD OrvSrnSrvPT;
    DWORD GwScrnPwd;
    // media (stream) server
    char OrvMdaSrvIP[16];
    WORD GwMdaSrvPort;
    DWORD GwMdaPwd;
    BYTE bPrivateData[2048];
};
static_assert(sizeof(CONFERENCE_INFO) == 2458);
static_assert(offsetof(CONFERENCE_INFO, szConfName) == 4);
static_assert(offsetof(CONFERENCE_INFO, wMCUID) == 68);
static_assert(offsetof(CONFERENCE_INFO, bConfMode) == 70);
static_assert(offsetof(CONFERENCE_INFO, bLockState) == 71);
static_assert(offsetof(CONFERENCE_INFO, dwUserNumber) == 72);
static_assert(offsetof(CONFERENCE_INFO, wUserID) == 76);
static_assert(offsetof(CONFERENCE_INFO, bUserType) == 78);
static_assert(offsetof(CONFERENCE_INFO, bLeadingStatus) == 79);
static_assert(offsetof(CONFERENCE_INFO, bConfigInfo) == 80);
static_assert(offsetof(CONFERENCE_INFO, OrvAVSrIP) == 208);
static_assert(offsetof(CONFERENCE_INFO, OrvAVSrvPort) == 224);
static_assert(offsetof(CONFERENCE_INFO, GwAVPwd) == 226);
static_assert(offsetof(CONFERENCE_INFO, OrvDATASrvIP) == 230);
static_assert(offsetof(CONFERENCE_INFO, GDATASrvPort) == 246);
static_assert(offsetof(CONFERENCE_INFO, GwDTPwd) == 248);
static_assert(offsetof(CONFERENCE_INFO, OrvFTPSrvIP) == 252);
static_assert(offsetof(CONFERENCE_INFO, GFTPSrvPort) == 268);
static_assert(offsetof(CONFERENCE_INFO, OrvFTPURName) == 270);
static_assert(offsetof(CONFERENCE_INFO, OrvFTPPwd) == 334);
static_assert(offsetof(CONFERENCE_INFO, OrvSrnSrvIP) == 366);
static_assert(offsetof(CONFERENCE_INFO, OrvSrnSrvPT) == 382);
static_assert(offsetof(CONFERENCE_INFO, GwScrnPwd) == 384);
static_assert(offsetof(CONFERENCE_INFO, OrvMdaSrvIP) == 388);
static_assert(offsetof(CONFERENCE_INFO, GwMdaSrvPort) == 404);
static_assert(offsetof(CONFERENCE_INFO, GwMdaPwd) == 406);
static_assert(offsetof(CONFERENCE_INFO, bPrivateData) == 410);
#define CONF_PRIVATE_DATA_SIZE 2048
#define CONF_CONFIG_INFO_SIZE 128

struct ST_USER_INFO {
    WORD wUserID;
    BYTE bReserved1[4];
    char szUserName[64];
    BYTE bUserType;         // 0 = chair
    BYTE bApplyChair;       // not read by confcore
    BYTE bSpeakStatus;      // 1 asking, 2 speaking
    BYTE bLeadingStatus;    // 2 = presenter
    BYTE bVideoStatus;      // bit n = camera channel n sends
    ST_DEVICE_INFO device;
    DWORD dwMediaKey;       // not read by confcore
    BYTE bPrivateData[32];
};
static_assert(sizeof(ST_USER_INFO) == 117);
static_assert(offsetof(ST_USER_INFO, szUserName) == 6);
static_assert(offsetof(ST_USER_INFO, bUserType) == 70);
static_assert(offsetof(ST_USER_INFO, bApplyChair) == 71);
static_assert(offsetof(ST_USER_INFO, bSpeakStatus) == 72);
static_assert(offsetof(ST_USER_INFO, bLeadingStatus) == 73);
static_assert(offsetof(ST_USER_INFO, bVideoStatus) == 74);
static_assert(offsetof(ST_USER_INFO, device) == 75);
static_assert(offsetof(ST_USER_INFO, dwMediaKey) == 81);
static_assert(offsetof(ST_USER_INFO, bPrivateData) == 85);
#define USER_PRIVATE_DATA_SIZE 32

struct ST_SERVER_ADDR {
    char szIP[16];          // dotted IPv4 text
    WORD wPort;
    BYTE bReserved[34];     // neither read nor filled by the client
};
static_assert(sizeof(ST_SERVER_ADDR) == 52);
static_assert(offsetof(ST_SERVER_ADDR, wPort) == 16);

struct ST_MCU_INFO {
    WORD LocalID;
    WORD ParentID;
    char szName[32];
    WORD wValue;            // passed on to the participant tree
};
static_assert(sizeof(ST_MCU_INFO) == 38);
static_assert(offsetof(ST_MCU_INFO, szName) == 4);
static_assert(offsetof(ST_MCU_INFO, wValue) == 36);

struct ST_CONF_LIST_ITEM {
    DWORD ConfID;
    char szConfName[64];
    WORD wMaxUser;
    WORD wCurCount;
    WORD wConfStatus;
};
static_assert(sizeof(ST_CONF_LIST_ITEM) == 74);
static_assert(offsetof(ST_CONF_LIST_ITEM, wMaxUser) == 68);
static_assert(offsetof(ST_CONF_LIST_ITEM, wCurCount) == 70);
static_assert(offsetof(ST_CONF_LIST_ITEM, wConfStatus) == 72);

struct ST_UPDATE_SERVER {
    BYTE bUpdate;           // 1 = an update is offered
    BYTE bReserved1[76];
    char szIP[16];          // update file server
    WORD wPort;
    DWORD dwConfID;         // conference id of the download (passed to the updater)
    DWORD dwFilePwd;        // file password of the download (passed to the updater)
    BYTE FileID[16];        // package identifier (GUID)
    BYTE bReserved2[406];
};
static_assert(sizeof(ST_UPDATE_SERVER) == 525);
static_assert(offsetof(ST_UPDATE_SERVER, szIP) == 77);
static_assert(offsetof(ST_UPDATE_SERVER, wPort) == 93);
static_assert(offsetof(ST_UPDATE_SERVER, dwConfID) == 95);
static_assert(offsetof(ST_UPDATE_SERVER, dwFilePwd) == 99);
static_assert(offsetof(ST_UPDATE_SERVER, FileID) == 103);

// ---- requests (offsets from the packet start) --------------------------------

struct ST_REQUEST_VERSION {
    ST_CONF_PACKET_HEAD head;
    char szVersion[12];
};
static_assert(sizeof(ST_REQUEST_VERSION) == 22);

struct ST_REQUEST_CONF_LIST {
    ST_CONF_PACKET_HEAD head;
    char szUserName[64];
    char szPwdDigest[32];   // MD5 digest as 32 hex characters, no terminator
    BYTE bReserved[2];      // not assigned by the client
};
static_assert(sizeof(ST_REQUEST_CONF_LIST) == 108);
static_assert(offsetof(ST_REQUEST_CONF_LIST, szPwdDigest) == 74);
static_assert(offsetof(ST_REQUEST_CONF_LIST, bReserved) == 106);

struct ST_REQUEST_LOGIN {
    ST_CONF_PACKET_HEAD head;
    BYTE bFlag;
    DWORD dwConfID;
    char szUserName[64];
    char szPwdDigest[32];
    BYTE bReserved[2];
};
static_assert(sizeof(ST_REQUEST_LOGIN) == 113);
static_assert(offsetof(ST_REQUEST_LOGIN, dwConfID) == 11);
static_assert(offsetof(ST_REQUEST_LOGIN, szUserName) == 15);
static_assert(offsetof(ST_REQUEST_LOGIN, szPwdDigest) == 79);
static_assert(offsetof(ST_REQUEST_LOGIN, bReserved) == 111);

// 260 request and 1284 notification share this layout.
struct ST_UPDATE_DEVICE {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    ST_DEVICE_INFO device;
};
static_assert(sizeof(ST_UPDATE_DEVICE) == 18);
static_assert(offsetof(ST_UPDATE_DEVICE, device) == 12);

// 266 award leading, 339 broadcast video, 343 award speech.
struct ST_REQUEST_USER_STATUS {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bStatus;
};
static_assert(sizeof(ST_REQUEST_USER_STATUS) == 13);

struct ST_REQUEST_OBTAIN_CHAIR {
    ST_CONF_PACKET_HEAD head;
    BYTE bPassword[32];
};
static_assert(sizeof(ST_REQUEST_OBTAIN_CHAIR) == 42);

// 272 request and 784 notification share this layout.
struct ST_KICK_USER {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    WORD wLeftTime;
    char szReason[64];
};
static_assert(sizeof(ST_KICK_USER) == 78);
static_assert(offsetof(ST_KICK_USER, wLeftTime) == 12);
static_assert(offsetof(ST_KICK_USER, szReason) == 14);

struct ST_REQUEST_TRANSMIT_DATA {
    ST_CONF_PACKET_HEAD head;
    WORD wDestUserID;
    WORD wSrcUserID;
    WORD wDataType;
    WORD wDataLen;
    // wDataLen data bytes follow
};
static_assert(sizeof(ST_REQUEST_TRANSMIT_DATA) == 18);
static_assert(offsetof(ST_REQUEST_TRANSMIT_DATA, wSrcUserID) == 12);
static_assert(offsetof(ST_REQUEST_TRANSMIT_DATA, wDataType) == 14);
static_assert(offsetof(ST_REQUEST_TRANSMIT_DATA, wDataLen) == 16);

struct ST_REQUEST_RECV_VIDEO {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
};
static_assert(sizeof(ST_REQUEST_RECV_VIDEO) == 12);

struct ST_REQUEST_CONF_MODE {
    ST_CONF_PACKET_HEAD head;
    BYTE bMode;
};
static_assert(sizeof(ST_REQUEST_CONF_MODE) == 11);

struct ST_REQUEST_UPDATE_SERVER {
    ST_CONF_PACKET_HEAD head;
    DWORD dwValue[4];
    char szVersion[12];
    DWORD dwClientID;
};
static_assert(sizeof(ST_REQUEST_UPDATE_SERVER) == 42);
static_assert(offsetof(ST_REQUEST_UPDATE_SERVER, szVersion) == 26);
static_assert(offsetof(ST_REQUEST_UPDATE_SERVER, dwClientID) == 38);

struct ST_REQUEST_GET_CONF_PRIVATEDATA {
    ST_CONF_PACKET_HEAD head;
    WORD wOffset;
    WORD wSize;
};
static_assert(sizeof(ST_REQUEST_GET_CONF_PRIVATEDATA) == 14);

struct ST_REQUEST_SET_CONF_PRIVATEDATA {
    ST_CONF_PACKET_HEAD head;
    BYTE bFlag;
    WORD wOffset;
    WORD wLength;
    // wLength bytes follow
};
static_assert(sizeof(ST_REQUEST_SET_CONF_PRIVATEDATA) == 15);
static_assert(offsetof(ST_REQUEST_SET_CONF_PRIVATEDATA, wOffset) == 11);
static_assert(offsetof(ST_REQUEST_SET_CONF_PRIVATEDATA, wLength) == 13);

struct ST_REQUEST_GET_USER_PRIVATEDATA {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    WORD wOffset;
    WORD wSize;
};
static_assert(sizeof(ST_REQUEST_GET_USER_PRIVATEDATA) == 16);

struct ST_REQUEST_SET_USER_PRIVATEDATA {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bFlag;
    WORD wOffset;
    WORD wLength;
    // wLength bytes follow
};
static_assert(sizeof(ST_REQUEST_SET_USER_PRIVATEDATA) == 17);
static_assert(offsetof(ST_REQUEST_SET_USER_PRIVATEDATA, bFlag) == 12);
static_assert(offsetof(ST_REQUEST_SET_USER_PRIVATEDATA, wOffset) == 13);
static_assert(offsetof(ST_REQUEST_SET_USER_PRIVATEDATA, wLength) == 15);

struct ST_REQUEST_SET_CONF_CONFIGINFO {
    ST_CONF_PACKET_HEAD head;
    BYTE bFirstFlag;
    BYTE bSecondFlag;
    WORD wOffset;
    WORD wLength;
    // wLength bytes follow
};
static_assert(sizeof(ST_REQUEST_SET_CONF_CONFIGINFO) == 16);
static_assert(offsetof(ST_REQUEST_SET_CONF_CONFIGINFO, wOffset) == 12);
static_assert(offsetof(ST_REQUEST_SET_CONF_CONFIGINFO, wLength) == 14);

// ---- replies and notifications -------------------------------------------------

struct ST_RESPONSE_VERSION {
    ST_CONF_PACKET_HEAD head;
    char szServerVersion[12];
    BYTE bCount;
    // bCount ST_SERVER_ADDR records follow
};
static_assert(sizeof(ST_RESPONSE_VERSION) == 23);
static_assert(offsetof(ST_RESPONSE_VERSION, bCount) == 22);

struct ST_RESPONSE_CONF_LIST {
    ST_CONF_PACKET_HEAD head;
    WORD wCount;            // entries in this batch
    WORD wTotal;            // entries in the whole list
    BYTE bLast;             // non-zero in the last batch
    // wCount ST_CONF_LIST_ITEM entries follow
};
static_assert(sizeof(ST_RESPONSE_CONF_LIST) == 15);
static_assert(offsetof(ST_RESPONSE_CONF_LIST, wTotal) == 12);
static_assert(offsetof(ST_RESPONSE_CONF_LIST, bLast) == 14);

struct ST_RESPONSE_UPDATE_SERVER {
    ST_CONF_PACKET_HEAD head;
    BYTE bCount;
    // bCount ST_UPDATE_SERVER records follow
};
static_assert(sizeof(ST_RESPONSE_UPDATE_SERVER) == 11);

struct ST_RESPONSE_CONF_INFO {
    ST_CONF_PACKET_HEAD head;
    CONFERENCE_INFO info;
};
static_assert(sizeof(ST_RESPONSE_CONF_INFO) == 2468);

struct ST_RESPONSE_KICK_LEFT_TIME {
    ST_CONF_PACKET_HEAD head;
    WORD wLeftTime;
};
static_assert(sizeof(ST_RESPONSE_KICK_LEFT_TIME) == 12);

struct ST_RESPONSE_RECV_VIDEO {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    DWORD dwValue;
};
static_assert(sizeof(ST_RESPONSE_RECV_VIDEO) == 16);

struct ST_RESPONSE_GET_CONF_PRIVATEDATA {
    ST_CONF_PACKET_HEAD head;
    BYTE bFlag;             // not read
    WORD wOffset;
    WORD wGetSize;
    // wGetSize bytes follow
};
static_assert(sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) == 15);
static_assert(offsetof(ST_RESPONSE_GET_CONF_PRIVATEDATA, wOffset) == 11);
static_assert(offsetof(ST_RESPONSE_GET_CONF_PRIVATEDATA, wGetSize) == 13);

struct ST_RESPONSE_GET_USER_PRIVATEDATA {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bFlag;             // not read
    WORD wOffset;
    WORD wGetSize;
    // wGetSize bytes follow
};
static_assert(sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA) == 17);
static_assert(offsetof(ST_RESPONSE_GET_USER_PRIVATEDATA, wOffset) == 13);
static_assert(offsetof(ST_RESPONSE_GET_USER_PRIVATEDATA, wGetSize) == 15);

struct ST_NOTIFY_NEW_USER {
    ST_CONF_PACKET_HEAD head;
    WORD wCount;
    BYTE bLast;             // non-zero in the last batch
    // wCount ST_USER_INFO records follow
};
static_assert(sizeof(ST_NOTIFY_NEW_USER) == 13);

struct ST_NOTIFY_MCU_LIST {
    ST_CONF_PACKET_HEAD head;
    WORD wCount;
    // wCount ST_MCU_INFO records follow
};
static_assert(sizeof(ST_NOTIFY_MCU_LIST) == 12);

struct ST_NOTIFY_LEADING_STATUS {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bStatus;           // 2 = presenter
    BYTE bExtra;
};
static_assert(sizeof(ST_NOTIFY_LEADING_STATUS) == 14);

struct ST_NOTIFY_USER_TYPE {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bType;             // 0 = chair
};
static_assert(sizeof(ST_NOTIFY_USER_TYPE) == 13);

struct ST_NOTIFY_LOCK_CONF {
    ST_CONF_PACKET_HEAD head;
    BYTE bLock;
};
static_assert(sizeof(ST_NOTIFY_LOCK_CONF) == 11);

struct ST_NOTIFY_TRANSMIT_DATA {
    ST_CONF_PACKET_HEAD head;
    WORD wSrcUserID;
    WORD wDestUserID;
    WORD wDataType;
    WORD wDataLen;
    // wDataLen data bytes follow
};
static_assert(sizeof(ST_NOTIFY_TRANSMIT_DATA) == 18);
static_assert(offsetof(ST_NOTIFY_TRANSMIT_DATA, wDestUserID) == 12);
static_assert(offsetof(ST_NOTIFY_TRANSMIT_DATA, wDataType) == 14);
static_assert(offsetof(ST_NOTIFY_TRANSMIT_DATA, wDataLen) == 16);

struct ST_NOTIFY_USER_LEAVE {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bValue;
};
static_assert(sizeof(ST_NOTIFY_USER_LEAVE) == 13);

struct ST_NOTIFY_VIDEO_STATUS {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    DWORD dwValue;
    BYTE bStatus;
};
static_assert(sizeof(ST_NOTIFY_VIDEO_STATUS) == 17);
static_assert(offsetof(ST_NOTIFY_VIDEO_STATUS, bStatus) == 16);

struct ST_NOTIFY_SPEAK_STATUS {
    ST_CONF_PACKET_HEAD head;
    WORD wUserID;
    BYTE bStatus;
    DWORD dwValue;
    BYTE bExtra;
};
static_assert(sizeof(ST_NOTIFY_SPEAK_STATUS) == 18);
static_assert(offsetof(ST_NOTIFY_SPEAK_STATUS, dwValue) == 13);
static_assert(offsetof(ST_NOTIFY_SPEAK_STATUS, bExtra) == 17);

struct ST_NOTIFY_CONF_MODE {
    ST_CONF_PACKET_HEAD head;
    BYTE bMode;
};
static_assert(sizeof(ST_NOTIFY_CONF_MODE) == 11);

struct ST_NOTIFY_CONF_CONFIGINFO {
    ST_CONF_PACKET_HEAD head;
    BYTE bFirstFlag;        // not read
    BYTE bSecondFlag;       // not read
    WORD wOffset;
    WORD wGetSize;
    // wGetSize bytes follow
};
static_assert(sizeof(ST_NOTIFY_CONF_CONFIGINFO) == 16);
static_assert(offsetof(ST_NOTIFY_CONF_CONFIGINFO, wOffset) == 12);
static_assert(offsetof(ST_NOTIFY_CONF_CONFIGINFO, wGetSize) == 14);

#pragma pack(pop)

// ---- building requests -----------------------------------------------------------
// Each returns the packet length written into buf, or 0 when cap is too small
// or the request is refused. Fixed-width text that does not fit its field
// goes out as zero bytes. Digest and chair-password fields take exactly 32
// bytes from the caller.

int ConfBuildEmpty(BYTE* buf, size_t cap, WORD wCmdID);  // 264 265 268 269 274 278 341 342 356
int ConfBuildVersion(BYTE* buf, size_t cap, const char* szVersion);
int ConfBuildConfList(BYTE* buf, size_t cap, const char* szUserName, const char* pPwdDigest32);
int ConfBuildLogin(BYTE* buf, size_t cap, BYTE bFlag, DWORD dwConfID, const char* szUserName,
                   const char* pPwdDigest32);
int ConfBuildUpdateDevice(BYTE* buf, size_t cap, WORD wUserID, const ST_DEVICE_INFO& device);
int ConfBuildUserStatus(BYTE* buf, size_t cap, WORD wCmdID, WORD wUserID, BYTE bStatus);  // 266 339 343
int ConfBuildObtainChair(BYTE* buf, size_t cap, const BYTE* pPassword32);
int ConfBuildKickUser(BYTE* buf, size_t cap, WORD wUserID, WORD wLeftTime, const char* szReason);
// Refused (0) for nLen above CONF_MAX_TRANSMIT_DATA.
int ConfBuildTransmitData(BYTE* buf, size_t cap, WORD wDestUserID, WORD wSrcUserID, WORD wDataType,
                          const void* pData, size_t nLen);
int ConfBuildRecvVideo(BYTE* buf, size_t cap, WORD wUserID);
int ConfBuildConfMode(BYTE* buf, size_t cap, BYTE bMode);
int ConfBuildUpdateServerQuery(BYTE* buf, size_t cap, const DWORD dwValue[4], const char* szVersion,
                               DWORD dwClientID);
int ConfBuildGetConfPrivateData(BYTE* buf, size_t cap, WORD wOffset, WORD wSize);
// Refused (0) for nLen above CONF_MAX_SET_CONF_PRIVATEDATA.
int ConfBuildSetConfPrivateData(BYTE* buf, size_t cap, BYTE bFlag, WORD wOffset, const void* pData,
                                size_t nLen);
int ConfBuildGetUserPrivateData(BYTE* buf, size_t cap, WORD wUserID, WORD wOffset, WORD wSize);
// Refused (0) for nLen above CONF_MAX_SET_USER_PRIVATEDATA.
int ConfBuildSetUserPrivateData(BYTE* buf, size_t cap, WORD wUserID, BYTE bFlag, WORD wOffset,
                                const void* pData, size_t nLen);
// Refused (0) for nLen above CONF_MAX_SET_CONF_CONFIGINFO.
int ConfBuildSetConfConfigInfo(BYTE* buf, size_t cap, BYTE bFirstFlag, BYTE bSecondFlag, WORD wOffset,
                               const void* pData, size_t nLen);

// ---- parsing replies and notifications -----------------------------------------

enum ConfParseResult {
    PKT_OK = 0,
    PKT_SHORT = 1,      // fewer bytes than the command's minimum size
    PKT_BAD = 2,        // long enough, but inconsistent (size vs count/length, wResult, command id)
};

// Header check done before any command id is looked at: at least 10 bytes
// and version 34. PKT_SHORT for fewer than 10 bytes, PKT_BAD for another
// version (head is still filled then, for the log line).
ConfParseResult ConfParseHead(const BYTE* pkt, int size, ST_CONF_PACKET_HEAD* head);

// Minimum size of each reply and notification handled by polling (and 772,
// 773); 0 for an id that is not one of them.
int ConfMinPacketSize(WORD wCmdID);

// Copies a fixed-width received text into a terminated buffer of width + 1.
void ConfCopyText(char* dst, const char* field, size_t width);

// Forces a terminator into the last byte of every text field of a record, so
// that a copy the client keeps is always terminated. The 32-byte password
// fields are left as they came (they are not text the client reads as such).
void ConfTerminate(CONFERENCE_INFO& r);
void ConfTerminate(ST_USER_INFO& r);
void ConfTerminate(ST_SERVER_ADDR& r);
void ConfTerminate(ST_MCU_INFO& r);
void ConfTerminate(ST_CONF_LIST_ITEM& r);
void ConfTerminate(ST_UPDATE_SERVER& r);

// Copies up to nMax whole records of type T that the packet holds from
// offset `at` into dst, terminating their texts. Returns the number copied
// (never reads past size).
template <class T>
int ConfCopyRecords(const BYTE* pkt, int size, int at, int nMax, T* dst)
{
    if (!pkt || !dst || nMax <= 0 || at < 0 || size <= at)
        return 0;
    int n = (size - at) / (int)sizeof(T);
    if (n > nMax)
        n = nMax;
    for (int i = 0; i < n; i++) {
        __builtin_memcpy(&dst[i], pkt + at + i * sizeof(T), sizeof(T));
        ConfTerminate(dst[i]);
    }
    return n;
}

// Version reply (any command id): at least 23 bytes. nPresent = records of
// bCount that the packet really holds.
struct ConfVersionReply {
    char szServerVersion[12];   // as received, not necessarily terminated
    BYTE bCount;
    int nPresent;
    const BYTE* pRecords;       // into pkt
};
ConfParseResult ConfParseVersionReply(const BYTE* pkt, int size, ConfVersionReply* out);

// Conference list batch (any command id): PKT_SHORT under 15 bytes, PKT_BAD
// when size is not 15 + 74 * wCount. wResult is left for the caller.
struct ConfListBatch {
    WORD wResult;
    WORD wCount;
    WORD wTotal;
    BYTE bLast;
    const BYTE* pItems;         // wCount ST_CONF_LIST_ITEM records, into pkt
};
ConfParseResult ConfParseConfListBatch(const BYTE* pkt, int size, ConfListBatch* out);

// Update server reply (any command id): PKT_SHORT under 11 bytes.
struct ConfUpdateServerReply {
    BYTE bCount;
    int nPresent;
    const BYTE* pRecords;
};
ConfParseResult ConfParseUpdateServerReply(const BYTE* pkt, int size, ConfUpdateServerReply* out);

// 772: PKT_SHORT under 2,468 bytes, PKT_BAD for another command id; on PKT_OK
// `info` holds the terminated record.
ConfParseResult ConfParseConfInfo(const BYTE* pkt, int size, CONFERENCE_INFO* info);

// 773: PKT_SHORT under 12 bytes, PKT_BAD for another command id.
ConfParseResult ConfParseKickLeftTime(const BYTE* pkt, int size, WORD* wLeftTime);

// 784 (also the layout of 272).
struct ConfKickNotice {
    WORD wUserID;
    WORD wLeftTime;
    char szReason[65];          // terminated copy
};
ConfParseResult ConfParseKickUser(const BYTE* pkt, int size, ConfKickNotice* out);

// 849.
struct ConfRecvVideoResult {
    WORD wUserID;
    WORD wResult;
    DWORD dwValue;
};
ConfParseResult ConfParseRecvVideo(const BYTE* pkt, int size, ConfRecvVideoResult* out);

// 869 / 871 / 1397: PKT_SHORT under the fixed part, PKT_BAD when wResult is
// not 0 or size is not the fixed part + wGetSize. pData points into pkt.
struct ConfDataBlock {
    WORD wUserID;               // 871 only
    WORD wOffset;
    WORD wGetSize;
    const BYTE* pData;
};
ConfParseResult ConfParseConfPrivateData(const BYTE* pkt, int size, ConfDataBlock* out);
ConfParseResult ConfParseUserPrivateData(const BYTE* pkt, int size, ConfDataBlock* out);
ConfParseResult ConfParseConfConfigInfo(const BYTE* pkt, int size, ConfDataBlock* out);

// 1283: PKT_SHORT under 13 bytes, PKT_BAD for another command id.
// nPresent = whole records of wCount that the packet holds.
struct ConfUserBatch {
    WORD wCount;
    BYTE bLast;
    int nPresent;
    const BYTE* pRecords;
};
ConfParseResult ConfParseNewUsers(const BYTE* pkt, int size, ConfUserBatch* out);

// 1284 (also the layout of 260).
ConfParseResult ConfParseUpdateDevice(const BYTE* pkt, int size, WORD* wUserID, ST_DEVICE_INFO* device);

// 1285: PKT_SHORT under 12 bytes, PKT_BAD for another command id or fewer
// than 12 + 38 * wCount bytes.
struct ConfMCUList {
    WORD wCount;
    const BYTE* pRecords;
};
ConfParseResult ConfParseMCUList(const BYTE* pkt, int size, ConfMCUList* out);

// 1289.
ConfParseResult ConfParseLeadingStatus(const BYTE* pkt, int size, ST_NOTIFY_LEADING_STATUS* out);
// 1291.
ConfParseResult ConfParseUserType(const BYTE* pkt, int size, ST_NOTIFY_USER_TYPE* out);
// 1292.
ConfParseResult ConfParseLockConf(const BYTE* pkt, int size, BYTE* bLock);

// 1299: PKT_SHORT under 18 bytes. The data length is not compared with the
// size; nAvail is the number of data bytes the packet really holds
// (min(wDataLen, size - 18)), so a caller never reads past the packet.
struct ConfRelayedData {
    WORD wSrcUserID;
    WORD wDestUserID;
    WORD wDataType;
    WORD wDataLen;
    int nAvail;
    const BYTE* pData;
};
ConfParseResult ConfParseTransmitData(const BYTE* pkt, int size, ConfRelayedData* out);

// 1301.
ConfParseResult ConfParseUserLeave(const BYTE* pkt, int size, ST_NOTIFY_USER_LEAVE* out);
// 1363: wResult stays in out->head for the caller.
ConfParseResult ConfParseVideoStatus(const BYTE* pkt, int size, ST_NOTIFY_VIDEO_STATUS* out);
// 1365.
ConfParseResult ConfParseSpeakStatus(const BYTE* pkt, int size, ST_NOTIFY_SPEAK_STATUS* out);
// 1367: wResult stays in out->head for the caller.
ConfParseResult ConfParseConfMode(const BYTE* pkt, int size, ST_NOTIFY_CONF_MODE* out);
