#include "ConfServerDouble.h"

#include "ServerDoubleNet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace confdouble {

namespace {

void Put16(std::vector<BYTE>& v, WORD x)
{
    v.push_back(BYTE(x));
    v.push_back(BYTE(x >> 8));
}

void Put32(std::vector<BYTE>& v, DWORD x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(BYTE(x >> (8 * i)));
}

template <class T>
void PutRec(std::vector<BYTE>& v, const T& r)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&r);
    v.insert(v.end(), p, p + sizeof(T));
}

void PutBytes(std::vector<BYTE>& v, const BYTE* p, size_t n)
{
    v.insert(v.end(), p, p + n);
}

using serverdouble::Get16;
using serverdouble::Get32;

using serverdouble::WriteAll;

}  // namespace

ConfServerDouble::ConfServerDouble()
{
    memset(&m_info, 0, sizeof(m_info));
    strcpy(m_info.szConfName, "Room");
    // Loopback addresses of the other servers, each with its own port.
    strcpy(m_info.OrvAVSrIP, "127.0.0.1");
    m_info.OrvAVSrvPort = 7001;
    m_info.GwAVPwd = 1001;
    strcpy(m_info.OrvDATASrvIP, "127.0.0.1");
    m_info.GDATASrvPort = 7002;
    m_info.GwDTPwd = 1002;
    strcpy(m_info.OrvFTPSrvIP, "127.0.0.1");
    m_info.GFTPSrvPort = 7003;
    strcpy(m_info.OrvFTPURName, "ftpuser");
    strcpy(m_info.OrvFTPPwd, "ftppass");
    strcpy(m_info.OrvSrnSrvIP, "127.0.0.1");
    m_info.OrvSrnSrvPT = 7004;
    m_info.GwScrnPwd = 1004;
    strcpy(m_info.OrvMdaSrvIP, "127.0.0.1");
    m_info.GwMdaSrvPort = 7005;
    m_info.GwMdaPwd = 1005;
}

ConfServerDouble::~ConfServerDouble()
{
    Stop();
}

bool ConfServerDouble::Listen()
{
    // The same port again when the listener is reopened.
    int fd = serverdouble::ListenLoopback(&m_port);
    if (fd < 0)
        return false;
    m_listenFd = fd;
    return true;
}

WORD ConfServerDouble::Start()
{
    if (m_thread.joinable())
        return m_port;
    if (!serverdouble::OpenWakePipe(m_wake) || !Listen())
        return 0;
    m_thread = std::thread([this] { Run(); });
    return m_port;
}

void ConfServerDouble::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_stop = true;
    }
    Wake();
    m_thread.join();
    for (Conn* c : m_conns) {
        if (c->fd >= 0)
            ::close(c->fd);
        delete c;
    }
    m_conns.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    serverdouble::CloseWakePipe(m_wake);
}

void ConfServerDouble::Wake()
{
    serverdouble::PokeWakePipe(m_wake);
}

// ---- configuration ---------------------------------------------------------------

void ConfServerDouble::SetServerVersion(const std::string& v)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_version = v;
}

void ConfServerDouble::AddServerAddr(const char* ip, WORD port)
{
    std::lock_guard<std::mutex> lk(m_mu);
    ST_SERVER_ADDR s{};
    strncpy(s.szIP, ip, sizeof(s.szIP) - 1);
    s.wPort = port;
    m_servers.push_back(s);
}

void ConfServerDouble::AddUpdateOffer(const ST_UPDATE_SERVER& offer)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_updates.push_back(offer);
}

void ConfServerDouble::AddRoom(DWORD id, const char* name, WORD maxUser, WORD curCount)
{
    std::lock_guard<std::mutex> lk(m_mu);
    ST_CONF_LIST_ITEM r{};
    r.ConfID = id;
    strncpy(r.szConfName, name, sizeof(r.szConfName) - 1);
    r.wMaxUser = maxUser;
    r.wCurCount = curCount;
    m_rooms.push_back(r);
}

void ConfServerDouble::SetRoomBanner(DWORD id, const std::string& text)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_banners[id] = text;
}

void ConfServerDouble::SetRoomBatchSize(int n)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_roomBatch = n > 0 ? n : 1;
}

void ConfServerDouble::AddAccount(const Account& a)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_accounts.push_back(a);
}

void ConfServerDouble::AddRosterUser(const ST_USER_INFO& u, DWORD room)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_roster[u.wUserID] = u;
    m_rosterRoom[u.wUserID] = room;
}

void ConfServerDouble::SetUserBatchSize(int n)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_userBatch = n > 0 ? n : 1;
}

void ConfServerDouble::AddMCU(WORD localId, WORD parentId, const char* name, WORD value)
{
    std::lock_guard<std::mutex> lk(m_mu);
    ST_MCU_INFO m{};
    m.LocalID = localId;
    m.ParentID = parentId;
    strncpy(m.szName, name, sizeof(m.szName) - 1);
    m.wValue = value;
    m_mcus.push_back(m);
}

