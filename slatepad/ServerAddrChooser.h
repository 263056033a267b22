// Picks one file server from a server list for a transfer.
//
// A list is a text of entries, each ended by ";": host:port or
// host:port:flag. Flag 1 marks an entry for use when the data server lies
// in a local subnet of this computer, flag 0 one for use when it does not.
// The chooser takes the entry with the data server's own host when there is
// one, else the first entry whose flag matches where the data server lies.
// One instance per library (SlateAddrChooser()); it owns the library's
// Windows Sockets start-up.
#pragma once

#include "windows.h"
#include "critsec.h"

#include <string>

#define WB_HOST_MAX 260

class CServerAddrChooser {
public:
    CServerAddrChooser();
    ~CServerAddrChooser();

    void SetDataServerHost(const char* host);
    std::string GetDataServerHost() const;

    static BOOL IsLocalSubnet(const char* address);
    // The position after the entry's ";", -1 when no entry is left. host
    // holds hostCap bytes; a longer host is cut (callers skip such entries).
    static int ParseEntry(const char* list, int start, char* host, size_t hostCap, WORD* port, BYTE* flag,
                          bool* hostTooLong = nullptr);
    // Entries whose host does not fit hostCap are skipped with a log line:
    // lists come from other participants.
    static BOOL FindHost(const char* list, const char* want, char* host, size_t hostCap, WORD* port);
    BOOL Choose(const char* list, char* host, size_t hostCap, WORD* port) const;

private:
    mutable CCritSection m_cs;
    char m_szDataHost[WB_HOST_MAX] GUARDED_BY(m_cs) = {};
    BOOL m_bStarted = FALSE;
};

// The library's one chooser.
CServerAddrChooser& SlateAddrChooser();
