// The record file's name and path, and the banner bytes of the private
// data: pure functions, shared with the fuzz target.
#include "ConfPrivateData.h"

#include "platform_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

BOOL MakeRecordFileName(const char (&szConfName)[64], const SYSTEMTIME& t, char* out, size_t outSize)
{
    if (!out || !outSize)
        return FALSE;
    out[0] = 0;
    char name[65] = {};
    const size_t n = strnlen(szConfName, sizeof szConfName);
    for (size_t i = 0; i < n;) {
        // A double-byte character of the code page goes whole (its second
        // byte may be 0x5C); one cut by the 64-byte end is dropped.
        size_t len = velmora::AcpCharLen(szConfName + i, n - i);
        if (len > 1) {
            if (i + len <= n)
                memcpy(name + i, szConfName + i, len);
            i += len;
            continue;
        }
        const unsigned char c = (unsigned char)szConfName[i];
        name[i] = (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') ? '_' : char(c);
        i++;
    }
    if (!strcmp(name, ".") || !strcmp(name, ".."))
        return FALSE;
    int len = snprintf(out, outSize, "%s_%d%.2d%.2d%.2d%.2d%.2d.zelv", name, t.wYear, t.wMonth, t.wDay, t.wHour,
                       t.wMinute, t.wSecond);
    if (len < 0 || size_t(len) >= outSize) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL ComposeRecordPath(const char* szFolder, const char* szFile, char* out, size_t outSize)
{
    if (!out || !outSize)
        return FALSE;
    out[0] = 0;
    if (!szFolder || !*szFolder || !szFile || !*szFile)
        return FALSE;
    char folder[MAX_PATH * 2] = {};
    DWORD n = ::GetFullPathName(szFolder, sizeof folder, folder, nullptr);
    if (n == 0 || n >= sizeof folder)
        return FALSE;
    // "C:\" keeps its separator; every other folder gets one.
    const char* sep = folder[n - 1] == '\\' ? "" : "\\";
    int len = snprintf(out, outSize, "%s%s%s", folder, sep, szFile);
    if (len < 0 || size_t(len) > kMaxRecordPath || size_t(len) >= outSize) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

int BannerFromPrivateData(WORD wOffset, WORD wLength, const BYTE* pData, std::string* pText)
{
    if (wOffset != privdata::kBannerLength || !pData || wLength == 0)
        return 0;
    if (wLength == 1)
        return pData[0] == 0 ? 1 : 0;
    if (wLength >= 260)
        return 0;
    const size_t n = std::min<size_t>(pData[0], size_t(wLength) - 1);
    const BYTE* text = pData + 1;
    const size_t shown = strnlen(reinterpret_cast<const char*>(text), n);
    if (pText)
        pText->assign(reinterpret_cast<const char*>(text), shown);
    return 2;
}

