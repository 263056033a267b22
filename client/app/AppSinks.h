// Observer interfaces that the main window implements for the whiteboard,
// the document tree, the remote-control library and the stream library.
#pragma once

#include "XEStreamSinks.h"  // the stream library's status sink
#include "deskshare.h"      // the screen library's IRemoteControlSink
#include "windows.h"

class IWBEventSink {
public:
    // 1 login refused (result = server code), 2 login accepted, 3 connection
    // lost, 5 logged in again after a reconnect.
    virtual void OnWBEvent(int nEvent, int nResult) = 0;

protected:
    ~IWBEventSink() = default;
};

class IDocTreeNotify {
public:
    virtual void OnDocTreeNotify(int nCode, LPARAM lParam) = 0;

protected:
    ~IDocTreeNotify() = default;
};

// IRemoteControlSink: the screen library's (deskshare.h).