void ConfServerDouble::SetChairPassword(const BYTE pwd[32])
{
    std::lock_guard<std::mutex> lk(m_mu);
    memcpy(m_chairPwd, pwd, 32);
}

void ConfServerDouble::SetAnswerHeartbeats(bool on)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_answerHeartbeats = on;
}

void ConfServerDouble::SetFloorOpen(bool on)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_floorOpen = on;
}

void ConfServerDouble::SetVersionCountOverride(int n)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_versionCount = n;
}

void ConfServerDouble::SetRoomListResult(WORD result)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_roomListResult = result;
}

void ConfServerDouble::SetLoginResult(WORD result)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_loginResult = result;
}

void ConfServerDouble::SetRoomTotalOverride(int n)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_roomTotal = n;
}

void ConfServerDouble::SetFault(WORD cmdId, Fault f)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_faults[cmdId] = f;
}

void ConfServerDouble::SetRefuseConnections(bool refuse)
{
    std::unique_lock<std::mutex> lk(m_mu);
    m_refuse = refuse;
    Wake();
    // The server thread opens or closes the listener; wait until it did.
    m_cv.wait_for(lk, std::chrono::seconds(5), [&] { return (m_listenFd < 0) == refuse; });
}

void ConfServerDouble::SetHoldAccepts(bool hold)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_hold = hold;
    Wake();
}

// ---- observation and injection -------------------------------------------------------

int ConfServerDouble::RequestCount(WORD cmdId)
{
    std::lock_guard<std::mutex> lk(m_mu);
    auto it = m_reqCount.find(cmdId);
    return it == m_reqCount.end() ? 0 : it->second;
}

bool ConfServerDouble::WaitForRequests(WORD cmdId, int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mu);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return m_reqCount[cmdId] >= count; });
}

std::vector<BYTE> ConfServerDouble::LastRequest(WORD cmdId)
{
    std::lock_guard<std::mutex> lk(m_mu);
    return m_lastReq[cmdId];
}

int ConfServerDouble::OpenConnections()
{
    std::lock_guard<std::mutex> lk(m_mu);
    return int(m_conns.size());
}

bool ConfServerDouble::IsConnected(WORD userId)
{
    std::lock_guard<std::mutex> lk(m_mu);
    for (Conn* c : m_conns)
        if (c->userId == userId && !c->closing)
            return true;
    return false;
}

int ConfServerDouble::AcceptedConnections()
{
    std::lock_guard<std::mutex> lk(m_mu);
    return m_accepted;
}

bool ConfServerDouble::WaitForOpenConnections(int n, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mu);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return int(m_conns.size()) == n; });
}

bool ConfServerDouble::WaitForLoggedIn(int n, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mu);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        int k = 0;
        for (Conn* c : m_conns)
            k += c->userId != 0;
        return k == n;
    });
}

DWORD ConfServerDouble::RoomOf(WORD userId)
{
    std::lock_guard<std::mutex> lk(m_mu);
    for (Conn* c : m_conns)
        if (c->userId == userId && !c->closing)
            return c->room;
    return 0;
}

bool ConfServerDouble::SendRaw(WORD userId, const void* data, size_t len)
{
    std::lock_guard<std::mutex> lk(m_mu);
    Conn* c = userId ? FindConn(userId) : (m_conns.empty() ? nullptr : m_conns.front());
    if (!c || c->fd < 0)
        return false;
    return serverdouble::SendFrame(c->fd, static_cast<const BYTE*>(data), len);
}

bool ConfServerDouble::SendPacket(WORD userId, WORD cmdId, WORD wResult, const std::vector<BYTE>& payload)
{
    std::vector<BYTE> p;
    Put32(p, CONF_PROTOCOL_VERSION);
    Put16(p, cmdId);
    Put16(p, wResult);
    Put16(p, WORD(payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    return SendRaw(userId, p.data(), p.size());
}

bool ConfServerDouble::RelayFrom(WORD srcId, WORD destId, WORD type, const std::vector<BYTE>& payload)
{
    std::vector<BYTE> pl;
    Put16(pl, srcId);
    Put16(pl, destId);
    Put16(pl, type);
    Put16(pl, WORD(payload.size()));
    pl.insert(pl.end(), payload.begin(), payload.end());
    if (destId)
        return SendPacket(destId, CMD_NTF_TRANSMIT_DATA, 0, pl);
    std::vector<WORD> ids;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        auto src = m_rosterRoom.find(srcId);
        for (Conn* c : m_conns)
            if (c->userId && c->userId != srcId && !c->closing &&
                (src == m_rosterRoom.end() || RoomKey(c->room) == RoomKey(src->second)))
                ids.push_back(c->userId);
    }
    bool all = !ids.empty();
    for (WORD id : ids)
        all = SendPacket(id, CMD_NTF_TRANSMIT_DATA, 0, pl) && all;
    return all;
}

void ConfServerDouble::JoinRosterUser(const ST_USER_INFO& u, DWORD room)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_roster[u.wUserID] = u;
    m_rosterRoom[u.wUserID] = room;
    std::vector<BYTE> pl;
    Put16(pl, 1);
    pl.push_back(1);
    PutRec(pl, u);
    Broadcast(room, CMD_NTF_NEW_USER, 0, pl);
}

