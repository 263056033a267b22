// The library's own parts: the whiteboard frame and the file exchange.
#include "FileTrsMgr.h"
#include "WBFrame.h"
#include "WBParts.h"

namespace {

CCritSection g_csFactory;
WBPartsFactory g_factory GUARDED_BY(g_csFactory);

}  // namespace

IWBFrameCore* MakeDefaultFrame()
{
    return new CWBFrame;
}

IFileTrsCore* MakeDefaultFileMgr()
{
    return new CFileTrsMgr;
}

void SetWBPartsFactory(const WBPartsFactory& f)
{
    CCritScope lock(g_csFactory);
    g_factory = f;
}

WBPartsFactory GetWBPartsFactory()
{
    CCritScope lock(g_csFactory);
    return g_factory;
}
