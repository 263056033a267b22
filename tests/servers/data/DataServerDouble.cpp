#include "DataServerDouble.h"

#include "ServerDoubleNet.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace datadouble {

using serverdouble::Get16;
using serverdouble::Get32;

namespace {

uint64_t NowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::vector<uint8_t> Packet(uint16_t cmd, uint16_t result, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> p(10 + body.size());
    p[0] = 0x01;
    p[1] = 0x88;
    p[4] = uint8_t(cmd);
    p[5] = uint8_t(cmd >> 8);
    p[6] = uint8_t(result);
    p[7] = uint8_t(result >> 8);
    p[8] = uint8_t(body.size());
    p[9] = uint8_t(body.size() >> 8);
    if (!body.empty())
        memcpy(p.data() + 10, body.data(), body.size());
    return p;
}

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

void PutBytes(std::vector<uint8_t>& v, const uint8_t* p, size_t n)
{
    v.insert(v.end(), p, p + n);
}

// One whiteboard record of a record area, as the history needs it.
struct RecordInfo {
    uint8_t kind = 0;
    uint32_t view = 0;  // 0 for the zoom, which names no board
    uint8_t op = 0;     // the drawing operation of kind 1
};

// The records of an area; false when the area does not parse whole.
bool ParseArea(const uint8_t* p, size_t n, std::vector<RecordInfo>* out)
{
    size_t pos = 0;
    while (pos < n) {
        const uint8_t* r = p + pos;
        const size_t left = n - pos;
        RecordInfo ri;
        ri.kind = r[0];
        size_t size = 0;
        switch (r[0]) {
        case 1:
            size = left >= 7 ? 7 + size_t(Get16(r + 5)) : 0;
            if (size > 7 && left >= 8)
                ri.op = r[7];
            break;
        case 2:
            size = left >= 56 ? 56 + size_t(r[53]) + r[54] + r[55] : 0;
            break;
        case 3:
        case 4:
        case 5:
            size = 5;
            break;
        case 6:
            size = 7;
            break;
        case 0xD0:
            size = 24;
            break;
        default:
            return false;
        }
        if (size == 0 || size > left)
            return false;
        if (ri.kind != 5)
            ri.view = Get32(r + 1);
        out->push_back(ri);
        pos += size;
    }
    return true;
}

// Whether a kept area is one record that a newer one makes useless: the
// same kind (and board, and for kind 1 the scroll op) as `newer`.
bool Superseded(const std::vector<uint8_t>& kept, const RecordInfo& newer)
{
    std::vector<RecordInfo> r;
    if (!ParseArea(kept.data(), kept.size(), &r) || r.size() != 1)
        return false;
    if (r[0].kind != newer.kind)
        return false;
    switch (newer.kind) {
    case 4:
    case 5:
        return true;  // one board is selected, one zoom holds
    case 6:
        return r[0].view == newer.view;
    case 1:
        return newer.op == 5 && r[0].op == 5 && r[0].view == newer.view;  // the last scroll position
    default:
        return false;
    }
}

}  // namespace

DataServerDouble::DataServerDouble() = default;

DataServerDouble::~DataServerDouble()
{
    Stop();
}

uint16_t DataServerDouble::Start()
{
    m_t0 = NowMs();
    uint16_t port = 0;
    m_listenFd = serverdouble::ListenLoopback(&port);
    if (m_listenFd < 0 || !serverdouble::OpenWakePipe(m_wake))
        return 0;
    m_port = port;
    m_thread = std::thread([this] { Run(); });
    return m_port;
}

void DataServerDouble::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_thread.joinable())
            return;
        m_stop = true;
    }
    Wake();
    m_thread.join();
    for (auto& [fd, c] : m_clients)
        ::close(c.fd);
    m_clients.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    serverdouble::CloseWakePipe(m_wake);
}

void DataServerDouble::Wake()
{
    serverdouble::PokeWakePipe(m_wake);
}

#define SWITCH(body)                               \
    {                                              \
        std::lock_guard<std::mutex> lock(m_mu);    \
        body;                                      \
    }                                              \
    Wake();

