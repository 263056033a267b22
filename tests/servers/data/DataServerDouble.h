// A whiteboard data-server double for tests: speaks the data-server protocol
// (10-byte head: u32 0x8801, u16 command, u16 result, u16 body length) over
// the tcpwire framing on 127.0.0.1, port chosen by the system. One thread
// serves every connection; each client has its own send queue, so a client
// that stops reading blocks no other.
//
// What it does:
// - 0x8108 login: 0x8208 with result 0 (or the configured refusal code);
//   the client becomes a member of the meeting it named.
// - 0x8101 records: relayed to every other member of the same meeting as
//   0x8201 (or 0x8213 with eight zero bytes before the count, when switched).
//   No echo to the sender. The meeting's records are kept (pointer
//   positions aside, a closed board's records dropped with it) and sent, in
//   their order, as 0x8201 after every accepted login: a client clears its
//   boards when a login is accepted, so what it gets next is the room's
//   whiteboard as it stands, whether it joins late or comes back after a
//   lost link.
// - 0x8338 keep-alive: echoed.
// - 0x8103 upload notice: answered with 0x8203 (notice kind 1, the task key,
//   a new file id, password 6749 and the server list, which HTML uploads
//   follow with the remote path "/files/<id>") and announced to the other
//   members (notice kind 2) when the list kind is 0. The server list is
//   "127.0.0.1:<file-server port>:0;" unless set.
// - 0x8501/0x8503/0x8505/0x8507: answered 0x9501/0x9503/0x9505/0x9507 with
//   the request's fields (a new folder gets a new id).
// - 0x8509: the document lists, kept per list kind (1 whiteboard, 0 web) as
//   opaque bytes, each sent as one list of 0x9509 chunks of the chunk size:
//   list 1, then list 0 when it is not empty.
//
// Assumptions (the client's protocol does not say what a server does): any
// user may log in to any meeting; no relay back to the sender; notices of
// uploads only for list kind 0; nothing before a login is relayed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace datadouble {

struct LoggedPacket {
    uint64_t timeMs;    // steady clock, since the double started
    int client;         // connection number, from 1
    bool fromClient;
    uint16_t command;
    uint16_t result;
    size_t size;        // packet bytes (without the 4-byte frame length)
};

class DataServerDouble {
public:
    DataServerDouble();
    ~DataServerDouble();

    uint16_t Start();
    void Stop();
    uint16_t Port() const { return m_port; }

    // ---- switches
    void SetLoginResult(uint16_t result);          // 0 accepts
    void SetRelayAsWBData2(bool on);
    void SetRefuseConnections(bool on);            // the port stops listening
    void CloseAllLinks();                          // every client link is closed
    void CloseLink(int client);
    void RefuseNext(uint16_t command, uint16_t result);  // the answer to the next such request carries result
    void SetRelayOnlyFrom(uint32_t userId);        // 0: everyone
    // Off: a login gets no replay of the meeting's records (on at start).
    void SetReplayOnLogin(bool on);
    // The record areas kept for a meeting, in order.
    std::vector<std::vector<uint8_t>> History(uint32_t meeting) const;
    void SetList(int listKind, const std::vector<uint8_t>& bytes);
    void SetChunkSize(size_t n);
    // The file server the upload answers name: "127.0.0.1:<port>:0;".
    void SetFileServerPort(uint16_t port);
    // The whole server list of the upload answers (at most 200 bytes).
    void SetServerList(const std::string& list);
    // The next list answer restarts after this many chunks (a new list at offset 0).
    void RestartListAfter(int chunks);
    void SendRaw(int client, const std::vector<uint8_t>& packet);
    void SendToAllRaw(const std::vector<uint8_t>& packet);

    // ---- what happened
    std::vector<LoggedPacket> Log() const;
    int CountFromClients(uint16_t command) const;
    // The whole last packet of that command from any client (empty: none).
    std::vector<uint8_t> LastFromClient(uint16_t command) const;
    // Every packet of that command from one client, in arrival order.
    std::vector<std::vector<uint8_t>> AllFromClient(int client, uint16_t command) const;
    int Accepted() const { return m_accepted.load(); }
    int Connected() const;
    // Waits (real time, with a deadline) until pred holds; pred may use the getters.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000) const;

private:
    struct Client {
        int fd = -1;
        int id = 0;
        bool loggedIn = false;
        uint32_t meeting = 0, user = 0;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        size_t outPos = 0;
    };
    void Run();
    void Handle(Client& c, const uint8_t* p, size_t n);
    void Queue(Client& c, const std::vector<uint8_t>& packet);
    void Relay(Client& from, const std::vector<uint8_t>& packet);
    void Keep(uint32_t meeting, const uint8_t* area, size_t n);
    void Replay(Client& c);
    void SendList(Client& c);
    uint16_t TakeRefusal(uint16_t command);
    void Record(int client, bool fromClient, const uint8_t* p, size_t n);
    void Wake();
    void CloseClient(Client& c);
    // Sends what the client's queue holds, as far as its socket takes it;
    // false when the link failed and was closed.
    bool Flush(Client& c);

    mutable std::mutex m_mu;
    mutable std::condition_variable m_cv;
    std::thread m_thread;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    bool m_stop = false;
    std::map<int, Client> m_clients;
    int m_nextId = 1;
    std::atomic<int> m_accepted{0};
    uint16_t m_loginResult = 0;
    bool m_wbdata2 = false;
    bool m_refuse = false;
    bool m_listening = true;
    std::vector<int> m_toClose;
    bool m_closeAll = false;
    std::map<uint16_t, uint16_t> m_refuseNext;
    uint32_t m_relayOnly = 0;
    bool m_replay = true;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_history;  // per meeting
    std::vector<uint8_t> m_lists[2];
    size_t m_chunk = 4096;
    int m_restartAfter = -1;
    std::vector<std::pair<int, std::vector<uint8_t>>> m_raw;  // client 0 = all
    uint32_t m_nextFileId = 1;
    std::string m_serverList = "127.0.0.1:0:0;";
    std::vector<LoggedPacket> m_log;
    std::map<uint16_t, std::vector<uint8_t>> m_lastFromClient;
    std::map<std::pair<int, uint16_t>, std::vector<std::vector<uint8_t>>> m_allFromClient;
    uint64_t m_t0 = 0;
};

}  // namespace datadouble
