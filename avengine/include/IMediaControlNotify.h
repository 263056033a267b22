// Observer of a media control: the engine calls it on its own threads
// (the control thread; OnTransportMode on the transport's thread).
#pragma once

#include "windows.h"

class IMediaControlNotify {
public:
    // TRUE: logged in to the media server; FALSE also when connecting
    // failed or the control link broke.
    virtual void OnLoginResult(BOOL bOk) = 0;
    // The transport changed between UDP (TRUE) and the relayed path.
    virtual void OnTransportMode(BOOL bUdp) = 0;
    virtual void OnStartSendVideo(WORD wMediaID, BOOL bOk) = 0;
    // The server asks for another size of a sent video.
    virtual void OnChangeVideoSize(WORD wMediaID, WORD wSizeType) = 0;
    virtual void OnStopSendVideo(WORD wMediaID, BOOL bOk) = 0;
    virtual void OnStartSendAudio(BOOL bOk) = 0;
    virtual void OnStopSendAudio(BOOL bOk) = 0;

protected:
    ~IMediaControlNotify() = default;
};

// Interfaces of the media engine reached through a media control; declared
// here for their users' pointers.
namespace avengine {
struct IMediaControl;  // apart from DirectShow's IMediaControl
}
using avengine::IMediaControl;
struct IAudioStream;
struct IVideoLocal;
