// Public interface of confcore, the conference-server client.
//
// Contract:
// - Zel_CreateConfManager hands out one manager; Zel_DestroyConfManager
//   destroys it (the interface has no destructor of its own).
// - Every operation and every observer call runs on the caller's thread: the
//   caller drives the manager from one thread (its user-interface thread) and
//   calls Poll from a timer while Poll returns a positive count. Only the
//   parallel connect of ConnectServers runs short-lived threads, one per
//   server, all ended before it returns or at the next close.
// - The participant list (GetUserList) may be read from other threads under
//   its Lock/Unlock.
// - Data pointers handed to observers point into the manager's receive
//   buffer and are valid only during the call.
// - Arrays handed out by Connect and GetUpdateServerAddr are allocated with
//   malloc; the caller releases them with free().
#pragma once

#include "ConfPackets.h"
// Included here so that every user of the interface sees the same names
// (winbase.h maps GetUserName to its ANSI form).
#include "windows.h"

class IConfUserListSink {
public:
    virtual void OnAddUser(ST_USER_INFO* pUser) = 0;
    virtual void OnRemoveUser(WORD wUserID, BYTE bValue) = 0;
    virtual void OnUpdateDevice(ST_USER_INFO* pUser) = 0;
    virtual void OnLeadingStatus(WORD wUserID, BYTE bStatus, BYTE bExtra) = 0;
    virtual void OnUserType(WORD wUserID, BYTE bType) = 0;

protected:
    ~IConfUserListSink() = default;
};

class IConfUserList {
public:
    virtual void SetObserver(IConfUserListSink* pSink) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Pointer to the stored record; hold the list (Lock) while using it.
    virtual ST_USER_INFO* FindUser(WORD wUserID) = 0;
    virtual int GetUserCount() = 0;
    // Copies the records in ascending id order; -1 when nCapacity is below the count.
    virtual int GetUsers(ST_USER_INFO* pUsers, int nCapacity) = 0;
    // Length of the name copied; 0 for an unknown id; -1 when it does not fit.
    virtual int GetUserName(WORD wUserID, char* pBuf, int nBufSize) = 0;
    virtual BYTE GetVideoStatus(WORD wUserID) = 0;
    virtual ~IConfUserList() = default;
};

class IConfManagerSink {
public:
    virtual void OnLockConf(BYTE bLock) = 0;
    // szReason is a terminated copy of the 64-byte reason field.
    virtual void OnKicked(WORD wLeftTime, const char* szReason) = 0;
    virtual void OnTransmitData(WORD wSrcUserID, WORD wDestUserID, WORD wDataType, const BYTE* pData,
                                WORD wDataLen) = 0;
    virtual void OnRecvVideoResult(WORD wUserID, WORD wResult, DWORD dwValue) = 0;
    virtual void OnVideoStatus(WORD wUserID, WORD wResult, BYTE bStatus, DWORD dwValue) = 0;
    virtual void OnSpeakStatus(WORD wUserID, BYTE bStatus, BYTE bExtra, DWORD dwValue) = 0;
    virtual void OnObtainChairReply() = 0;
    virtual void OnConfMode(BYTE bMode) = 0;
    virtual void OnConfPrivateData(WORD wOffset, WORD wLength, const BYTE* pData) = 0;
    virtual void OnUserPrivateData(WORD wUserID, WORD wOffset, WORD wLength, const BYTE* pData) = 0;
    virtual void OnConfConfigInfo(WORD wOffset, WORD wLength, const BYTE* pData) = 0;
    virtual void OnMCUList(ST_MCU_INFO* pMCUs, DWORD dwCount) = 0;
    virtual void OnDisconnected() = 0;

protected:
    ~IConfManagerSink() = default;
};

// Results of Connect / ConnectServers / GetUpdateServerAddr.
#define CONF_ERR_CONNECT (-1)
#define CONF_ERR_SEND (-2)
#define CONF_ERR_RECV (-3)
// Login: the server accepted the login but the conference information did
// not arrive (or arrived as another packet); the manager is closed again.
#define CONF_ERR_NO_CONF_INFO (-3)

class IConfManager {
public:
    virtual void SetObserver(IConfManagerSink* pSink) = 0;
    virtual IConfUserList* GetUserList() = 0;
    virtual CONFERENCE_INFO* GetConfInfo() = 0;

