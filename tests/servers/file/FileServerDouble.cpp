#include "FileServerDouble.h"

#include "ServerDoubleNet.h"

#include <sys/mman.h>
#include <unistd.h>

#include <zlib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace filedouble {

namespace {

constexpr uint32_t kMaxFrame = 1u << 20;
constexpr int kDataRun = 64;  // data messages written together at most
constexpr size_t kMaxData = 8186;

using serverdouble::Get16;
using serverdouble::Get32;
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

using serverdouble::SendFrame;
using serverdouble::WriteAll;

}  // namespace

std::vector<uint8_t> GzipCompress(const std::vector<uint8_t>& data)
{
    z_stream zs{};
    std::vector<uint8_t> out;
    if (deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    out.resize(deflateBound(&zs, data.size()) + 32);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

namespace {

}  // namespace

// ---- held bytes ----------------------------------------------------------------------

FileServerDouble::Bytes& FileServerDouble::Bytes::operator=(Bytes&& o) noexcept
{
    if (this != &o) {
        Unmap();
        if (m_fd >= 0)
            ::close(m_fd);
        m_vec = std::move(o.m_vec);
        m_stage = std::move(o.m_stage);
        o.m_stage.clear();
        m_fd = std::exchange(o.m_fd, -1);
        m_size = std::exchange(o.m_size, 0);
        m_map = std::exchange(o.m_map, nullptr);
        m_mapped = std::exchange(o.m_mapped, 0);
    }
    return *this;
}

FileServerDouble::Bytes::~Bytes()
{
    Unmap();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

void FileServerDouble::Bytes::Unmap() const
{
    if (m_map)
        ::munmap(const_cast<uint8_t*>(m_map), m_mapped);
    m_map = nullptr;
    m_mapped = 0;
}

void FileServerDouble::Bytes::WriteStaged() const
{
    if (m_stage.empty())
        return;  // nothing written: a whole file is read by several threads
    size_t at = m_size - m_stage.size();
    const uint8_t* p = m_stage.data();
    size_t n = m_stage.size();
    while (n > 0) {
        ssize_t w = ::pwrite(m_fd, p, n, off_t(at));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;  // out of memory: the file comes out short and the copy with it
        p += w;
        n -= size_t(w);
        at += size_t(w);
    }
    m_stage.clear();
}

const uint8_t* FileServerDouble::Bytes::data() const
{
    if (m_fd < 0)
        return m_vec.data();
    if (!m_stage.empty()) {
        WriteStaged();
        std::vector<uint8_t>().swap(m_stage);
    }
    if (m_size == 0)
        return nullptr;
    if (m_mapped != m_size) {
        Unmap();
        void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED)
            return nullptr;
        m_map = static_cast<const uint8_t*>(p);
        m_mapped = m_size;
    }
    return m_map;
}

void FileServerDouble::Bytes::Append(const uint8_t* p, size_t n)
{
    if (m_fd < 0 && m_vec.empty())
        m_fd = ::memfd_create("upload", MFD_CLOEXEC);
    if (m_fd < 0) {
        m_vec.insert(m_vec.end(), p, p + n);
        return;
    }
    if (m_stage.capacity() < kStage)
        m_stage.reserve(kStage);
    while (n > 0) {
        size_t piece = std::min(n, kStage - m_stage.size());
        m_stage.insert(m_stage.end(), p, p + piece);
        m_size += piece;
        p += piece;
        n -= piece;
        if (m_stage.size() == kStage)
            WriteStaged();
    }
}

void FileServerDouble::Bytes::Append(const struct iovec* pieces, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; i++)
        total += pieces[i].iov_len;
    if (m_fd < 0 && m_vec.empty())
        m_fd = ::memfd_create("upload", MFD_CLOEXEC);
    // Short runs are gathered in the stage first: a write of a few
    // messages would cut more pages than it fills.
    if (m_fd < 0 || total < kDirect) {
        for (int i = 0; i < count; i++)
            Append(static_cast<const uint8_t*>(pieces[i].iov_base), pieces[i].iov_len);
        return;
    }
    WriteStaged();
    iovec left[kMaxPieces];
    int n = 0;
    for (int i = 0; i < count && n < kMaxPieces; i++)
        left[n++] = pieces[i];
    for (int i = n; i < count; i++)  // beyond what one write takes: staged
        total -= pieces[i].iov_len;
    size_t at = m_size, done = 0;
    int first = 0;
    while (done < total) {
        ssize_t w = ::pwritev(m_fd, left + first, n - first, off_t(at + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;  // out of memory: the file comes out short and the copy with it
        done += size_t(w);
        for (size_t k = size_t(w); k > 0 && first < n;) {
            if (k >= left[first].iov_len) {
                k -= left[first].iov_len;
                first++;
            } else {
                left[first].iov_base = static_cast<uint8_t*>(left[first].iov_base) + k;
                left[first].iov_len -= k;
                k = 0;
            }
        }
    }
    m_size += total;
    for (int i = n; i < count; i++)
        Append(static_cast<const uint8_t*>(pieces[i].iov_base), pieces[i].iov_len);
}

void FileServerDouble::Bytes::Truncate(size_t n)
{
    if (m_fd < 0) {
        m_vec.resize(std::min(n, m_vec.size()));
        return;
    }
    if (n >= m_size)
        return;
    WriteStaged();
    Unmap();
    if (::ftruncate(m_fd, off_t(n)) == 0)
        m_size = n;
}

std::vector<uint8_t> FileServerDouble::Bytes::Copy() const
{
    const uint8_t* p = data();
    return p ? std::vector<uint8_t>(p, p + size()) : std::vector<uint8_t>();
}

// ---- the server ----------------------------------------------------------------------

FileServerDouble::FileServerDouble() {}

FileServerDouble::~FileServerDouble() { Stop(); }

bool FileServerDouble::Listen()
{
    // The same port again when the listener is reopened.
    int fd = serverdouble::ListenLoopback(&m_port);
    if (fd < 0)
        return false;
    m_listenFd = fd;
    return true;
}

uint16_t FileServerDouble::Start()
{
    if (m_acceptThread.joinable())
        return m_port;
    if (!serverdouble::OpenWakePipe(m_wake) || !Listen())
        return 0;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return m_port;
}

void FileServerDouble::Stop()
{
    if (!m_acceptThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_stop = true;
        for (Conn* c : m_conns)
            if (c->fd >= 0)
                ::shutdown(c->fd, SHUT_RDWR);
    }
    serverdouble::PokeWakePipe(m_wake);
    m_acceptThread.join();
    for (Conn* c : m_conns) {
        if (c->thread.joinable())
            c->thread.join();
        if (c->fd >= 0)
            ::close(c->fd);
        delete c;
    }
    m_conns.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    if (m_holdFd >= 0)
        ::close(m_holdFd);
    m_holdFd = -1;
    if (m_retiredFd >= 0)
        ::close(m_retiredFd);
    m_retiredFd = -1;
    serverdouble::CloseWakePipe(m_wake);
}

void FileServerDouble::AcceptLoop()
{
    for (;;) {
        int lfd;
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (m_stop)
                return;
            lfd = m_listenFd;
            if (m_retiredFd >= 0) {
                ::close(m_retiredFd);
                m_retiredFd = -1;
                m_cv.notify_all();
            }
        }
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {lfd, POLLIN, 0}};
        int r = ::poll(p, lfd >= 0 ? 2 : 1, -1);
        if (r < 0 && errno != EINTR)
            return;
        if (p[0].revents & POLLIN) {
            serverdouble::DrainWakePipe(m_wake);
            continue;
        }
        if (lfd >= 0 && (p[1].revents & POLLIN)) {
            int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            std::lock_guard<std::mutex> lk(m_mu);
            if (m_stop) {
                ::close(fd);
                return;
            }
            Conn* c = new Conn;
            c->fd = fd;
            c->serial = ++m_serial;
            m_conns.push_back(c);
            c->thread = std::thread([this, c] { Serve(c); });
            m_cv.notify_all();
        }
    }
}

bool FileServerDouble::TakeSwitch(std::map<uint16_t, Switch>& m, uint16_t fileNo, uint32_t* value)
{
    auto it = m.find(fileNo);
    if (it == m.end() || it->second.times == 0)
        return false;
    if (it->second.times > 0)
        it->second.times--;
    if (value)
        *value = it->second.value;
    return true;
}

// The switches that spoil an upload or download answer; called under the lock.
void FileServerDouble::TakeAnswerFaults(uint16_t fileNo, uint16_t* result, uint16_t* no, uint16_t* ver,
                                        size_t* answerLen)
{
    if (TakeSwitch(m_refuse, fileNo))
        *result = 1;
    if (TakeSwitch(m_wrongNo, fileNo))
        *no = uint16_t(*no + 1);
    if (TakeSwitch(m_wrongVer, fileNo))
        *ver = 0x9900;
    if (TakeSwitch(m_short, fileNo))
        *answerLen = 6;
}

void FileServerDouble::Serve(Conn* c)
{
    Key cur{};
    uint32_t curSize = 0;
    bool uploading = false;
    uint32_t passed = 0;  // data bytes on this connection
    // Frames are cut out of a buffer filled in large reads.
    std::vector<uint8_t> in(256 * 1024);
    size_t have = 0, at = 0;
    auto fill = [&](size_t need) {
        if (have - at >= need)
            return true;
        memmove(in.data(), in.data() + at, have - at);
        have -= at;
        at = 0;
        if (in.size() < need)
            in.resize(need);
        while (have < need) {
            ssize_t r = ::recv(c->fd, in.data() + have, in.size() - have, 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            have += size_t(r);
        }
        return true;
    };
    for (;;) {
        if (!fill(4))
            break;
        uint32_t len = Get32(in.data() + at);
        if (len > kMaxFrame || !fill(4 + size_t(len)))
            break;
        // The message is read in place: nothing below refills the buffer.
        const uint8_t* msg = in.data() + at + 4;
        at += 4 + size_t(len);
        if (len < 2)
            continue;
        uint16_t cmd = Get16(msg);
        if (cmd == 0x1303) {
            if (!HandleDownload(c, msg, len, &passed))
                break;
        } else if (cmd == 0x1301) {
            if (!HandleUploadRequest(c, msg, len, &cur, &curSize, &uploading))
                break;
        } else if (cmd == 0x2001 && len >= 8) {
            std::lock_guard<std::mutex> lk(m_mu);
            Request r;
            r.cmd = cmd;
            r.fileNo = Get16(msg + 2);
            r.startPos = Get32(msg + 4);
            r.connection = c->serial;
            m_log.push_back(r);
            m_cv.notify_all();
        } else if (cmd == 0x2000 && len >= 4) {
            uint16_t n = Get16(msg + 2);
            if (!uploading || size_t(n) + 4 != len)
                break;
            bool drop = false;
            bool done = false;
            bool bad = false;
            uint32_t held = 0;
            {
                std::lock_guard<std::mutex> lk(m_mu);
                Bytes& h = m_held[cur];
                // This data message and the whole ones right behind it in
                // the buffer, each taken as it would be alone, are written
                // together from where they lie.
                iovec pieces[kDataRun];
                int count = 0;
                size_t size = h.size();
                for (;;) {
                    pieces[count++] = iovec{const_cast<uint8_t*>(msg + 4), n};
                    size += n;
                    if (size > curSize)
                        bad = true;  // more than announced
                    passed += n;
                    if (m_dropTimes != 0 && passed >= m_dropAfter) {
                        if (m_dropTimes > 0)
                            m_dropTimes--;
                        drop = true;
                    }
                    held = uint32_t(size);
                    if (bad || drop || (held == curSize && !m_holdUploads) || count == kDataRun || have - at < 8)
                        break;
                    uint32_t next = Get32(in.data() + at);
                    const uint8_t* nm = in.data() + at + 4;
                    if (next < 4 || next > kMaxFrame || have - at - 4 < next || Get16(nm) != 0x2000 ||
                        size_t(Get16(nm + 2)) + 4 != next)
                        break;
                    msg = nm;
                    n = Get16(nm + 2);
                    at += 4 + size_t(next);
                }
                h.Append(pieces, count);
                if (held == curSize && !m_holdUploads) {
                    auto whole = std::make_shared<const Bytes>(std::move(h));
                    whole->data();  // mapped here, once: downloads read it without the lock
                    m_files[cur] = whole;
                    m_held.erase(cur);
                    done = true;
                    uploading = false;
                }
                m_cv.notify_all();
            }
            if (bad || (drop && !done))
                break;
            if (done) {
                uint8_t eof[8];
                Put16(eof, 0x2001);
                Put16(eof + 2, cur.fileNo);
                Put32(eof + 4, held);
                if (!SendFrame(c->fd, eof, 8))
                    break;
            }
        }
    }
    std::lock_guard<std::mutex> lk(m_mu);
    ::shutdown(c->fd, SHUT_RDWR);
}

bool FileServerDouble::HandleUploadRequest(Conn* c, const uint8_t* p, size_t n, Key* cur, uint32_t* curSize,
                                           bool* active)
{
    if (n < 167)
        return true;
    Request r;
    r.cmd = 0x1301;
    r.convert = p[4];
    r.confId = Get32(p + 5);
    memcpy(r.fileId.data(), p + 9, 16);
    r.fileNo = Get16(p + 25);
    r.startPos = Get32(p + 27);
    r.size = Get32(p + 31);
    r.password = Get32(p + 35);
    r.name.assign(reinterpret_cast<const char*>(p + 39), strnlen(reinterpret_cast<const char*>(p + 39), 128));
    r.connection = c->serial;

    uint8_t status[8], answer[8];
    size_t answerLen = 8;
    bool accept;
    Announce announce;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_log.push_back(r);
        m_cv.notify_all();
        Key k{r.confId, r.fileId, r.fileNo};
        uint32_t held = uint32_t(m_held[k].size());
        if (held > r.size) {
            m_held[k].Truncate(0);
            held = 0;
        }
        Put16(status, 0x2304);
        Put16(status + 2, r.fileNo);
        Put32(status + 4, m_forcePos ? m_forcedPos : held);
        uint16_t no = r.fileNo, ver = 0x9901, result = 0;
        TakeAnswerFaults(r.fileNo, &result, &no, &ver, &answerLen);
        Put16(answer, 0x2301);
        Put16(answer + 2, ver);
        Put16(answer + 4, no);
        Put16(answer + 6, result);
        accept = result == 0 && no == r.fileNo && ver == 0x9901 && answerLen == 8;
        announce = m_announce;
        if (accept) {
            // Without an announcement ahead of the answer the client sends
            // from its own start position.
            if (m_announce != Announce::BeforeAccept && r.startPos < m_held[k].size())
                m_held[k].Truncate(r.startPos);
            *cur = k;
            *curSize = r.size;
            *active = true;
        }
    }
    if (announce == Announce::BeforeAccept && !SendFrame(c->fd, status, 8))
        return false;
    if (!SendFrame(c->fd, answer, answerLen))
        return false;
    if (announce == Announce::AfterAccept && !SendFrame(c->fd, status, 8))
        return false;
    return true;
}

bool FileServerDouble::HandleDownload(Conn* c, const uint8_t* p, size_t n, uint32_t* passed)
{
    if (n < 41)
        return true;
    Request r;
    r.cmd = 0x1303;
    r.confId = Get32(p + 5);
    memcpy(r.fileId.data(), p + 9, 16);
    r.fileNo = Get16(p + 25);
    r.startPos = Get32(p + 27);
    r.password = Get32(p + 35);
    r.connection = c->serial;

    std::shared_ptr<const Bytes> content;
    uint8_t answer[12];
    size_t answerLen = 12;
    bool accept, stall = false;
    uint32_t extra = 0;
    bool zero = false;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_log.push_back(r);
        m_cv.notify_all();
        Key k{r.confId, r.fileId, r.fileNo};
        auto it = m_files.find(k);
        uint16_t no = r.fileNo, ver = 0x9901, result = 0;
        if (it == m_files.end())
            result = 1;
        else
            content = it->second;
        if (m_gzip && result == 0 && !TakeSwitch(m_notGzip, r.fileNo))
            content = std::make_shared<const Bytes>(GzipCompress(content->Copy()));
        TakeAnswerFaults(r.fileNo, &result, &no, &ver, &answerLen);
        zero = TakeSwitch(m_zero, r.fileNo);
        TakeSwitch(m_extra, r.fileNo, &extra);
        stall = TakeSwitch(m_stall, r.fileNo);
        Put16(answer, 0x2303);
        Put16(answer + 2, ver);
        Put16(answer + 4, result);
        Put16(answer + 6, no);
        Put32(answer + 8, zero || !content ? 0 : uint32_t(content->size()));
        accept = result == 0 && no == r.fileNo && ver == 0x9901 && answerLen == 12;
    }
    if (!SendFrame(c->fd, answer, answerLen))
        return false;
    if (!accept || zero || stall)
        return true;
    const uint8_t* bytes = content->data();
    size_t size = content->size();
    std::vector<uint8_t> padded;
    if (extra) {
        padded = content->Copy();
        padded.resize(padded.size() + extra, 0x5A);
        bytes = padded.data();
        size = padded.size();
    }
    // Data messages are framed into one buffer and written 64 KB or more at
    // a time: the bytes on the wire are those of one frame per send.
    std::vector<uint8_t> out;
    out.reserve(64 * 1024 + 8 + kMaxData);
    auto append = [&](size_t pos, size_t piece) {
        uint8_t head[8];
        Put32(head, uint32_t(4 + piece));
        Put16(head + 4, 0x2000);
        Put16(head + 6, uint16_t(piece));
        out.insert(out.end(), head, head + 8);
        out.insert(out.end(), bytes + pos, bytes + pos + piece);
    };
    auto flush = [&] {
        bool ok = out.empty() || WriteAll(c->fd, out.data(), out.size());
        out.clear();
        return ok;
    };
    for (size_t pos = r.startPos; pos < size;) {
        size_t piece = std::min(kMaxData, size - pos);
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (m_dropTimes != 0 && *passed + piece > m_dropAfter) {
                piece = m_dropAfter > *passed ? m_dropAfter - *passed : 0;
                if (m_dropTimes > 0)
                    m_dropTimes--;
                if (piece)
                    append(pos, piece);
                flush();
                return false;
            }
        }
        append(pos, piece);
        if (out.size() >= 64 * 1024 && !flush())
            return false;
        pos += piece;
        *passed += uint32_t(piece);
    }
    return flush();
}

