// Messages between a transfer task and the file server. Each message is one
// tcpwire message; all numbers are little-endian and unaligned, so the
// records are packed and read through the parsers below, which check the
// length before touching a field.
#pragma once

#include "windef.h"

#include <cstddef>
#include <cstring>

#define CMD_FILE_CTOS_REQSEND 0x1301
#define CMD_FILE_STOC_SENDSTATU 0x2304
#define CMD_FILE_STOC_REQSEND_RESULT 0x2301
#define CMD_FILE_CTOS_REQRECV 0x1303
#define CMD_FILE_STOC_REQRECV_RESULT 0x2303
#define CMD_FILE_TRANS_DATA 0x2000
#define CMD_FILE_TRANS_FILEEOF 0x2001

#define FTP_PROTO_VERSION 0x9901
// Data bytes in one CMD_FILE_TRANS_DATA message; the message is 4 more.
#define FTP_MAX_DATA 8186
#define FTP_MAX_MSG 8190
#define FTP_FILENAME_LEN 128

#pragma pack(push, 1)

struct FTP_SEND_REQUEST {
    WORD wcmd;
    WORD wVersion;
    BYTE bConvert;
    DWORD dwConfID;
    BYTE szFileId[16];
    WORD wFileNo;
    DWORD dwStartPos;
    DWORD dwSize;
    DWORD dwFilePwd;
    char szFileName[FTP_FILENAME_LEN];
};
static_assert(sizeof(FTP_SEND_REQUEST) == 167, "FTP_SEND_REQUEST size");
static_assert(offsetof(FTP_SEND_REQUEST, wFileNo) == 25, "FTP_SEND_REQUEST wFileNo");
static_assert(offsetof(FTP_SEND_REQUEST, szFileName) == 39, "FTP_SEND_REQUEST szFileName");

struct FTP_RECV_REQUEST {
    WORD wcmd;
    WORD wVersion;
    BYTE bReserved;
    DWORD dwConfID;
    BYTE szFileId[16];
    WORD wFileNo;
    DWORD dwStartPos;
    DWORD dwReserved;
    DWORD dwFilePwd;
    WORD wReserved;
};
static_assert(sizeof(FTP_RECV_REQUEST) == 41, "FTP_RECV_REQUEST size");
static_assert(offsetof(FTP_RECV_REQUEST, dwFilePwd) == 35, "FTP_RECV_REQUEST dwFilePwd");

struct FTP_SEND_STATUS {  // CMD_FILE_STOC_SENDSTATU
    WORD wcmd;
    WORD wFileNo;
    DWORD dwPos;
};
static_assert(sizeof(FTP_SEND_STATUS) == 8, "FTP_SEND_STATUS size");

struct FTP_SEND_RESULT {  // CMD_FILE_STOC_REQSEND_RESULT
    WORD wcmd;
    WORD wVersion;
    WORD wFileNo;
    WORD wResult;
};
static_assert(sizeof(FTP_SEND_RESULT) == 8, "FTP_SEND_RESULT size");

struct FTP_RECV_RESULT {  // CMD_FILE_STOC_REQRECV_RESULT: result before file number
    WORD wcmd;
    WORD wVersion;
    WORD wResult;
    WORD wFileNo;
    DWORD dwSize;
};
static_assert(sizeof(FTP_RECV_RESULT) == 12, "FTP_RECV_RESULT size");

struct FTP_DATA_HEAD {  // CMD_FILE_TRANS_DATA, followed by wLen bytes
    WORD wcmd;
    WORD wLen;
};
static_assert(sizeof(FTP_DATA_HEAD) == 4, "FTP_DATA_HEAD size");

struct FTP_FILE_EOF {  // CMD_FILE_TRANS_FILEEOF
    WORD wcmd;
    WORD wFileNo;
    DWORD dwPos;
};
static_assert(sizeof(FTP_FILE_EOF) == 8, "FTP_FILE_EOF size");

#pragma pack(pop)

namespace ftpproto {

inline WORD Get16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
inline DWORD Get32(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

// The command word of a message; 0 when it is shorter than 2 bytes.
inline WORD Command(const BYTE* p, int len) { return len >= 2 ? Get16(p) : 0; }

// Each parser copies the fields when the message holds the whole record and
// returns false otherwise (a longer message is accepted, its tail ignored).
template <class T>
inline bool ParseRecord(const BYTE* p, int len, T* out)
{
    if (!p || len < (int)sizeof(T))
        return false;
    memcpy(out, p, sizeof(T));
    return true;
}
inline bool ParseSendStatus(const BYTE* p, int len, FTP_SEND_STATUS* out) { return ParseRecord(p, len, out); }
inline bool ParseSendResult(const BYTE* p, int len, FTP_SEND_RESULT* out) { return ParseRecord(p, len, out); }
inline bool ParseRecvResult(const BYTE* p, int len, FTP_RECV_RESULT* out) { return ParseRecord(p, len, out); }
inline bool ParseFileEof(const BYTE* p, int len, FTP_FILE_EOF* out) { return ParseRecord(p, len, out); }

// A data message: command 0x2000, at least one data byte, and a received
// length of exactly the data length plus 4. On success *data points into p.
inline bool ParseData(const BYTE* p, int len, const BYTE** data, int* dataLen)
{
    if (!p || len < 5)
        return false;
    WORD n = Get16(p + 2);
    if (Get16(p) != CMD_FILE_TRANS_DATA || n == 0 || n > FTP_MAX_DATA || (int)n + 4 != len)
        return false;
    *data = p + 4;
    *dataLen = n;
    return true;
}

}  // namespace ftpproto