    // Connects to the first of the servers that accepts, then checks the
    // version. Returns the server count byte of the reply, or -1/-2/-3.
    virtual int ConnectServers(const ST_SERVER_ADDR* pServers, int nCount, const char* szClientVersion,
                               char* pServerVersion12) = 0;
    // Returns the number of server records (array in *ppServers, free() it), or -1/-2/-3.
    virtual int Connect(const char* szAddr, WORD wPort, const char* szClientVersion, char* pServerVersion12,
                        ST_SERVER_ADDR** ppServers) = 0;
    // Returns the number of update records (array in *ppUpdates, free() it),
    // -1 when none is offered, -2/-3 on failure.
    virtual int GetUpdateServerAddr(DWORD dw1, DWORD dw2, DWORD dw3, DWORD dw4, const char* szClientVersion,
                                    DWORD dwClientID, ST_UPDATE_SERVER** ppUpdates) = 0;
    // 0 (list in *ppList, owned by the manager; count in *pTotal), a server
    // result, or -1 to -6.
    virtual int GetConfList(const char* szUserName, const char* pPwdDigest32, ST_CONF_LIST_ITEM** ppList,
                            int* pTotal) = 0;
    virtual void FreeConfList() = 0;
    virtual ST_MCU_INFO* GetMCUList(int* pCount) = 0;
    // 0, a server result (4096: removed, see GetKickLeftTime), -1, -2, or
    // CONF_ERR_NO_CONF_INFO.
    virtual int Login(DWORD dwConfID, const char* szUserName, const char* pPwdDigest32, BYTE bFlag) = 0;
    virtual WORD GetKickLeftTime() = 0;
    virtual int GetCachedData(BYTE* pBuf, int nCapacity) = 0;

    // Room control: 1 sent, 0 not.
    virtual BOOL UpdateDevice(BYTE bHasAudio, BYTE bHasVideo, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                              BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) = 0;
    virtual BOOL ObtainLeading() = 0;
    virtual BOOL AbandonLeading() = 0;
    virtual BOOL AwardLeading(WORD wUserID, BYTE bStatus) = 0;
    virtual BOOL ObtainChair(const BYTE* pPassword32) = 0;
    virtual BOOL AbandonChair() = 0;
    virtual BOOL LockConf(bool bLock) = 0;
    virtual BOOL KickUser(WORD wUserID, WORD wLeftTime, const char* szReason) = 0;
    virtual BOOL TransmitData(WORD wDestUserID, WORD wDataType, const void* pData, WORD wDataLen) = 0;
    virtual BOOL RecvVideo(WORD wUserID) = 0;
    virtual BOOL BroadcastVideo(WORD wUserID, BYTE bStatus) = 0;
    virtual BOOL RequestSpeak(bool bAsk) = 0;
    virtual BOOL AwardSpeak(WORD wUserID, BYTE bStatus) = 0;
    virtual BOOL SetConfMode(BYTE bMode) = 0;
    virtual BOOL SendCommand356() = 0;
    virtual BOOL GetConfPrivateData(WORD wOffset, WORD wSize) = 0;
    virtual BOOL SetConfPrivateData(WORD wOffset, WORD wLength, const void* pData, BYTE bFlag) = 0;
    virtual BOOL GetUserPrivateData(WORD wUserID, WORD wOffset, WORD wSize) = 0;
    virtual BOOL SetUserPrivateData(WORD wUserID, WORD wOffset, WORD wLength, const void* pData, BYTE bFlag) = 0;
    virtual BOOL SetConfConfigInfo(WORD wOffset, WORD wLength, const void* pData, BYTE bSecondFlag,
                                   BYTE bFirstFlag) = 0;
    virtual void Close() = 0;
    // Bytes of the packet handled, 0 for nothing, negative when the link is gone.
    virtual int Poll() = 0;
    // From another thread: ends a connect or a wait for a reply that is in
    // progress (it fails as a lost link does) and refuses later ones. For a
    // caller that gives the manager up, such as a login that is cancelled.
    virtual void Interrupt() {}

protected:
    ~IConfManager() = default;
};

#define CONFCORE_API extern "C" __attribute__((visibility("default")))

CONFCORE_API IConfManager* Zel_CreateConfManager();
CONFCORE_API void Zel_DestroyConfManager(IConfManager* pManager);
