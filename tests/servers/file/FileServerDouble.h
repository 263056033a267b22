// A file-server double for tests: speaks the file-transfer protocol over the
// tcpwire framing (4-byte little-endian length, then the message) on
// 127.0.0.1, port chosen by the system. One thread accepts, one thread
// serves each connection.
//
// What it does:
// - Stores files by conference id, 16-byte file id and file number.
// - Download (0x1303): answers 0x2303 with the stored size, then sends the
//   content from the requested start position in data messages of up to
//   8186 bytes. An unknown file is refused (result 1).
// - Upload (0x1301): holds the bytes received so far per file; announces
//   that count with 0x2304 before or after accepting (or not at all),
//   accepts (0x2301, result 0), appends the data messages at the held count
//   and, once the announced size is held, stores the file and sends 0x2001
//   with the count.
// - Gzip mode: downloads serve the gzip form of the stored content.
// - Every request and every end message from a client goes into a log.
//
// Fault switches name a file number and how many answers they affect
// (-1: every one). They apply to uploads and downloads alike where that
// makes sense.
#pragma once

#include <sys/uio.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace filedouble {

typedef std::array<uint8_t, 16> FileId;

struct Request {
    uint16_t cmd = 0;        // 0x1301, 0x1303 or 0x2001 (client's end message)
    uint16_t fileNo = 0;
    uint32_t startPos = 0;   // requests; the position of an end message
    uint32_t size = 0;       // upload requests
    uint8_t convert = 0;     // upload requests
    uint32_t confId = 0;
    uint32_t password = 0;
    FileId fileId{};
    std::string name;        // upload requests
    int connection = 0;      // serial number of the connection it came on
};

enum class Announce { Never, BeforeAccept, AfterAccept };

// The gzip form (RFC 1952) of data, for tests and gzip mode.
std::vector<uint8_t> GzipCompress(const std::vector<uint8_t>& data);

class FileServerDouble {
public:
    FileServerDouble();
    ~FileServerDouble();

    // Listens on 127.0.0.1 and starts serving; returns the port (0 on failure).
    uint16_t Start();
    void Stop();
    uint16_t Port() const { return m_port; }

    // ---- storage
    void PutFile(uint32_t confId, const FileId& id, uint16_t fileNo, const std::vector<uint8_t>& data);
    // A completed upload (or a file put there); false when there is none.
    bool GetFile(uint32_t confId, const FileId& id, uint16_t fileNo, std::vector<uint8_t>* out);
    // Bytes of an upload held so far (not yet complete).
    void SetHeld(uint32_t confId, const FileId& id, uint16_t fileNo, const std::vector<uint8_t>& data);
    std::vector<uint8_t> Held(uint32_t confId, const FileId& id, uint16_t fileNo);

    // ---- behaviour
    void SetAnnounce(Announce a);
    // A hostile server: announces this upload position whatever it holds.
    void SetAnnouncedPosition(uint32_t pos) { m_forcedPos = pos; m_forcePos = true; }
    void SetGzipMode(bool on);
    // Fault switches: `times` answers for that file number (-1: all).
    void SetRefuse(uint16_t fileNo, int times = -1);
    void SetWrongFileNumber(uint16_t fileNo, int times = -1);
    void SetWrongVersion(uint16_t fileNo, int times = -1);
    void SetShortAnswer(uint16_t fileNo, int times = -1);   // 6 bytes of the answer only
    void SetZeroSize(uint16_t fileNo, int times = -1);      // download: size 0, no data
    // Download: announces the true size but sends `extra` more bytes.
    void SetExtraData(uint16_t fileNo, uint32_t extra, int times = -1);
    // Gzip mode: the stored bytes as they are, not gzip.
    void SetNotGzip(uint16_t fileNo, int times = -1);
    // Download: accepts but sends no data (the connection stays open).
    void SetStallData(uint16_t fileNo, int times = -1);
    // Closes the connection once `bytes` data bytes have passed on it (sent
    // for a download, received for an upload); applies to `times` connections.
    void SetDropAfter(uint32_t bytes, int times = 1);
    // Uploads take every byte but are never completed: no end-of-file
    // answer, so the sender's task keeps running.
    void SetHoldUploads(bool hold);
    // Closes the listening socket (connects are refused) or opens it again.
    void SetRefuseConnections(bool refuse);

