// The page behind a Browser when the web engine draws it: WebKitGTK in an
// offscreen window on an engine thread of its own (engine_page.cpp).
// Scripts, style sheets, pictures, fonts and forms work; cookies and storage
// are kept per user in an owner-only folder. Only http, https and
// "about:blank" are opened; pop-ups go to the owner's newWindow; downloads,
// permission requests, developer tools and toolkit windows are refused.
//
// Calls come on the owner's thread and are posted to the engine thread;
// what the engine reports (events, damaged pixels) waits until the owner
// calls Pump(), the wake callback telling it that something waits.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "velweb.h"

namespace velweb {

class EnginePage {
 public:
  // events: the owning browser's (it outlives this page). Without the
  // engine, the page loads nothing: it keeps the address it is given.
  EnginePage(Browser& owner, Events& events, bool engine, const std::string& dataFolder);
  ~EnginePage();
  EnginePage(const EnginePage&) = delete;
  EnginePage& operator=(const EnginePage&) = delete;

  // False, with why, when the engine cannot start (no display to be had).
  static bool Available(std::string* why = nullptr);
  // The data folder of the first pages (before the engine starts): the
  // engine keeps its own cache there instead of the user's.
  static void SetFirstFolder(const std::string& folder);
  static void SetMemoryLimit(unsigned mb);
  // Removes the cookies, storage and cache the engine keeps in folder,
  // waiting until the engine dropped them too.
  static bool ClearData(const std::string& folder);

  bool Navigate(const std::string& url, DWORD flags, const std::string& target, const std::string& headers);
  bool GoBack();
  bool GoForward();
  void Stop();
  void Refresh();
  bool HasEngine() const { return m_page != nullptr; }
  bool Busy() const { return m_busy; }
  bool CanGoBack() const { return m_canBack; }
  bool CanGoForward() const { return m_canForward; }
  const std::string& Url() const { return m_url; }
  const std::string& Title() const { return m_title; }
  const std::string& StatusText() const { return m_status; }
  bool OverLink() const { return !m_hoverLink.empty(); }
  bool Pump();
  std::chrono::steady_clock::time_point FinishedAt() const { return m_finishedAt; }

  void SetSize(int cx, int cy);
  void MouseMove(int x, int y);
  void MouseLeave();
  void MouseButton(int button, bool down, int x, int y);
  void Wheel(int delta, int x, int y);
  void Key(UINT vk, bool down);
  void Char(unsigned codepoint);
  void Focus(bool in);
  void Draw(HDC dc);
  // Ends the page's web process (tests: the crash path).
  void EndWebProcess();
  void RunScript(const std::string& script, std::function<void(const std::string&)> done);

  struct Shared;
  struct Page;
  void FireInvalidate();
  void OnCommitted(const std::string& url, const std::string& backUrl, const std::string& forwardUrl, bool back,
                   bool forward);
  void OnHistory(const std::string& backUrl, const std::string& forwardUrl, bool back, bool forward, bool settled);
  void OnFinished(const std::string& url, std::chrono::steady_clock::time_point at);
  void OnTitle(const std::string& title);
  void OnHover(const std::string& link);
  void OnAskNavigate(const std::string& url, bool form, void* decision);
  void OnNewWindow(const std::string& url);
  void OnCrashed(int reason);

 private:
  // The owner's wake callback, for the engine thread to call.
  void SyncWake();
  void SetStatus(const std::string& s);
  void FireCommandState(bool back, bool forward);

  Browser& m_owner;
  Events& m_events;
  std::shared_ptr<Shared> m_shared;
  Page* m_page = nullptr;  // the engine thread's; given back there when this goes
  std::string m_url, m_title, m_status, m_hoverLink;
  std::string m_backUrl, m_forwardUrl;  // the history's neighbours
  bool m_engineWanted = false;
  bool m_busy = false, m_canBack = false, m_canForward = false;
  int m_cx = 0, m_cy = 0;
  std::chrono::steady_clock::time_point m_finishedAt{};
};

}  // namespace velweb
