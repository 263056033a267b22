// Socket plumbing shared by the server doubles.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace serverdouble {

// A TCP listener on 127.0.0.1 (backlog 16, SO_REUSEADDR, close-on-exec) on
// *port, or on a port the system chooses when *port is 0; *port then holds
// the port bound. Returns the socket, or -1 on failure.
int ListenLoopback(uint16_t* port);

// Sends all n bytes (no SIGPIPE); false when the connection failed.
bool WriteAll(int fd, const uint8_t* p, size_t n);

// Sends one message as one tcpwire frame: 4-byte little-endian length,
// then the message.
bool SendFrame(int fd, const uint8_t* p, size_t n);

// The self-pipe that wakes a poll loop: both ends non-blocking and
// close-on-exec; the read end goes into the poll set.
bool OpenWakePipe(int fds[2]);
void PokeWakePipe(const int fds[2]);
void DrainWakePipe(const int fds[2]);
void CloseWakePipe(int fds[2]);

// The serving thread of a poll-loop double and the pipe that wakes it:
// the start-up and shut-down the doubles share.
class ServeThread {
public:
    ServeThread() = default;
    ~ServeThread() { Join(); }
    ServeThread(const ServeThread&) = delete;
    ServeThread& operator=(const ServeThread&) = delete;

    // Opens the wake pipe and runs loop on a thread of its own; false when
    // the pipe could not be had.
    bool Start(std::function<void()> loop);
    bool Running() const { return m_thread.joinable(); }
    // Sets stop under mu, wakes the loop and waits for it to return; false
    // when it was not running.
    bool Stop(std::mutex& mu, bool& stop);
    // The loop polls this with its sockets; Wake makes that poll return.
    int WakeFd() const { return m_wake[0]; }
    void Wake() const;
    void Drain() const;
    // Waits for the loop to return (it must have been told to stop) and
    // closes the pipe.
    void Join();

private:
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
};

// Appends one message to a send queue as a tcpwire frame.
void QueueFrame(std::vector<uint8_t>& out, const std::vector<uint8_t>& message);

// Sends what a queue holds from pos on, as much as the socket takes, and
// empties the queue once all is sent. False when the connection failed.
bool SendQueued(int fd, std::vector<uint8_t>& out, size_t& pos);

// Reads what came once (into buf) and hands each whole frame gathered in
// `in` to handle, which returns false once the link is closed. False when
// the link ended, broke or sent a frame over 1 MiB (not our framing).
bool ReadFrames(int fd, std::vector<uint8_t>& in, std::vector<uint8_t>& buf,
                const std::function<bool(const uint8_t*, size_t)>& handle);

// Closes every link of a double's client table (clients by socket, each
// with its fd, -1 once closed) and empties it.
void CloseSocket(int fd);
template <class ClientTable> void CloseClients(ClientTable& clients)
{
    for (auto& [fd, c] : clients)
        if (c.fd >= 0)
            CloseSocket(c.fd);
    clients.clear();
}

// A double's log as its getters give it: one client's messages, and how
// many non-empty messages of a command went one way.
template <class Logged> std::vector<Logged> LogOfClient(const std::vector<Logged>& log, int client)
{
    std::vector<Logged> out;
    for (const Logged& l : log)
        if (l.client == client)
            out.push_back(l);
    return out;
}
template <class Logged> int CountIn(const std::vector<Logged>& log, bool fromClient, uint8_t command)
{
    int n = 0;
    for (const Logged& l : log)
        n += l.fromClient == fromClient && l.command == command && l.size > 0;
    return n;
}

// Waits (real time, with a deadline) until pred holds, looking again each
// time cv is notified (under mu) and at least every 20 ms; pred takes its
// own locks.
bool WaitPolling(std::mutex& mu, std::condition_variable& cv, const std::function<bool()>& pred, int timeoutMs);

// Little-endian fields of the wire formats.
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace serverdouble
