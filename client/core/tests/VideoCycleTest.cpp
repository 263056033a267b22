// The video rotation's queue and settings.
#include "VideoCycle.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ManualClock.h"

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

// The rotation's thread on the manual clock. Windows are opaque to the
// cycle: the test hands it tokens, says which are visible and plays the main
// window, answering each posted swap on the test thread.
struct RotationRig {
    FakeUserList list;
    CVideoCycle cycle;
    char tokens[3] = {};
    IVideoWindow* const A = reinterpret_cast<IVideoWindow*>(&tokens[0]);
    IVideoWindow* const B = reinterpret_cast<IVideoWindow*>(&tokens[1]);
    IVideoWindow* const C = reinterpret_cast<IVideoWindow*>(&tokens[2]);
    struct Post {
        DWORD swap;
        IVideoWindow* window;
        WORD id;
        ULONGLONG at;
        std::thread::id thread;
    };
    std::mutex lock;
    std::vector<Post> posts;
    std::map<IVideoWindow*, bool> visible;
    std::map<IVideoWindow*, WORD> showing;  // what the main window shows
    bool refuse = false;

    RotationRig()
    {
        for (WORD id : {8, 12, 16, 20})
            list.Add(id, 1);
        cycle.SetUserList(&list, 20);
        cycle.SetSwapPoster(
            [this](DWORD swap, WORD id) {
                IVideoWindow* w = cycle.PendingSwap(swap);
                std::lock_guard<std::mutex> lk(lock);
                if (refuse)
                    return false;
                posts.push_back({swap, w, id, PlatformTest_ClockNow(), std::this_thread::get_id()});
                return true;
            },
            [this](IVideoWindow* w) {
                std::lock_guard<std::mutex> lk(lock);
                return visible.count(w) ? visible[w] : true;
            });
    }
    ~RotationRig() { cycle.Close(); }

    // Lets the thread settle, moves the clock one second on and answers the
    // swaps posted meanwhile, as the main window would on its thread.
    std::vector<Post> Tick(bool answer = true)
    {
        // The idle thread always waits on the clock.
        EXPECT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
        EXPECT_TRUE(PlatformTest_WaitForThreadsBlocked(5000));
        PlatformTest_AdvanceClock(1000);
        EXPECT_TRUE(PlatformTest_WaitForThreadsBlocked(5000));
        std::vector<Post> got;
        {
            std::lock_guard<std::mutex> lk(lock);
            got.swap(posts);
        }
        if (answer)
            for (const Post& p : got) {
                WORD old = showing[p.window];
                showing[p.window] = p.id;
                cycle.SwapDone(p.window, old);
            }
        return got;
    }
};

TEST(VideoCycleThread, TwoWindowsSwapInTurnOnTheUiThreadAndTheQueueRotates)
{
    veltest::ManualClockScope clock;
    RotationRig r;
    ULONGLONG t0 = PlatformTest_ClockNow();
    for (WORD id : {8, 12, 16})
        r.cycle.PushBackUser(id);
    r.cycle.AddCycleWindow(r.A);
    r.cycle.AddCycleWindow(r.B);
    EXPECT_TRUE(r.cycle.IsRunning());

    // Interval 6,000 over two visible windows: one swap every 3 s, alternating.
    std::vector<RotationRig::Post> all;
    for (int s = 0; s < 12; s++)
        for (auto& p : r.Tick())
            all.push_back(p);
    struct {
        IVideoWindow* window;
        WORD id;
        ULONGLONG after;
    } want[] = {{r.A, 8, 3000}, {r.B, 12, 6000}, {r.A, 16, 9000}, {r.B, 8, 12000}};
    ASSERT_EQ(all.size(), std::size(want));
    for (size_t i = 0; i < all.size(); i++) {
        EXPECT_EQ(all[i].window, want[i].window) << i;
        EXPECT_EQ(all[i].id, want[i].id) << i;
        EXPECT_EQ(all[i].at - t0, want[i].after) << i;
        EXPECT_NE(all[i].thread, std::this_thread::get_id()) << "the thread only posts";
    }
    // The ids the windows gave back went to the back of the queue.
    EXPECT_EQ(r.cycle.GetQueue(), std::vector<WORD>{12});

    // Removing the last window stops the thread.
    r.cycle.RemoveCycleWindow(r.A);
    EXPECT_TRUE(r.cycle.IsRunning());
    r.cycle.RemoveCycleWindow(r.B);
    EXPECT_FALSE(r.cycle.IsRunning());
}

