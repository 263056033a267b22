// A conference-server double for tests: speaks the conference protocol over
// the tcpwire framing (4-byte little-endian length, then the packet) on
// 127.0.0.1, port chosen by the system. One thread serves every connection.
//
// What it does:
// - 257 version: reply 257 with the server version and the configured
//   server address records.
// - 354 update query: reply 354 with the configured update offers.
// - 258 conference list: the rooms in batches of RoomBatchSize entries (a
//   wrong password gets wResult 1 in an empty last batch).
// - 259 login: wResult 1 for an unknown user or a wrong digest; 4096 and a
//   773 packet with the remaining time for a barred user; otherwise wResult
//   0, then 772 (conference information with the loopback addresses of the
//   configured servers, the user's id and type), 1285 (MCU list) and the
//   roster in 1283 batches of UserBatchSize records, the last one flagged.
//   The other logged-in clients get a 1283 with the newcomer; when a client
//   goes away the others get 1301.
// - Room requests become the notifications the client handles (1284, 1289,
//   1291, 1292, 779, 784, 849, 1363, 1365, 1367, 869, 871, 1397), sent to
//   every logged-in client of the sender's room unless noted in the handler.
// - 275 relay: 1299 to the named participant; destination 0 goes to every
//   other logged-in participant of the sender's room. The source id is the
//   sender's own id as the double knows it, never the one in the request.
//
// Rooms: with a room list each room is a conference of its own: its
// roster (what a login receives, who hears of a newcomer or of one leaving),
// its notifications and its relays reach only those logged in to it. A
// participant logging in to another room (moved by the chair) leaves the
// room he was in, also while his old connection is still open. Without a
// room list the double is one room, whatever id a login names. A roster
// user (not a connected client) is in the room given when it is added;
// room 0 is the first room of the list. The lock, the conference mode and
// the configuration bytes are one for the whole double.
// - 278 heartbeat: 790 (unless switched off).
//
// Rights it enforces (the client's protocol does not say what a server
// allows; these are the double's assumptions):
// - lock/unlock (268/269) and removal (272) only from the chair (type 0);
//   otherwise nothing happens.
// - taking the chair (267) needs the configured 32-byte chair password; only
//   a refusal is answered (779 with wResult 1), as a server does: a granted
//   chair shows as the user-type notification (1292) to everybody.
// Everything else the client sends is accepted.
//
// Demo policy (SetFloorOpen, off unless set; `[Server] Floor=open` in the
// demo's scenario): every client that logs in holds the floor (its roster
// record says so and 1365 with status 2 goes to everybody), and once its
// device report (260) shows cameras, its camera channels (at most four)
// are broadcast (1363 to everybody). A real server leaves both to the chair.
//
// Fault switches act once on the next packet the double sends with the
// given command id (a reply or a notification). Withholding the login reply
// (259) withholds the conference information, MCU list and roster too.
#pragma once

#include "ConfPackets.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace confdouble {

// What a server answers an unknown user name or a wrong password with: the
// conference list refused with 0x8003, a login with 4098.
constexpr WORD kWrongAccountListResult = 0x8003;
constexpr WORD kWrongAccountLoginResult = 4098;
// ... and a login to a room that is not in its room list.
constexpr WORD kNoSuchRoomLoginResult = 4120;
// The screen key the double gives a participant: the conference's key
// (GwScrnPwd as set) mixed with the user id, different for every user.
constexpr DWORD ScreenKeyOf(DWORD conferenceKey, WORD userId)
{
    return conferenceKey ^ (DWORD(userId) * 0x9E3779B1u);
}

enum class Fault {
    None,
    Withhold,       // the packet is not sent
    Short,          // only its first 9 bytes are sent
    WrongVersion,   // nVersion 33
    WrongId,        // command id + 1
    CloseMidStream, // half the frame is sent, then the connection is closed
};

struct Account {
    std::string name;
    std::string digest;     // 32 hex characters
    WORD userId = 0;
    BYTE userType = 1;      // 0 = chair
    WORD barredLeftTime = 0;  // non-zero: login refused with 4096
};

class ConfServerDouble {
public:
    ConfServerDouble();
    ~ConfServerDouble();

    // Listens on 127.0.0.1 and starts serving; returns the port (0 on failure).
    WORD Start();
    // Before Start: the port to listen on (0, the default: any free one).
    void SetPort(WORD port) { m_port = port; }
    void Stop();
    WORD Port() const { return m_port; }

    // ---- configuration
    void SetServerVersion(const std::string& v);
    void AddServerAddr(const char* ip, WORD port);
    void AddUpdateOffer(const ST_UPDATE_SERVER& offer);
    void AddRoom(DWORD id, const char* name, WORD maxUser, WORD curCount);
    void SetRoomBatchSize(int n);
    // The banner a room's conference information carries in its private
    // data (count at byte 13, text from byte 14; at most 255 bytes).
    void SetRoomBanner(DWORD id, const std::string& text);
    void AddAccount(const Account& a);
    // A participant that is not a connected client, in the given room (0: the first).
    void AddRosterUser(const ST_USER_INFO& u, DWORD room = 0);
    void SetUserBatchSize(int n);
    void AddMCU(WORD localId, WORD parentId, const char* name, WORD value);
    void SetChairPassword(const BYTE pwd[32]);
    // Template of the conference information; the double fills id, own
    // user id and type per login.
    CONFERENCE_INFO& ConfInfo() { return m_info; }
    void SetAnswerHeartbeats(bool on);
    void SetFloorOpen(bool on);
    // Count byte of the version reply regardless of the records sent, and
    // the total announced in the room-list batches (-1: the true values).
    void SetVersionCountOverride(int n);
    void SetRoomTotalOverride(int n);
    // Non-zero: every room-list request (258) is answered with this server
    // result and no rooms; every login (259) of a known account with this
    // result (4096 barred: see Account). 0 restores the normal answers.
    void SetRoomListResult(WORD result);
    void SetLoginResult(WORD result);