    // ---- observation
    std::vector<Request> Requests(uint16_t cmd = 0);
    bool WaitForRequests(uint16_t cmd, size_t count, int timeoutMs);
    int Connections();
    // Waits until the held bytes of an upload reach `count`.
    bool WaitForHeld(uint32_t confId, const FileId& id, uint16_t fileNo, size_t count, int timeoutMs);

private:
    struct Key {
        uint32_t conf;
        FileId id;
        uint16_t fileNo;
        bool operator<(const Key& o) const
        {
            if (conf != o.conf)
                return conf < o.conf;
            if (id != o.id)
                return id < o.id;
            return fileNo < o.fileNo;
        }
    };
    struct Conn {
        int fd = -1;
        int serial = 0;
        std::thread thread;
    };
    struct Switch {
        int times = 0;
        uint32_t value = 0;
    };

    bool Listen();
    void AcceptLoop();
    void Serve(Conn* c);
    bool TakeSwitch(std::map<uint16_t, Switch>& m, uint16_t fileNo, uint32_t* value = nullptr);
    void TakeAnswerFaults(uint16_t fileNo, uint16_t* result, uint16_t* no, uint16_t* ver, size_t* answerLen);
    bool HandleDownload(Conn* c, const uint8_t* p, size_t n, uint32_t* passed);
    bool HandleUploadRequest(Conn* c, const uint8_t* p, size_t n, Key* cur, uint32_t* curSize, bool* active);

    std::mutex m_mu;
    std::condition_variable m_cv;
    std::thread m_acceptThread;
    bool m_stop = false;
    int m_listenFd = -1;
    // While refusing: the port held by a bound socket that does not listen,
    // so that no other process takes it before listening resumes.
    int m_holdFd = -1;
    // A listener given up while the accept loop may still poll it: the loop
    // closes it, so that its port is free when the hold socket binds.
    int m_retiredFd = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    int m_serial = 0;
    std::vector<Conn*> m_conns;

    // Bytes in a file of memory (memfd), written as they come and mapped
    // once whole, as a plain TCP sink writes a file: anonymous memory would
    // be zeroed by the system before the copy. In a vector where no such
    // file can be made, and for files given by the test.
    class Bytes {
    public:
        Bytes() = default;
        explicit Bytes(std::vector<uint8_t> v) : m_vec(std::move(v)) {}
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        Bytes(Bytes&& o) noexcept { *this = std::move(o); }
        Bytes& operator=(Bytes&& o) noexcept;
        ~Bytes();
        size_t size() const { return m_fd >= 0 ? m_size : m_vec.size(); }
        // Whole, mapped or in the vector (the file is mapped on first use).
        const uint8_t* data() const;
        void Append(const uint8_t* p, size_t n);
        // The pieces one after the other; large runs go to the file
        // straight from where they lie.
        void Append(const struct iovec* pieces, int count);
        void Truncate(size_t n);
        std::vector<uint8_t> Copy() const;

    private:
        static constexpr size_t kStage = 1u << 20;
        static constexpr size_t kDirect = 64u << 10;  // bytes written without staging
        static constexpr int kMaxPieces = 64;
        void Unmap() const;
        void WriteStaged() const;
        std::vector<uint8_t> m_vec;
        int m_fd = -1;
        size_t m_size = 0;  // staged bytes included
        // Written to the file in large pieces: writes of single messages
        // cut pages, which the system then fills twice.
        mutable std::vector<uint8_t> m_stage;
        mutable const uint8_t* m_map = nullptr;
        mutable size_t m_mapped = 0;
    };

    // Shared, so that serving a large file copies nothing.
    std::map<Key, std::shared_ptr<const Bytes>> m_files;
    std::map<Key, Bytes> m_held;
    Announce m_announce = Announce::BeforeAccept;
    bool m_forcePos = false;
    uint32_t m_forcedPos = 0;
    bool m_gzip = false;
    std::map<uint16_t, Switch> m_refuse, m_wrongNo, m_wrongVer, m_short, m_zero, m_extra, m_notGzip, m_stall;
    int m_dropTimes = 0;
    uint32_t m_dropAfter = 0;
    bool m_holdUploads = false;
    std::vector<Request> m_log;
};

}  // namespace filedouble
