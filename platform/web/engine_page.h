// The page behind a Browser. The engine's page (EnginePage) is built into
// the module libvelweb_engine.so, the one file of the program that knows
// the web engine: it is loaded when the first page that wants the engine
// is made, so that a program that shows no web page never loads the
// engine's toolkit, media and text libraries. Without the engine a page
// loads nothing (NoEnginePage, browser.cpp).
//
// The engine's page: WebKitGTK in an offscreen window on an engine thread
// of its own. Scripts, style sheets, pictures, fonts and forms work;
// cookies and storage are kept per user in an owner-only folder. Only
// http, https and "about:blank" are opened; pop-ups go to the owner's
// newWindow; downloads, permission requests, developer tools and toolkit
// windows are refused.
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

// What a Browser asks of its page; calls between the program and the
// module go through it alone.
class PageImpl {
 public:
  virtual ~PageImpl() = default;
  virtual bool Navigate(const std::string& url, DWORD flags, const std::string& target, const std::string& headers) = 0;
  virtual bool GoBack() = 0;
  virtual bool GoForward() = 0;
  virtual void Stop() = 0;
  virtual void Refresh() = 0;
  virtual bool HasEngine() const = 0;
  virtual bool Busy() const = 0;
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  virtual const std::string& Url() const = 0;
  virtual const std::string& Title() const = 0;
  virtual const std::string& StatusText() const = 0;
  virtual bool OverLink() const = 0;
  virtual bool Pump() = 0;
  virtual std::chrono::steady_clock::time_point FinishedAt() const = 0;
  virtual void SetSize(int cx, int cy) = 0;
  virtual void MouseMove(int x, int y) = 0;
  virtual void MouseLeave() = 0;
  virtual void MouseButton(int button, bool down, int x, int y) = 0;
  virtual void Wheel(int delta, int x, int y) = 0;
  virtual void Key(UINT vk, bool down) = 0;
  virtual void Char(unsigned codepoint) = 0;
  virtual void Focus(bool in) = 0;
  virtual void Draw(HDC dc) = 0;
  virtual void EndWebProcess() = 0;
  virtual void RunScript(const std::string& script, std::function<void(const std::string&)> done) = 0;
  // A page made in place of another (Browser::ClearHistory) is at
  // about:blank without loading it: a load would stand in its history.
  virtual void SetBlank() = 0;
};

// What the engine module hands over (velweb_engine_api).
struct EngineApi {
  int version;  // kEngineApiVersion
  PageImpl* (*newPage)(Browser& owner, Events& events, const std::string& dataFolder);
  bool (*available)(std::string* why);
  bool (*clearData)(const std::string& folder);
  void (*setFirstFolder)(const std::string& folder);
  void (*setMemoryLimit)(unsigned mb);
  // Where the lines the engine's own processes print go.
  void (*setOutput)(void (*line)(const std::string& text));
  // A browsable address as its pages send it (EngineAddress).
  std::string (*addressAsSent)(const std::string& url);
};
constexpr int kEngineApiVersion = 4;
constexpr const char* kEngineModule = "libvelweb_engine.so";
// The extension every web process loads, in its folder beside the module.
constexpr const char* kPageExtensionFolder = "velweb-pages";
constexpr const char* kPageExtension = "libvelweb_pagelimit.so";

// Removes the files the engine keeps in a data folder (the folder stays).
bool RemoveDataFiles(const std::string& folder);
// A browsable address as the engine is to be given it: as a browser sends
// it (the host name in its ASCII form, the rest's bytes beyond ASCII
// percent-encoded); "" when it has no such form.
std::string EngineAddress(const std::string& url);

class EnginePage : public PageImpl {
 public:
  // events: the owning browser's (it outlives this page). Without the
  // engine, the page loads nothing: it keeps the address it is given.
  EnginePage(Browser& owner, Events& events, bool engine, const std::string& dataFolder);
  ~EnginePage() override;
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

  bool Navigate(const std::string& url, DWORD flags, const std::string& target, const std::string& headers) override;
  bool GoBack() override;
  bool GoForward() override;
  void Stop() override;
  void Refresh() override;
  bool HasEngine() const override { return m_page != nullptr; }
  bool Busy() const override { return m_busy; }
  bool CanGoBack() const override { return m_canBack; }
  bool CanGoForward() const override { return m_canForward; }
  const std::string& Url() const override { return m_url; }
  const std::string& Title() const override { return m_title; }
  const std::string& StatusText() const override { return m_status; }
  bool OverLink() const override { return !m_hoverLink.empty(); }
  bool Pump() override;
  std::chrono::steady_clock::time_point FinishedAt() const override { return m_finishedAt; }

  void SetSize(int cx, int cy) override;
  void MouseMove(int x, int y) override;
  void MouseLeave() override;
  void MouseButton(int button, bool down, int x, int y) override;
  void Wheel(int delta, int x, int y) override;
  void Key(UINT vk, bool down) override;
  void Char(unsigned codepoint) override;
  void Focus(bool in) override;
  void Draw(HDC dc) override;
  // Ends the page's web process (tests: the crash path).
  void EndWebProcess() override;
  void RunScript(const std::string& script, std::function<void(const std::string&)> done) override;
  void SetBlank() override { m_url = "about:blank"; }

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
