#include "ServerDoubleNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace serverdouble {

int ListenLoopback(uint16_t* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(*port);
    socklen_t len = sizeof(a);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool SendFrame(int fd, const uint8_t* p, size_t n)
{
    uint8_t hdr[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    size_t total = 4 + n, sent = 0;
    while (sent < total) {
        msghdr msg{};
        iovec cur[2];
        int cnt = 0;
        if (sent < 4) {
            cur[cnt++] = {hdr + sent, 4 - sent};
            cur[cnt++] = {const_cast<uint8_t*>(p), n};
        } else {
            cur[cnt++] = {const_cast<uint8_t*>(p) + (sent - 4), total - sent};
        }
        msg.msg_iov = cur;
        msg.msg_iovlen = cnt;
        ssize_t w = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        sent += size_t(w);
    }
    return true;
}

bool OpenWakePipe(int fds[2])
{
    return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

void PokeWakePipe(const int fds[2])
{
    uint8_t b = 1;
    (void)!::write(fds[1], &b, 1);
}

void DrainWakePipe(const int fds[2])
{
    uint8_t buf[256];
    while (::read(fds[0], buf, sizeof(buf)) > 0) {
    }
}

void CloseWakePipe(int fds[2])
{
    ::close(fds[0]);
    ::close(fds[1]);
    fds[0] = fds[1] = -1;
}

bool ServeThread::Start(std::function<void()> loop)
{
    if (m_thread.joinable() || !OpenWakePipe(m_wake))
        return false;
    m_thread = std::thread(std::move(loop));
    return true;
}

bool ServeThread::Stop(std::mutex& mu, bool& stop)
{
    {
        std::lock_guard<std::mutex> lock(mu);
        if (!m_thread.joinable())
            return false;
        stop = true;
    }
    Wake();
    Join();
    return true;
}

void CloseSocket(int fd)
{
    ::close(fd);
}

bool WaitPolling(std::mutex& mu, std::condition_variable& cv, const std::function<bool()>& pred, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred())
            return true;
        std::unique_lock<std::mutex> lock(mu);
        if (std::chrono::steady_clock::now() > end)
            return false;
        cv.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void ServeThread::Wake() const
{
    if (m_wake[1] >= 0)
        PokeWakePipe(m_wake);
}

void ServeThread::Drain() const
{
    DrainWakePipe(m_wake);
}

void ServeThread::Join()
{
    if (!m_thread.joinable())
        return;
    m_thread.join();
    CloseWakePipe(m_wake);
}

void QueueFrame(std::vector<uint8_t>& out, const std::vector<uint8_t>& m)
{
    uint32_t n = uint32_t(m.size());
    uint8_t hdr[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    out.insert(out.end(), hdr, hdr + 4);
    out.insert(out.end(), m.begin(), m.end());
}

bool SendQueued(int fd, std::vector<uint8_t>& out, size_t& pos)
{
    ssize_t w = ::send(fd, out.data() + pos, out.size() - pos, MSG_NOSIGNAL);
    if (w > 0) {
        pos += size_t(w);
        if (pos == out.size()) {
            out.clear();
            pos = 0;
        }
        return true;
    }
    return !(w < 0 && errno != EAGAIN && errno != EINTR);
}

bool ReadFrames(int fd, std::vector<uint8_t>& in, std::vector<uint8_t>& buf,
                const std::function<bool(const uint8_t*, size_t)>& handle)
{
    ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
    if (r <= 0)
        return r < 0 && (errno == EAGAIN || errno == EINTR);
    in.insert(in.end(), buf.begin(), buf.begin() + r);
    size_t pos = 0;
    while (in.size() - pos >= 4) {
        uint32_t len = Get32(in.data() + pos);
        if (len > 1u << 20)
            return false;
        if (in.size() - pos - 4 < len)
            break;
        const bool open = handle(in.data() + pos + 4, len);
        pos += 4 + len;
        if (!open)
            return true;  // closed by the handler: nothing more to keep
    }
    in.erase(in.begin(), in.begin() + long(pos));
    return true;
}

}  // namespace serverdouble
