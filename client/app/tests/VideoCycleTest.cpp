// The video rotation's queue and settings.
#include "VideoCycle.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A participant list that only knows each user's video channel bits.
struct FakeUserList final : IConfUserList {
    std::map<WORD, ST_USER_INFO> users;
    int locks = 0;
    void Add(WORD id, BYTE videoBits)
    {
        ST_USER_INFO u{};
        u.wUserID = id;
        u.device.bHasVideo = videoBits;
        users[id] = u;
    }
    void SetObserver(IConfUserListSink*) override {}
    void Lock() override { locks++; }
    void Unlock() override { locks--; }
    ST_USER_INFO* FindUser(WORD id) override
    {
        auto it = users.find(id);
        return it == users.end() ? nullptr : &it->second;
    }
    int GetUserCount() override { return int(users.size()); }
    int GetUsers(ST_USER_INFO*, int) override { return 0; }
    int GetUserName(WORD, char*, int) override { return 0; }
    BYTE GetVideoStatus(WORD) override { return 0; }
};

TEST(VideoCycle, IntervalIsClamped)
{
    struct {
        DWORD given, stored;
    } cases[] = {{3000, 5000}, {5000, 5000}, {7000, 7000}, {500000, 500000}, {600000, 500000}, {0, 5000}};
    CVideoCycle c;
    EXPECT_EQ(c.GetInterval(), 6000u);
    for (auto& k : cases) {
        c.SetInterval(k.given);
        EXPECT_EQ(c.GetInterval(), k.stored) << k.given;
    }
}

TEST(VideoCycle, QueueFollowsTheVideoChannels)
{
    FakeUserList list;
    list.Add(8, 5);   // channels 0 and 2
    list.Add(12, 0);  // no camera
    list.Add(16, 0xF);
    list.Add(20, 1);  // the local user
    CVideoCycle c;
    c.PushBackUser(8);  // no list yet: nothing
    EXPECT_TRUE(c.GetQueue().empty());
    c.SetUserList(&list, 20);
    c.PushBackUser(8);
    c.PushBackUser(8);
    c.PushBackUser(12);
    c.PushBackUser(99);
    c.PushBackVideo(9);  // channel 1 of user 8 has no video
    c.PushBackVideo(0);
    c.PushBackUser(20);
    c.PushBackVideo(17);
    EXPECT_EQ(c.GetQueue(), (std::vector<WORD>{8, 10, 20, 17}));
    EXPECT_EQ(list.locks, 0);

    c.RemoveUser(8);
    c.PushBackUser(16);
    EXPECT_EQ(c.GetQueue(), (std::vector<WORD>{20, 17, 16, 18, 19}));
    c.RemoveVideo(18);

    // Own ids are passed over while excluded, taken otherwise.
    c.SetExcludeOwnVideo(TRUE);
    std::vector<WORD> taken;
    for (WORD id; (id = c.TakeNextVideo()) != 0;)
        taken.push_back(id);
    EXPECT_EQ(taken, (std::vector<WORD>{17, 16, 19}));
    EXPECT_EQ(c.GetQueue(), std::vector<WORD>{20});
    c.SetExcludeOwnVideo(FALSE);
    EXPECT_EQ(c.TakeNextVideo(), 20);
    c.PushBackUser(16);
    c.Close();
    EXPECT_TRUE(c.GetQueue().empty());
}

}  // namespace
