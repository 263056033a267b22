#include "SlateTestSupport.h"

#include "TestWait.h"

#include <thread>

namespace slatetest {

namespace {
const char kClass[] = "SlateTestFrame";
}

TestFrame::TestFrame()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = &TestFrame::WndProc;
        wc.lpszClassName = kClass;
        RegisterClass(&wc);
        registered = true;
    }
}

TestFrame::~TestFrame()
{
    Uninit();
}

BOOL TestFrame::Create(HWND parent)
{
    if (failCreate)
        return FALSE;
    m_hwnd = CreateWindowEx(0, kClass, "", parent ? WS_CHILD : WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr, this);
    return m_hwnd != nullptr;
}

void TestFrame::Uninit()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
}

LRESULT CALLBACK TestFrame::WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtr(h, GWLP_USERDATA,
                         reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<TestFrame*>(GetWindowLongPtr(h, GWLP_USERDATA));
    if (self && msg == WM_WB_LOGIN_CLEAR) {
        self->clears++;
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

void TestFrame::Pump()
{
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (CCmdMgr* c = m_cmd.load()) {
        while (CPoolBuffer* b = c->UIQueue().GetReadyBuffer(0)) {
            areas.emplace_back(b->m_pData, b->m_pData + b->m_nLen);
            c->UIQueue().ReleaseBuffer(b);
        }
    }
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs, TestFrame* frame)
{
    if (frame)
        return veltest::WaitPumping(pred, timeoutMs, [frame] { frame->Pump(); });
    return veltest::WaitPumping(pred, timeoutMs);
}

std::vector<uint8_t> Packet(uint16_t cmd, uint16_t result, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> p(10);
    wbproto::PutHead(p.data(), cmd, uint16_t(body.size()), result);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

}  // namespace slatetest
