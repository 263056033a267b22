// Shared pieces of the conference manager tests: a double with a known
// configuration, a recording observer and a poll loop with a deadline.
#pragma once

#include "ConfManager.h"
#include "ConfServerDouble.h"
#include "TestWait.h"
#include "platform_test.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace conftest {

// MD5 digests as 32 hex characters (the client never sees the password).
inline const char kAliceDigest[] = "0123456789abcdef0123456789abcdef";
inline const char kBobDigest[] = "fedcba9876543210fedcba9876543210";
inline const BYTE kChairPwd[32] = {'c', 'h', 'a', 'i', 'r', '-', 's', 'e', 'c', 'r', 'e', 't'};
inline constexpr WORD kAliceId = 101;   // chair
inline constexpr WORD kBobId = 102;
inline constexpr WORD kCarolId = 103;   // barred
inline constexpr DWORD kRoomId = 5001;

inline ST_USER_INFO RosterUser(WORD id, const char* name, BYTE type)
{
    ST_USER_INFO u{};
    u.wUserID = id;
    strncpy(u.szUserName, name, sizeof(u.szUserName) - 1);
    u.bUserType = type;
    return u;
}

// Accounts, rooms, MCUs and three participants that are not clients.
inline void ConfigureDouble(confdouble::ConfServerDouble& d)
{
    d.SetServerVersion("2.7.1102");
    d.AddServerAddr("127.0.0.1", 6001);
    d.AddServerAddr("127.0.0.2", 6002);
    d.AddAccount({"alice", kAliceDigest, kAliceId, 0, 0});
    d.AddAccount({"bob", kBobDigest, kBobId, 1, 0});
    d.AddAccount({"carol", kAliceDigest, kCarolId, 1, 300});
    d.SetChairPassword(kChairPwd);
    for (int i = 0; i < 5; i++)
        d.AddRoom(kRoomId + i, ("room " + std::to_string(i)).c_str(), 16, WORD(i));
    d.SetRoomBatchSize(2);
    d.AddMCU(1, 0, "root", 10);
    d.AddMCU(2, 1, "branch", 11);
    for (WORD id : {WORD(7), WORD(50), WORD(300)}) {
        ST_USER_INFO u{};
        u.wUserID = id;
        snprintf(u.szUserName, sizeof(u.szUserName), "guest%d", id);
        u.bUserType = 1;
        u.device.bHasAudio = 1;
        u.bPrivateData[0] = BYTE(id);
        d.AddRosterUser(u);
    }
    d.SetUserBatchSize(2);
}

// A port on which nothing listens: bound, never listening, so a connect is refused.
struct RefusedPort {
    int fd = -1;
    WORD port = 0;
    RefusedPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RefusedPort() { ::close(fd); }
};

inline ST_SERVER_ADDR Addr(const char* ip, WORD port)
{
    ST_SERVER_ADDR s{};
    strncpy(s.szIP, ip, sizeof(s.szIP) - 1);
    s.wPort = port;
    return s;
}

// Polls until pred holds, at most realMs of real time. The clock that the
// manager reads may be the manual one; the deadline is real time.
inline bool PollUntil(IConfManager* m, const std::function<bool()>& pred, int realMs = veltest::kWaitMs)
{
    return veltest::WaitUntil(pred, realMs, [m] { m->Poll(); });
}

struct RecordingSink : IConfManagerSink, IConfUserListSink {
    std::vector<std::string> calls;
    std::vector<BYTE> lastData;
    std::string kickReason;

    void Add(const std::string& s) { calls.push_back(s); }
    static std::string N(long v) { return std::to_string(v); }

    void OnLockConf(BYTE b) override { Add("lock " + N(b)); }
    void OnKicked(WORD left, const char* reason) override
    {
        kickReason = reason;
        Add("kicked " + N(left));
    }
    void OnTransmitData(WORD src, WORD dst, WORD type, const BYTE* p, WORD len) override
    {
        lastData.assign(p, p + len);
        Add("data " + N(src) + " " + N(dst) + " " + N(type) + " " + N(len));
    }
    void OnRecvVideoResult(WORD u, WORD r, DWORD v) override { Add("recvvideo " + N(u) + " " + N(r) + " " + N(v)); }
    void OnVideoStatus(WORD u, WORD r, BYTE s, DWORD v) override
    {
        Add("video " + N(u) + " " + N(r) + " " + N(s) + " " + N(v));
    }
    void OnSpeakStatus(WORD u, BYTE s, BYTE e, DWORD v) override
    {
        Add("speak " + N(u) + " " + N(s) + " " + N(e) + " " + N(v));
    }
    void OnObtainChairReply() override { Add("chair"); }
    void OnConfMode(BYTE m) override { Add("mode " + N(m)); }
    void OnConfPrivateData(WORD o, WORD l, const BYTE* p) override
    {
        lastData.assign(p, p + l);
        Add("confdata " + N(o) + " " + N(l));
    }
    void OnUserPrivateData(WORD u, WORD o, WORD l, const BYTE* p) override
    {
        lastData.assign(p, p + l);
        Add("userdata " + N(u) + " " + N(o) + " " + N(l));
    }
    void OnConfConfigInfo(WORD o, WORD l, const BYTE* p) override
    {
        lastData.assign(p, p + l);
        Add("config " + N(o) + " " + N(l));
    }
    void OnMCUList(ST_MCU_INFO* p, DWORD n) override { Add("mcu " + N(n) + " " + N(n ? p[0].LocalID : 0)); }
    void OnDisconnected() override { Add("disconnected"); }

    void OnAddUser(ST_USER_INFO* u) override { Add("+user " + N(u->wUserID)); }
    void OnRemoveUser(WORD id, BYTE v) override { Add("-user " + N(id) + " " + N(v)); }
    void OnUpdateDevice(ST_USER_INFO* u) override { Add("device " + N(u->wUserID)); }
    void OnLeadingStatus(WORD id, BYTE s, BYTE e) override { Add("leading " + N(id) + " " + N(s) + " " + N(e)); }
    void OnUserType(WORD id, BYTE t) override { Add("type " + N(id) + " " + N(t)); }
};

inline void Put16(std::vector<BYTE>& v, WORD x)
{
    v.push_back(BYTE(x));
    v.push_back(BYTE(x >> 8));
}

inline void Put32(std::vector<BYTE>& v, DWORD x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(BYTE(x >> (8 * i)));
}

}  // namespace conftest
