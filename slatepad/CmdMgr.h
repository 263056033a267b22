// The whiteboard's command manager: owns the data-server connection and the
// command thread that logs in, notices a lost link, reconnects, sends
// keep-alives and dispatches the received packets; builds the outgoing
// packets; and queues received whiteboard records for the user-interface
// thread (10 buffers that the frame drains with DrainOne, told of each new
// one by WM_WB_DRAIN, and by its 10 ms timer).
//
// Threads: the connection's receive thread, the command thread, and the
// user-interface thread, which calls Connect, Close, SetLoginInfo, the
// senders and DrainOne. Events reach the IWBEventSink on the command thread.
// Whiteboard records go from the receive thread straight into the
// user-interface queue when nothing received before them still waits for
// the command thread and the queue has room; else they take the command
// thread's way. The dispatch lock keeps the packets in their order.
// When the frame stops draining, the queue and then the receive pool fill
// and the connection slows down; nothing is dropped.
#pragma once

#include "BufferPool.h"
#include "IDataCtr.h"
#include "WBProtocol.h"
#include "critsec.h"
#include "threadbase.h"

#include <atomic>
#include <memory>
#include <string>

class CNetMgr;
class IFileTrsCore;

#define WB_UI_QUEUE_COUNT 10
#define WB_UI_QUEUE_BUFFER 10240
#define WB_LIST_BUFFER 1048576
#define WB_LIST_MAX (16u * 1024 * 1024)
#define WB_KEEPALIVE_MS 20000
#define WB_BACKOFF_STEP_MS 8000
#define WB_BACKOFF_MAX_MS 16000
// Posted to the frame window after every accepted login: clear all boards
// and start draining.
#define WM_WB_LOGIN_CLEAR (WM_USER + 9898)
// Posted to the frame window when records wait in the user-interface queue
// (once until the frame answers with DrainPosted), so that they are drawn
// at once instead of at the drain timer's next tick.
#define WM_WB_DRAIN (WM_USER + 9899)

// Whether a notice last given at tick `last` is due again `backoff` ms later,
// at tick `now`; when it is not, lowers `wait` to the time left.
bool WBNoticeDue(DWORD now, DWORD last, DWORD backoff, DWORD& wait);

class CCmdMgr : public CThreadBase {
public:
    CCmdMgr();
    ~CCmdMgr() override;

    BOOL Connect(const char* host, WORD port);
    int Close();
    int SetLoginInfo(DWORD meetingId, DWORD userId, DWORD third);
    void SetWBFrame(HWND frame) { m_hFrame = frame; }
    void SetFileTrsMgr(IFileTrsCore* mgr) { m_pFileMgr = mgr; }
    void SetEventSink(IWBEventSink* sink) { m_pSink = sink; }

    // Senders: TRUE only when the whole packet went out; none waits for a reply.
    BOOL SendRecords(const BYTE* records, int len);
    BOOL SendWBData(const BYTE* records, int len);
    BOOL SendBoardFileInfo(WORD key, const BYTE folderId[16], BYTE attribute, WORD count, BYTE boardFiles,
                           BYTE htmlFlag, WORD width, WORD height, const char* name);
    BOOL SendHtmlFileInfo(WORD key, const BYTE folderId[16], BYTE attribute, WORD count, BYTE boardFiles, BYTE htmlFlag,
                          WORD width, WORD height, const char* name);
    BOOL SendFileInfo(const BYTE fileId[16], BYTE attribute, BYTE htmlFlag, const char* name);
    BOOL SendFileDone(const BYTE fileId[16], WORD outcome);
    BOOL SendDocRename(const BYTE itemId[16], const char* name, BYTE listKind);
    BOOL SendDocDelete(const BYTE itemId[16], BYTE listKind);
    BOOL SendDocMove(const BYTE itemId[16], const BYTE oldParent[16], const BYTE newParent[16], BYTE listKind);
    BOOL SendNewWBFolder(const BYTE parentId[16], const char* name);
    BOOL SendNewWebFolder(const BYTE parentId[16], const char* name);
    BOOL RequestDocList();

    // The user-interface queue, drained by the frame.
    CBufferPool& UIQueue() { return m_uiQueue; }
    // The drain step of the frame's timer: at most one ready buffer (1 ms
    // wait), parsed into handler, then returned. TRUE when one was taken.
    BOOL DrainOne(wbproto::IWBRecordHandler* handler, DWORD waitMs = 1);
    // The frame took WM_WB_DRAIN: buffers queued from now on post another.
    void DrainPosted() { m_drainPosted = false; }

    // Handles one received packet (the command thread calls it; public for
    // tests and the fuzz target).
    void Dispatch(const BYTE* packet, int size);

    DWORD ThreadProc() override;

private:
    // WaitThread, answering what other threads send to this thread's windows
    // meanwhile: the command thread may be blocked in a SendMessage to them.
    void WaitCommandThread();
    BOOL SendPacket(const BYTE* p, size_t n);
    BOOL SendBuilt(size_t n) REQUIRES(m_csSend);  // the packet buffer
    void SendLogin();
    // FALSE only when the queue had no free buffer within wait.
    BOOL QueueWBData(const BYTE* records, int len, DWORD wait);
    BOOL DispatchWBData(const BYTE* p, int size, DWORD wait);
    // The receive tap: board records of conn, when their turn has come.
    BOOL TakeOnReceive(CNetMgr& conn, const BYTE* p, int size);
    void OnLoginResult(WORD result);
    void InternalRefreshListResult(const BYTE* p, int size, WORD result);
    void InternalReConnect();
    BOOL ReplaceConnection(bool log);
    std::shared_ptr<CNetMgr> Conn();
    BOOL BuildAndSendFileInfo(const wbproto::FileInfoFields& f);
    void Event(int ev, int code);

    CBufferPool m_uiQueue;
    std::atomic<DWORD> m_dwMeetingId{0}, m_dwUserId{0}, m_dwThird{0};
    std::string m_strHost;
    WORD m_wPort = 0;
    CCritSection m_csSend;
    BYTE m_packet[WB_PACKET_BUFFER] GUARDED_BY(m_csSend);
    HANDLE m_hStop, m_hReconnect, m_hLogin;
    HANDLE m_hWake;  // auto-reset: data arrived, the link came up, or new login values
    std::atomic<BOOL> m_bLoginBefore{FALSE};
    std::atomic<DWORD> m_dwLastNoticeTick{0};
    std::atomic<int> m_nReconnectCount{0};
    BYTE* m_pList = nullptr;
    DWORD m_dwListCap = 0;
    DWORD m_dwListRecv = 0;
    DWORD m_dwListTotal = 0;
    bool m_bListOpen = false;
    std::atomic<DWORD> m_dwLastKeepAliveArrival{0};
    std::atomic<HWND> m_hFrame{nullptr};
    std::atomic<bool> m_drainPosted{false};
    std::atomic<IFileTrsCore*> m_pFileMgr{nullptr};
    std::atomic<IWBEventSink*> m_pSink{nullptr};
    // Held by whoever dispatches received packets: the command thread for
    // each one it takes from the receive pool, the receive thread (only when
    // free at once) for the records it queues itself.
    CCritSection m_csDispatch;
    std::atomic<bool> m_bTapOpen{false};  // the receive thread may queue records
    CCritSection m_csConn;
    std::shared_ptr<CNetMgr> m_pConn GUARDED_BY(m_csConn);
};
