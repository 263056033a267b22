#include "StreamCalls.h"

namespace {

const XEStreamCalls kLibrary = {XEStream_Create,        XEStream_Destroy,       XEStream_Connect,
                                XEStream_Disconnect,    XEStream_ReqStartRecMediaData,
                                XEStream_StreamOpen,    XEStream_StreamClose,   XEStream_MediaControl,
                                XEStream_SetPlayWindow, XEStream_StopPlay,      XEStream_AdjustPlayArea,
                                XEStream_SetDataSink,   XEStream_SetVideoParam};
const XEStreamCalls* s_calls = &kLibrary;

}  // namespace

const XEStreamCalls& StreamCalls()
{
    return *s_calls;
}

void SetStreamCalls(const XEStreamCalls* pCalls)
{
    s_calls = pCalls ? pCalls : &kLibrary;
}
