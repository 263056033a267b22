// tcpwire over POSIX sockets. Framing: 4-byte little-endian length, then the
// bytes. Each connection reads the socket into a 64 KB buffer, one recv at a
// time, and cuts the frames out of it; a frame wholly inside the buffer is
// handed over from there, a longer one is gathered in the connection's
// message store (its large remainder read straight into it). A receive that
// times out halfway through a message loses nothing: the next receive goes
// on where it stopped. Messages longer than kMaxMessage mean a broken or
// foreign stream and end the link.
#include "tcpwire.h"

#include "critsec.h"
#include "platform_internal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kMaxMessage = 16u * 1024 * 1024;
constexpr int kMaxGather = 64;  // messages in one tcpwire_send_parts
constexpr size_t kInBuffer = 64 * 1024;
// Connecting is bounded in real time, like the system's own connect.
constexpr int kConnectTimeoutMs = 20000;

// Winsock error codes handed to callers that ask for the last error.
constexpr int kWsaEInval = 10022;
constexpr int kWsaENotSock = 10038;
constexpr int kWsaEConnReset = 10054;
constexpr int kWsaENotConn = 10057;

struct Conn {
    std::atomic<int> fd{-1};
    std::atomic<bool> shut{false};
    CStdMutex sendLock;  // one sender at a time: a message's parts go out together
    CStdMutex recvLock;
    // Message being read.
    uint8_t hdr[4] GUARDED_BY(recvLock) = {};
    int hdrGot GUARDED_BY(recvLock) = 0;
    uint32_t msgLen GUARDED_BY(recvLock) = 0;
    uint32_t bodyGot GUARDED_BY(recvLock) = 0;
    std::vector<uint8_t> body GUARDED_BY(recvLock);
    const uint8_t* msg GUARDED_BY(recvLock) = nullptr;  // the whole message once Pump has returned 1
    bool broken GUARDED_BY(recvLock) = false;
    // Bytes read from the socket and not yet cut into frames: in[inPos, inEnd).
    std::unique_ptr<uint8_t[]> in GUARDED_BY(recvLock);
    size_t inPos GUARDED_BY(recvLock) = 0;
    size_t inEnd GUARDED_BY(recvLock) = 0;

    ~Conn()
    {
        int f = fd.load();
        if (f >= 0)
            ::close(f);
    }
};

struct Table {
    CStdMutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<Conn>> conns GUARDED_BY(lock);
    uint32_t next GUARDED_BY(lock) = 1;
    std::atomic<int> startups{0};
};

Table& TheTable()
{
    static Table* t = new Table;  // lives to process end; handles may outlive statics
    return *t;
}

std::shared_ptr<Conn> Find(uint32_t handle)
{
    if (!handle)
        return nullptr;
    Table& t = TheTable();
    CMutexScope g(t.lock);
    auto it = t.conns.find(handle);
    return it == t.conns.end() ? nullptr : it->second;
}

void Shut(Conn& c)
{
    c.shut = true;
    int f = c.fd.load();
    if (f >= 0)
        ::shutdown(f, SHUT_RDWR);
}

