// The whiteboard data-server protocol: the 10-byte packet head, the command
// ids, builders of every packet the client sends, and the parse loop over a
// record area.
//
// All integers are little-endian, all records packed. Texts travel without a
// terminator behind a one-byte length, so a text field holds at most 255
// bytes. Builders write into a caller's buffer and return the packet size,
// or 0 when the packet would not fit or an argument is out of range (a text
// over 255 bytes is refused, never cut).
#pragma once

#include "windows.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct WB_CMD_HEAD {
    DWORD dwVersion;
    WORD wCommand;
    WORD wResult;
    WORD wBodyLen;
};
#pragma pack(pop)
static_assert(sizeof(WB_CMD_HEAD) == 10, "WB_CMD_HEAD is 10 bytes on the wire");

#define WB_PROTOCOL_VERSION 0x8801u
#define WB_HEAD_SIZE 10

// Client to server.
#define CMD_CTOS_WBDATA 0x8101
#define CMD_CTOS_FILEINFO 0x8103
#define CMD_CTOS_FILEDONE 0x8104
#define CMD_CTOS_LOGININ 0x8108
#define CMD_KEEPALIVE 0x8338
#define CMD_CTOS_DOC_RENAME 0x8501
#define CMD_CTOS_DOC_DELETE 0x8503
#define CMD_CTOS_DOC_MOVE 0x8505
#define CMD_CTOS_DOC_NEWDIR 0x8507
#define CMD_CTOS_DOC_LIST 0x8509
// Server to client.
#define CMD_STOC_WBDATA 0x8201
#define CMD_STOC_FILEINFO 0x8203
#define CMD_STOC_LOGININ 0x8208
#define CMD_STOC_WBDATA2 0x8213
#define CMD_STOC_DOC_RENAME 0x9501
#define CMD_STOC_DOC_DELETE 0x9503
#define CMD_STOC_DOC_MOVE 0x9505
#define CMD_STOC_DOC_NEWDIR 0x9507
#define CMD_STOC_DOC_LIST 0x9509

// Whiteboard record kinds inside the data commands.
#define WB_REC_VIEWDATA 1
#define WB_REC_VIEWOPEN 2
#define WB_REC_VIEWCLOSE 3
#define WB_REC_VIEWSELECT 4
#define WB_REC_ZOOM 5
#define WB_REC_PAGEINDEX 6
#define WB_REC_POINTER 0xD0
#define WB_VIEWOPEN_HEAD_SIZE 56
#define WB_POINTER_REC_SIZE 24

// The client's packet buffer; one 0x8101 carries at most this many record bytes.
#define WB_PACKET_BUFFER 65536
#define WB_MAX_RECORD_BYTES (WB_PACKET_BUFFER - WB_HEAD_SIZE - 2)
#define WB_MAX_TEXT 255

namespace wbproto {

inline WORD Get16(const BYTE* p)
{
    return WORD(p[0] | (p[1] << 8));
}
inline DWORD Get32(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
inline void Put16(BYTE* p, WORD v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
inline void Put32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}

// Writes the head; returns WB_HEAD_SIZE.
size_t PutHead(BYTE* out, WORD command, WORD bodyLen, WORD result = 0);

// Each builder returns the packet size, or 0 (see the file comment).
size_t BuildWBData(BYTE* out, size_t cap, const BYTE* records, size_t len);
size_t BuildLogin(BYTE* out, size_t cap, DWORD meetingId, DWORD userId, DWORD third);
size_t BuildKeepAlive(BYTE* out, size_t cap);
struct FileInfoFields {
    BYTE listKind = 0;
    WORD taskKey = 0;
    DWORD meetingId = 0;
    BYTE folderId[16] = {};
    BYTE attribute = 0;
    BYTE htmlFlag = 0;
    WORD pageWidth = 0;
    WORD pageHeight = 0;
    WORD fileCount = 0;
    BYTE boardFiles = 0;
    const char* name = nullptr;
};
// The meeting id goes out as 0 when boardFiles is not 0.
size_t BuildFileInfo(BYTE* out, size_t cap, const FileInfoFields& f);
size_t BuildFileDone(BYTE* out, size_t cap, const BYTE fileId[16], WORD outcome);
size_t BuildDocRename(BYTE* out, size_t cap, BYTE listKind, const BYTE itemId[16], const char* name);
size_t BuildDocDelete(BYTE* out, size_t cap, BYTE listKind, const BYTE itemId[16]);
size_t BuildDocMove(BYTE* out, size_t cap, BYTE listKind, const BYTE itemId[16], const BYTE oldParent[16],
                    const BYTE newParent[16]);
size_t BuildDocNewDir(BYTE* out, size_t cap, BYTE listKind, const BYTE parentId[16], const char* name);
size_t BuildDocList(BYTE* out, size_t cap);

// Handlers of the records of one area. The parse loop checks each record's
// size before its handler runs; it stops at the first record that has fewer
// bytes left than its size, or of an unknown kind.
class IWBRecordHandler {
public:
    virtual ~IWBRecordHandler() = default;
    virtual void OnViewData(DWORD viewId, const BYTE* op, WORD opLen) = 0;
    // head points at the 56-byte head; texts follow it.
    virtual void OnViewOpen(const BYTE* head, const BYTE* texts, int textLen) = 0;
    virtual void OnViewClose(DWORD viewId) = 0;
    virtual void OnViewSelect(DWORD viewId) = 0;
    virtual void OnZoom(WORD num, WORD den) = 0;
    virtual void OnPageIndex(DWORD viewId, WORD page) = 0;
    virtual void OnPointer(DWORD viewId, const BYTE* op19) = 0;
};

// Parses a record area: size rules per kind, handlers in order. Returns the
// number of records applied. Size failures of kinds 1 and 6 are logged with
// the system's lines through log (may be null).
typedef void (*WBLogFn)(const char* format, ...);
int ParseWBRecords(const BYTE* data, size_t len, IWBRecordHandler* handler, WBLogFn log = nullptr);

}  // namespace wbproto
