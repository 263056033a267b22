// The sharing, remote-control and recording windows of the main window,
// and its room-transfer presets, as the main window sees them (see
// RoomPanels.h for the pattern).
#pragma once

#include "AppSinks.h"
#include "afxwin.h"

class IXEStreamDataSink;
struct IMediaRecordSink;
class IScreenDataSink;
class IScreenRecorder;
struct IAudioStream;
class IFileTrsMgr;
class IDocTreeNotify;

// The application-share frame (template 172): screen broadcast and the
// view of another participant's screen.
class IAppShare {
public:
    virtual ~IAppShare() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetMainWnd(CWnd* pMainDlg) = 0;
    virtual BOOL Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IRemoteControlSink* pSink) = 0;
    virtual void Logout() = 0;
    virtual BOOL StartSend() = 0;
    virtual void Stop() = 0;
    virtual BOOL StartView(WORD wSenderID, DWORD dwKey) = 0;
    virtual void Reconnect() = 0;
    virtual void SetReconnect(BOOL bReconnect) = 0;
    virtual void EnableControl(BOOL bEnable) = 0;
    // The broadcaster grants (or withdraws) a viewer's input to its screen.
    virtual void AllowInput(WORD wUserID, BOOL bOn) = 0;
    virtual void ShowShare(int nCmdShow) = 0;
    virtual void EnableTrack(BOOL bTrack) = 0;
    virtual void SetDispArea(const RECT* pRect) = 0;
    virtual void HideFrame(BOOL bHide) = 0;
};

// The remote-assistance dialog (template 286, parent the desktop).
class IRemoteControlDlg {
public:
    virtual ~IRemoteControlDlg() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetServer(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey) = 0;
    virtual void OnControlRequest(WORD wSrcUserID, const char* szName, BYTE bFlag) = 0;
    virtual void OnControlReply(BYTE bAnswer, WORD wSrcUserID, DWORD dwKey) = 0;
    virtual void StopRemoteControl() = 0;
    virtual void ShowToolBar(int nCmdShow) = 0;
    virtual BOOL IsToolBarDocked() = 0;
    // While an answer is awaited, the user asked; else the current peer (0: none).
    virtual WORD GetPeerID() = 0;
    // The user just asked with 268 flag 1 (0: the request is over).
    virtual void SetRequested(WORD wUserID) = 0;
    // A user left: the prompt of their request closes, a wait for their
    // answer ends, a session with them ends here without a record to them.
    virtual void OnUserLeave(WORD wUserID) = 0;
};

// The media-file sharing window (template 353).
class IMediaShare {
public:
    virtual ~IMediaShare() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetMainWnd(CWnd* pMainDlg) = 0;
    virtual BOOL Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IXEStreamStatusSink* pSink) = 0;
    virtual void Logout() = 0;
    virtual BOOL StartShare() = 0;
    virtual void StopShare() = 0;
    virtual BOOL IsSharing() = 0;
    virtual void StartRecv(WORD wSharerID, DWORD dwKey) = 0;
    virtual void RestartRecv(WORD wSharerID, DWORD dwKey) = 0;
    virtual void StopRecv() = 0;
    virtual void SetDataSink(BOOL bEnable, IXEStreamDataSink* pSink) = 0;
    virtual void SetLangTexts() = 0;
};

class IDocPanel;

// The whiteboard host (template 131), created and freed by the main window
// object; the main dialog shows it as the document panel.
class IWhiteBoardHost {
public:
    virtual ~IWhiteBoardHost() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetEventSink(IWBEventSink* pSink) = 0;
    virtual int Login(const char* szHost, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD dwKey) = 0;
    virtual void Logout() = 0;
    virtual void SetOperateRight(BOOL bRight) = 0;
    virtual void OnKeyDown(UINT nKey) = 0;
    virtual void NewWhiteBoard() = 0;
    virtual void SetDocPanel(IDocPanel* pDocPanel) = 0;
    // The whiteboard's file manager, which the document panel shares.
    virtual IFileTrsMgr* GetFileManager() = 0;
    virtual void SetPointerMode(BOOL bOn) = 0;
    virtual void SetLanguageFile(const char* szPath) = 0;
    virtual void ShareFile(const char* szPath, BOOL bSaveToServer) = 0;
    virtual void ConvertFile(const char* szPath, BOOL bSaveToServer) = 0;
};