bool Resolve(const char* host, in_addr* out)
{
    if (!host || !*host)
        return false;
    if (inet_pton(AF_INET, host, out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// Cuts the current message out of the buffer, reading the socket when the
// buffer is used up. 1: the whole message is at c.msg (c.msgLen bytes);
// 0: would block; -1: closed or broken.
int Pump(Conn& c, int fd) REQUIRES(c.recvLock)
{
    if (!c.in)
        c.in.reset(new uint8_t[kInBuffer]);
    for (;;) {
        size_t avail = c.inEnd - c.inPos;
        if (c.hdrGot < 4) {
            if (avail > 0) {
                size_t n = std::min<size_t>(4 - (size_t)c.hdrGot, avail);
                memcpy(c.hdr + c.hdrGot, c.in.get() + c.inPos, n);
                c.inPos += n;
                c.hdrGot += (int)n;
                if (c.hdrGot == 4) {
                    c.msgLen = (uint32_t)c.hdr[0] | (uint32_t)c.hdr[1] << 8 | (uint32_t)c.hdr[2] << 16 |
                               (uint32_t)c.hdr[3] << 24;
                    if (c.msgLen > kMaxMessage)
                        return -1;
                    c.bodyGot = 0;
                }
                continue;
            }
        } else if (c.bodyGot == 0 && avail >= c.msgLen) {
            // Wholly in the buffer: no copy until the caller's.
            c.msg = c.in.get() + c.inPos;
            c.inPos += c.msgLen;
            return 1;
        } else if (c.bodyGot < c.msgLen) {
            if (c.body.size() < c.msgLen)
                c.body.resize(c.msgLen);
            if (avail > 0) {
                size_t n = std::min<size_t>(c.msgLen - c.bodyGot, avail);
                memcpy(c.body.data() + c.bodyGot, c.in.get() + c.inPos, n);
                c.inPos += n;
                c.bodyGot += (uint32_t)n;
                continue;
            }
        } else {
            c.msg = c.body.data();
            return 1;
        }
        // The buffer is used up: one recv, into the buffer or, for a large
        // remainder of a message, straight into its store.
        c.inPos = c.inEnd = 0;
        uint8_t* dst = c.in.get();
        size_t want = kInBuffer;
        const bool direct = c.hdrGot == 4 && c.msgLen - c.bodyGot >= kInBuffer;
        if (direct) {
            dst = c.body.data() + c.bodyGot;
            want = c.msgLen - c.bodyGot;
        }
        ssize_t n = ::recv(fd, dst, want, 0);
        if (n == 0)
            return -1;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            return -1;
        }
        if (direct)
            c.bodyGot += (uint32_t)n;
        else
            c.inEnd = (size_t)n;
    }
}

int Receive(uint32_t handle, void* buf, int cap, uint32_t timeoutMs)
{
    std::shared_ptr<Conn> c = Find(handle);
    if (!c || !buf || cap <= 0)
        return -1;
    CMutexScope g(c->recvLock);
    int fd = c->fd.load();
    if (fd < 0 || c->broken)
        return -1;
    // The clock is read only once a wait is needed: a message already in
    // the buffer costs no clock read.
    uint64_t deadline = 0;
    bool timed = false;
    for (;;) {
        int r = Pump(*c, fd);
        if (r < 0) {
            c->broken = true;
            return -1;
        }
        if (r > 0) {
            uint32_t len = c->msgLen;
            uint32_t n = len < (uint32_t)cap ? len : (uint32_t)cap;
            memcpy(buf, c->msg, n);
            c->msg = nullptr;
            c->hdrGot = 0;
            c->msgLen = 0;
            c->bodyGot = 0;
            if (n > 0)
                return (int)n;
            continue;  // an empty message carries nothing; wait on for the next
        }
        if (c->shut) {
            c->broken = true;
            return -1;
        }
        if (timeoutMs == 0)
            return 0;  // a poll: nothing to wait for, no clock to read
        uint32_t wait = kInfinite;
        if (timeoutMs != kInfinite) {
            uint64_t now = velmora::NowMs();
            if (!timed) {
                deadline = now + timeoutMs;
                timed = true;
            }
            if (now >= deadline)
                return 0;
            wait = (uint32_t)(deadline - now);
        }
        int w = velmora::WaitFd(fd, POLLIN, wait);
        if (w < 0) {
            c->broken = true;
            return -1;
        }
        if (w == 0 && timeoutMs != kInfinite && velmora::NowMs() >= deadline)
            return 0;
    }
}

// Sends the messages, each its head followed by its body, in as few calls
// as the socket takes them; nothing else goes out between them.
int SendMessages(uint32_t handle, const tcpwire_part* msgs, int count, int* lastError)
{
    auto fail = [&](int err) {
        if (lastError)
            *lastError = err;
        return -1;
    };
    std::shared_ptr<Conn> c = Find(handle);
    if (!c)
        return fail(kWsaENotSock);
    if (count < 0 || count > kMaxGather || (count > 0 && !msgs))
        return fail(kWsaEInval);
    uint64_t bodies = 0;
    for (int i = 0; i < count; i++) {
        const tcpwire_part& m = msgs[i];
        if (m.headLen < 0 || m.bodyLen < 0 || (m.headLen > 0 && !m.head) || (m.bodyLen > 0 && !m.body) ||
            (uint64_t)m.headLen + (uint64_t)m.bodyLen > kMaxMessage)
            return fail(kWsaEInval);
        bodies += (uint64_t)m.headLen + (uint64_t)m.bodyLen;
    }
    int fd = c->fd.load();
    if (fd < 0 || c->shut)
        return fail(kWsaENotConn);
    if (lastError)
        *lastError = 0;
    // Each message: its length, its head, its body; empty messages send nothing.
    uint8_t lens[kMaxGather][4];
    iovec all[3 * kMaxGather];
    int parts = 0;
    size_t total = 0;
    for (int i = 0; i < count; i++) {
        const uint32_t len = (uint32_t)msgs[i].headLen + (uint32_t)msgs[i].bodyLen;
        if (len == 0)
            continue;
        uint8_t* h = lens[i];
        h[0] = (uint8_t)len, h[1] = (uint8_t)(len >> 8), h[2] = (uint8_t)(len >> 16), h[3] = (uint8_t)(len >> 24);
        all[parts++] = {h, 4};
        if (msgs[i].headLen > 0)
            all[parts++] = {const_cast<void*>(msgs[i].head), (size_t)msgs[i].headLen};
        if (msgs[i].bodyLen > 0)
            all[parts++] = {const_cast<void*>(msgs[i].body), (size_t)msgs[i].bodyLen};
        total += 4 + len;
    }
    size_t sent = 0;
    int first = 0;  // the first part not wholly sent
    CMutexScope g(c->sendLock);
    while (sent < total) {
        msghdr msg{};
        msg.msg_iov = all + first;
        msg.msg_iovlen = (size_t)(parts - first);
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (c->shut || velmora::WaitFd(fd, POLLOUT, kInfinite) < 0)
                    return fail(kWsaEConnReset);
                continue;
            }
            return fail(errno == ENOTCONN ? kWsaENotConn : kWsaEConnReset);
        }
        sent += (size_t)n;
        // Past the parts that went out; the rest of a part cut short stays.
        for (size_t left = (size_t)n; left > 0 && first < parts;) {
            if (left >= all[first].iov_len) {
                left -= all[first].iov_len;
                first++;
            } else {
                all[first].iov_base = static_cast<uint8_t*>(all[first].iov_base) + left;
                all[first].iov_len -= left;
                left = 0;
            }
        }
    }
    return (int)bodies;
}

