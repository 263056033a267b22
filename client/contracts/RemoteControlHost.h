// What the remote-assistance dialog uses of the main window: the records it
// relays (268 request or withdrawal, 269 answer), its system messages and
// the window that owns the stop button. Tests hand their own.
#pragma once

#include "afxwin.h"

class IRemoteControlHost {
public:
    virtual void SendRequestControl(WORD wUserID, BYTE bFlag) = 0;
    // When the user has left, the main window ends the local session instead.
    virtual void SendControlReply(WORD wUserID, BYTE bAnswer) = 0;
    // The text of a language key, as a system line of the chat.
    virtual void ShowSysMessage(const char* szKey) = 0;
    virtual CWnd* GetMainWnd() = 0;

protected:
    ~IRemoteControlHost() = default;
};