void DataServerDouble::SetLoginResult(uint16_t r) { SWITCH(m_loginResult = r) }
void DataServerDouble::SetRelayAsWBData2(bool on) { SWITCH(m_wbdata2 = on) }
void DataServerDouble::SetRefuseConnections(bool on)
{
    SWITCH(m_refuse = on)
    // Applied by the serving thread; return once it is.
    std::unique_lock<std::mutex> lock(m_mu);
    m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_listening == !on || m_stop; });
}
void DataServerDouble::CloseAllLinks() { SWITCH(m_closeAll = true) }
void DataServerDouble::CloseLink(int client) { SWITCH(m_toClose.push_back(client)) }
void DataServerDouble::RefuseNext(uint16_t command, uint16_t result) { SWITCH(m_refuseNext[command] = result) }
void DataServerDouble::SetRelayOnlyFrom(uint32_t userId) { SWITCH(m_relayOnly = userId) }
void DataServerDouble::SetReplayOnLogin(bool on) { SWITCH(m_replay = on) }
void DataServerDouble::SetList(int kind, const std::vector<uint8_t>& bytes) { SWITCH(m_lists[kind ? 1 : 0] = bytes) }
void DataServerDouble::SetChunkSize(size_t n) { SWITCH(m_chunk = n ? n : 1) }
void DataServerDouble::SetFileServerPort(uint16_t port) { SWITCH(m_serverList = "127.0.0.1:" + std::to_string(port) + ":0;") }
void DataServerDouble::SetServerList(const std::string& list) { SWITCH(m_serverList = list.substr(0, 200)) }
void DataServerDouble::RestartListAfter(int chunks) { SWITCH(m_restartAfter = chunks) }
void DataServerDouble::SendRaw(int client, const std::vector<uint8_t>& p) { SWITCH(m_raw.emplace_back(client, p)) }
void DataServerDouble::SendToAllRaw(const std::vector<uint8_t>& p) { SWITCH(m_raw.emplace_back(0, p)) }

std::vector<LoggedPacket> DataServerDouble::Log() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_log;
}

int DataServerDouble::CountFromClients(uint16_t command) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    int n = 0;
    for (const LoggedPacket& l : m_log)
        n += l.fromClient && l.command == command;
    return n;
}

std::vector<std::vector<uint8_t>> DataServerDouble::History(uint32_t meeting) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_history.find(meeting);
    return it == m_history.end() ? std::vector<std::vector<uint8_t>>() : it->second;
}

int DataServerDouble::Connected() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return int(m_clients.size());
}

bool DataServerDouble::WaitFor(const std::function<bool()>& pred, int timeoutMs) const
{
    // pred may call the double's own getters, so it runs without the lock;
    // the short wait bounds a notification missed in between.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred())
            return true;
        std::unique_lock<std::mutex> lock(m_mu);
        if (std::chrono::steady_clock::now() > end)
            return false;
        m_cv.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void DataServerDouble::Record(int client, bool fromClient, const uint8_t* p, size_t n)
{
    LoggedPacket l{NowMs() - m_t0, client, fromClient, n >= 6 ? Get16(p + 4) : uint16_t(0),
                   n >= 8 ? Get16(p + 6) : uint16_t(0), n};
    m_log.push_back(l);
    if (fromClient && n >= 6) {
        m_lastFromClient[l.command].assign(p, p + n);
        m_allFromClient[{client, l.command}].emplace_back(p, p + n);
    }
    m_cv.notify_all();
}

std::vector<uint8_t> DataServerDouble::LastFromClient(uint16_t command) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_lastFromClient.find(command);
    return it == m_lastFromClient.end() ? std::vector<uint8_t>() : it->second;
}

std::vector<std::vector<uint8_t>> DataServerDouble::AllFromClient(int client, uint16_t command) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_allFromClient.find({client, command});
    return it == m_allFromClient.end() ? std::vector<std::vector<uint8_t>>() : it->second;
}

