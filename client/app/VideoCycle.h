// Rotation of received videos through the rotation windows: the waiting
// queue of media ids and the rotation's settings. A media id is a user id
// plus the camera channel 0..3.
#pragma once

#include "IConfManager.h"

#include <deque>
#include <mutex>
#include <vector>

#define CYCLE_INTERVAL_MIN 5000u
#define CYCLE_INTERVAL_MAX 500000u

class IVideoWindow;

class CVideoCycle {
public:
    CVideoCycle() = default;
    ~CVideoCycle() { Close(); }

    void SetUserList(IConfUserList* pList, WORD wLocalUserID);
    // Clamped to 5,000..500,000 ms.
    void SetInterval(DWORD dwMs);
    DWORD GetInterval() const { return m_dwInterval; }
    // Whether the local user's own media ids are passed over.
    void SetExcludeOwnVideo(BOOL bExclude) { m_bExcludeOwn = bExclude; }
    BOOL GetExcludeOwnVideo() const { return m_bExcludeOwn; }

    // Queues each camera channel of the user that has video, in channel order.
    void PushBackUser(WORD wUserID);
    // Queues one media id unless queued already or its channel has no video.
    void PushBackVideo(WORD wMediaID);
    void RemoveUser(WORD wUserID);
    void RemoveVideo(WORD wMediaID);
    // Takes the next waiting id (own ids skipped while excluded); 0: none.
    WORD TakeNextVideo();
    // Empties the queue.
    void Close();

    std::vector<WORD> GetQueue();

    // The windows taking part in the rotation (not owned).
    void AddCycleWindow(IVideoWindow* pWindow);
    void RemoveCycleWindow(IVideoWindow* pWindow);
    BOOL IsCycleWindow(IVideoWindow* pWindow);
    std::vector<IVideoWindow*> GetCycleWindows();

private:
    IConfUserList* m_pUserList = nullptr;
    WORD m_wLocalUserID = 0;
    BOOL m_bExcludeOwn = FALSE;
    std::mutex m_lock;
    std::deque<WORD> m_queue;
    std::vector<IVideoWindow*> m_windows;
    DWORD m_dwInterval = 6000;
};