int Send(uint32_t handle, const void* buf, int len, int* lastError)
{
    if (len < 0 || (len > 0 && !buf) || (uint32_t)len > kMaxMessage) {
        if (!Find(handle))
            return lastError ? (*lastError = kWsaENotSock, -1) : -1;
        if (lastError)
            *lastError = kWsaEInval;
        return -1;
    }
    tcpwire_part one{nullptr, 0, buf, len};
    int r = SendMessages(handle, &one, 1, lastError);
    return r < 0 ? r : len;
}

}  // namespace

extern "C" {

void tcpwire_startup(void) { TheTable().startups++; }

void tcpwire_cleanup(void) { TheTable().startups--; }

uint32_t tcpwire_create(void)
{
    Table& t = TheTable();
    auto c = std::make_shared<Conn>();
    CMutexScope g(t.lock);
    // Handles count up, skipping 0 and any still in use after a wrap.
    for (;;) {
        uint32_t h = t.next++;
        if (h != 0 && !t.conns.count(h)) {
            t.conns.emplace(h, std::move(c));
            return h;
        }
    }
}

int tcpwire_connect(uint32_t handle, const char* host, uint16_t port)
{
    std::shared_ptr<Conn> c = Find(handle);
    if (!c || c->fd.load() >= 0 || c->shut)
        return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (!Resolve(host, &sa.sin_addr))
        return 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (r < 0 && errno == EINPROGRESS) {
        // Wait in short real-time slices so that a disconnect from another
        // thread ends the attempt.
        int waited = 0;
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            int w = ::poll(&p, 1, 100);
            if (w > 0) {
                int err = 0;
                socklen_t len = sizeof(err);
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
                break;
            }
            if ((w < 0 && errno != EINTR) || c->shut || (waited += 100) >= kConnectTimeoutMs) {
                r = -1;
                break;
            }
        }
    }
    if (r != 0 || c->shut) {
        ::close(fd);
        return 0;
    }
    int expected = -1;
    if (!c->fd.compare_exchange_strong(expected, fd)) {
        ::close(fd);
        return 0;
    }
    return 1;
}

int tcpwire_send(uint32_t handle, const void* buf, int len) { return Send(handle, buf, len, nullptr); }

int tcpwire_send_err(uint32_t handle, const void* buf, int len, int* lastError)
{
    return Send(handle, buf, len, lastError);
}

int tcpwire_send_parts(uint32_t handle, const tcpwire_part* msgs, int count, int* lastError)
{
    return SendMessages(handle, msgs, count, lastError);
}

int tcpwire_recv(uint32_t handle, void* buf, int cap, int timeoutSec)
{
    return tcpwire_recv_wait(handle, buf, cap, timeoutSec, 0);
}

int tcpwire_recv_wait(uint32_t handle, void* buf, int cap, int sec, int ms)
{
    int64_t total = (int64_t)(sec > 0 ? sec : 0) * 1000 + (ms > 0 ? ms : 0);
    if (total >= (int64_t)kInfinite)
        total = kInfinite - 1;
    return Receive(handle, buf, cap, (uint32_t)total);
}

int tcpwire_recv_block(uint32_t handle, void* buf, int cap) { return Receive(handle, buf, cap, kInfinite); }

int tcpwire_disconnect(uint32_t handle)
{
    std::shared_ptr<Conn> c = Find(handle);
    if (!c)
        return -1;
    Shut(*c);
    return 0;
}

void tcpwire_closesocket(uint32_t* handle)
{
    if (!handle)
        return;
    std::shared_ptr<Conn> c;
    {
        Table& t = TheTable();
        CMutexScope g(t.lock);
        auto it = t.conns.find(*handle);
        if (it != t.conns.end()) {
            c = std::move(it->second);
            t.conns.erase(it);
        }
    }
    // A thread still waiting on the connection returns; the socket itself is
    // closed when the last user lets go of it.
    if (c)
        Shut(*c);
    *handle = 0;
}

void rarev_startup(void) { tcpwire_startup(); }
void rarev_cleanup(void) { tcpwire_cleanup(); }
int rarev_disconnect(uint32_t handle) { return tcpwire_disconnect(handle); }
void rarev_closesocket(uint32_t* handle) { tcpwire_closesocket(handle); }

}  // extern "C"
