// Socket plumbing shared by the server doubles.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Little-endian fields of the wire formats.
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace serverdouble
