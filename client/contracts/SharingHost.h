// What the sharing windows (file transfer, receiver selection, media
// sharing) use of the main window: the participant list, the conference
// information, the rights, and the file records it relays (types 270 and
// 271). The main window hands one to each window it makes; tests hand
// their own. User-interface thread.
#pragma once

#include "ConfSession.h"

class ISharingHost {
public:
    virtual IConfUserList* GetUserList() = 0;
    // The file and stream server addresses; NULL before the login.
    virtual CONFERENCE_INFO* GetConfInfo() = 0;
    virtual WORD GetMyUserID() = 0;
    virtual BOOL CheckRight(ConfRight right) = 0;
    // 270: kind 0 offer (name and size), 1 withdrawn, 2 upload under way; 0 = everyone.
    virtual void SendFileOffer(WORD wDestUserID, const char* szTransID, const char* szFileName, DWORD dwFileSize,
                               BYTE bKind) = 0;
    // 271: 0 refused, 1 accepted, 2 stopped by the receiver.
    virtual void SendFileReply(WORD wUserID, const char* szTransID, BYTE bAnswer) = 0;

protected:
    ~ISharingHost() = default;
};
