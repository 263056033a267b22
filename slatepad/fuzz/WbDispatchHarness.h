// Server packet sequences through the command manager's dispatch and the
// record-area parser. Input: frames of a 2-byte little-endian length and
// that many bytes, each one packet as the receive thread would hand it on.
#pragma once

#include "CmdMgr.h"
#include "SlateModule.h"
#include "WBParts.h"
#include "WBProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wbfuzz {

struct Sink : IWBEventSink {
    void OnWBEvent(int, int) override {}
};

struct Files : IFileTrsCore {
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr*) override {}
    void SetFrame(IWBFrameCore*) override {}
    void Close() override {}
    IFileTrsMgr* GetFileTrsMgr() override { return nullptr; }
    void OnFileInfoAccepted(WORD, const BYTE* id, DWORD, const char* s) override { Touch(id, 16, s); }
    void OnFileInfoRefused(WORD) override {}
    void OnFileNotice(const BYTE* a, const BYTE* b, BYTE, const char* s, BYTE) override
    {
        Touch(a, 16, s);
        Touch(b, 16, nullptr);
    }
    void OnNewFolderResult(const BYTE* a, const BYTE* b, const char* s, BYTE) override
    {
        Touch(a, 16, s);
        Touch(b, 16, nullptr);
    }
    void OnDeleteResult(const BYTE* a, BYTE) override { Touch(a, 16, nullptr); }
    void OnRenameResult(const BYTE* a, const char* s, BYTE) override { Touch(a, 16, s); }
    void OnMoveResult(const BYTE* a, const BYTE* b, const BYTE* c, BYTE) override
    {
        Touch(a, 16, nullptr);
        Touch(b, 16, nullptr);
        Touch(c, 16, nullptr);
    }
    void OnListResult(const BYTE* d, int n) override { Touch(d, size_t(n > 0 ? n : 0), nullptr); }
    // Reads every byte handed out, so the sanitizer sees an overrun.
    static inline volatile BYTE s_seen = 0;
    static void Touch(const BYTE* p, size_t n, const char* s)
    {
        BYTE x = 0;
        for (size_t i = 0; p && i < n; ++i)
            x ^= p[i];
        for (; s && *s; ++s)
            x ^= BYTE(*s);
        s_seen = x;
    }
};

struct Records : wbproto::IWBRecordHandler {
    void OnViewData(DWORD, const BYTE* p, WORD n) override { Files::Touch(p, n, nullptr); }
    void OnViewOpen(const BYTE* h, const BYTE* t, int n) override
    {
        Files::Touch(h, 56, nullptr);
        Files::Touch(t, size_t(n), nullptr);
    }
    void OnViewClose(DWORD) override {}
    void OnViewSelect(DWORD) override {}
    void OnZoom(WORD, WORD) override {}
    void OnPageIndex(DWORD, WORD) override {}
    void OnPointer(DWORD, const BYTE* p) override { Files::Touch(p, 19, nullptr); }
};

}  // namespace wbfuzz

// Runs one input; shared by the fuzz target and the corpus regression test.
inline void RunDispatchInput(const uint8_t* data, size_t size)
{
    static bool init = [] {
        SlateModuleInit();
        return true;
    }();
    (void)init;
    static HWND frame = [] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "FuzzFrame";
        RegisterClass(&wc);
        return CreateWindowEx(0, "FuzzFrame", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }();
    CCmdMgr mgr;
    wbfuzz::Sink sink;
    wbfuzz::Files files;
    wbfuzz::Records recs;
    mgr.SetEventSink(&sink);
    mgr.SetFileTrsMgr(&files);
    mgr.SetWBFrame(frame);
    size_t pos = 0;
    while (pos + 2 <= size) {
        size_t n = size_t(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        if (n > size - pos)
            n = size - pos;
        // An exact copy, so reads past the packet hit the sanitizer.
        std::vector<BYTE> pkt(data + pos, data + pos + n);
        mgr.Dispatch(pkt.data(), int(pkt.size()));
        // Keep the queue drained so dispatch never waits for room.
        while (CPoolBuffer* b = mgr.UIQueue().GetReadyBuffer(0)) {
            wbproto::ParseWBRecords(b->m_pData, size_t(b->m_nLen), &recs);
            mgr.UIQueue().ReleaseBuffer(b);
        }
        pos += n;
    }
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
}
