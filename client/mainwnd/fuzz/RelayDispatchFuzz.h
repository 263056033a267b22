// Body of the relayed-record fuzz target, shared with the regression test:
// the main window object with the stand-in panels, a room of four (the
// local user 12, the chair 208, a presenter 204 and an attendee 200) and
// rights 17 and 18 given to the chair takes any record: input bytes 0-1
// the type, 2-3 the source, the rest the payload. Nothing may read past
// the record (the sanitizers watch) and the sharing states stay in range;
// a breach stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "MnFrm.h"
#include "StandIns.h"
#include "platform_test.h"

namespace relayfuzz {

// The participant list the conference client would keep.
class UserList : public IConfUserList {
public:
    std::map<WORD, ST_USER_INFO> users;
    void Add(WORD id, const char* name, BYTE type, BYTE lead)
    {
        ST_USER_INFO u{};
        u.wUserID = id;
        strncpy(u.szUserName, name, sizeof u.szUserName - 1);
        u.bUserType = type;
        u.bLeadingStatus = lead;
        users[id] = u;
    }
    void SetObserver(IConfUserListSink*) override {}
    void Lock() override {}
    void Unlock() override {}
    ST_USER_INFO* FindUser(WORD id) override
    {
        auto it = users.find(id);
        return it == users.end() ? nullptr : &it->second;
    }
    int GetUserCount() override { return int(users.size()); }
    int GetUsers(ST_USER_INFO* p, int n) override
    {
        if (n < int(users.size()))
            return -1;
        int i = 0;
        for (auto& [id, u] : users)
            p[i++] = u;
        return i;
    }
    int GetUserName(WORD id, char* buf, int size) override
    {
        const ST_USER_INFO* u = FindUser(id);
        if (!u)
            return 0;
        int n = int(strnlen(u->szUserName, sizeof u->szUserName));
        if (n >= size)
            return -1;
        memcpy(buf, u->szUserName, size_t(n));
        buf[n] = '\0';
        return n;
    }
    BYTE GetVideoStatus(WORD id) override
    {
        const ST_USER_INFO* u = FindUser(id);
        return u ? u->bVideoStatus : 0;
    }
};

struct Harness {
    UserList list;
    CONFERENCE_INFO info{};
    BYTE config[64] = {};
    HWND parent = nullptr;
    GMnFrm* frame = nullptr;
    Harness()
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_CaptureOutput(TRUE);
        SetPanelFactory(&StandInFactory());
        list.Add(12, "alice", 1, 0);
        list.Add(200, "Dana", 1, 0);
        list.Add(204, "Emil", 1, 2);
        list.Add(208, "Farah", 0, 0);
        info.wUserID = 12;
        info.bUserType = 1;
        config[0] = 1;   // the presenter's layout is followed
        config[16] = 1;  // right 17: the chair
        config[17] = 1;  // right 18: the chair
        // A transfer record from the chair starts no program here.
        SetRoomHopLauncher([](const std::vector<std::string>&, const std::string*) { return false; });
        frame = new GMnFrm;
        frame->m_pUserList = &list;
        frame->m_pConfInfo = &info;
        frame->m_pConfConfig = config;
        parent = ::CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024, nullptr, nullptr, nullptr,
                                  nullptr);
        frame->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
        frame->MoveWindow(0, 0, 1280, 1024);
        frame->ShowWindow(SW_SHOW);
        PlatformTest_RunUntilIdle();
        PlatformTest_TakeConsoleOutput();
    }
    // Closes the windows and frees the frame with what they hold, so that a
    // clean run ends with nothing left over.
    void TearDown()
    {
        if (!frame)
            return;
        // As the program ends a meeting: the panels go with Release.
        frame->Release();
        if (frame->m_hWnd)
            frame->DestroyWindow();
        delete frame;
        frame = nullptr;
        ::DestroyWindow(parent);
        PlatformTest_RunUntilIdle();
        PlatformTest_TakeConsoleOutput();
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;
};

inline Harness& TheHarness()
{
    static Harness h;
    // Torn down at exit by a thread-local made after the harness: the
    // thread's message queue and window maps are thread-locals as well, and
    // exit destroys thread-locals (the latest made first) before any static
    // object or exit handler, the leak check at exit coming last.
    struct TearDownAtExit {
        Harness* h;
        ~TearDownAtExit() { h->TearDown(); }
    };
    thread_local TearDownAtExit tearDown{&h};
    return h;
}

inline void Check(bool ok)
{
    if (!ok)
        abort();
}

inline void FuzzRecord(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    Harness& h = TheHarness();
    GMnFrm& f = *h.frame;
    const WORD type = WORD(data[0] | data[1] << 8);
    const WORD src = WORD(data[2] | data[3] << 8);
    const size_t len = size - 4 > 0xFFFF ? 0xFFFF : size - 4;
    // The payload in a buffer of its own exact size, so that a read past
    // its end is seen.
    uint8_t* payload = static_cast<uint8_t*>(malloc(len ? len : 1));
    memcpy(payload, data + 4, len);
    f.OnTransmitData(src, 12, type, payload, WORD(len));
    free(payload);
    Check(f.m_bScreenBroadcast <= 2 && f.m_bMediaShare <= 2);
    Check(strnlen(f.m_szUserName, sizeof f.m_szUserName) < sizeof f.m_szUserName);
    PlatformTest_RunUntilIdle();
    PlatformTest_TakeConsoleOutput();
}

}  // namespace relayfuzz