    // ---- faults
    void SetFault(WORD cmdId, Fault f);
    // Closes the listening socket (connects are refused) or opens it again
    // on the same port.
    void SetRefuseConnections(bool refuse);
    // Leaves new connections waiting in the backlog until released.
    void SetHoldAccepts(bool hold);

    // ---- observation and injection
    int RequestCount(WORD cmdId);
    bool WaitForRequests(WORD cmdId, int count, int timeoutMs);
    std::vector<BYTE> LastRequest(WORD cmdId);
    int OpenConnections();
    int AcceptedConnections();
    bool WaitForOpenConnections(int n, int timeoutMs);
    bool WaitForLoggedIn(int n, int timeoutMs);
    // True while a client logged in as userId is connected.
    bool IsConnected(WORD userId);
    // The room a client logged in as userId is in now, 0 when none is.
    DWORD RoomOf(WORD userId);
    // Sends raw packet bytes as one frame to the logged-in user (0: the
    // first open connection).
    bool SendRaw(WORD userId, const void* data, size_t len);
    // Builds header + payload and sends it like SendRaw.
    bool SendPacket(WORD userId, WORD cmdId, WORD wResult, const std::vector<BYTE>& payload);
    // A relayed record (1299) as the server forwards it, stamped with
    // srcId (any roster id): to destId, or with 0 to every logged-in
    // client but srcId in srcId's room (every room when srcId is in none).
    // TRUE when every copy went out.
    bool RelayFrom(WORD srcId, WORD destId, WORD type, const std::vector<BYTE>& payload);
    // A scripted room: a participant that is not a connected client joins,
    // leaves, or has its floor (speak status) or presenter role (leading
    // status) changed, told to every logged-in client as a server does.
    void JoinRosterUser(const ST_USER_INFO& u, DWORD room = 0);
    void LeaveRosterUser(WORD userId);
    void SetRosterSpeak(WORD userId, BYTE status);
    void SetRosterLeading(WORD userId, BYTE status);
    std::vector<ST_USER_INFO> Roster();
    // Those in one room (0: the first).
    std::vector<ST_USER_INFO> RosterOf(DWORD room);
    BYTE LockState();
    // Closes every client connection.
    void DropClients();

private:
    struct Conn {
        int fd = -1;
        std::vector<BYTE> in;
        WORD userId = 0;    // 0 until logged in
        DWORD room = 0;     // the room logged in to
        bool closing = false;
    };

    void Run();
    bool Listen();
    void Wake();
    void HandleFrame(Conn& c, const BYTE* p, size_t n);
    void HandleLogin(Conn& c, const BYTE* p, size_t n);
    void Send(Conn& c, WORD cmd, WORD wResult, const std::vector<BYTE>& payload);
    void SendFrame(Conn& c, std::vector<BYTE> pkt);
    // To every logged-in client of the room.
    void Broadcast(DWORD room, WORD cmd, WORD wResult, const std::vector<BYTE>& payload, const Conn* except = nullptr);
    // To every logged-in client: what is one for the whole double.
    void BroadcastEveryRoom(WORD cmd, WORD wResult, const std::vector<BYTE>& payload);
    // The room a room id stands for: 0 is the first of the list; without a
    // list every id is the one room (0).
    DWORD RoomKey(DWORD room) const;
    // The roster record of userId when he is in the room, else null.
    ST_USER_INFO* FindRosterIn(WORD userId, DWORD room);
    void CloseConn(Conn& c);
    Conn* FindConn(WORD userId);
    ST_USER_INFO* FindRoster(WORD userId);
    const Account* FindAccount(const char* name);

    std::mutex m_mu;
    std::condition_variable m_cv;
    std::thread m_thread;
    bool m_stop = false;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    WORD m_port = 0;
    bool m_refuse = false;
    bool m_hold = false;
    bool m_answerHeartbeats = true;
    bool m_floorOpen = false;
    int m_accepted = 0;

    std::vector<Conn*> m_conns;
    std::string m_version = "1.0.0.1";
    std::vector<ST_SERVER_ADDR> m_servers;
    std::vector<ST_UPDATE_SERVER> m_updates;
    std::vector<ST_CONF_LIST_ITEM> m_rooms;
    std::map<DWORD, std::string> m_banners;
    int m_roomBatch = 2;
    int m_versionCount = -1;
    int m_roomTotal = -1;
    WORD m_roomListResult = 0;
    WORD m_loginResult = 0;
    std::vector<Account> m_accounts;
    std::map<WORD, ST_USER_INFO> m_roster;
    std::map<WORD, DWORD> m_rosterRoom;  // each roster user's room as given (compared by RoomKey)
    int m_userBatch = 2;
    std::vector<ST_MCU_INFO> m_mcus;
    BYTE m_chairPwd[32] = {};
    CONFERENCE_INFO m_info;
    std::map<WORD, Fault> m_faults;
    std::map<WORD, int> m_reqCount;
    std::map<WORD, std::vector<BYTE>> m_lastReq;
};

}  // namespace confdouble
