// The main program's wrapper around the conference client: settings,
// connect and version check, room list, login, the pointers the program
// reads afterwards, the rights check and the panels' conference operations.
#pragma once

#include "AppGlobals.h"
#include "AppSinks.h"
#include "IConfManager.h"
#include "IMediaControlNotify.h"
#include "VideoCycle.h"

#include "afxcoll.h"

#include <functional>

// Conference operations offered to the panels.
class IConfControl {
public:
    virtual int RequestSpeek() = 0;
    virtual void AwardSpeek(WORD wUserID, BYTE bStatus) = 0;
    virtual void ObtainLeading() = 0;
    virtual void AwardLeading(WORD wUserID, BYTE bStatus) = 0;
    virtual void BroadcastVideo(WORD wUserID, BYTE bStatus) = 0;
    virtual void RecvVideo(WORD wMediaID, BOOL bStart) = 0;
    virtual void UpdateDevice(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                              BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) = 0;
    virtual void ObtainChair(const char* szPassword) = 0;
    virtual void AbandonChair() = 0;
    virtual void KickUser(WORD wUserID, WORD wLeftTime, const char* szReason) = 0;
    virtual void LockConf() = 0;
    virtual void UnlockConf() = 0;
    virtual BOOL TransmitData(WORD wDestUserID, WORD wDataType, const void* pData, WORD wDataLen) = 0;
    // A new array (delete[] it) of every participant record; the count.
    virtual int GetUsers(ST_USER_INFO** ppUsers) = 0;
    virtual void GetMyUserInfo(ST_USER_INFO* pUser) = 0;

protected:
    ~IConfControl() = default;
};

// Conference settings (GetConfSetting, SetConfSetting): setting n is byte
// n - 1 of the room's configuration area.
enum ConfSetting : int {
    SETTING_LAYOUT_SYNC = 1,  // 0 none, 1 the layout, 2 the layout and its videos
    SETTING_CHAIR_APPLY = 2,  // the chair-application setting
    // Role masks behind rights 3 to 6: bit 0 the chair, bit 1 the presenter,
    // bit 2 attendees (read masked with 0x0E).
    SETTING_RECORD = 3,
    SETTING_VIDEO_CYCLE = 4,
    SETTING_SEND_FILE = 5,
    SETTING_PRIVATE_CHAT = 6,
};

// What the local user may do (CheckRight). Rights 1 and 2 answer settings 1
// and 2 as they are, 9 and 14 depend on the presenter; every other right n
// is the role mask in configuration byte n - 1.
enum ConfRight : int {
    RIGHT_LAYOUT_SYNC = 1,
    RIGHT_CHAIR_APPLY = 2,
    RIGHT_RECORD = 3,        // record the conference or a video window
    RIGHT_VIDEO_CYCLE = 4,   // the video rotation
    RIGHT_SEND_FILE = 5,     // send files
    RIGHT_PRIVATE_CHAT = 6,  // choose a chat recipient
    RIGHT_ROLE7 = 7,         // a role mask no window asks for
    RIGHT_CAMERA_MENU = 8,   // the participant tree's one-camera chair menu
    RIGHT_RECV_VIDEO = 9,    // choose and receive videos, arrange the layout
    RIGHT_ROLE10 = 10,       // 10 to 13: role masks no window asks for
    RIGHT_ROLE11 = 11,
    RIGHT_ROLE12 = 12,
    RIGHT_ROLE13 = 13,
    RIGHT_PRESENT = 14,  // act as presenter (open documents)
    RIGHT_SCREEN_BROADCAST = 15,
    RIGHT_MEDIA_SHARE = 16,
    RIGHT_REMOTE_DEVICE = 17,   // device parameters of another participant
    RIGHT_CAMERA_CONTROL = 18,  // camera control of another participant
};

// Pieces of text between separators; an empty piece between two separators
// counts, a separator at the end adds none, the empty text gives none.
void SplitString(CString text, CStringArray& out, char separator);
// TRUE when every character is a digit or '.' (also for the empty text).
BOOL IsDottedAddress(const char* text);
// The first IPv4 address of name in dotted form (at most 127 characters).
BOOL ResolveHostName(const char* name, char out[128]);
// One server of a server text: "host" or "host:port" (port 1..65535, else
// port keeps what it holds). The host is a name of letters, digits, '-', '_'
// and '.' (at most 253 characters, no empty label), which covers a dotted
// address. FALSE, with nothing changed, for anything else.
BOOL ParseServerPiece(const char* piece, CString& host, int& port);
// Every server of a ';'-separated server text parses (the empty text does not).
BOOL IsServerTextValid(const char* text);

