// CConfManager: the client of the conference server behind IConfManager.
// Connect, version check, update query, conference list and login are
// synchronous (request, then wait for the reply on the caller's thread);
// afterwards the caller drives the room through Poll (heartbeat, at most one
// received packet per call, dispatched to the handlers and observers).
#pragma once

#include "ConfUserList.h"
#include "IConfManager.h"
#include "threadbase.h"
#include "windows.h"

#include <atomic>

class CServerConnector;
struct CConnectorArray;

class CConfManager : public CThreadBase, public IConfManager {
public:
    static constexpr int kBufferSize = CONF_MAX_PACKET_SIZE;
    static constexpr int kReplyTimeoutSec = 10;
    static constexpr int kLoginTimeoutSec = 20;
    static constexpr DWORD kHeartbeatAckMs = 10000;
    static constexpr DWORD kHeartbeatRetryMs = 1000;
    static constexpr int kCacheSize = 512;
    // The longest a login may take by its steps: the reply (20 s), the
    // conference information, the MCU list and the participant list (10 s
    // each). A server that trickles or floods cannot hold it longer.
    static constexpr DWORD kLoginDeadlineMs = (kLoginTimeoutSec + 3 * kReplyTimeoutSec) * 1000;
    // User ids are 16 bits: no conference holds more participant records.
    static constexpr int kMaxUserRecords = 65536;

    CConfManager();
    ~CConfManager() override;

    // IConfManager
    void SetObserver(IConfManagerSink* pSink) override;
    IConfUserList* GetUserList() override;
    CONFERENCE_INFO* GetConfInfo() override;
    int ConnectServers(const ST_SERVER_ADDR* pServers, int nCount, const char* szClientVersion,
                       char* pServerVersion12) override;
    int Connect(const char* szAddr, WORD wPort, const char* szClientVersion, char* pServerVersion12,
                ST_SERVER_ADDR** ppServers) override;
    int GetUpdateServerAddr(DWORD dw1, DWORD dw2, DWORD dw3, DWORD dw4, const char* szClientVersion,
                            DWORD dwClientID, ST_UPDATE_SERVER** ppUpdates) override;
    int GetConfList(const char* szUserName, const char* pPwdDigest32, ST_CONF_LIST_ITEM** ppList,
                    int* pTotal) override;
    void FreeConfList() override;
    ST_MCU_INFO* GetMCUList(int* pCount) override;
    int Login(DWORD dwConfID, const char* szUserName, const char* pPwdDigest32, BYTE bFlag) override;
    WORD GetKickLeftTime() override;
    // The whole login's deadline in ms (0: the default, kLoginDeadlineMs).
    // A new manager takes it from [ClientInfo] LoginDeadlineSeconds of
    // "Velmora.ini" beside the program (at most kMaxLoginDeadlineSec).
    void SetLoginDeadline(DWORD dwMs) { m_dwLoginDeadlineMs = dwMs ? dwMs : kLoginDeadlineMs; }
    DWORD GetLoginDeadline() const { return m_dwLoginDeadlineMs; }
    static constexpr int kMaxLoginDeadlineSec = 24 * 3600;
    int GetCachedData(BYTE* pBuf, int nCapacity) override;
    BOOL UpdateDevice(BYTE bHasAudio, BYTE bHasVideo, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                      BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) override;
    BOOL ObtainLeading() override;
    BOOL AbandonLeading() override;
    BOOL AwardLeading(WORD wUserID, BYTE bStatus) override;
    BOOL ObtainChair(const BYTE* pPassword32) override;
    BOOL AbandonChair() override;
    BOOL LockConf(bool bLock) override;
    BOOL KickUser(WORD wUserID, WORD wLeftTime, const char* szReason) override;
    BOOL TransmitData(WORD wDestUserID, WORD wDataType, const void* pData, WORD wDataLen) override;
    BOOL RecvVideo(WORD wUserID) override;
    BOOL BroadcastVideo(WORD wUserID, BYTE bStatus) override;
    BOOL RequestSpeak(bool bAsk) override;
    BOOL AwardSpeak(WORD wUserID, BYTE bStatus) override;
    BOOL SetConfMode(BYTE bMode) override;
    BOOL SendCommand356() override;
    BOOL GetConfPrivateData(WORD wOffset, WORD wSize) override;
    BOOL SetConfPrivateData(WORD wOffset, WORD wLength, const void* pData, BYTE bFlag) override;
    BOOL GetUserPrivateData(WORD wUserID, WORD wOffset, WORD wSize) override;
    BOOL SetUserPrivateData(WORD wUserID, WORD wOffset, WORD wLength, const void* pData, BYTE bFlag) override;
    BOOL SetConfConfigInfo(WORD wOffset, WORD wLength, const void* pData, BYTE bSecondFlag,
                           BYTE bFirstFlag) override;
    void Close() override;
    int Poll() override;
    void Interrupt() override;

