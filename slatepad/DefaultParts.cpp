// The library's own frame and file manager until the full ones exist: the
// frame is a plain child window that, once a login was accepted, drains the
// received records every 10 ms into a parser that applies nothing yet; the
// file manager takes the server's answers and keeps nothing.
#include "CmdMgr.h"
#include "WBParts.h"

#include <atomic>
#include <mutex>

namespace {

const char kFrameClass[] = "VelmoraWBFrame";
const UINT_PTR kDrainTimer = 1;

struct NoRecords : wbproto::IWBRecordHandler {
    void OnViewData(DWORD, const BYTE*, WORD) override {}
    void OnViewOpen(const BYTE*, const BYTE*, int) override {}
    void OnViewClose(DWORD) override {}
    void OnViewSelect(DWORD) override {}
    void OnZoom(WORD, WORD) override {}
    void OnPageIndex(DWORD, WORD) override {}
    void OnPointer(DWORD, const BYTE*) override {}
};

class CDefaultFrame : public IWBFrameCore {
public:
    ~CDefaultFrame() override { Uninit(); }

    BOOL Create(HWND parent) override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASS wc = {};
            wc.lpfnWndProc = &CDefaultFrame::WndProc;
            wc.lpszClassName = kFrameClass;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            RegisterClass(&wc);
        });
        m_hwnd = CreateWindowEx(0, kFrameClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, nullptr, this);
        return m_hwnd != nullptr;
    }
    HWND GetHwnd() const override { return m_hwnd; }
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr* mgr) override { m_pCmd = mgr; }
    void SetFileTrsCore(IFileTrsCore*) override {}
    void ReloadTexts() override {}
    void ReloadConvertDlgTexts() override {}
    void Uninit() override
    {
        m_pCmd = nullptr;
        if (m_hwnd) {
            HWND h = m_hwnd;
            m_hwnd = nullptr;
            DestroyWindow(h);
        }
    }
    IWBFrame* GetWBFrame() override { return nullptr; }

private:
    static LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<CDefaultFrame*>(GetWindowLongPtr(h, GWLP_USERDATA));
        if (self && msg == WM_WB_LOGIN_CLEAR) {
            SetTimer(h, kDrainTimer, 10, nullptr);
            return 0;
        }
        if (self && msg == WM_TIMER && wp == kDrainTimer) {
            if (CCmdMgr* m = self->m_pCmd.load()) {
                NoRecords none;
                m->DrainOne(&none);
            }
            return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
    }

    HWND m_hwnd = nullptr;
    std::atomic<CCmdMgr*> m_pCmd{nullptr};
};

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
    return new CDefaultFrame;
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
