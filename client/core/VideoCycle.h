// Rotation of received videos through the rotation windows: the waiting
// queue of media ids, the rotation's settings and its thread. A media id is
// a user id plus the camera channel 0..3.
//
// The thread only picks (window, id) and hands the swap to the poster, which
// posts it to the main window under a swap id; the main window takes the
// window back with PendingSwap on its own thread, swaps and answers with
// SwapDone (the id the window showed before). A swap still posted when the
// rotation is closed is no longer pending, so a window deleted after Close
// is never reached through a late post. The thread never
// waits for the user-interface thread, so stopping it (RemoveCycleWindow,
// RemoveAllCycleWindow, Close) returns within one step.
#pragma once

#include "IConfManager.h"
#include "critsec.h"

#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#define CYCLE_INTERVAL_MIN 5000u
#define CYCLE_INTERVAL_MAX 500000u

class IVideoWindow;

class CVideoCycle {
public:
    // Hands a chosen swap (its id, never 0, and the media id) to the main
    // window; false when it cannot (the id then goes back to the queue).
    // Called on the rotation thread.
    using SwapPoster = std::function<bool(DWORD dwSwapID, WORD wMediaID)>;
    // Whether a window's picture is visible (large enough to count).
    using VisibleTest = std::function<bool(IVideoWindow* pWindow)>;

    CVideoCycle();
    ~CVideoCycle();
    CVideoCycle(const CVideoCycle&) = delete;
    CVideoCycle& operator=(const CVideoCycle&) = delete;

    void SetSwapPoster(SwapPoster poster, VisibleTest visible);
    // The main window's answer to a posted swap, on its thread: the old id
    // goes to the back of the queue and the window takes part again.
    void SwapDone(IVideoWindow* pWindow, WORD wOldMediaID);
    // The window of a posted swap not answered yet; NULL when there is none
    // (the rotation was closed meanwhile, or the id is unknown).
    IVideoWindow* PendingSwap(DWORD dwSwapID);

    void SetUserList(IConfUserList* pList, WORD wLocalUserID);
    // Clamped to 5,000..500,000 ms.
    void SetInterval(DWORD dwMs);
    DWORD GetInterval() const { return m_dwInterval; }
    // Whether the local user's own media ids are passed over.
    void SetExcludeOwnVideo(BOOL bExclude)
    {
        CMutexScope lk(m_lock);
        m_bExcludeOwn = bExclude;
    }
    BOOL GetExcludeOwnVideo() const
    {
        CMutexScope lk(m_lock);
        return m_bExcludeOwn;
    }

    // Queues each camera channel of the user that has video, in channel order.
    void PushBackUser(WORD wUserID);
    // Queues one media id unless queued already or its channel has no video.
    void PushBackVideo(WORD wMediaID);
    void RemoveUser(WORD wUserID);
    void RemoveVideo(WORD wMediaID);
    // Takes the next waiting id (own ids skipped while excluded); 0: none.
    WORD TakeNextVideo();
    // Stops the thread and empties both lists.
    void Close();

    std::vector<WORD> GetQueue();

    // The windows taking part in the rotation (not owned). Adding starts the
    // thread; removing the last one, or all, stops it.
    void AddCycleWindow(IVideoWindow* pWindow);
    void RemoveCycleWindow(IVideoWindow* pWindow);
    void RemoveAllCycleWindow();
    BOOL IsRunning() const { return m_thread.joinable(); }
    BOOL IsCycleWindow(IVideoWindow* pWindow);
    std::vector<IVideoWindow*> GetCycleWindows();

private:
    void StartThread();
    void StopThread();
    void ThreadProc();
    // One pass of the thread: false to wait a second before the next.
    bool Step(DWORD& dwLast);

    mutable CStdMutex m_lock;
    IConfUserList* m_pUserList GUARDED_BY(m_lock) = nullptr;
    WORD m_wLocalUserID GUARDED_BY(m_lock) = 0;
    BOOL m_bExcludeOwn GUARDED_BY(m_lock) = FALSE;
    std::deque<WORD> m_queue GUARDED_BY(m_lock);
    std::vector<IVideoWindow*> m_windows GUARDED_BY(m_lock);
    // Swaps posted and not answered yet: (swap id, window).
    std::vector<std::pair<DWORD, IVideoWindow*>> m_inFlight GUARDED_BY(m_lock);
    DWORD m_dwLastSwapID GUARDED_BY(m_lock) = 0;
    std::atomic<DWORD> m_dwInterval{6000};
    SwapPoster m_poster GUARDED_BY(m_lock);
    VisibleTest m_visible GUARDED_BY(m_lock);
    std::atomic<bool> m_running{false};
    HANDLE m_hWake = nullptr;  // set to end the thread's wait at once
    std::thread m_thread;
};
