// The embedded browser. Once the program selects the web engine
// (UseEngine), pages are drawn by WebKit in an offscreen window: scripts,
// style sheets, pictures, fonts and forms work, and the page's pixels are
// copied into the host window as they are painted. Browsers given a fetcher
// (tests not moved yet) fetch with it and lay out with litehtml: scripts
// never run there and forms are drawn, never submitted. Text handed out
// (addresses, titles, status text) is UTF-8.
//
// A Browser belongs to one thread (the one that draws it). Fetches run on
// a worker thread; their results wait until the owner calls Pump(), and
// the wake callback tells the owner that something waits (it is called on
// the worker thread). A fetcher that answers at once (Immediate()) is
// called inline instead, so that a test sees every event before
// Navigate returns.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "windows.h"

namespace velweb {

struct Response {
    bool ok = false;          // a transfer completed (any status)
    long status = 0;          // HTTP status
    std::string finalUrl;     // after redirects
    std::string contentType;
    std::string body;
    std::string error;
};

struct Request {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
};

class Fetcher {
public:
    virtual ~Fetcher() = default;
    // Fetches url; returns early (ok false) once cancel is set.
    virtual Response Fetch(const Request& req, const std::atomic<bool>& cancel) = 0;
    virtual bool Immediate() const { return false; }
};

// http and https over libcurl: redirects followed (at most 5, http and
// https only), bodies up to 32 MB, a 10 s connect and 60 s transfer limit.
// One connection cache per fetcher; one thread calls it at a time.
std::shared_ptr<Fetcher> MakeCurlFetcher();

// For tests: answers from a table (unknown addresses: an empty page whose
// title is the address) and records what was asked. Fetches nothing.
class RecordingFetcher : public Fetcher {
public:
    Response Fetch(const Request& req, const std::atomic<bool>& cancel) override;
    bool Immediate() const override { return true; }
    void Serve(const std::string& url, const std::string& contentType, const std::string& body);
    std::vector<Request> Requests() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, Response> m_table;
    std::vector<Request> m_requests;
};

// Command ids of CommandStateChange.
enum : long { CSC_FORWARD = 1, CSC_BACK = 2 };

struct Events {
    // Before a navigation starts; return true to cancel it.
    std::function<bool(const std::string& url, DWORD flags, const std::string& target,
                       const std::string& headers)> beforeNavigate;
    std::function<void(const std::string& url)> navigateComplete;
    std::function<void(const std::string& url)> documentComplete;  // pictures in too
    // A link or navigation asks for another window; return the browser that
    // takes it, or NULL with cancel set (or not: then it is dropped).
    std::function<class Browser*(const std::string& url, bool* cancel)> newWindow;
    std::function<void(long command, bool enable)> commandStateChange;
    std::function<void(const std::string& text)> statusText;
    std::function<void(const std::string& title)> title;
    std::function<void()> invalidate;   // the picture changed
    // These pixels of the picture changed (the web engine; when unset,
    // invalidate is called instead).
    std::function<void(const RECT& rc)> damage;
    std::function<void()> wake;         // results wait for Pump (any thread)
};

class EnginePage;

class Browser {
public:
 // With no fetcher, once UseEngine(true) was called: the web engine.
 explicit Browser(std::shared_ptr<Fetcher> fetcher = nullptr);
 ~Browser();
 Browser(const Browser&) = delete;
 Browser& operator=(const Browser&) = delete;

 Events& On() { return m_events; }

 // Browsers made afterwards without a fetcher draw with the web engine,
 // keeping cookies and storage in dataFolder (an owner-only folder made
 // when missing; "" keeps nothing).
 static void UseEngine(bool on, const std::string& dataFolder = "");
 // False, with why, when the web engine cannot start here.
 static bool EngineAvailable(std::string* why = nullptr);
 // Removes the cookies, storage and cache kept in a data folder; when the
 // engine has the folder open, it drops them first (its network process
 // would write them back) and this waits until it did.
 static bool ClearData(const std::string& dataFolder);
 // True when this browser's page is the web engine's.
 bool UsesEngine() const { return m_page != nullptr; }