TEST(VideoCycleThread, ShrunkWindowsArePassedOverAndStretchThePeriod)
{
    veltest::ManualClockScope clock;
    RotationRig r;
    ULONGLONG t0 = PlatformTest_ClockNow();
    r.visible[r.B] = false;
    for (WORD id : {8, 12, 16})
        r.cycle.PushBackUser(id);
    r.cycle.AddCycleWindow(r.A);
    r.cycle.AddCycleWindow(r.B);
    r.cycle.AddCycleWindow(r.C);
    // Two of three count: 3 s; then C shrinks too: 6 s for A alone.
    std::vector<RotationRig::Post> all;
    for (int s = 0; s < 6; s++)
        for (auto& p : r.Tick())
            all.push_back(p);
    {
        std::lock_guard<std::mutex> lk(r.lock);
        r.visible[r.C] = false;
    }
    for (int s = 0; s < 6; s++)
        for (auto& p : r.Tick())
            all.push_back(p);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].window, r.A);
    EXPECT_EQ(all[0].at - t0, 3000u);
    EXPECT_EQ(all[1].window, r.C);
    EXPECT_EQ(all[1].at - t0, 6000u);
    EXPECT_EQ(all[2].window, r.A);
    EXPECT_EQ(all[2].at - t0, 12000u);

    // No visible window at all: nothing is taken from the queue.
    {
        std::lock_guard<std::mutex> lk(r.lock);
        r.visible[r.A] = false;
    }
    auto before = r.cycle.GetQueue();
    for (int s = 0; s < 8; s++)
        EXPECT_TRUE(r.Tick().empty());
    EXPECT_EQ(r.cycle.GetQueue(), before);
}

TEST(VideoCycleThread, OnlyOwnVideosWhileSkippedChangeNothing)
{
    veltest::ManualClockScope clock;
    RotationRig r;
    r.cycle.SetExcludeOwnVideo(TRUE);
    r.cycle.PushBackUser(20);  // the local user
    r.cycle.AddCycleWindow(r.A);
    for (int s = 0; s < 15; s++)
        EXPECT_TRUE(r.Tick().empty());
    EXPECT_EQ(r.cycle.GetQueue(), std::vector<WORD>{20});
    // The next other id goes as soon as it is queued: the time has long passed.
    r.cycle.PushBackVideo(8);
    auto got = r.Tick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 8);
}

TEST(VideoCycleThread, StopWhileASwapIsPostedReturnsAndTheLateAnswerIsIgnored)
{
    veltest::ManualClockScope clock;
    RotationRig r;
    r.cycle.PushBackUser(8);
    r.cycle.PushBackUser(12);
    r.cycle.AddCycleWindow(r.A);
    std::vector<RotationRig::Post> got;
    for (int s = 0; s < 6 && got.empty(); s++)
        got = r.Tick(false);  // the main window has not answered yet
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(0u, got[0].swap);
    EXPECT_EQ(r.A, r.cycle.PendingSwap(got[0].swap));
    EXPECT_EQ(nullptr, r.cycle.PendingSwap(got[0].swap + 1));
    // No clock step is needed for the stop: the thread's wait is woken.
    r.cycle.Close();
    EXPECT_FALSE(r.cycle.IsRunning());
    // The post that comes late finds no window: it may be gone by now.
    EXPECT_EQ(nullptr, r.cycle.PendingSwap(got[0].swap));
    r.cycle.SwapDone(got[0].window, 16);
    EXPECT_TRUE(r.cycle.GetQueue().empty());
}

TEST(VideoCycleThread, APostTheMainWindowCannotTakeGoesBackToTheQueue)
{
    veltest::ManualClockScope clock;
    RotationRig r;
    r.refuse = true;
    r.cycle.PushBackUser(8);
    r.cycle.PushBackUser(12);
    r.cycle.AddCycleWindow(r.A);
    for (int s = 0; s < 7; s++)
        r.Tick();
    // Refused at 6 s: the id goes to the back, nothing is lost.
    EXPECT_EQ(r.cycle.GetQueue(), (std::vector<WORD>{12, 8}));
    r.cycle.RemoveAllCycleWindow();
    EXPECT_FALSE(r.cycle.IsRunning());
}

}  // namespace
