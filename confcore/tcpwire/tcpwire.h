// tcpwire: TCP client connections that carry whole messages.
//
// The bytes of one send arrive at the peer as the result of one receive.
// On the wire each message is a 4-byte little-endian length followed by the
// bytes (the server doubles speak the same framing). A receive with less
// capacity than the message gets its first bytes; the rest of that message
// is discarded and never shows up in a later receive.
//
// Handles are 32-bit, 0 means none. One thread receives on a connection;
// any number of threads may send on it (sends do not interleave).
// tcpwire_disconnect from another thread makes a waiting receive or send
// return with an error; tcpwire_closesocket then releases the handle.
//
// Receive timeouts run on the platform clock, so under the test clock they
// end when the clock is advanced, not in real time.
#pragma once

#include <cstdint>

extern "C" {

// Library start-up and clean-up; counted, any number of pairs.
void tcpwire_startup(void);
void tcpwire_cleanup(void);

// A new unconnected handle; 0 on failure.
uint32_t tcpwire_create(void);

// Connects to a dotted IPv4 address or a host name. Non-zero when connected.
int tcpwire_connect(uint32_t handle, const char* host, uint16_t port);

// Sends one message of len bytes. Returns len when it went out whole, below
// 0 when the link is broken (or the handle unknown).
int tcpwire_send(uint32_t handle, const void* buf, int len);

// As tcpwire_send; *lastError (when not null) receives a Winsock error code
// on failure and 0 on success.
int tcpwire_send_err(uint32_t handle, const void* buf, int len, int* lastError);

// One message made of a head and a body sent after it (either may be empty).
struct tcpwire_part {
    const void* head;
    int headLen;
    const void* body;
    int bodyLen;
};

// Sends count messages (at most 64) together, as count tcpwire_send calls
// would send them but in as few system calls as the socket takes; no other
// send comes between them. Returns the bytes of all the messages when they
// went out whole, below 0 as tcpwire_send_err (same *lastError).
int tcpwire_send_parts(uint32_t handle, const tcpwire_part* msgs, int count, int* lastError);

// Receives one message, waiting at most timeoutSec seconds (0: returns at
// once). >0: the message length, at most cap; 0: no whole message arrived
// in time; <0: the link is broken.
int tcpwire_recv(uint32_t handle, void* buf, int cap, int timeoutSec);

// As tcpwire_recv with a wait of sec seconds plus ms milliseconds.
int tcpwire_recv_wait(uint32_t handle, void* buf, int cap, int sec, int ms);

// Waits without limit for one message. >0 its length (at most cap), <=0 when
// the link is closed or broken.
int tcpwire_recv_block(uint32_t handle, void* buf, int cap);

// Shuts the connection down; a receive or send waiting on it returns.
int tcpwire_disconnect(uint32_t handle);

// Releases the handle and sets *handle to 0.
void tcpwire_closesocket(uint32_t* handle);

// The same start-up, disconnect, close and clean-up under the names that
// some callers import.
void rarev_startup(void);
void rarev_cleanup(void);
int rarev_disconnect(uint32_t handle);
void rarev_closesocket(uint32_t* handle);

}  // extern "C"
