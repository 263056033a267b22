// The browser: the addresses it opens, and its page: the engine's, from the
// engine module loaded when the first page that wants it is made, or one
// that loads nothing.
#include <dlfcn.h>

#include <cstdio>
#include <functional>

#include "critsec.h"
#include "engine_page.h"
#include "library_folder.h"
#include "velweb.h"

namespace velweb {

namespace {

CStdMutex g_engineLock;
bool g_useEngine GUARDED_BY(g_engineLock) = false;
std::string g_dataFolder GUARDED_BY(g_engineLock);
// Set while the module is not loaded yet: handed to it when it is.
std::string g_firstFolder GUARDED_BY(g_engineLock);
unsigned g_memoryLimitMb GUARDED_BY(g_engineLock) = 0;
bool g_tried GUARDED_BY(g_engineLock) = false;
const EngineApi* g_api GUARDED_BY(g_engineLock) = nullptr;
std::string g_why GUARDED_BY(g_engineLock);

// Where the lines the engine's processes print go. Never freed: the
// module's output thread may hand on a line while the program exits.
struct EngineOutput {
  CStdMutex lock;
  std::function<void(const std::string&)> line GUARDED_BY(lock);
};
EngineOutput& TheEngineOutput() {
  static auto* output = new EngineOutput;
  return *output;
}

// A line the engine's processes printed (on the module's output thread).
void EngineOutputLine(const std::string& line) {
  EngineOutput& o = TheEngineOutput();
  std::function<void(const std::string&)> out;
  {
    CMutexScope g(o.lock);
    out = o.line;
  }
  if (out)
    out(line);
  else
    fprintf(stderr, "%s\n", line.c_str());
}

// Loads the engine module once (it stays for the process).
const EngineApi* LoadedEngineLocked(std::string* why) REQUIRES(g_engineLock) {
  if (!g_tried) {
    g_tried = true;
    // By its path beside the platform's libraries, never through a search.
    const std::string folder = velmora::LibraryFolder();
    const std::string path = folder + "/" + kEngineModule;
    void* module = folder.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = module ? reinterpret_cast<const EngineApi* (*)()>(dlsym(module, "velweb_engine_api")) : nullptr;
    const EngineApi* api = entry ? entry() : nullptr;
    if (!module) {
      const char* e = folder.empty() ? nullptr : dlerror();
      g_why = std::string("the web engine module is missing (") + (e ? e : kEngineModule) + ")";
    } else if (!api || api->version != kEngineApiVersion) {
      g_why = "the web engine module is of another version";
    } else {
      g_api = api;
      g_api->setFirstFolder(g_firstFolder);
      if (g_memoryLimitMb) g_api->setMemoryLimit(g_memoryLimitMb);
      g_api->setOutput(&EngineOutputLine);
    }
    if (!g_api) fprintf(stderr, "velweb: %s\n", g_why.c_str());
  }
  if (!g_api && why) *why = g_why;
  return g_api;
}

// A page that loads nothing: it keeps the address and status it is given.
class NoEnginePage : public PageImpl {
 public:
  NoEnginePage(Browser& owner, Events& events, bool wanted) : m_owner(owner), m_events(events), m_wanted(wanted) {}
  bool Navigate(const std::string& url, DWORD flags, const std::string& target, const std::string& headers) override {
    if (!IsBrowsable(url)) {
      SetStatus("Not opened: " + url.substr(0, 64));
      return false;
    }
    if (!target.empty() && target != "_self" && target != "_top" && target != "_parent") {
      bool cancel = false;
      Browser* other = m_events.newWindow ? m_events.newWindow(url, &cancel) : nullptr;
      if (other && !cancel && other != &m_owner) other->Navigate(url);
      return true;
    }
    if (m_events.beforeNavigate && m_events.beforeNavigate(url, flags, target, headers)) return false;
    m_url = url;
    if (m_wanted) SetStatus("The web engine is not available");
    return true;
  }
  bool GoBack() override { return false; }
  bool GoForward() override { return false; }
  void Stop() override {}
  void Refresh() override {}
  bool HasEngine() const override { return false; }
  bool Busy() const override { return false; }
  bool CanGoBack() const override { return false; }
  bool CanGoForward() const override { return false; }
  const std::string& Url() const override { return m_url; }
  const std::string& Title() const override { return m_title; }
  const std::string& StatusText() const override { return m_status; }
  bool OverLink() const override { return false; }
  bool Pump() override { return false; }
  std::chrono::steady_clock::time_point FinishedAt() const override { return {}; }
  void SetSize(int cx, int cy) override { m_cx = cx, m_cy = cy; }
  void MouseMove(int, int) override {}
  void MouseLeave() override {}
  void MouseButton(int, bool, int, int) override {}
  void Wheel(int, int, int) override {}
  void Key(UINT, bool) override {}
  void Char(unsigned) override {}
  void Focus(bool) override {}
  void Draw(HDC dc) override {
    const RECT rc{0, 0, m_cx, m_cy};
    FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
  }
  void EndWebProcess() override {}
  void RunScript(const std::string&, std::function<void(const std::string&)> done) override { done(""); }
  void SetBlank() override { m_url = "about:blank"; }