    virtual void FreeMCUList();
    // The manager never starts a thread of its own.
    DWORD ThreadProc() override { return 0; }

    // Connection hand-over from a parallel connector: the first offer of an
    // attempt is taken, every later one refused (the connector then closes
    // its own connection).
    BOOL OfferConnection(DWORD hConn, const char* szAddr, WORD wPort);

    // Dispatch of one received packet (the receive path of Poll).
    void ProcessPacket(const BYTE* pkt, int size);

    BOOL IsConnected() const { return m_bConnected; }
    DWORD GetConnectionHandle() const { return m_hConn; }

private:
    BOOL CreateSocket(const char* szAddr, WORD wPort);
    void CloseSocket();
    BOOL SendData(const BYTE* pBuf, int nLen);
    BOOL ParallelConnect(const ST_SERVER_ADDR* pServers, int nCount);
    int Receive(int nCapacity, int nTimeoutSec);
    // Receive that also ends when dwLeftMs run out.
    int ReceiveWithin(int nCapacity, int nTimeoutSec, DWORD dwLeftMs);

    BOOL StoreConfInfo(const BYTE* pkt, int size);
    void StoreKickLeftTime(const BYTE* pkt, int size);
    // Adds a batch of participants; returns the records the batch carried.
    int AddUsers(const BYTE* pkt, int size, BOOL* pbLast);
    void TakeMCUList(const BYTE* pkt, int size);

    void OnObtainChair(const BYTE* pkt, int size);
    void OnKickUser(const BYTE* pkt, int size);
    void OnRecvVideo(const BYTE* pkt, int size);
    void OnConfPrivateData(const BYTE* pkt, int size);
    void OnUserPrivateData(const BYTE* pkt, int size);
    void OnUpdateDevice(const BYTE* pkt, int size);
    void OnLeadingStatus(const BYTE* pkt, int size);
    void OnUserType(const BYTE* pkt, int size);
    void OnLockConf(const BYTE* pkt, int size);
    void OnTransmitData(const BYTE* pkt, int size);
    void OnUserLeave(const BYTE* pkt, int size);
    void OnVideoStatus(const BYTE* pkt, int size);
    void OnSpeakStatus(const BYTE* pkt, int size);
    void OnConfMode(const BYTE* pkt, int size);
    void OnConfConfigInfo(const BYTE* pkt, int size);

    IConfManagerSink* m_pSink = nullptr;
    CONFERENCE_INFO m_confInfo;
    CConfUserList m_userList;
    ST_CONF_LIST_ITEM* m_pConfList = nullptr;
    ST_MCU_INFO* m_pMCUList = nullptr;
    DWORD m_dwMCUCount = 0;
    DWORD m_hConn = 0;
    // The connection a connect or a wait uses, for Interrupt on another thread.
    std::atomic<DWORD> m_hLive{0};
    std::atomic<bool> m_bInterrupted{false};
    char m_szServerAddr[16];
    WORD m_wServerPort = 0;
    CConnectorArray* m_pConnectors = nullptr;
    HANDLE m_hAllFailed = nullptr;
    std::atomic<LONG> m_lOfferTaken{0};
    BOOL m_bConnected = FALSE;
    DWORD m_dwLastHeartbeatAck = 0;
    DWORD m_dwLastHeartbeat = 0;
    WORD m_wKickLeftTime = 0;
    BOOL m_bClosing = FALSE;
    DWORD m_dwLoginDeadlineMs = kLoginDeadlineMs;
    BYTE m_recvBuf[kBufferSize];
    BYTE m_sendBuf[kBufferSize];
    DWORD m_dwCachedLen = 0;
    BYTE m_cachedData[kCacheSize];
};