// The prompt box of a failed room list: (title, message). Until the prompt
// box exists the program installs its own; tests read it.
using PromptBoxHook = std::function<void(const CString& title, const CString& message)>;
void SetPromptBoxHook(PromptBoxHook hook);
// How the conference client is created and destroyed (tests may replace
// the library's functions with a recording manager).
void SetConfManagerFactory(IConfManager* (*create)(), void (*destroy)(IConfManager*));

class CConfSession : public IConfManagerSink,
                     public IConfUserListSink,
                     public IWBEventSink,
                     public IDocTreeNotify,
                     public IMediaControlNotify,
                     public IConfControl,
                     public IRemoteControlSink,
                     public IXEStreamStatusSink {
public:
    CConfSession();
    virtual ~CConfSession();

    void LoadConfig();
    IConfManager* ConfInit();
    void ConfRelease();
    void LogOutConf();

    // 0 connected with the same version; -4 connected, versions differ
    // (the connection stays open); -1, -2 or another negative value: not
    // connected, errText (256 characters) holds the reason.
    int Connect(const char* servers, char* errText);
    // From another thread: a Connect in progress fails at once (the login
    // was cancelled); the manager takes no further connect.
    void InterruptConnect()
    {
        if (m_pConfManager)
            m_pConfManager->Interrupt();
    }
    // TRUE with a new copy (delete[]) of the list; FALSE after the prompt box.
    BOOL GetConfList(const char* user, const char* password, ST_CONF_LIST_ITEM** ppList, int& count);
    // 0 logged in, else the client's result (4096: barred, wLeftTime set).
    int Login(DWORD dwConfID, const char* user, const char* password, WORD& wLeftTime, BYTE bFlag);
    int GetUpdateServerAddr(ST_UPDATE_SERVER** ppServers);

    WORD GetMyUserID();
    BYTE GetMyUserType();
    BYTE GetMyLeadingStatus();
    BYTE IsConfLocked();
    BYTE GetMySpeakStatus();
    BYTE GetConfSetting(ConfSetting setting);
    BOOL CheckRight(ConfRight right);
    // Whether a participant (by its record in the list) holds a right that
    // is a role mask of the room configuration (3 to 18): the senders'
    // check of the records they relay.
    BOOL UserHasRight(WORD wUserID, ConfRight right);
    BOOL SetConfSetting(ConfSetting setting, BYTE value);
    void SetMarqueeText(const char* text, BOOL show);
    int GetMarqueeText(char* buffer, int max);
    BOOL CreateDir(const char* path);
    CVideoCycle* GetVideoCycle() { return &m_videoCycle; }

    // IConfControl
    int RequestSpeek() override;
    void AwardSpeek(WORD wUserID, BYTE bStatus) override;
    void ObtainLeading() override;
    void AwardLeading(WORD wUserID, BYTE bStatus) override;
    void BroadcastVideo(WORD wUserID, BYTE bStatus) override;
    void RecvVideo(WORD wMediaID, BOOL bStart) override;
    void UpdateDevice(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                      BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) override;
    void ObtainChair(const char* szPassword) override;
    void AbandonChair() override;
    void KickUser(WORD wUserID, WORD wLeftTime, const char* szReason) override;
    void LockConf() override;
    void UnlockConf() override;
    BOOL TransmitData(WORD wDestUserID, WORD wDataType, const void* pData, WORD wDataLen) override;
    int GetUsers(ST_USER_INFO** ppUsers) override;
    void GetMyUserInfo(ST_USER_INFO* pUser) override;

    // IMediaControlNotify: the main window overrides what it needs.
    void OnLoginResult(BOOL) override {}
    void OnTransportMode(BOOL) override {}
    void OnStartSendVideo(WORD, BOOL) override {}
    void OnStopSendVideo(WORD, BOOL) override {}
    void OnStartSendAudio(BOOL) override {}
    void OnStopSendAudio(BOOL) override {}

    IMediaControl* m_pMediaCtrl[4];
    IConfManager* m_pConfManager;
    IConfUserList* m_pUserList;
    CONFERENCE_INFO* m_pConfInfo;
    BYTE* m_pConfPrivateData;
    BYTE* m_pConfConfig;
    DWORD m_dwUpdateParam[4];
    int m_nClientID;
    WORD m_wPresenterID;
    CVideoCycle m_videoCycle;
    char m_szServerVersion[20];
    char m_szClientVersion[20];
    int m_nPort;
    CString m_strMsg;
    IMediaControl* m_pMainMediaCtrl;
    IAudioStream* m_pAudioStream;
    IVideoLocal* m_pVideoLocal;
    int m_nMediaLoginResult;
    int m_bMediaConnected;

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