void ConfServerDouble::LeaveRosterUser(WORD userId)
{
    std::lock_guard<std::mutex> lk(m_mu);
    if (!m_roster.erase(userId))
        return;
    const DWORD room = m_rosterRoom[userId];
    m_rosterRoom.erase(userId);
    std::vector<BYTE> pl;
    Put16(pl, userId);
    pl.push_back(0);
    Broadcast(room, CMD_NTF_USER_LEAVE, 0, pl);
}

void ConfServerDouble::SetRosterSpeak(WORD userId, BYTE status)
{
    std::lock_guard<std::mutex> lk(m_mu);
    ST_USER_INFO* u = FindRoster(userId);
    if (!u)
        return;
    const BYTE previous = u->bSpeakStatus;
    u->bSpeakStatus = status;
    std::vector<BYTE> pl;
    Put16(pl, userId);
    pl.push_back(status);
    Put32(pl, 0);
    pl.push_back(previous);
    Broadcast(m_rosterRoom[userId], CMD_NTF_SPEAK_STATUS, 0, pl);
}

void ConfServerDouble::SetRosterLeading(WORD userId, BYTE status)
{
    std::lock_guard<std::mutex> lk(m_mu);
    ST_USER_INFO* u = FindRoster(userId);
    if (!u)
        return;
    const BYTE previous = u->bLeadingStatus;
    u->bLeadingStatus = status;
    std::vector<BYTE> pl;
    Put16(pl, userId);
    pl.push_back(status);
    pl.push_back(previous);
    Broadcast(m_rosterRoom[userId], CMD_NTF_LEADING_STATUS, 0, pl);
}

std::vector<ST_USER_INFO> ConfServerDouble::Roster()
{
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<ST_USER_INFO> v;
    for (auto& [id, u] : m_roster)
        v.push_back(u);
    return v;
}

std::vector<ST_USER_INFO> ConfServerDouble::RosterOf(DWORD room)
{
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<ST_USER_INFO> v;
    for (auto& [id, u] : m_roster)
        if (FindRosterIn(id, room))
            v.push_back(u);
    return v;
}

BYTE ConfServerDouble::LockState()
{
    std::lock_guard<std::mutex> lk(m_mu);
    return m_info.bLockState;
}

void ConfServerDouble::DropClients()
{
    std::lock_guard<std::mutex> lk(m_mu);
    for (Conn* c : m_conns)
        if (c->fd >= 0)
            ::shutdown(c->fd, SHUT_RDWR);  // the server thread sees the end and cleans up
}

// ---- serving ------------------------------------------------------------------

ConfServerDouble::Conn* ConfServerDouble::FindConn(WORD userId)
{
    // The newest: a participant moved to another room logs in again before
    // his old connection ends.
    for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it)
        if ((*it)->userId == userId && !(*it)->closing)
            return *it;
    return nullptr;
}

ST_USER_INFO* ConfServerDouble::FindRoster(WORD userId)
{
    auto it = m_roster.find(userId);
    return it == m_roster.end() ? nullptr : &it->second;
}

DWORD ConfServerDouble::RoomKey(DWORD room) const
{
    if (m_rooms.empty())
        return 0;
    return room ? room : m_rooms.front().ConfID;
}

ST_USER_INFO* ConfServerDouble::FindRosterIn(WORD userId, DWORD room)
{
    auto r = m_rosterRoom.find(userId);
    if (r == m_rosterRoom.end() || RoomKey(r->second) != RoomKey(room))
        return nullptr;
    return FindRoster(userId);
}