 private:
  void SetStatus(const std::string& s) {
    if (s == m_status) return;
    m_status = s;
    if (m_events.statusText) m_events.statusText(s);
  }
  Browser& m_owner;
  Events& m_events;
  const bool m_wanted;
  std::string m_url, m_title, m_status;
  int m_cx = 0, m_cy = 0;
};

}  // namespace

void Browser::UseEngine(bool on, const std::string& dataFolder) {
  CMutexScope g(g_engineLock);
  g_useEngine = on;
  g_dataFolder = dataFolder;
  if (!on) return;
  if (g_api)
    g_api->setFirstFolder(dataFolder);  // taken only before the engine started
  else if (!g_tried)
    g_firstFolder = dataFolder;
}

void Browser::SetPageMemoryLimit(unsigned mb) {
  CMutexScope g(g_engineLock);
  g_memoryLimitMb = mb;
  if (g_api) g_api->setMemoryLimit(mb);
}

void Browser::SetEngineOutput(std::function<void(const std::string& line)> line) {
  EngineOutput& o = TheEngineOutput();
  CMutexScope g(o.lock);
  o.line = std::move(line);
}

bool Browser::EngineAvailable(std::string* why) {
  const EngineApi* api;
  {
    CMutexScope g(g_engineLock);
    api = LoadedEngineLocked(why);
  }
  return api && api->available(why);
}

bool Browser::EngineLoaded() {
  CMutexScope g(g_engineLock);
  return g_api != nullptr;
}

bool Browser::ClearData(const std::string& dataFolder) {
  // Only what the engine keeps there goes; the folder itself stays.
  if (dataFolder.empty()) return true;
  const EngineApi* api;
  {
    CMutexScope g(g_engineLock);
    api = g_api;
  }
  // Never loaded: the engine holds none of it open.
  return api ? api->clearData(dataFolder) : RemoveDataFiles(dataFolder);
}

std::string Browser::AddressAsSent(const std::string& url) {
  const EngineApi* api = nullptr;
  {
    CMutexScope g(g_engineLock);
    if (g_useEngine) api = LoadedEngineLocked(nullptr);
  }
  if (api) return api->addressAsSent(url);
  return IsBrowsable(url) ? url : "";
}

Browser::Browser() {
  bool engine;
  std::string folder;
  const EngineApi* api = nullptr;
  {
    CMutexScope g(g_engineLock);
    engine = g_useEngine;
    folder = g_dataFolder;
    if (engine) api = LoadedEngineLocked(nullptr);
  }
  m_folder = folder;
  if (api)
    m_page.reset(api->newPage(*this, m_events, folder));
  else
    m_page.reset(new NoEnginePage(*this, m_events, engine));
}

void Browser::ClearHistory() {
  if (m_pumping > 0) {
    m_clearAfterPump = true;
    return;
  }
  // The engine's history cannot be emptied: a new page of the engine, in
  // the same data folder and at the same size, takes the old one's place.
  if (m_page->HasEngine()) {
    const EngineApi* api;
    {
      CMutexScope g(g_engineLock);
      api = g_api;
    }
    m_page.reset();
    m_page.reset(api->newPage(*this, m_events, m_folder));
    m_page->SetSize(m_cx, m_cy);
  }
  m_page->SetBlank();
  if (m_events.commandStateChange) {
    m_events.commandStateChange(CSC_BACK, false);
    m_events.commandStateChange(CSC_FORWARD, false);
  }
}

Browser::~Browser() = default;

bool Browser::UsesEngine() const { return m_page->HasEngine(); }
bool Browser::Navigate(const std::string& url, DWORD flags, const std::string& target, const std::string& headers) {
  return m_page->Navigate(url, flags, target, headers);
}
bool Browser::GoBack() { return m_page->GoBack(); }
bool Browser::GoForward() { return m_page->GoForward(); }
void Browser::Stop() { m_page->Stop(); }
void Browser::Refresh() { m_page->Refresh(); }
bool Browser::Busy() const { return m_page->Busy(); }
bool Browser::CanGoBack() const { return m_page->CanGoBack(); }
bool Browser::CanGoForward() const { return m_page->CanGoForward(); }
const std::string& Browser::Url() const { return m_page->Url(); }
const std::string& Browser::Title() const { return m_page->Title(); }
const std::string& Browser::StatusText() const { return m_page->StatusText(); }
bool Browser::OverLink() const { return m_page->OverLink(); }
bool Browser::Pump() {
  m_pumping++;
  const bool applied = m_page->Pump();
  m_pumping--;
  if (m_clearAfterPump && m_pumping == 0) {
    m_clearAfterPump = false;
    ClearHistory();
  }
  return applied;
}
void Browser::SetSize(int cx, int cy) {
  m_cx = cx, m_cy = cy;
  m_page->SetSize(cx, cy);
}
void Browser::MouseMove(int x, int y) { m_page->MouseMove(x, y); }
void Browser::MouseLeave() { m_page->MouseLeave(); }
void Browser::LButtonDown(int x, int y) { m_page->MouseButton(1, true, x, y); }
void Browser::LButtonUp(int x, int y) { m_page->MouseButton(1, false, x, y); }
void Browser::RButton(bool down, int x, int y) { m_page->MouseButton(3, down, x, y); }
void Browser::Wheel(int delta, int x, int y) { m_page->Wheel(delta, x, y); }
void Browser::Key(UINT vk, bool down) { m_page->Key(vk, down); }
void Browser::Char(unsigned codepoint) { m_page->Char(codepoint); }
void Browser::Focus(bool in) { m_page->Focus(in); }
std::chrono::steady_clock::time_point Browser::EngineLoadFinishedAt() const { return m_page->FinishedAt(); }
void Browser::EndWebProcessForTest() { m_page->EndWebProcess(); }
void Browser::RunScriptForTest(const std::string& script, std::function<void(const std::string&)> done) {
  m_page->RunScript(script, std::move(done));
}
void Browser::Draw(HDC dc) { m_page->Draw(dc); }

}  // namespace velweb
