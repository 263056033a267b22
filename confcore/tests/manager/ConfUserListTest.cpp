// Participant list: ordering, duplicates, copy-out bounds and which changes
// reach the observer.
#include "ConfUserList.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

ST_USER_INFO MakeUser(WORD id, const char* name, BYTE type = 1)
{
    ST_USER_INFO u{};
    u.wUserID = id;
    strncpy(u.szUserName, name, sizeof(u.szUserName) - 1);
    u.bUserType = type;
    return u;
}

struct RecordingSink : IConfUserListSink {
    std::vector<std::string> calls;
    CConfUserList* list = nullptr;
    void OnAddUser(ST_USER_INFO* p) override
    {
        calls.push_back("add " + std::to_string(p->wUserID));
        // Observers run outside the lock: calling back in must not deadlock.
        if (list)
            list->FindUser(p->wUserID);
    }
    void OnRemoveUser(WORD id, BYTE v) override { calls.push_back("remove " + std::to_string(id) + " " + std::to_string(v)); }
    void OnUpdateDevice(ST_USER_INFO* p) override { calls.push_back("device " + std::to_string(p->wUserID)); }
    void OnLeadingStatus(WORD id, BYTE s, BYTE e) override
    {
        calls.push_back("leading " + std::to_string(id) + " " + std::to_string(s) + " " + std::to_string(e));
    }
    void OnUserType(WORD id, BYTE t) override { calls.push_back("type " + std::to_string(id) + " " + std::to_string(t)); }
};

TEST(ConfUserList, KeepsRecordsInIdOrderAndRefusesDuplicates)
{
    PlatformTest_CaptureOutput(TRUE);
    CConfUserList list;
    RecordingSink sink;
    sink.list = &list;
    list.SetObserver(&sink);
    list.AddUser(MakeUser(30, "carol"));
    list.AddUser(MakeUser(10, "alice"));
    list.AddUser(MakeUser(20, "bob"));
    list.AddUser(MakeUser(10, "impostor"));
    std::string log = PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);

    EXPECT_NE(log.find("AddUser False! already exist user!"), std::string::npos);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"add 30", "add 10", "add 20"}));
    ASSERT_EQ(list.GetUserCount(), 3);

    std::vector<ST_USER_INFO> out(3);
    ASSERT_EQ(list.GetUsers(out.data(), 3), 3);
    EXPECT_EQ(+out[0].wUserID, 10);
    EXPECT_STREQ(out[0].szUserName, "alice");  // the first record stays
    EXPECT_EQ(+out[1].wUserID, 20);
    EXPECT_EQ(+out[2].wUserID, 30);

    std::vector<ST_USER_INFO> small(2);
    memset(small.data(), 0xAB, sizeof(ST_USER_INFO) * 2);
    EXPECT_EQ(list.GetUsers(small.data(), 2), -1);
    EXPECT_EQ(+small[0].wUserID, 0xABAB);  // nothing copied
}

TEST(ConfUserList, UserNameNeedsRoomForTheTerminator)
{
    CConfUserList list;
    list.AddUser(MakeUser(7, "abcde"));
    char buf[16];
    EXPECT_EQ(list.GetUserName(7, buf, 5), -1);
    EXPECT_EQ(list.GetUserName(7, buf, 6), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(list.GetUserName(8, buf, 16), 0);

    // A 64-byte name without terminator is still bounded by its field.
    ST_USER_INFO full = MakeUser(9, "");
    memset(full.szUserName, 'x', sizeof(full.szUserName));
    list.AddUser(full);
    char big[100];
    EXPECT_EQ(list.GetUserName(9, big, sizeof(big)), 64);
}

TEST(ConfUserList, ObserverHearsOnlyOfRealChanges)
{
    CConfUserList list;
    RecordingSink sink;
    list.AddUser(MakeUser(5, "eve", 1));
    list.SetObserver(&sink);

    struct Step {
        const char* what;
        void (*act)(CConfUserList&);
        const char* expect;  // nullptr: no observer call
    };
    const Step steps[] = {
        {"presenter set", [](CConfUserList& l) { l.SetLeadingStatus(5, 2, 9); }, "leading 5 2 9"},
        {"presenter unchanged", [](CConfUserList& l) { l.SetLeadingStatus(5, 2, 1); }, nullptr},
        {"type set", [](CConfUserList& l) { l.SetUserType(5, 0); }, "type 5 0"},
        {"type unchanged", [](CConfUserList& l) { l.SetUserType(5, 0); }, nullptr},
        {"unknown id", [](CConfUserList& l) { l.SetUserType(6, 1); }, nullptr},
        {"speak (manager reports)", [](CConfUserList& l) { l.SetSpeakStatus(5, 2); }, nullptr},
        {"video (manager reports)", [](CConfUserList& l) { l.SetVideoStatus(5, 3); }, nullptr},
        {"device", [](CConfUserList& l) {
             ST_UPDATE_DEVICE d{};
             d.wUserID = 5;
             d.device = {1, 1, 2, 1, 3, 0};
             l.UpdateUserDevice(d);
         }, "device 5"},
        {"device unknown id", [](CConfUserList& l) {
             ST_UPDATE_DEVICE d{};
             d.wUserID = 77;
             l.UpdateUserDevice(d);
         }, nullptr},
        {"remove unknown", [](CConfUserList& l) { l.RemoveUser(6, 1); }, nullptr},
        {"remove", [](CConfUserList& l) { l.RemoveUser(5, 4); }, "remove 5 4"},
    };
    for (const Step& s : steps) {
        sink.calls.clear();
        s.act(list);
        if (s.expect)
            EXPECT_EQ(sink.calls, std::vector<std::string>{s.expect}) << s.what;
        else
            EXPECT_TRUE(sink.calls.empty()) << s.what;
        if (std::string(s.what) == "video (manager reports)") {
            EXPECT_EQ(list.GetVideoStatus(5), 3);
            EXPECT_EQ(list.FindUser(5)->bSpeakStatus, 2);
        }
        if (std::string(s.what) == "device") {
            ST_USER_INFO* u = list.FindUser(5);
            EXPECT_EQ(u->device.bVideoDevicesCount, 2);
            EXPECT_EQ(u->device.bAudioDevicesCount, 3);
        }
    }
    EXPECT_EQ(list.GetUserCount(), 0);
    EXPECT_EQ(list.GetVideoStatus(5), 0);
}

TEST(ConfUserList, RemoveAllIsSilent)
{
    CConfUserList list;
    RecordingSink sink;
    list.AddUser(MakeUser(1, "a"));
    list.AddUser(MakeUser(2, "b"));
    list.SetObserver(&sink);
    list.RemoveAll();
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(list.GetUserCount(), 0);
    EXPECT_EQ(list.FindUser(1), nullptr);
}

}  // namespace
