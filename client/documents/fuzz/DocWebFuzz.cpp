#include "DocWebFuzz.h"

#include <cstdlib>
#include <vector>

#include "DocShareTree.h"
#include "UrlLaunch.h"
#include "WebShare.h"
#include "platform_test.h"

namespace {

struct Windows {
  CWnd parent;
  CDocShareTree tree{nullptr, nullptr};
  CWebFrame frame{nullptr, nullptr};
  Windows() {
    PlatformTest_UseHeadlessDisplay();
    // The web engine is not selected: the pages load nothing.
    parent.CreateEx(0, AfxRegisterWndClass(0), "fuzz", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr);
    tree.Create(WS_CHILD | TVS_HASLINES, CRect(0, 0, 200, 300), &parent, 1);
    frame.CreateFrame(&parent, CRect(200, 0, 400, 300));
    frame.EnableControl(1);
  }
  ~Windows() {
    frame.DestroyWindow();
    tree.DestroyWindow();
    parent.DestroyWindow();
  }
};

Windows* g_windows = nullptr;

// Destroys the windows when the thread ends (at exit for the fuzzer), so that
// what their controls hold is freed. Thread-local objects end in the reverse
// order of their making: this one, made after the windows, ends before the
// thread's message queue that their destruction still uses.
struct WindowsEnd {
  ~WindowsEnd() {
    delete g_windows;
    g_windows = nullptr;
  }
};

// Made by the first run, kept for the next ones.
Windows& W() {
  if (!g_windows) {
    g_windows = new Windows;
    thread_local WindowsEnd end;
    (void)end;
  }
  return *g_windows;
}

void Drain() {
  MSG m;
  for (int i = 0; i < 100000 && ::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) ::DispatchMessage(&m);
}

}  // namespace

void DocListFuzz(const uint8_t* data, size_t size) {
  for (const ST_DOC_LIST_ITEM& e : ParseDocList(data, int(size))) {
    if (e.record.name.size() > 255 || e.record.location.size() > 255) abort();
    std::string url = DocWebAddress(e.record);
    if (!url.empty() && !webshare::IsSharedAddress(url)) abort();
  }
  W().tree.OnListResult(data, int(size));
  Drain();
}

void WebShareFuzz(const uint8_t* data, size_t size) {
  // The bytes as one navigation record: what the follower's rule lets
  // through is a plain http or https address of UTF-8 text.
  webshare::NavRecord r;
  if (webshare::CheckRelayedRecord(data, size, &r) == webshare::Refusal::kNone &&
      (!webshare::IsUtf8(r.url) || !IsBrowsableUrl(r.url.c_str()) || r.url.size() >= 260))
    abort();
  CWebFrame& f = W().frame;
  const int used = f.OnShareData(data, int(size));
  if (used < 0 || size_t(used) > size) abort();
  // Pages show nothing but a followed address or the blank page of a reset.
  for (CWebView* p : f.Views().OpenPages()) {
    const std::string url = p->Url();
    if (url.empty() || url == "about:blank") continue;
    if (!webshare::IsUtf8(url) || !IsBrowsableUrl(url.c_str())) abort();
  }
  Drain();
}
