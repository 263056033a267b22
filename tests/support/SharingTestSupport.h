// Shared set-up of the sharing windows' tests: headless screen, the built
// skins, the shipped language files, a participant list, and hosts that
// relay the file records (270, 271) between the windows of several
// participants in one process, as the main window's dispatcher hands them on.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "DialogScript.h"
#include "DlgFileTransfer.h"
#include "SharingHost.h"
#include "TestWait.h"
#include "platform_test.h"

namespace sharingtest {

namespace fs = std::filesystem;

inline std::string LangFile(const char* name)
{
    return std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" + name;
}

inline ST_USER_INFO User(WORD id, const char* name)
{
    ST_USER_INFO u = {};
    u.wUserID = id;
    std::strncpy(u.szUserName, name, sizeof u.szUserName - 1);
    return u;
}

class FakeUserList : public IConfUserList {
public:
    std::vector<ST_USER_INFO> users;
    void SetObserver(IConfUserListSink*) override {}
    void Lock() override {}
    void Unlock() override {}
    ST_USER_INFO* FindUser(WORD id) override
    {
        for (auto& u : users)
            if (u.wUserID == id)
                return &u;
        return nullptr;
    }
    int GetUserCount() override { return int(users.size()); }
    int GetUsers(ST_USER_INFO* p, int cap) override
    {
        if (cap < int(users.size()))
            return -1;
        for (size_t i = 0; i < users.size(); ++i)
            p[i] = users[i];
        return int(users.size());
    }
    int GetUserName(WORD id, char* buf, int n) override
    {
        ST_USER_INFO* u = FindUser(id);
        if (!u)
            return 0;
        size_t len = strnlen(u->szUserName, sizeof u->szUserName);
        if (int(len) >= n)
            return -1;
        memcpy(buf, u->szUserName, len);
        buf[len] = 0;
        return int(len);
    }
    BYTE GetVideoStatus(WORD) override { return 0; }
};

struct Record {
    WORD src, dest, type;
    std::vector<BYTE> data;
};

class Net;

// One participant: its host and its file-transfer window.
class PeerHost : public ISharingHost {
public:
    PeerHost(Net* net, WORD id) : m_net(net), m_id(id)
    {
        memset(&ci, 0, sizeof ci);
        ci.wUserID = id;
    }
    IConfUserList* GetUserList() override;
    CONFERENCE_INFO* GetConfInfo() override { return &ci; }
    WORD GetMyUserID() override { return m_id; }
    BOOL CheckRight(ConfRight r) override { return rights.count(r) ? rights[r] : TRUE; }
    void SendFileOffer(WORD dest, const char* id, const char* name, DWORD size, BYTE kind) override;
    void SendFileReply(WORD dest, const char* id, BYTE answer) override;

    CONFERENCE_INFO ci;
    std::map<int, BOOL> rights;
    std::vector<Record> sent;
    CDlgFileTransfer* dlg = nullptr;
    WORD Id() const { return m_id; }

private:
    Net* m_net;
    WORD m_id;
};

// The conference: a participant list and the records in flight.
class Net {
public:
    FakeUserList users;
    std::deque<Record> queue;
    std::vector<PeerHost*> peers;
    // Added to the sender id of delivered records (the id as another
    // server may hand it, not a multiple of 4).
    WORD srcOffset = 0;

    void Send(WORD src, WORD dest, WORD type, std::vector<BYTE> data) { queue.push_back({src, dest, type, std::move(data)}); }

    // Hands every queued record to its receivers, as the dispatcher does.
    void Deliver()
    {
        while (!queue.empty()) {
            Record r = queue.front();
            queue.pop_front();
            for (PeerHost* p : peers)
                if (p->Id() != r.src && (r.dest == 0 || (r.dest & ~3) == p->Id()) && p->dlg && users.FindUser(p->Id()))
                    Dispatch(*p->dlg, WORD(r.src + srcOffset), r.type, r.data.data(), WORD(r.data.size()));
        }
    }

    static void Dispatch(CDlgFileTransfer& d, WORD src, WORD type, const BYTE* p, WORD n)
    {
        if (n < 38)
            return;
        char id[37] = {};
        memcpy(id, p + 1, 36);
        if (type == 270) {
            if (p[0] == 0 && n >= 43 && size_t(43) + p[42] <= n)
                d.OnFileOffer(p, n, src);
            else if (p[0] == 1)
                d.OnOfferCancelled(id, src);
            else if (p[0] == 2)
                d.OnUploadStarted(id, src);
        } else if (type == 271) {
            if (p[0] == 0)
                d.OnOfferRefused(id, src);
            else if (p[0] == 1)
                d.OnOfferAccepted(id, src);
            else if (p[0] == 2)
                d.OnRecvStopped(id, src);
        }
    }
};

// The offer record as the main window builds it: kind, id, size, name length, name, 0.
inline std::vector<BYTE> OfferRecord(BYTE kind, const char* id, const std::string& name, DWORD size)
{
    std::vector<BYTE> r(kind == 0 ? 44 + name.size() : 38, 0);
    r[0] = kind;
    memcpy(&r[1], id, strnlen(id, 36));
    if (kind == 0) {
        memcpy(&r[38], &size, 4);
        r[42] = BYTE(name.size());
        memcpy(&r[43], name.data(), name.size());
    }
    return r;
}

inline IConfUserList* PeerHost::GetUserList()
{
    return &m_net->users;
}

inline void PeerHost::SendFileOffer(WORD dest, const char* id, const char* name, DWORD size, BYTE kind)
{
    std::string n = name && kind == 0 ? std::string(name, strnlen(name, 255)) : std::string();
    sent.push_back({m_id, dest, 270, OfferRecord(kind, id, n, size)});
    m_net->Send(m_id, dest, 270, sent.back().data);
}

inline void PeerHost::SendFileReply(WORD dest, const char* id, BYTE answer)
{
    std::vector<BYTE> r(38, 0);
    r[0] = answer;
    memcpy(&r[1], id, strnlen(id, 36));
    sent.push_back({m_id, dest, 271, r});
    m_net->Send(m_id, dest, 271, r);
}

inline void Pump()
{
    MSG msg;
    for (int i = 0; i < 10000 && ::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
        if (CWnd::WalkPreTranslateTree(NULL, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

inline std::vector<BYTE> ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::vector<BYTE>& data)
{
    std::ofstream f(p, std::ios::binary);
    f.write((const char*)data.data(), std::streamsize(data.size()));
}

inline std::vector<BYTE> Bytes(size_t n, unsigned seed)
{
    std::vector<BYTE> v(n);
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = BYTE(x >> 16);
    }
    return v;
}

// A fresh folder for one test, removed after it.
class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> n{0};
        path = fs::temp_directory_path() /
               ("velsharing-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    fs::path path;
};

}  // namespace sharingtest