// ---- storage and switches -----------------------------------------------------------

void FileServerDouble::PutFile(uint32_t confId, const FileId& id, uint16_t fileNo, const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_files[Key{confId, id, fileNo}] = std::make_shared<const Bytes>(data);
}

bool FileServerDouble::GetFile(uint32_t confId, const FileId& id, uint16_t fileNo, std::vector<uint8_t>* out)
{
    std::lock_guard<std::mutex> lk(m_mu);
    auto it = m_files.find(Key{confId, id, fileNo});
    if (it == m_files.end())
        return false;
    *out = it->second->Copy();
    return true;
}

void FileServerDouble::SetHeld(uint32_t confId, const FileId& id, uint16_t fileNo, const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_held[Key{confId, id, fileNo}] = Bytes(data);
}

std::vector<uint8_t> FileServerDouble::Held(uint32_t confId, const FileId& id, uint16_t fileNo)
{
    std::lock_guard<std::mutex> lk(m_mu);
    auto it = m_held.find(Key{confId, id, fileNo});
    return it == m_held.end() ? std::vector<uint8_t>() : it->second.Copy();
}

void FileServerDouble::SetAnnounce(Announce a)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_announce = a;
}

void FileServerDouble::SetGzipMode(bool on)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_gzip = on;
}

#define FILEDOUBLE_SWITCH(Name, member)                                \
    void FileServerDouble::Name(uint16_t fileNo, int times)            \
    {                                                                  \
        std::lock_guard<std::mutex> lk(m_mu);                          \
        member[fileNo] = Switch{times, 0};                             \
    }