void DataServerDouble::Queue(Client& c, const std::vector<uint8_t>& packet)
{
    Record(c.id, false, packet.data(), packet.size());
    uint32_t n = uint32_t(packet.size());
    uint8_t hdr[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    c.out.insert(c.out.end(), hdr, hdr + 4);
    c.out.insert(c.out.end(), packet.begin(), packet.end());
}

uint16_t DataServerDouble::TakeRefusal(uint16_t command)
{
    auto it = m_refuseNext.find(command);
    if (it == m_refuseNext.end())
        return 0;
    uint16_t r = it->second;
    m_refuseNext.erase(it);
    return r;
}

void DataServerDouble::Relay(Client& from, const std::vector<uint8_t>& packet)
{
    for (auto& [fd, c] : m_clients)
        if (&c != &from && c.loggedIn && c.meeting == from.meeting)
            Queue(c, packet);
}

void DataServerDouble::Keep(uint32_t meeting, const uint8_t* area, size_t n)
{
    std::vector<RecordInfo> recs;
    if (!ParseArea(area, n, &recs) || recs.empty())
        return;  // the clients drop what does not parse; so does the history
    std::vector<std::vector<uint8_t>>& h = m_history[meeting];
    if (recs.size() == 1) {
        const RecordInfo& r = recs[0];
        if (r.kind == 0xD0)
            return;  // a pointer position is of the moment
        if (r.kind == 3) {
            // A closed board leaves the history with every record of it.
            std::erase_if(h, [&](const std::vector<uint8_t>& kept) {
                std::vector<RecordInfo> k;
                if (!ParseArea(kept.data(), kept.size(), &k))
                    return false;
                return std::all_of(k.begin(), k.end(),
                                   [&](const RecordInfo& x) { return x.kind != 5 && x.view == r.view; });
            });
            return;
        }
        std::erase_if(h, [&](const std::vector<uint8_t>& kept) { return Superseded(kept, r); });
    }
    h.emplace_back(area, area + n);
}

void DataServerDouble::Replay(Client& c)
{
    auto it = m_history.find(c.meeting);
    if (it == m_history.end())
        return;
    for (const std::vector<uint8_t>& area : it->second) {
        std::vector<uint8_t> body;
        if (m_wbdata2) {
            body.assign(8, 0);
            Put16(body, uint16_t(area.size()));
            PutBytes(body, area.data(), area.size());
            Queue(c, Packet(0x8213, 0, body));
        } else {
            Put16(body, uint16_t(area.size()));
            PutBytes(body, area.data(), area.size());
            Queue(c, Packet(0x8201, 0, body));
        }
    }
}

void DataServerDouble::SendList(Client& c)
{
    int chunksLeft = m_restartAfter;
    m_restartAfter = -1;
    for (int kind : {1, 0}) {
        const std::vector<uint8_t>& list = m_lists[kind];
        if (kind == 0 && list.empty())
            break;
        for (size_t pos = 0; pos < list.size() || (list.empty() && pos == 0);) {
            if (chunksLeft == 0) {
                pos = 0;  // start over: a new list at offset 0
                chunksLeft = -1;
            }
            size_t m = std::min(m_chunk, list.size() - pos);
            std::vector<uint8_t> body;
            Put32(body, uint32_t(list.size()));
            Put32(body, uint32_t(pos));
            Put16(body, uint16_t(m));
            PutBytes(body, list.data() + pos, m);
            Queue(c, Packet(0x9509, 0, body));
            if (chunksLeft > 0)
                --chunksLeft;
            pos += m;
            if (list.empty())
                break;
        }
    }
}

void DataServerDouble::Handle(Client& c, const uint8_t* p, size_t n)
{
    Record(c.id, true, p, n);
    if (n < 10 || n != size_t(Get16(p + 8)) + 10)
        return;
    uint16_t cmd = Get16(p + 4);
    std::vector<uint8_t> body;
    switch (cmd) {
    case 0x8108: {
        if (n < 22)
            return;
        uint16_t r = m_loginResult ? m_loginResult : TakeRefusal(cmd);
        if (r == 0) {
            c.loggedIn = true;
            c.meeting = Get32(p + 10);
            c.user = Get32(p + 14);
        }
        Queue(c, Packet(0x8208, r, {}));
        if (r == 0 && m_replay)
            Replay(c);
        return;
    }
    case 0x8338:
        Queue(c, Packet(0x8338, 0, {}));
        return;
    case 0x8101: {
        if (!c.loggedIn || n < 12 || (m_relayOnly && c.user != m_relayOnly))
            return;
        Keep(c.meeting, p + 12, std::min<size_t>(Get16(p + 10), n - 12));
        if (m_wbdata2) {
            body.assign(8, 0);
            PutBytes(body, p + 10, n - 10);
            Relay(c, Packet(0x8213, 0, body));
        } else {
            Relay(c, Packet(0x8201, 0, std::vector<uint8_t>(p + 10, p + n)));
        }
        return;
    }
    case 0x8103: {
        if (n < 43 || n < size_t(43) + p[42])
            return;
        uint16_t r = TakeRefusal(cmd);
        uint8_t fileId[16] = {};
        uint32_t id = m_nextFileId++;
        memcpy(fileId, &id, 4);
        std::string path = m_serverList;
        if (p[34])
            path += "/files/" + std::to_string(id);
        body.push_back(p[10]);                 // list kind
        body.push_back(1);                     // answer
        PutBytes(body, p + 11, 2);             // task key
        PutBytes(body, p + 17, 16);            // parent folder
        PutBytes(body, fileId, 16);
        Put32(body, 6749);
        body.push_back(uint8_t(path.size()));
        PutBytes(body, reinterpret_cast<const uint8_t*>(path.data()), path.size());
        Queue(c, Packet(0x8203, r, body));
        if (r == 0 && p[10] == 0 && c.loggedIn) {
            std::vector<uint8_t> notice;
            notice.push_back(0);
            notice.push_back(2);
            Put16(notice, 0);
            PutBytes(notice, p + 17, 16);
            PutBytes(notice, fileId, 16);
            Put32(notice, 0);
            notice.push_back(p[42]);
            PutBytes(notice, p + 43, p[42]);
            Relay(c, Packet(0x8203, 0, notice));
        }
        return;
    }
    case 0x8501:
    case 0x8503:
    case 0x8505:
        PutBytes(body, p + 10, n - 10);
        Queue(c, Packet(uint16_t(cmd + 0x1000), TakeRefusal(cmd), body));
        return;
    case 0x8507: {
        if (n < 28 || n < size_t(28) + p[27])
            return;
        uint8_t newId[16] = {0xF0};
        uint32_t id = m_nextFileId++;
        memcpy(newId + 1, &id, 4);
        body.push_back(p[10]);
        PutBytes(body, newId, 16);
        PutBytes(body, p + 11, 16);
        body.push_back(p[27]);
        PutBytes(body, p + 28, p[27]);
        Queue(c, Packet(0x9507, TakeRefusal(cmd), body));
        return;
    }
    case 0x8509: {
        uint16_t r = TakeRefusal(cmd);
        if (r)
            Queue(c, Packet(0x9509, r, {}));
        else
            SendList(c);
        return;
    }
    default:
        return;
    }
}

bool DataServerDouble::Flush(Client& c)
{
    ssize_t w = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
    if (w > 0) {
        c.outPos += size_t(w);
        if (c.outPos == c.out.size()) {
            c.out.clear();
            c.outPos = 0;
        }
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        CloseClient(c);
        return false;
    }
    return true;
}

void DataServerDouble::CloseClient(Client& c)
{
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
    c.fd = -1;
}

void DataServerDouble::Run()
{
    std::vector<uint8_t> rbuf(65536 + 4);
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            if (m_stop)
                return;
            // Switches that act on sockets run here, between polls.
            if (m_refuse && m_listenFd >= 0) {
                ::close(m_listenFd);
                m_listenFd = -1;
            } else if (!m_refuse && m_listenFd < 0) {
                uint16_t port = m_port;
                m_listenFd = serverdouble::ListenLoopback(&port);
            }
            if (m_listening != (m_listenFd >= 0)) {
                m_listening = m_listenFd >= 0;
                m_cv.notify_all();
            }
            for (auto& [fd, c] : m_clients)
                if (m_closeAll || std::find(m_toClose.begin(), m_toClose.end(), c.id) != m_toClose.end())
                    CloseClient(c);
            m_closeAll = false;
            m_toClose.clear();
            for (auto& [client, pkt] : m_raw)
                for (auto& [fd, c] : m_clients)
                    if (c.fd >= 0 && (client == 0 || c.id == client))
                        Queue(c, pkt);
            m_raw.clear();
            for (auto it = m_clients.begin(); it != m_clients.end();) {
                if (it->second.fd < 0) {
                    it = m_clients.erase(it);
                    m_cv.notify_all();
                } else {
                    ++it;
                }
            }
            fds.push_back({m_wake[0], POLLIN, 0});
            if (m_listenFd >= 0)
                fds.push_back({m_listenFd, POLLIN, 0});
            for (auto& [fd, c] : m_clients)
                fds.push_back({c.fd, short(POLLIN | (c.out.size() > c.outPos ? POLLOUT : 0)), 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        std::lock_guard<std::mutex> lock(m_mu);
        serverdouble::DrainWakePipe(m_wake);
        for (const pollfd& pf : fds) {
            if (!pf.revents || pf.fd == m_wake[0])
                continue;
            if (pf.fd == m_listenFd) {
                int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    // Small packets go out at once, as from the real server.
                    int one = 1;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    Client c;
                    c.fd = fd;
                    c.id = m_nextId++;
                    m_clients[fd] = std::move(c);
                    m_accepted++;
                    m_cv.notify_all();
                }
                continue;
            }
            auto it = m_clients.find(pf.fd);
            if (it == m_clients.end())
                continue;
            Client& c = it->second;
            if ((pf.revents & POLLOUT) && !Flush(c))
                continue;
            if (pf.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t r = ::recv(c.fd, rbuf.data(), rbuf.size(), 0);
                if (r <= 0) {
                    if (r == 0 || (errno != EAGAIN && errno != EINTR))
                        CloseClient(c);
                    continue;
                }
                c.in.insert(c.in.end(), rbuf.begin(), rbuf.begin() + r);
                size_t pos = 0;
                while (c.in.size() - pos >= 4) {
                    uint32_t len = Get32(c.in.data() + pos);
                    if (len > 1u << 20) {  // not our framing
                        CloseClient(c);
                        break;
                    }
                    if (c.in.size() - pos - 4 < len)
                        break;
                    Handle(c, c.in.data() + pos + 4, len);
                    pos += 4 + len;
                }
                if (c.fd >= 0)
                    c.in.erase(c.in.begin(), c.in.begin() + long(pos));
            }
        }
        // What the packets just handled queued goes out now, as a server
        // relays at once; the next poll sends what the sockets did not take.
        for (auto& [fd, c] : m_clients)
            if (c.fd >= 0 && c.out.size() > c.outPos)
                Flush(c);
    }
}

}  // namespace datadouble
