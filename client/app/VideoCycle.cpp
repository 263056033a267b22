#include "VideoCycle.h"

#include <algorithm>

void CVideoCycle::SetUserList(IConfUserList* pList, WORD wLocalUserID)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_pUserList = pList;
    m_wLocalUserID = wLocalUserID;
}

void CVideoCycle::SetInterval(DWORD dwMs)
{
    m_dwInterval = std::clamp(dwMs, CYCLE_INTERVAL_MIN, CYCLE_INTERVAL_MAX);
}

namespace {
// The video channel bits of a participant; 0 when unknown.
BYTE VideoBits(IConfUserList* list, WORD wUserID)
{
    if (!list)
        return 0;
    list->Lock();
    ST_USER_INFO* u = list->FindUser(wUserID);
    BYTE bits = u ? u->device.bHasVideo : 0;
    list->Unlock();
    return bits;
}
}  // namespace

void CVideoCycle::PushBackVideo(WORD wMediaID)
{
    if (wMediaID == 0)
        return;
    std::lock_guard<std::mutex> lk(m_lock);
    if (std::find(m_queue.begin(), m_queue.end(), wMediaID) != m_queue.end())
        return;
    if (VideoBits(m_pUserList, WORD(wMediaID & ~3)) & (1 << (wMediaID & 3)))
        m_queue.push_back(wMediaID);
}

void CVideoCycle::PushBackUser(WORD wUserID)
{
    BYTE bits;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        bits = VideoBits(m_pUserList, wUserID);
    }
    for (int ch = 0; ch < 4; ch++)
        if (bits & (1 << ch))
            PushBackVideo(WORD(wUserID + ch));
}

void CVideoCycle::RemoveVideo(WORD wMediaID)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), wMediaID), m_queue.end());
}

void CVideoCycle::RemoveUser(WORD wUserID)
{
    for (int ch = 0; ch < 4; ch++)
        RemoveVideo(WORD(wUserID + ch));
}

WORD CVideoCycle::TakeNextVideo()
{
    std::lock_guard<std::mutex> lk(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        bool own = m_wLocalUserID && *it >= m_wLocalUserID && *it < m_wLocalUserID + 4;
        if (m_bExcludeOwn && own)
            continue;
        WORD id = *it;
        m_queue.erase(it);
        return id;
    }
    return 0;
}

void CVideoCycle::Close()
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_queue.clear();
}

std::vector<WORD> CVideoCycle::GetQueue()
{
    std::lock_guard<std::mutex> lk(m_lock);
    return {m_queue.begin(), m_queue.end()};
}

void CVideoCycle::AddCycleWindow(IVideoWindow* pWindow)
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (pWindow && std::find(m_windows.begin(), m_windows.end(), pWindow) == m_windows.end())
        m_windows.push_back(pWindow);
}

void CVideoCycle::RemoveCycleWindow(IVideoWindow* pWindow)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), pWindow), m_windows.end());
}

BOOL CVideoCycle::IsCycleWindow(IVideoWindow* pWindow)
{
    std::lock_guard<std::mutex> lk(m_lock);
    return std::find(m_windows.begin(), m_windows.end(), pWindow) != m_windows.end();
}

std::vector<IVideoWindow*> CVideoCycle::GetCycleWindows()
{
    std::lock_guard<std::mutex> lk(m_lock);
    return m_windows;
}
