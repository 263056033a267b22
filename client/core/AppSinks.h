// Observer interfaces that the main window implements for the whiteboard,
// the document tree, the remote-control library and the stream library.
#pragma once

#include "XEStreamSinks.h"  // the stream library's status sink
#include "deskshare.h"      // the screen library's IRemoteControlSink
#include "windows.h"
#include "../../slatepad/IDataCtr.h"

// IWBEventSink: the whiteboard library's (IDataCtr.h); the main window
// hands its own sink to the library through the whiteboard host.

class IDocTreeNotify {
public:
    virtual void OnDocTreeNotify(int nCode, LPARAM lParam) = 0;

protected:
    ~IDocTreeNotify() = default;
};

// IRemoteControlSink: the screen library's (deskshare.h).