 // Navigates: http, https and "about:blank"; anything else is refused
 // (false, status text says so). A target other than "", "_self",
 // "_top" and "_parent" asks for a new window. Headers are sent with
 // the request (one "Name: value" per line).
 bool Navigate(const std::string& url, DWORD flags = 0, const std::string& target = "",
               const std::string& headers = "");
 bool GoBack();
 bool GoForward();
 void Stop();
 void Refresh();
 bool Busy() const;
 bool CanGoBack() const;
 bool CanGoForward() const;
 const std::string& Url() const;
 const std::string& Title() const;
 const std::string& StatusText() const;

 // Applies waiting fetch results; true when something was applied.
 bool Pump();
 // Waits up to ms for a result and applies it (tests, benchmarks).
 bool PumpWait(int ms);

 // The view: its size, scrolling and input (client coordinates).
 void SetSize(int cx, int cy);
 void ScrollTo(int x, int y);
 void ScrollBy(int dx, int dy) { ScrollTo(m_scrollX + dx, m_scrollY + dy); }
 POINT ScrollPos() const { return {m_scrollX, m_scrollY}; }
 SIZE DocumentSize() const;
 void MouseMove(int x, int y);
 void MouseLeave();
 void LButtonDown(int x, int y);
 void LButtonUp(int x, int y);
 bool OverLink() const;
 // Input the web engine takes (the litehtml page scrolls instead).
 void Wheel(int delta, int x, int y);
 void Key(UINT vk, bool down);
 void Char(unsigned codepoint);
 void Focus(bool in);
 void RButton(bool down, int x, int y);
 // When the web engine last said a page finished loading (on its own
 // thread, before the owner heard of it): benchmarks.
 std::chrono::steady_clock::time_point EngineLoadFinishedAt() const;
 // Ends the web engine's page process (tests: the crash path).
 void EndWebProcessForTest();
 // Draws the page's client area at (0, 0) of dc (white where no page).
 void Draw(HDC dc);

 // Pictures and style sheets fetched for the current page.
 int PictureCount() const;

 // The parts of the engine it takes from litehtml (hidden here).
 struct Engine;

private:
    friend struct Engine;
    struct Job;
    void Start(const std::string& url, const std::string& headers, bool addHistory);
    void Enqueue(std::shared_ptr<Job> job);
    void Apply(const std::shared_ptr<Job>& job);
    void LoadDocument(const std::string& url, const std::string& html);
    void Relayout();
    void EnsureLayout() const;
    void SetStatus(const std::string& s);
    void FireCommandState();
    void FollowLink(const std::string& href, const std::string& target);
    void Worker();
    void StartPictures();

    std::shared_ptr<Fetcher> m_fetcher;
    Events m_events;
    std::unique_ptr<EnginePage> m_page;  // set: the web engine draws
    std::unique_ptr<Engine> m_engine;
    std::string m_url, m_title, m_status, m_hoverLink;
    std::vector<std::string> m_history;
    int m_histPos = -1;
    bool m_busy = false;
    bool m_lastBack = false, m_lastForward = false;
    int m_cx = 0, m_cy = 0, m_scrollX = 0, m_scrollY = 0;
    unsigned m_generation = 0;
    mutable bool m_needLayout = false;
    int m_picturesPending = 0;

    std::mutex m_qLock;
    std::vector<std::shared_ptr<Job>> m_todo, m_done;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    struct WorkerState;
    std::shared_ptr<WorkerState> m_worker;
};

// Resolves a link against a base address (absolute, scheme-relative,
// root-relative, relative with "." and ".." segments; the fragment dropped).
std::string ResolveUrl(const std::string& base, const std::string& href);
// http and https addresses with a host, and "about:blank".
bool IsBrowsable(const std::string& url);

}  // namespace velweb
