// The embedded browser. Once the program selects the web engine
// (UseEngine), pages are drawn by WebKit in an offscreen window (from the
// engine module, loaded with the first such page): scripts,
// style sheets, pictures, fonts and forms work, and the page's pixels are
// copied into the host window as they are painted. Browsers made while the
// engine is not selected load nothing: they keep the address and status
// they are given (tests of what surrounds a page, fuzzing). Text handed out
// (addresses, titles, status text) is UTF-8.
//
// A Browser belongs to one thread (the one that draws it). What the engine
// reports waits until the owner calls Pump(), and the wake callback tells
// the owner that something waits (it is called on the engine's thread).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "windows.h"

namespace velweb {

// A flag of beforeNavigate: a form of the page is submitted (its fields
// may be in the address).
constexpr DWORD kNavFormSubmission = 0x01000000;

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
    // The page's web process ended (it crashed, or was stopped at its memory
    // limit): an error page shows in its place; why is the status text.
    std::function<void(const std::string& url, const std::string& why)> stopped;
    std::function<void()> invalidate;   // the picture changed
    // These pixels of the picture changed (the web engine; when unset,
    // invalidate is called instead).
    std::function<void(const RECT& rc)> damage;
    std::function<void()> wake;         // results wait for Pump (any thread)
};

class EnginePage;
class PageImpl;

class Browser {
 public:
  // The web engine's page once UseEngine(true) was called; else a browser
  // that loads nothing.
  Browser();
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  Events& On() { return m_events; }

  // Browsers made afterwards draw with the web engine, keeping cookies and
  // storage in dataFolder (an owner-only folder made when missing; ""
  // keeps nothing). The folder named when the engine starts also holds the
  // engine's own cache, the one its page sandbox may write (instead of the
  // user's ~/.cache).
  static void UseEngine(bool on, const std::string& dataFolder = "");
  // The memory a page's web process may take, in MB (1024 unless set; 64
  // at least), for the data folders first used afterwards: the process
  // cannot take more (the page's script is refused the memory, or the page
  // is stopped: "Page stopped"), and the engine frees what it can before.
  static void SetPageMemoryLimit(unsigned mb);
  // Where each line the engine's own processes (pages, network) print goes:
  // the program's log. Unset, they go to standard error.
  static void SetEngineOutput(std::function<void(const std::string& line)> line);
  // False, with why, when the web engine cannot start here (this loads the
  // engine module).
  static bool EngineAvailable(std::string* why = nullptr);
  // True once the engine module is loaded: the first browser made with the
  // engine selected (or EngineAvailable) loads it, nothing before.
  static bool EngineLoaded();
  // Removes the cookies, storage and cache kept in a data folder; when the
  // engine has the folder open, it drops them first (its network process
  // would write them back) and this waits until it did.
  static bool ClearData(const std::string& dataFolder);
  // True when this browser's page is the web engine's.
  bool UsesEngine() const;
  // An address as the pages of browsers made now send it to its server:
  // with the web engine, the host name in its ASCII form and every other
  // byte beyond ASCII percent-encoded; without it, as it stands. "" when
  // they do not open it: not http, https or "about:blank", or a host name
  // with no ASCII form (this loads the engine module once the engine is
  // selected).
  static std::string AddressAsSent(const std::string& url);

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
  // Drops the page and its history: a blank page (about:blank) with nothing
  // behind or ahead of it takes its place (the owner is told both commands
  // are off).
  // Called while Pump runs, this happens once Pump is done.
  void ClearHistory();
  bool Busy() const;
  bool CanGoBack() const;
  bool CanGoForward() const;
  const std::string& Url() const;
  const std::string& Title() const;
  const std::string& StatusText() const;

  // Applies what the engine reported; true when something was applied.
  bool Pump();

  // The view: its size and input (client coordinates). The page scrolls
  // itself.
  void SetSize(int cx, int cy);
  void MouseMove(int x, int y);
  void MouseLeave();
  void LButtonDown(int x, int y);
  void LButtonUp(int x, int y);
  void RButton(bool down, int x, int y);
  bool OverLink() const;
  void Wheel(int delta, int x, int y);
  void Key(UINT vk, bool down);
  void Char(unsigned codepoint);
  void Focus(bool in);
  // When the web engine last said a page finished loading (on its own
  // thread, before the owner heard of it): benchmarks.
  std::chrono::steady_clock::time_point EngineLoadFinishedAt() const;
  // Ends the web engine's page process (tests: the crash path).
  void EndWebProcessForTest();
  // Runs a script in the page and hands its value, as text, to done on a
  // later Pump ("" on an error or without the engine): tests read the page
  // through it.
  void RunScriptForTest(const std::string& script, std::function<void(const std::string&)> done);
  // Draws the page's client area at (0, 0) of dc (white where no page).
  void Draw(HDC dc);

 private:
  friend class EnginePage;  // hands a pop-up to another browser's page
  Events m_events;
  std::unique_ptr<PageImpl> m_page;
  std::string m_folder;  // the page's data folder
  int m_cx = 0, m_cy = 0;
  int m_pumping = 0;  // Pump calls under way (a box may pump inside one)
  bool m_clearAfterPump = false;
};

// http and https addresses with a host, and "about:blank".
bool IsBrowsable(const std::string& url);

}  // namespace velweb
