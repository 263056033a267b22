// The library's own parts: the whiteboard frame, and a file manager that
// takes the server's answers and keeps nothing until the file exchange exists.
#include "CmdMgr.h"
#include "WBFrame.h"
#include "WBParts.h"

#include <atomic>
#include <mutex>

namespace {

class CDefaultFileMgr : public IFileTrsCore {
public:
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr*) override {}
    void SetFrame(IWBFrameCore*) override {}
    void Close() override {}
    IFileTrsMgr* GetFileTrsMgr() override { return nullptr; }
    void OnFileInfoAccepted(WORD, const BYTE*, DWORD, const char*) override {}
    void OnFileInfoRefused(WORD) override {}
    void OnFileNotice(const BYTE*, const BYTE*, BYTE, const char*, BYTE) override {}
    void OnNewFolderResult(const BYTE*, const BYTE*, const char*, BYTE) override {}
    void OnDeleteResult(const BYTE*, BYTE) override {}
    void OnRenameResult(const BYTE*, const char*, BYTE) override {}
    void OnMoveResult(const BYTE*, const BYTE*, const BYTE*, BYTE) override {}
    void OnListResult(const BYTE*, int) override {}
};

CCritSection g_csFactory;
WBPartsFactory g_factory GUARDED_BY(g_csFactory);

}  // namespace

IWBFrameCore* MakeDefaultFrame()
{
    return new CWBFrame;
}

IFileTrsCore* MakeDefaultFileMgr()
{
    return new CDefaultFileMgr;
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
