// A second whiteboard client in its own process, for the end-to-end test:
// logs in to the data-server double and sends every record area it receives
// back to the meeting; a view-close record of view 0xDEAD ends it.
//   slatepad_peer <port> <meeting id> <user id>
// Exit codes: 0 done, 1 usage, 2 start failed, 4 gave up after 60 s.
#include "CmdMgr.h"
#include "DataCtr.h"
#include "WBParts.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

bool g_done = false;

class EchoFrame : public IWBFrameCore {
public:
    BOOL Create(HWND parent) override
    {
        WNDCLASS wc = {};
        wc.lpfnWndProc = &EchoFrame::WndProc;
        wc.lpszClassName = "SlatePeerFrame";
        RegisterClass(&wc);
        m_hwnd = CreateWindowEx(0, wc.lpszClassName, "", WS_CHILD, 0, 0, 0, 0, parent, nullptr, nullptr, this);
        return m_hwnd != nullptr;
    }
    HWND GetHwnd() const override { return m_hwnd; }
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr* m) override { m_cmd = m; }
    void SetFileTrsCore(IFileTrsCore*) override {}
    void ReloadTexts() override {}
    void ReloadConvertDlgTexts() override {}
    void Uninit() override
    {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    IWBFrame* GetWBFrame() override { return nullptr; }

private:
    static LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_NCCREATE)
            SetWindowLongPtr(h, GWLP_USERDATA,
                             reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<EchoFrame*>(GetWindowLongPtr(h, GWLP_USERDATA));
        if (self && msg == WM_WB_LOGIN_CLEAR) {
            SetTimer(h, 1, 10, nullptr);
            return 0;
        }
        if (self && msg == WM_TIMER && self->m_cmd) {
            CBufferPool& q = self->m_cmd->UIQueue();
            while (CPoolBuffer* b = q.GetReadyBuffer(0)) {
                const BYTE* p = b->m_pData;
                if (b->m_nLen == 5 && p[0] == 3 && p[1] == 0xAD && p[2] == 0xDE && p[3] == 0 && p[4] == 0)
                    g_done = true;
                else
                    self->m_cmd->SendRecords(p, b->m_nLen);
                q.ReleaseBuffer(b);
            }
            return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
    }
    HWND m_hwnd = nullptr;
    CCmdMgr* m_cmd = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 1;
    WBPartsFactory f;
    f.makeFrame = [] { return static_cast<IWBFrameCore*>(new EchoFrame); };
    SetWBPartsFactory(f);
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "SlatePeerMain";
    RegisterClass(&wc);
    HWND main =
        CreateWindowEx(0, wc.lpszClassName, "peer", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    IDataCtr* dc = InitZelDataCtr(main);
    if (!dc)
        return 2;
    ST_WB_LOGIN_INFO li = {"DEvidev",
                           "DEvidev",
                           DWORD(strtoul(argv[3], nullptr, 10)),
                           DWORD(strtoul(argv[2], nullptr, 10)),
                           WORD(atoi(argv[1])),
                           "127.0.0.1",
                           0};
    if (!dc->Login(&li))
        return 2;
    int rc = 4;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        // Timers fire from the queue: wait for a message up to 10 ms at a time.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
        if (g_done) {
            rc = 0;
            break;
        }
    }
    DestroyOrvDataCtr(dc);
    DestroyWindow(main);
    return rc;
}