// The document tree panel (template 130) shown under the "filelist" tab,
// created and freed by the main window object.
class IDocPanel {
public:
    virtual ~IDocPanel() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetNotifySink(IDocTreeNotify* pSink) = 0;
    virtual void SetFileTrsMgr(IFileTrsMgr* pManager) = 0;
    virtual void SetOperateRight(BOOL bRight, BOOL bRefresh) = 0;
    virtual void RefreshLists() = 0;
    virtual void ShareFile(const char* szPath) = 0;
    virtual void SetLangTexts() = 0;
    // The folder selected in the tree (16 bytes), NULL without a tree.
    virtual const BYTE* GetSelectedDocId() { return nullptr; }
};

// The shared web browser's host (template 398).
class IWebShare {
public:
    virtual ~IWebShare() = default;
    virtual CWnd* GetWnd() = 0;
    // The web-share packets of a relayed record.
    virtual void OnShareData(const BYTE* pData, WORD wLength) = 0;
    // Opens an address for everyone (a web document of the tree).
    virtual void OpenUrl(const char* szUrl) { (void)szUrl; }
    // The local user has just become the presenter: the others are given
    // the pages she shows (nothing of them reached them before).
    virtual void OnBecamePresenter() {}
    // A participant has come while the local user presents: he is given the
    // pages she shows (as a late comer is given the boards).
    virtual void OnUserJoined(WORD wUserID) { (void)wUserID; }
};

// The peer file-transfer dialog (template 387).
class IFileTransfer {
public:
    virtual ~IFileTransfer() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void OnFileOffer(const BYTE* pData, WORD wLength, WORD wSrcUserID) = 0;
    virtual void OnOfferCancelled(const char* szTransferID, WORD wSrcUserID) = 0;
    virtual void OnUploadStarted(const char* szTransferID, WORD wSrcUserID) = 0;
    virtual void OnOfferRefused(const char* szTransferID, WORD wSrcUserID) = 0;
    virtual void OnOfferAccepted(const char* szTransferID, WORD wSrcUserID) = 0;
    virtual void OnRecvStopped(const char* szTransferID, WORD wSrcUserID) = 0;
    virtual void OnUserLeave(WORD wUserID) = 0;
    virtual void EnableSendButton(BOOL bEnable) = 0;
    virtual void SetLangTexts() = 0;
};

// The room-transfer preset dialog (template 390).
class IRoomConfig {
public:
    virtual ~IRoomConfig() = default;
    virtual CWnd* GetWnd() = 0;
    virtual BOOL HasPresets() = 0;
    virtual int GetPresetCount() = 0;
    virtual CString GetPresetName(int nRow) = 0;
    virtual void TransferUser(WORD wUserID, int nRow) = 0;
    virtual void LoadTexts() = 0;
};

// The conference recorder: one record file while the conference is
// recorded.
class IConfRecorder {
public:
    virtual ~IConfRecorder() = default;
    // 0 when the file cannot be created.
    virtual int Open(const char* szPath) = 0;
    virtual void SetFileInfo(const void* pInfo, int nLength) = 0;
    virtual void AddStreamType(int nStreamID, const char* szDescription) = 0;
    virtual void Close() = 0;
    // A command record (stream 6) with the flags, e.g. the layout state.
    virtual void WriteCommand(DWORD dwFlags, const void* pData, WORD wLength) = 0;
    // What the media controls hand every packet to.
    virtual IMediaRecordSink* GetRecordSink() = 0;
    virtual IXEStreamDataSink* GetStreamDataSink() = 0;
    // What the screen recorder hands its pieces to (stream 5); NULL: no screen stream.
    virtual IScreenDataSink* GetScreenDataSink() { return nullptr; }
};

// The shared list of per-window WMV recorders.
class IWmvRecorders {
public:
    virtual ~IWmvRecorders() = default;
    virtual void InitRecorderList(IAudioStream* pAudio) = 0;
    virtual void FreeRecorderList() = 0;
};
