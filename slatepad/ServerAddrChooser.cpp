#include "ServerAddrChooser.h"

#include "SlateModule.h"
#include "winsock2.h"

#include <cstdlib>
#include <cstring>
#include <string>

CServerAddrChooser::CServerAddrChooser()
{
    WSADATA wsa;
    m_bStarted = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}

CServerAddrChooser::~CServerAddrChooser()
{
    if (m_bStarted)
        WSACleanup();
}

void CServerAddrChooser::SetDataServerHost(const char* host)
{
    CCritScope lock(m_cs);
    m_szDataHost[0] = 0;
    if (host)
        strncat(m_szDataHost, host, sizeof m_szDataHost - 1);
}

std::string CServerAddrChooser::GetDataServerHost() const
{
    CCritScope lock(m_cs);
    return m_szDataHost;
}

BOOL CServerAddrChooser::IsLocalSubnet(const char* address)
{
    SOCKET s = WSASocket(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
    if (s == INVALID_SOCKET)
        return FALSE;
    in_addr_t addr = inet_addr(address ? address : "");
    INTERFACE_INFO info[8];
    memset(info, 0, sizeof info);
    DWORD got = 0;
    int r = WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, info, sizeof info, &got, nullptr, nullptr);
    closesocket(s);
    if (r == SOCKET_ERROR)
        return FALSE;
    const in_addr_t loop = inet_addr("127.0.0.1"), loopMask = inet_addr("255.0.0.0");
    for (const INTERFACE_INFO& ii : info) {
        if (ii.iiFlags == 0)
            break;
        in_addr_t a = ii.iiAddress.AddressIn.sin_addr.s_addr, m = ii.iiNetmask.AddressIn.sin_addr.s_addr;
        if (a == loop && m == loopMask)
            continue;
        if ((addr & m) == (a & m))
            return TRUE;
    }
    return FALSE;
}

int CServerAddrChooser::ParseEntry(const char* list, int start, char* host, size_t hostCap, WORD* port, BYTE* flag,
                                   bool* hostTooLong)
{
    if (!list || start < 0 || size_t(start) > strlen(list))
        return -1;
    const char* begin = list + start;
    const char* end = strchr(begin, ';');
    if (!end)
        return -1;
    std::string entry(begin, size_t(end - begin));
    size_t c1 = entry.find(':');
    if (c1 == std::string::npos)
        return -1;
    size_t c2 = entry.find(':', c1 + 1);
    std::string h = entry.substr(0, c1);
    std::string p = entry.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
    std::string f = c2 == std::string::npos ? "" : entry.substr(c2 + 1);
    if (hostTooLong)
        *hostTooLong = h.size() >= hostCap;
    if (host && hostCap) {
        size_t n = std::min(h.size(), hostCap - 1);
        memcpy(host, h.data(), n);
        host[n] = 0;
    }
    if (port)
        *port = WORD(atoi(p.c_str()));
    if (flag)
        *flag = BYTE(atoi(f.c_str()));
    return int(end - list) + 1;
}

BOOL CServerAddrChooser::FindHost(const char* list, const char* want, char* host, size_t hostCap, WORD* port)
{
    std::string h(WB_HOST_MAX, '\0');
    WORD p = 0;
    BYTE f = 0;
    bool tooLong = false;
    for (int pos = 0; (pos = ParseEntry(list, pos, h.data(), h.size(), &p, &f, &tooLong)) >= 0;) {
        if (tooLong || strlen(h.c_str()) >= hostCap) {
            DataLog("Server entry skipped: host of %zu bytes or more\n", hostCap);
            continue;
        }
        if (strcmp(h.c_str(), want ? want : "") == 0) {
            strcpy(host, h.c_str());
            *port = p;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CServerAddrChooser::Choose(const char* list, char* host, size_t hostCap, WORD* port) const
{
    if (!list || !host || hostCap == 0 || !port)
        return FALSE;
    std::string dataHost = GetDataServerHost();
    if (FindHost(list, dataHost.c_str(), host, hostCap, port))
        return TRUE;
    BYTE local = IsLocalSubnet(dataHost.c_str()) ? 1 : 0;
    std::string h(WB_HOST_MAX, '\0');
    WORD p = 0;
    BYTE f = 0;
    bool tooLong = false;
    for (int pos = 0; (pos = ParseEntry(list, pos, h.data(), h.size(), &p, &f, &tooLong)) >= 0;) {
        if (tooLong || strlen(h.c_str()) >= hostCap) {
            DataLog("Server entry skipped: host of %zu bytes or more\n", hostCap);
            continue;
        }
        if (f == local) {
            strcpy(host, h.c_str());
            *port = p;
            return TRUE;
        }
    }
    return FALSE;
}

CServerAddrChooser& SlateAddrChooser()
{
    static CServerAddrChooser chooser;
    return chooser;
}
