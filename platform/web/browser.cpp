// The browser: the addresses it opens, and its page (engine_page.cpp).
#include <cstring>

#include "critsec.h"
#include "engine_page.h"
#include "velweb.h"

namespace velweb {

namespace {

bool HasScheme(const std::string& s, const char* scheme) {
  const size_t n = strlen(scheme);
  if (s.size() <= n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower((unsigned char)s[i]) != scheme[i]) return false;
  return true;
}

CStdMutex g_engineLock;
bool g_useEngine GUARDED_BY(g_engineLock) = false;
std::string g_dataFolder GUARDED_BY(g_engineLock);

}  // namespace

bool IsBrowsable(const std::string& url) {
  if (url == "about:blank") return true;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  size_t start;
  if (HasScheme(url, "http://"))
    start = 7;
  else if (HasScheme(url, "https://"))
    start = 8;
  else
    return false;
  const size_t end = url.find_first_of("/?#", start);
  const std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !host.empty() && host.find('@') == std::string::npos;
}

void Browser::UseEngine(bool on, const std::string& dataFolder) {
  CMutexScope g(g_engineLock);
  g_useEngine = on;
  g_dataFolder = dataFolder;
  if (on) EnginePage::SetFirstFolder(dataFolder);
}

bool Browser::EngineAvailable(std::string* why) { return EnginePage::Available(why); }

void Browser::SetPageMemoryLimit(unsigned mb) { EnginePage::SetMemoryLimit(mb); }

bool Browser::ClearData(const std::string& dataFolder) {
  // Only what the engine keeps there goes; the folder itself stays.
  return dataFolder.empty() || EnginePage::ClearData(dataFolder);
}

Browser::Browser() {
  bool engine;
  std::string folder;
  {
    CMutexScope g(g_engineLock);
    engine = g_useEngine;
    folder = g_dataFolder;
  }
  m_page.reset(new EnginePage(*this, m_events, engine, folder));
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
bool Browser::Pump() { return m_page->Pump(); }
void Browser::SetSize(int cx, int cy) { m_page->SetSize(cx, cy); }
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
