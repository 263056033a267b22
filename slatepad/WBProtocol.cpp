#include "WBProtocol.h"

#include <cstring>

namespace wbproto {

size_t PutHead(BYTE* out, WORD command, WORD bodyLen, WORD result)
{
    Put32(out, WB_PROTOCOL_VERSION);
    Put16(out + 4, command);
    Put16(out + 6, result);
    Put16(out + 8, bodyLen);
    return WB_HEAD_SIZE;
}

namespace {

// Length of a text field, or -1 when it does not fit its one-byte length.
int TextLen(const char* s)
{
    if (!s)
        return 0;
    size_t n = strnlen(s, WB_MAX_TEXT + 1);
    return n > WB_MAX_TEXT ? -1 : int(n);
}

const BYTE kZeroId[16] = {};
const BYTE* IdOrZero(const BYTE* id)
{
    return id ? id : kZeroId;
}

}  // namespace

size_t BuildWBData(BYTE* out, size_t cap, const BYTE* records, size_t len)
{
    if (!records || len == 0 || len > WB_MAX_RECORD_BYTES || cap < WB_HEAD_SIZE + 2 + len)
        return 0;
    PutHead(out, CMD_CTOS_WBDATA, WORD(len + 2));
    Put16(out + 10, WORD(len));
    memcpy(out + 12, records, len);
    return WB_HEAD_SIZE + 2 + len;
}

size_t BuildLogin(BYTE* out, size_t cap, DWORD meetingId, DWORD userId, DWORD third)
{
    if (cap < 22)
        return 0;
    PutHead(out, CMD_CTOS_LOGININ, 12);
    Put32(out + 10, meetingId);
    Put32(out + 14, userId);
    Put32(out + 18, third);
    return 22;
}

size_t BuildKeepAlive(BYTE* out, size_t cap)
{
    if (cap < WB_HEAD_SIZE)
        return 0;
    return PutHead(out, CMD_KEEPALIVE, 0);
}

size_t BuildFileInfo(BYTE* out, size_t cap, const FileInfoFields& f)
{
    int n = TextLen(f.name);
    if (n < 0 || cap < size_t(43 + n))
        return 0;
    PutHead(out, CMD_CTOS_FILEINFO, WORD(33 + n));
    out[10] = f.listKind;
    Put16(out + 11, f.taskKey);
    Put32(out + 13, f.boardFiles ? 0 : f.meetingId);
    memcpy(out + 17, f.folderId, 16);
    out[33] = f.attribute;
    out[34] = f.htmlFlag;
    Put16(out + 35, f.pageWidth);
    Put16(out + 37, f.pageHeight);
    Put16(out + 39, f.fileCount);
    out[41] = f.boardFiles;
    out[42] = BYTE(n);
    memcpy(out + 43, f.name ? f.name : "", size_t(n));
    return size_t(43 + n);
}

size_t BuildFileDone(BYTE* out, size_t cap, const BYTE fileId[16], WORD outcome)
{
    if (cap < 28)
        return 0;
    PutHead(out, CMD_CTOS_FILEDONE, 18);
    memcpy(out + 10, IdOrZero(fileId), 16);
    Put16(out + 26, outcome);
    return 28;
}

namespace {

// List kind, 16-byte id, then a text: rename (item id) and new folder (parent id).
size_t BuildIdAndName(BYTE* out, size_t cap, WORD cmd, BYTE listKind, const BYTE id[16], const char* name)
{
    int n = TextLen(name);
    if (n < 0 || cap < size_t(28 + n))
        return 0;
    PutHead(out, cmd, WORD(18 + n));
    out[10] = listKind;
    memcpy(out + 11, IdOrZero(id), 16);
    out[27] = BYTE(n);
    memcpy(out + 28, name ? name : "", size_t(n));
    return size_t(28 + n);
}

}  // namespace

size_t BuildDocRename(BYTE* out, size_t cap, BYTE listKind, const BYTE itemId[16], const char* name)
{
    return BuildIdAndName(out, cap, CMD_CTOS_DOC_RENAME, listKind, itemId, name);
}

size_t BuildDocNewDir(BYTE* out, size_t cap, BYTE listKind, const BYTE parentId[16], const char* name)
{
    return BuildIdAndName(out, cap, CMD_CTOS_DOC_NEWDIR, listKind, parentId, name);
}

size_t BuildDocDelete(BYTE* out, size_t cap, BYTE listKind, const BYTE itemId[16])
{
    if (cap < 27)
        return 0;
    PutHead(out, CMD_CTOS_DOC_DELETE, 17);
    out[10] = listKind;
    memcpy(out + 11, IdOrZero(itemId), 16);
    return 27;
}

size_t BuildDocMove(BYTE* out, size_t cap, BYTE listKind, const BYTE itemId[16], const BYTE oldParent[16],
                    const BYTE newParent[16])
{
    if (cap < 59)
        return 0;
    PutHead(out, CMD_CTOS_DOC_MOVE, 49);
    out[10] = listKind;
    memcpy(out + 11, IdOrZero(itemId), 16);
    memcpy(out + 27, IdOrZero(oldParent), 16);
    memcpy(out + 43, IdOrZero(newParent), 16);
    return 59;
}

size_t BuildDocList(BYTE* out, size_t cap)
{
    if (cap < WB_HEAD_SIZE)
        return 0;
    return PutHead(out, CMD_CTOS_DOC_LIST, 0);
}

int ParseWBRecords(const BYTE* data, size_t len, IWBRecordHandler* h, WBLogFn log)
{
    if (!data || !h)
        return 0;
    int applied = 0;
    size_t pos = 0;
    while (pos < len) {
        const BYTE* p = data + pos;
        size_t left = len - pos;
        size_t size = 0;
        switch (p[0]) {
        case WB_REC_VIEWDATA:
            if (left < 7 || left < 7 + size_t(Get16(p + 5))) {
                if (log)
                    log("ProcessViewDataInfo() receive Error packet size=%d\n", int(left));
                return applied;
            }
            size = 7 + Get16(p + 5);
            h->OnViewData(Get32(p + 1), p + 7, Get16(p + 5));
            break;
        case WB_REC_VIEWOPEN: {
            if (left < WB_VIEWOPEN_HEAD_SIZE)
                return applied;
            size_t texts = size_t(p[53]) + p[54] + p[55];
            if (left < WB_VIEWOPEN_HEAD_SIZE + texts)
                return applied;
            size = WB_VIEWOPEN_HEAD_SIZE + texts;
            h->OnViewOpen(p, p + WB_VIEWOPEN_HEAD_SIZE, int(texts));
            break;
        }
        case WB_REC_VIEWCLOSE:
        case WB_REC_VIEWSELECT:
            if (left < 5)
                return applied;
            size = 5;
            if (p[0] == WB_REC_VIEWCLOSE)
                h->OnViewClose(Get32(p + 1));
            else
                h->OnViewSelect(Get32(p + 1));
            break;
        case WB_REC_ZOOM:
            if (left < 5)
                return applied;
            size = 5;
            h->OnZoom(Get16(p + 1), Get16(p + 3));
            break;
        case WB_REC_PAGEINDEX:
            if (left < 7) {
                if (log)
                    log("ProcessViewPageInfo() Receive Error packet size=%d\n", int(left));
                return applied;
            }
            size = 7;
            h->OnPageIndex(Get32(p + 1), Get16(p + 5));
            break;
        case WB_REC_POINTER:
            if (left < WB_POINTER_REC_SIZE)
                return applied;
            size = WB_POINTER_REC_SIZE;
            h->OnPointer(Get32(p + 1), p + 5);
            break;
        default:
            return applied;
        }
        pos += size;
        ++applied;
    }
    return applied;
}

}  // namespace wbproto