FILEDOUBLE_SWITCH(SetRefuse, m_refuse)
FILEDOUBLE_SWITCH(SetWrongFileNumber, m_wrongNo)
FILEDOUBLE_SWITCH(SetWrongVersion, m_wrongVer)
FILEDOUBLE_SWITCH(SetShortAnswer, m_short)
FILEDOUBLE_SWITCH(SetZeroSize, m_zero)
FILEDOUBLE_SWITCH(SetNotGzip, m_notGzip)
FILEDOUBLE_SWITCH(SetStallData, m_stall)
#undef FILEDOUBLE_SWITCH

void FileServerDouble::SetExtraData(uint16_t fileNo, uint32_t extra, int times)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_extra[fileNo] = Switch{times, extra};
}

void FileServerDouble::SetDropAfter(uint32_t bytes, int times)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_dropAfter = bytes;
    m_dropTimes = times;
}

void FileServerDouble::SetHoldUploads(bool hold)
{
    std::lock_guard<std::mutex> lk(m_mu);
    m_holdUploads = hold;
}

void FileServerDouble::SetRefuseConnections(bool refuse)
{
    std::unique_lock<std::mutex> lk(m_mu);
    if (refuse && m_listenFd >= 0) {
        // The accept loop may be polling the listener: it closes it itself,
        // and only then is the port free for the hold socket.
        m_retiredFd = m_listenFd;
        m_listenFd = -1;
        serverdouble::PokeWakePipe(m_wake);
        m_cv.wait(lk, [this] { return m_retiredFd < 0 || m_stop; });
        // Connects are refused while the port stays ours: a bound socket
        // that does not listen holds it.
        int hold = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_port);
        if (hold >= 0) {
            setsockopt(hold, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            if (::bind(hold, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
                m_holdFd = hold;
            else
                ::close(hold);
        }
    } else if (!refuse && m_listenFd < 0) {
        if (m_holdFd >= 0 && ::listen(m_holdFd, 16) == 0) {
            m_listenFd = m_holdFd;
            m_holdFd = -1;
        } else {
            if (m_holdFd >= 0)
                ::close(m_holdFd);
            m_holdFd = -1;
            Listen();
        }
        serverdouble::PokeWakePipe(m_wake);
    }
}

std::vector<Request> FileServerDouble::Requests(uint16_t cmd)
{
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<Request> out;
    for (const Request& r : m_log)
        if (cmd == 0 || r.cmd == cmd)
            out.push_back(r);
    return out;
}

bool FileServerDouble::WaitForRequests(uint16_t cmd, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mu);
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const Request& r : m_log)
            if (cmd == 0 || r.cmd == cmd)
                n++;
        return n >= count;
    });
}

int FileServerDouble::Connections()
{
    std::lock_guard<std::mutex> lk(m_mu);
    return m_serial;
}

bool FileServerDouble::WaitForHeld(uint32_t confId, const FileId& id, uint16_t fileNo, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mu);
    Key k{confId, id, fileNo};
    return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        auto it = m_held.find(k);
        return it != m_held.end() && it->second.size() >= count;
    });
}

}  // namespace filedouble
