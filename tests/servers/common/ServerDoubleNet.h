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

}  // namespace serverdouble
