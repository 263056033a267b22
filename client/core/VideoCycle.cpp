#include "VideoCycle.h"

#include <algorithm>

#include "windows.h"

CVideoCycle::CVideoCycle() : m_hWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CVideoCycle::~CVideoCycle()
{
    Close();
    CloseHandle(m_hWake);
}

void CVideoCycle::SetSwapPoster(SwapPoster poster, VisibleTest visible)
{
    CMutexScope lk(m_lock);
    m_poster = std::move(poster);
    m_visible = std::move(visible);
}

void CVideoCycle::SetUserList(IConfUserList* pList, WORD wLocalUserID)
{
    CMutexScope lk(m_lock);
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
    CMutexScope lk(m_lock);
    if (std::find(m_queue.begin(), m_queue.end(), wMediaID) != m_queue.end())
        return;
    if (VideoBits(m_pUserList, WORD(wMediaID & ~3)) & (1 << (wMediaID & 3)))
        m_queue.push_back(wMediaID);
}

void CVideoCycle::PushBackUser(WORD wUserID)
{
    BYTE bits;
    {
        CMutexScope lk(m_lock);
        bits = VideoBits(m_pUserList, wUserID);
    }
    for (int ch = 0; ch < 4; ch++)
        if (bits & (1 << ch))
            PushBackVideo(WORD(wUserID + ch));
}

void CVideoCycle::RemoveVideo(WORD wMediaID)
{
    CMutexScope lk(m_lock);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), wMediaID), m_queue.end());
}

void CVideoCycle::RemoveUser(WORD wUserID)
{
    for (int ch = 0; ch < 4; ch++)
        RemoveVideo(WORD(wUserID + ch));
}

WORD CVideoCycle::TakeNextVideo()
{
    CMutexScope lk(m_lock);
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
    StopThread();
    CMutexScope lk(m_lock);
    m_queue.clear();
    m_windows.clear();
    m_inFlight.clear();
}

std::vector<WORD> CVideoCycle::GetQueue()
{
    CMutexScope lk(m_lock);
    return {m_queue.begin(), m_queue.end()};
}

void CVideoCycle::AddCycleWindow(IVideoWindow* pWindow)
{
    {
        CMutexScope lk(m_lock);
        if (pWindow && std::find(m_windows.begin(), m_windows.end(), pWindow) == m_windows.end())
            m_windows.push_back(pWindow);
    }
    StartThread();
}

void CVideoCycle::RemoveCycleWindow(IVideoWindow* pWindow)
{
    bool empty;
    {
        CMutexScope lk(m_lock);
        m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), pWindow), m_windows.end());
        empty = m_windows.empty();
    }
    if (empty)
        StopThread();
}

void CVideoCycle::RemoveAllCycleWindow()
{
    {
        CMutexScope lk(m_lock);
        m_windows.clear();
    }
    StopThread();
}

void CVideoCycle::SwapDone(IVideoWindow* pWindow, WORD wOldMediaID)
{
    CMutexScope lk(m_lock);
    auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(), [&](const auto& s) { return s.second == pWindow; });
    if (it == m_inFlight.end())
        return;  // closed meanwhile: the rotation is over
    m_inFlight.erase(it);
    if (wOldMediaID && std::find(m_queue.begin(), m_queue.end(), wOldMediaID) == m_queue.end())
        m_queue.push_back(wOldMediaID);
}

IVideoWindow* CVideoCycle::PendingSwap(DWORD dwSwapID)
{
    CMutexScope lk(m_lock);
    for (const auto& s : m_inFlight)
        if (s.first == dwSwapID)
            return s.second;
    return nullptr;
}

void CVideoCycle::StartThread()
{
    if (m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] { ThreadProc(); });
}

void CVideoCycle::StopThread()
{
    if (!m_thread.joinable())
        return;
    m_running = false;
    SetEvent(m_hWake);
    m_thread.join();
}

void CVideoCycle::ThreadProc()
{
    DWORD last = GetTickCount();
    while (m_running) {
        if (!Step(last))
            WaitForSingleObject(m_hWake, 1000);
    }
}

bool CVideoCycle::Step(DWORD& dwLast)
{
    CMutexScope lk(m_lock);
    const VisibleTest test = m_visible;  // a copy: the analysis does not follow the lock into lambdas
    auto visible = [&](IVideoWindow* w) { return !test || test(w); };
    DWORD period = m_dwInterval;
    if (!m_windows.empty()) {
        DWORD n = DWORD(std::count_if(m_windows.begin(), m_windows.end(), visible));
        if (n == 0)
            return false;
        period /= n;
    }
    if (GetTickCount() - dwLast < period)
        return false;

    WORD id = 0;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        bool own = m_wLocalUserID && *it >= m_wLocalUserID && *it < m_wLocalUserID + 4;
        if (m_bExcludeOwn && own)
            continue;
        id = *it;
        m_queue.erase(it);
        break;
    }
    if (id == 0)
        return false;  // last stays, so the next queued id goes at once

    // The first visible window not waiting for its swap goes to the back.
    IVideoWindow* window = nullptr;
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        const bool waiting =
            std::any_of(m_inFlight.begin(), m_inFlight.end(), [&](const auto& s) { return s.second == *it; });
        if (visible(*it) && !waiting) {
            window = *it;
            m_windows.erase(it);
            m_windows.push_back(window);
            break;
        }
    }
    SwapPoster poster = m_poster;
    DWORD swapID = 0;
    if (window) {
        if (++m_dwLastSwapID == 0)  // 0 is no swap
            ++m_dwLastSwapID;
        swapID = m_dwLastSwapID;
        m_inFlight.emplace_back(swapID, window);
    }
    lk.Unlock();

    if (!window || !poster || !poster(swapID, id)) {
        lk.Lock();
        m_inFlight.erase(
            std::remove_if(m_inFlight.begin(), m_inFlight.end(), [&](const auto& s) { return s.first == swapID; }),
            m_inFlight.end());
        if (std::find(m_queue.begin(), m_queue.end(), id) == m_queue.end())
            m_queue.push_back(id);
    }
    dwLast = GetTickCount();
    return true;
}

BOOL CVideoCycle::IsCycleWindow(IVideoWindow* pWindow)
{
    CMutexScope lk(m_lock);
    return std::find(m_windows.begin(), m_windows.end(), pWindow) != m_windows.end();
}

std::vector<IVideoWindow*> CVideoCycle::GetCycleWindows()
{
    CMutexScope lk(m_lock);
    return m_windows;
}