const Account* ConfServerDouble::FindAccount(const char* name)
{
    for (const Account& a : m_accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

void ConfServerDouble::SendFrame(Conn& c, std::vector<BYTE> pkt)
{
    if (c.fd < 0 || c.closing || pkt.size() < 6)
        return;
    WORD cmd = Get16(&pkt[4]);
    Fault f = Fault::None;
    auto it = m_faults.find(cmd);
    if (it != m_faults.end()) {
        f = it->second;
        m_faults.erase(it);
    }
    switch (f) {
    case Fault::Withhold: return;
    case Fault::Short: pkt.resize(pkt.size() < 9 ? pkt.size() : 9); break;
    case Fault::WrongVersion: pkt[0] = CONF_PROTOCOL_VERSION - 1; break;
    case Fault::WrongId: pkt[4] = BYTE(cmd + 1); pkt[5] = BYTE((cmd + 1) >> 8); break;
    default: break;
    }
    size_t len = pkt.size();
    std::vector<BYTE> frame = {BYTE(len), BYTE(len >> 8), BYTE(len >> 16), BYTE(len >> 24)};
    frame.insert(frame.end(), pkt.begin(), pkt.end());
    if (f == Fault::CloseMidStream) {
        WriteAll(c.fd, frame.data(), frame.size() / 2);
        ::shutdown(c.fd, SHUT_RDWR);
        c.closing = true;
        return;
    }
    if (!WriteAll(c.fd, frame.data(), frame.size()))
        c.closing = true;
}

void ConfServerDouble::Send(Conn& c, WORD cmd, WORD wResult, const std::vector<BYTE>& payload)
{
    std::vector<BYTE> p;
    Put32(p, CONF_PROTOCOL_VERSION);
    Put16(p, cmd);
    Put16(p, wResult);
    Put16(p, WORD(payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    SendFrame(c, std::move(p));
}

void ConfServerDouble::Broadcast(DWORD room, WORD cmd, WORD wResult, const std::vector<BYTE>& payload,
                                 const Conn* except)
{
    for (Conn* c : m_conns)
        if (c != except && c->userId != 0 && RoomKey(c->room) == RoomKey(room))
            Send(*c, cmd, wResult, payload);
}

void ConfServerDouble::BroadcastEveryRoom(WORD cmd, WORD wResult, const std::vector<BYTE>& payload)
{
    for (Conn* c : m_conns)
        if (c->userId != 0)
            Send(*c, cmd, wResult, payload);
}

void ConfServerDouble::CloseConn(Conn& c)
{
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = -1;
    c.closing = true;
    if (c.userId) {
        WORD id = c.userId;
        c.userId = 0;
        // Logged in again on another connection (a move to another room):
        // he left this room when that login came.
        if (FindConn(id))
            return;
        m_roster.erase(id);
        m_rosterRoom.erase(id);
        std::vector<BYTE> pl;
        Put16(pl, id);
        pl.push_back(0);
        Broadcast(c.room, CMD_NTF_USER_LEAVE, 0, pl, &c);
    }
}

void ConfServerDouble::Run()
{
    std::vector<BYTE> buf(1 << 16);
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (m_stop)
                return;
            // Apply the listener switches here, where nobody polls the socket.
            if (m_refuse && m_listenFd >= 0) {
                ::close(m_listenFd);
                m_listenFd = -1;
                m_cv.notify_all();
            } else if (!m_refuse && m_listenFd < 0) {
                Listen();
                m_cv.notify_all();
            }
            fds.push_back({m_wake[0], POLLIN, 0});
            fds.push_back({(m_listenFd >= 0 && !m_hold) ? m_listenFd : -1, POLLIN, 0});
            for (Conn* c : m_conns)
                fds.push_back({c->fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;

        std::lock_guard<std::mutex> lk(m_mu);
        if (fds[0].revents)
            serverdouble::DrainWakePipe(m_wake);
        // Accepts may have been held while the poll was running.
        if (fds[1].revents && !m_hold && m_listenFd >= 0) {
            int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Replies go out as several small frames: without this,
                // Nagle and the client's delayed acknowledgement hold
                // each batch back by tens of milliseconds.
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                Conn* c = new Conn;
                c->fd = fd;
                m_conns.push_back(c);
                m_accepted++;
            }
        }
        for (size_t i = 2; i < fds.size(); i++) {
            if (!fds[i].revents)
                continue;
            Conn* c = nullptr;
            for (Conn* k : m_conns)
                if (k->fd == fds[i].fd)
                    c = k;
            if (!c)
                continue;
            ssize_t r = ::recv(c->fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (r < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (r <= 0) {
                c->closing = true;
                continue;
            }
            c->in.insert(c->in.end(), buf.begin(), buf.begin() + r);
            while (!c->closing && c->in.size() >= 4) {
                size_t len = Get32(c->in.data());
                if (len > (1u << 20)) {
                    c->closing = true;
                    break;
                }
                if (c->in.size() < 4 + len)
                    break;
                std::vector<BYTE> pkt(c->in.begin() + 4, c->in.begin() + 4 + len);
                c->in.erase(c->in.begin(), c->in.begin() + 4 + len);
                HandleFrame(*c, pkt.data(), pkt.size());
            }
        }
        // Connections that ended: the others hear of the participant leaving.
        for (size_t i = 0; i < m_conns.size();) {
            if (m_conns[i]->closing) {
                Conn* c = m_conns[i];
                m_conns.erase(m_conns.begin() + i);
                CloseConn(*c);
                delete c;
                i = 0;
            } else {
                i++;
            }
        }
        m_cv.notify_all();
    }
}

void ConfServerDouble::HandleFrame(Conn& c, const BYTE* p, size_t n)
{
    if (n < CONF_PACKET_HEAD_SIZE || Get32(p) != CONF_PROTOCOL_VERSION)
        return;
    WORD cmd = Get16(p + 4);
    m_reqCount[cmd]++;
    m_lastReq[cmd].assign(p, p + n);
    ST_USER_INFO* me = FindRosterIn(c.userId, c.room);
    auto need = [&](size_t k) { return n >= k; };
    // Whose leading or speaking status a request sets, and to what: the
    // sender's own (ownStatus) or, for an award, the named participant's.
    // Null when the sender is not logged in, the award is short or the
    // participant is unknown.
    auto statusTarget = [&](bool award, BYTE ownStatus, WORD* target, BYTE* status) -> ST_USER_INFO* {
        if (!me)
            return nullptr;
        *target = c.userId;
        *status = ownStatus;
        if (award) {
            if (!need(sizeof(ST_REQUEST_USER_STATUS)))
                return nullptr;
            *target = Get16(p + 10);
            *status = p[12];
        }
        return FindRosterIn(*target, c.room);
    };
    std::vector<BYTE> pl;

    switch (cmd) {
    case CMD_REQ_VERSION: {
        char v[12] = {};
        memcpy(v, m_version.data(), std::min(m_version.size(), sizeof(v)));
        PutBytes(pl, reinterpret_cast<BYTE*>(v), sizeof(v));
        pl.push_back(BYTE(m_versionCount >= 0 ? m_versionCount : int(m_servers.size())));
        for (auto& s : m_servers)
            PutRec(pl, s);
        Send(c, cmd, 0, pl);
        break;
    }
    case CMD_REQ_UPDATE_SERVER:
        pl.push_back(BYTE(m_updates.size()));
        for (auto& u : m_updates)
            PutRec(pl, u);
        Send(c, cmd, 0, pl);
        break;
    case CMD_REQ_CONF_LIST: {
        if (!need(sizeof(ST_REQUEST_CONF_LIST)))
            return;
        char name[65] = {};
        memcpy(name, p + 10, 64);
        const Account* a = FindAccount(name);
        if (!a || a->digest.size() != 32 || memcmp(a->digest.data(), p + 74, 32) != 0) {
            // As a server refuses an unknown name or a wrong password: an
            // empty last batch carrying the refusal.
            Send(c, cmd, kWrongAccountListResult, {0, 0, 0, 0, 1});
            break;
        }
        if (m_roomListResult) {
            Send(c, cmd, m_roomListResult, {0, 0, 0, 0, 1});
            break;
        }
        size_t total = m_rooms.size(), at = 0;
        do {
            size_t k = std::min<size_t>(m_roomBatch, total - at);
            std::vector<BYTE> b;
            Put16(b, WORD(k));
            Put16(b, WORD(m_roomTotal >= 0 ? m_roomTotal : int(total)));
            b.push_back(at + k >= total ? 1 : 0);
            for (size_t i = 0; i < k; i++)
                PutRec(b, m_rooms[at + i]);
            Send(c, cmd, 0, b);
            at += k;
        } while (at < total);
        break;
    }
    case CMD_REQ_LOGIN:
        HandleLogin(c, p, n);
        break;
    case CMD_REQ_HEARTBEAT:
        if (m_answerHeartbeats)
            Send(c, CMD_RSP_HEARTBEAT, 0, {});
        break;
    case CMD_REQ_UPDATE_DEVICE:
        if (!me || !need(sizeof(ST_UPDATE_DEVICE)))
            return;
        memcpy(&me->device, p + 12, sizeof(ST_DEVICE_INFO));
        Put16(pl, c.userId);
        PutBytes(pl, p + 12, 6);
        Broadcast(c.room, CMD_NTF_UPDATE_DEVICE, 0, pl, &c);
        if (m_floorOpen && me->device.bHasVideo) {
            // The demo broadcasts every camera the report shows.
            int cams = std::min<int>(me->device.bVideoDevicesCount, 4);
            BYTE bits = BYTE((1u << cams) - 1);
            if (bits && me->bVideoStatus != bits) {
                me->bVideoStatus = bits;
                pl.clear();
                Put16(pl, me->wUserID);
                Put32(pl, 0);
                pl.push_back(bits);
                Broadcast(c.room, CMD_NTF_VIDEO_STATUS, 0, pl);
            }
        }
        break;
    case CMD_REQ_OBTAIN_LEADING:
    case CMD_REQ_ABANDON_LEADING:
    case CMD_REQ_AWARD_LEADING: {
        WORD target;
        BYTE status;
        ST_USER_INFO* u = statusTarget(cmd == CMD_REQ_AWARD_LEADING, cmd == CMD_REQ_OBTAIN_LEADING ? 2 : 0, &target, &status);
        if (!u)
            return;
        // The notification carries the previous status too.
        const BYTE previous = u->bLeadingStatus;
        u->bLeadingStatus = status;
        Put16(pl, target);
        pl.push_back(status);
        pl.push_back(previous);
        Broadcast(c.room, CMD_NTF_LEADING_STATUS, 0, pl);
        break;
    }
    case CMD_REQ_OBTAIN_CHAIR: {
        if (!me || !need(sizeof(ST_REQUEST_OBTAIN_CHAIR)))
            return;
        bool ok = memcmp(p + 10, m_chairPwd, 32) == 0;
        // Only a refusal is answered; a granted chair shows as the user
        // type notification.
        if (!ok) {
            Send(c, CMD_RSP_OBTAIN_CHAIR, 1, {});
            break;
        }
        // One chair at a time: the previous one becomes an ordinary participant.
        for (auto& [id, u] : m_roster)
            if (u.bUserType == 0 && id != c.userId && FindRosterIn(id, c.room)) {
                u.bUserType = 1;
                std::vector<BYTE> q;
                Put16(q, id);
                q.push_back(1);
                Broadcast(c.room, CMD_NTF_USER_TYPE, 0, q);
            }
        me->bUserType = 0;
        Put16(pl, c.userId);
        pl.push_back(0);
        Broadcast(c.room, CMD_NTF_USER_TYPE, 0, pl);
        break;
    }
    case CMD_REQ_ABANDON_CHAIR:
        if (!me || me->bUserType != 0)
            return;
        me->bUserType = 1;
        Put16(pl, c.userId);
        pl.push_back(1);
        Broadcast(c.room, CMD_NTF_USER_TYPE, 0, pl);
        break;
    case CMD_REQ_LOCK_CONF:
    case CMD_REQ_UNLOCK_CONF:
        if (!me || me->bUserType != 0)
            return;  // only the chair locks
        m_info.bLockState = cmd == CMD_REQ_LOCK_CONF ? 1 : 0;
        pl.push_back(m_info.bLockState);
        BroadcastEveryRoom(CMD_NTF_LOCK_CONF, 0, pl);
        break;
    case CMD_REQ_KICK_USER: {
        if (!me || me->bUserType != 0 || !need(sizeof(ST_KICK_USER)))
            return;  // only the chair removes
        WORD target = Get16(p + 10);
        WORD left = Get16(p + 12);
        for (Account& a : m_accounts)
            if (a.userId == target)
                a.barredLeftTime = left ? left : 1;
        PutBytes(pl, p + 10, sizeof(ST_KICK_USER) - 10);
        Broadcast(c.room, CMD_NTF_KICK_USER, 0, pl);
        break;
    }
    case CMD_REQ_TRANSMIT_DATA: {
        if (!me || !need(sizeof(ST_REQUEST_TRANSMIT_DATA)))
            return;
        WORD dest = Get16(p + 10), type = Get16(p + 14), len = Get16(p + 16);
        if (n < sizeof(ST_REQUEST_TRANSMIT_DATA) + len)
            return;
        Put16(pl, c.userId);
        Put16(pl, dest);
        Put16(pl, type);
        Put16(pl, len);
        PutBytes(pl, p + 18, len);
        if (dest == 0) {
            Broadcast(c.room, CMD_NTF_TRANSMIT_DATA, 0, pl, &c);
        } else if (Conn* d = FindConn(dest); d && RoomKey(d->room) == RoomKey(c.room)) {
            Send(*d, CMD_NTF_TRANSMIT_DATA, 0, pl);
        }
        break;
    }
    case CMD_REQ_RECV_VIDEO:
        if (!me || !need(sizeof(ST_REQUEST_RECV_VIDEO)))
            return;
        Put16(pl, Get16(p + 10));
        Put32(pl, 0);
        Send(c, CMD_RSP_RECV_VIDEO, FindRosterIn(Get16(p + 10), c.room) ? 0 : 1, pl);
        break;
    case CMD_REQ_BROADCAST_VIDEO: {
        if (!me || !need(sizeof(ST_REQUEST_USER_STATUS)))
            return;
        ST_USER_INFO* u = FindRosterIn(Get16(p + 10), c.room);
        if (!u)
            return;
        u->bVideoStatus = p[12];
        Put16(pl, u->wUserID);
        Put32(pl, 0);
        pl.push_back(p[12]);
        Broadcast(c.room, CMD_NTF_VIDEO_STATUS, 0, pl);
        break;
    }
    case CMD_REQ_ASK_SPEAK:
    case CMD_REQ_STOP_SPEAK:
    case CMD_REQ_AWARD_SPEAK: {
        WORD target;
        BYTE status;
        ST_USER_INFO* u = statusTarget(cmd == CMD_REQ_AWARD_SPEAK, cmd == CMD_REQ_ASK_SPEAK ? 1 : 0, &target, &status);
        if (!u)
            return;
        const BYTE previous = u->bSpeakStatus;
        u->bSpeakStatus = status;
        Put16(pl, target);
        pl.push_back(status);
        Put32(pl, 0);
        pl.push_back(previous);
        Broadcast(c.room, CMD_NTF_SPEAK_STATUS, 0, pl);
        break;
    }
    case CMD_REQ_CONF_MODE:
        if (!me || !need(sizeof(ST_REQUEST_CONF_MODE)))
            return;
        m_info.bConfMode = p[10];
        pl.push_back(p[10]);
        BroadcastEveryRoom(CMD_NTF_CONF_MODE, 0, pl);
        break;
    case CMD_REQ_GET_CONF_PRIVATEDATA: {
        if (!me || !need(sizeof(ST_REQUEST_GET_CONF_PRIVATEDATA)))
            return;
        WORD off = Get16(p + 10), size = Get16(p + 12);
        if (off > CONF_PRIVATE_DATA_SIZE)
            off = CONF_PRIVATE_DATA_SIZE;
        if (size > CONF_PRIVATE_DATA_SIZE - off)
            size = WORD(CONF_PRIVATE_DATA_SIZE - off);
        pl.push_back(0);
        Put16(pl, off);
        Put16(pl, size);
        PutBytes(pl, m_info.bPrivateData + off, size);
        Send(c, CMD_RSP_GET_CONF_PRIVATEDATA, 0, pl);
        break;
    }
    case CMD_REQ_SET_CONF_PRIVATEDATA: {
        if (!me || !need(sizeof(ST_REQUEST_SET_CONF_PRIVATEDATA)))
            return;
        WORD off = Get16(p + 11), len = Get16(p + 13);
        if (n < sizeof(ST_REQUEST_SET_CONF_PRIVATEDATA) + len || off + len > CONF_PRIVATE_DATA_SIZE)
            return;
        memcpy(m_info.bPrivateData + off, p + 15, len);
        break;
    }
    case CMD_REQ_GET_USER_PRIVATEDATA: {
        if (!me || !need(sizeof(ST_REQUEST_GET_USER_PRIVATEDATA)))
            return;
        ST_USER_INFO* u = FindRosterIn(Get16(p + 10), c.room);
        if (!u)
            return;
        WORD off = Get16(p + 12), size = Get16(p + 14);
        if (off > USER_PRIVATE_DATA_SIZE)
            off = USER_PRIVATE_DATA_SIZE;
        if (size > USER_PRIVATE_DATA_SIZE - off)
            size = WORD(USER_PRIVATE_DATA_SIZE - off);
        Put16(pl, u->wUserID);
        pl.push_back(0);
        Put16(pl, off);
        Put16(pl, size);
        PutBytes(pl, u->bPrivateData + off, size);
        Send(c, CMD_RSP_GET_USER_PRIVATEDATA, 0, pl);
        break;
    }
    case CMD_REQ_SET_USER_PRIVATEDATA: {
        if (!me || !need(sizeof(ST_REQUEST_SET_USER_PRIVATEDATA)))
            return;
        ST_USER_INFO* u = FindRosterIn(Get16(p + 10), c.room);
        WORD off = Get16(p + 13), len = Get16(p + 15);
        if (!u || n < sizeof(ST_REQUEST_SET_USER_PRIVATEDATA) + len || off + len > USER_PRIVATE_DATA_SIZE)
            return;
        memcpy(u->bPrivateData + off, p + 17, len);
        break;
    }
    case CMD_REQ_SET_CONF_CONFIGINFO: {
        if (!me || !need(sizeof(ST_REQUEST_SET_CONF_CONFIGINFO)))
            return;
        WORD off = Get16(p + 12), len = Get16(p + 14);
        if (n < sizeof(ST_REQUEST_SET_CONF_CONFIGINFO) + len || off + len > CONF_CONFIG_INFO_SIZE)
            return;
        memcpy(m_info.bConfigInfo + off, p + 16, len);
        pl.push_back(p[10]);
        pl.push_back(p[11]);
        Put16(pl, off);
        Put16(pl, len);
        PutBytes(pl, p + 16, len);
        BroadcastEveryRoom(CMD_NTF_CONF_CONFIGINFO, 0, pl);
        break;
    }
    default:
        break;  // 356 and anything unknown: no answer
    }
}

void ConfServerDouble::HandleLogin(Conn& c, const BYTE* p, size_t n)
{
    if (n < sizeof(ST_REQUEST_LOGIN) || c.userId)
        return;
    // Withholding the login reply withholds everything that would follow it.
    auto f = m_faults.find(CMD_REQ_LOGIN);
    if (f != m_faults.end() && f->second == Fault::Withhold) {
        m_faults.erase(f);
        return;
    }
    DWORD confId = Get32(p + 11);
    char name[65] = {};
    memcpy(name, p + 15, 64);
    const Account* a = FindAccount(name);
    if (!a || a->digest.size() != 32 || memcmp(a->digest.data(), p + 79, 32) != 0) {
        Send(c, CMD_REQ_LOGIN, kWrongAccountLoginResult, {});
        return;
    }
    if (m_loginResult && m_loginResult != CONF_RESULT_KICKED) {
        Send(c, CMD_REQ_LOGIN, m_loginResult, {});
        return;
    }
    // With a room list, a room outside it does not exist (as a server
    // answers); without one, every id is a room.
    if (!m_rooms.empty() &&
        std::none_of(m_rooms.begin(), m_rooms.end(), [&](const ST_CONF_LIST_ITEM& r) { return r.ConfID == confId; })) {
        Send(c, CMD_REQ_LOGIN, kNoSuchRoomLoginResult, {});
        return;
    }
    if (a->barredLeftTime) {
        Send(c, CMD_REQ_LOGIN, CONF_RESULT_KICKED, {});
        std::vector<BYTE> pl;
        Put16(pl, a->barredLeftTime);
        Send(c, CMD_RSP_KICK_LEFT_TIME, 0, pl);
        return;
    }
    Send(c, CMD_REQ_LOGIN, 0, {});

    ST_USER_INFO me{};
    me.wUserID = a->userId;
    strncpy(me.szUserName, a->name.c_str(), sizeof(me.szUserName) - 1);
    me.bUserType = a->userType;
    // A logged-in client comes through the conference's own MCU (bytes 2..3).
    memcpy(me.bReserved1, &m_info.wMCUID, 2);
    if (m_floorOpen)
        me.bSpeakStatus = 2;
    // Logged in elsewhere still (moved by the chair, the old connection
    // not yet closed): that room hears of him leaving.
    if (auto was = m_rosterRoom.find(me.wUserID);
        was != m_rosterRoom.end() && m_roster.count(me.wUserID) && RoomKey(was->second) != RoomKey(confId)) {
        std::vector<BYTE> left;
        Put16(left, me.wUserID);
        left.push_back(0);
        Broadcast(was->second, CMD_NTF_USER_LEAVE, 0, left, &c);
    }
    m_roster[me.wUserID] = me;
    m_rosterRoom[me.wUserID] = confId;
    c.userId = me.wUserID;
    c.room = confId;

    CONFERENCE_INFO info = m_info;
    info.dwConfeID = confId;
    // The conference carries the name its room has in the room list.
    for (const auto& r : m_rooms)
        if (r.ConfID == confId) {
            memcpy(info.szConfName, r.szConfName, sizeof(info.szConfName));
            info.szConfName[sizeof(info.szConfName) - 1] = 0;
        }
    if (auto b = m_banners.find(confId); b != m_banners.end()) {
        size_t n = std::min<size_t>(b->second.size(), 255);
        info.bPrivateData[13] = BYTE(n);
        memcpy(info.bPrivateData + 14, b->second.data(), n);
        info.bPrivateData[14 + n] = 0;
    }
    info.wUserID = me.wUserID;
    info.bUserType = me.bUserType;
    // Each participant's own number (the whiteboard login's user id) and
    // screen key, as a server hands them out.
    info.dwUserNumber = me.wUserID;
    info.GwScrnPwd = ScreenKeyOf(m_info.GwScrnPwd, me.wUserID);
    std::vector<BYTE> pl;
    PutRec(pl, info);
    Send(c, CMD_RSP_CONF_INFO, 0, pl);

    pl.clear();
    Put16(pl, WORD(m_mcus.size()));
    for (auto& m : m_mcus)
        PutRec(pl, m);
    Send(c, CMD_NTF_MCU_LIST, 0, pl);

    // The participants of this room only.
    std::vector<ST_USER_INFO> all;
    for (auto& [id, u] : m_roster)
        if (FindRosterIn(id, confId))
            all.push_back(u);
    for (size_t at = 0; at < all.size();) {
        size_t k = std::min<size_t>(m_userBatch, all.size() - at);
        pl.clear();
        Put16(pl, WORD(k));
        pl.push_back(at + k >= all.size() ? 1 : 0);
        for (size_t i = 0; i < k; i++)
            PutRec(pl, all[at + i]);
        Send(c, CMD_NTF_NEW_USER, 0, pl);
        at += k;
    }

    pl.clear();
    Put16(pl, 1);
    pl.push_back(1);
    PutRec(pl, me);
    Broadcast(confId, CMD_NTF_NEW_USER, 0, pl, &c);
    if (m_floorOpen) {
        pl.clear();
        Put16(pl, me.wUserID);
        pl.push_back(2);
        Put32(pl, 0);
        pl.push_back(0);
        Broadcast(confId, CMD_NTF_SPEAK_STATUS, 0, pl);
    }
}

}  // namespace confdouble
