// Fixtures of the whiteboard tests: a recording event sink, a recording
// file manager, a frame that records the login clear and drains the queue
// when the test pumps messages, and helpers to wait with a deadline.
#pragma once

#include "CmdMgr.h"
#include "SlateModule.h"
#include "WBParts.h"
#include "WBProtocol.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace slatetest {

struct RecordingSink : IWBEventSink {
    std::mutex mu;
    std::vector<std::pair<int, int>> events;
    void OnWBEvent(int e, int c) override
    {
        std::lock_guard<std::mutex> l(mu);
        events.emplace_back(e, c);
    }
    std::vector<std::pair<int, int>> Get()
    {
        std::lock_guard<std::mutex> l(mu);
        return events;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> l(mu);
        return events.size();
    }
};

struct RecordingFileMgr : IFileTrsCore {
    std::mutex mu;
    std::vector<std::string> calls;
    std::vector<uint8_t> lastList;
    void Add(const std::string& s)
    {
        std::lock_guard<std::mutex> l(mu);
        calls.push_back(s);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> l(mu);
        return calls;
    }
    static std::string Id(const BYTE* id) { return id ? std::to_string(id[0]) + "." + std::to_string(id[15]) : "null"; }
    static std::string S(const char* s) { return s ? std::string("'") + s + "'" : "null"; }
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr*) override {}
    void SetFrame(IWBFrameCore*) override {}
    void Close() override {}
    IFileTrsMgr* GetFileTrsMgr() override { return nullptr; }
    void OnFileInfoAccepted(WORD key, const BYTE* id, DWORD pw, const char* loc) override
    {
        Add("accepted " + std::to_string(key) + " " + Id(id) + " " + std::to_string(pw) + " " + S(loc));
    }
    void OnFileInfoRefused(WORD key) override { Add("refused " + std::to_string(key)); }
    void OnFileNotice(const BYTE* id, const BYTE* parent, BYTE attr, const char* name, BYTE kind) override
    {
        Add("notice " + Id(id) + " " + Id(parent) + " " + std::to_string(attr) + " " + S(name) + " " +
            std::to_string(kind));
    }
    void OnNewFolderResult(const BYTE* id, const BYTE* parent, const char* name, BYTE kind) override
    {
        Add("newdir " + Id(id) + " " + Id(parent) + " " + S(name) + " " + std::to_string(kind));
    }
    void OnDeleteResult(const BYTE* id, BYTE kind) override { Add("delete " + Id(id) + " " + std::to_string(kind)); }
    void OnRenameResult(const BYTE* id, const char* name, BYTE kind) override
    {
        Add("rename " + Id(id) + " " + S(name) + " " + std::to_string(kind));
    }
    void OnMoveResult(const BYTE* id, const BYTE* o, const BYTE* n, BYTE kind) override
    {
        Add("move " + Id(id) + " " + Id(o) + " " + Id(n) + " " + std::to_string(kind));
    }
    void OnListResult(const BYTE* data, int len) override
    {
        {
            std::lock_guard<std::mutex> l(mu);
            lastList.assign(data, data + (data ? len : 0));
        }
        Add("list " + std::string(data ? "data" : "null") + " " + std::to_string(len));
    }
};

// Records every record area it is given, whole, and each record's kind.
struct RecordingRecords : wbproto::IWBRecordHandler {
    std::vector<std::string> seen;
    void OnViewData(DWORD v, const BYTE*, WORD n) override
    {
        seen.push_back("data " + std::to_string(v) + " " + std::to_string(n));
    }
    void OnViewOpen(const BYTE* h, const BYTE*, int n) override
    {
        seen.push_back("open " + std::to_string(wbproto::Get32(h + 1)) + " " + std::to_string(n));
    }
    void OnViewClose(DWORD v) override { seen.push_back("close " + std::to_string(v)); }
    void OnViewSelect(DWORD v) override { seen.push_back("select " + std::to_string(v)); }
    void OnZoom(WORD a, WORD b) override { seen.push_back("zoom " + std::to_string(a) + "/" + std::to_string(b)); }
    void OnPageIndex(DWORD v, WORD p) override
    {
        seen.push_back("page " + std::to_string(v) + " " + std::to_string(p));
    }
    void OnPointer(DWORD v, const BYTE*) override { seen.push_back("pointer " + std::to_string(v)); }
};

// A frame window of the test thread: counts the login clears and keeps
// every drained record area (when the test pumps).
class TestFrame : public IWBFrameCore {
public:
    TestFrame();
    ~TestFrame() override;
    BOOL Create(HWND parent) override;
    HWND GetHwnd() const override { return m_hwnd; }
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr* m) override { m_cmd = m; }
    void SetFileTrsCore(IFileTrsCore*) override {}
    void ReloadTexts() override {}
    void ReloadConvertDlgTexts() override {}
    void Uninit() override;
    IWBFrame* GetWBFrame() override { return nullptr; }

    // Runs the thread's messages and drains the queue (all ready areas).
    void Pump();
    int clears = 0;
    bool failCreate = false;
    std::vector<std::vector<uint8_t>> areas;

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
    std::atomic<CCmdMgr*> m_cmd{nullptr};
};

// veltest::WaitPumping with the frame's pump (messages and its queue), or
// the thread's messages alone without a frame.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000, TestFrame* frame = nullptr);

// A packet of the data-server protocol.
std::vector<uint8_t> Packet(uint16_t cmd, uint16_t result, const std::vector<uint8_t>& body);

}  // namespace slatetest
