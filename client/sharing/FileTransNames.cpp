#include "FileTransNames.h"

#include <cstdio>
#include <cstring>

#include "platform_internal.h"

void GuidToString(const GUID& g, char* szOut)
{
    snprintf(szOut, 37, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

namespace {

int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// n hex digits at s into v; FALSE on anything else.
BOOL ReadHex(const char* s, int n, unsigned long long& v)
{
    v = 0;
    for (int i = 0; i < n; ++i) {
        int d = Hex(s[i]);
        if (d < 0)
            return FALSE;
        v = v * 16 + unsigned(d);
    }
    return TRUE;
}

}  // namespace

BOOL StringToGuid(const char* s, GUID* pGuid)
{
    memset(pGuid, 0, sizeof *pGuid);
    if (!s || strnlen(s, 37) != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return FALSE;
    unsigned long long v[11];
    const int at[11] = {0, 9, 14, 19, 21, 24, 26, 28, 30, 32, 34};
    const int len[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int i = 0; i < 11; ++i)
        if (!ReadHex(s + at[i], len[i], v[i]))
            return FALSE;
    pGuid->Data1 = DWORD(v[0]);
    pGuid->Data2 = WORD(v[1]);
    pGuid->Data3 = WORD(v[2]);
    for (int i = 0; i < 8; ++i)
        pGuid->Data4[i] = BYTE(v[3 + i]);
    return TRUE;
}

std::string NewTransferID()
{
    GUID g = {};
    CoCreateGuid(&g);
    char text[37];
    GuidToString(g, text);
    return text;
}

std::string SafeOfferName(const char* szName, size_t nLength)
{
    if (!szName)
        return {};
    std::string name(szName, strnlen(szName, nLength));
    size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos)
        name.erase(0, cut + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return {};
    // Every byte part of a character of the code page.
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), int(name.size()), nullptr, 0) <= 0)
        return {};
    return name;
}

std::string ShortenName(const std::string& name, size_t nMax)
{
    if (name.size() <= nMax)
        return name;
    size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && dot > 0 ? name.substr(dot) : std::string();
    if (ext.size() >= nMax)
        ext.clear();
    size_t keep = velmora::AcpFit(name.data(), name.size() - ext.size(), nMax - ext.size());
    return name.substr(0, keep) + ext;
}

std::string ReserveReceivePath(const char* szFolder, const std::string& name)
{
    std::string folder = szFolder ? szFolder : "";
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    if (name.empty() || folder.size() + 1 >= FILE_PATH_MAX)
        return {};
    const size_t room = FILE_PATH_MAX - folder.size();
    for (int n = 1; n < 1000; ++n) {
        std::string suffix = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
        std::string base = ShortenName(name, room > suffix.size() ? room - suffix.size() : 0);
        size_t dot = base.rfind('.');
        if (dot == std::string::npos || dot == 0)
            dot = base.size();
        std::string candidate = folder + base.substr(0, dot) + suffix + base.substr(dot);
        if (base.empty() || candidate.size() > FILE_PATH_MAX)
            return {};
        HANDLE h = ::CreateFile(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return candidate;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}
