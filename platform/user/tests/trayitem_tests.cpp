// Tray icons as StatusNotifierItems, against a fake watcher on a private
// bus: the icon registers there, a panel reads its title, tip and picture,
// and its clicks reach the window as tray messages; without a watcher the
// icon goes the XEmbed way as before.
#include <cstring>

#include "FakeTrayWatcher.h"
#include "PrivateBus.h"
#include "TestWait.h"
#include "shellapi.h"
#include "test_util.h"

using namespace usertest;

namespace {

constexpr UINT kCallback = WM_USER + 9819;

class TrayItem : public UserTest {};

// A 2 x 2 icon of known colours.
HICON MakeIcon() {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = -2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const uint32_t px[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
  memcpy(bits, px, sizeof px);
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

std::vector<std::pair<WPARAM, LPARAM>> TrayMessages(HWND w) {
  std::vector<std::pair<WPARAM, LPARAM>> out;
  for (const Entry& e : Log())
    if (e.hwnd == w && e.msg == kCallback) out.emplace_back(e.wp, e.lp);
  return out;
}

}  // namespace

TEST_F(TrayItem, RegistersWithTheWatcherAndTakesThePanelsClicks) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  PlatformTest_UseTrayBus(bus.address.c_str());
  Panel panel(bus.address);
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  nid.hIcon = MakeIcon();
  strcpy(nid.szTip, "Velmora Conference");

  {
    // No watcher: the icon is kept as before (the headless screen has no
    // XEmbed tray either) and no item appears on the bus.
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    EXPECT_FALSE(panel.Owned("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"));
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  }

  FakeWatcher watcher(bus.address);
  ASSERT_TRUE(watcher.ok);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  ASSERT_TRUE(veltest::WaitUntil([&] { return watcher.Registered().size() == 1; }));
  const std::string item = watcher.Registered()[0];
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << item;
  EXPECT_TRUE(panel.Owned(item));

  EXPECT_EQ(panel.Text(item, "Title"), "Velmora Conference");
  EXPECT_EQ(panel.Text(item, "Status"), "Active");
  EXPECT_EQ(panel.Text(item, "Category"), "ApplicationStatus");
  EXPECT_NE(panel.Text(item, "Id"), "?");
  int iw = 0, ih = 0;
  std::vector<uint8_t> bytes;
  panel.Pixmap(item, &iw, &ih, &bytes);
  ASSERT_EQ(std::make_pair(iw, ih), std::make_pair(2, 2));
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0xFF, 0x11, 0x22, 0x33}))
      << "ARGB in network byte order";

  // Each of the panel's requests is the tray message of its mouse button.
  const struct {
    const char* method;
    LPARAM msg;
  } clicks[] = {{"Activate", WM_LBUTTONDOWN}, {"SecondaryActivate", WM_MBUTTONDOWN}, {"ContextMenu", WM_RBUTTONDOWN}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.method);
    ClearLog();
    ASSERT_TRUE(panel.Call(item, "org.kde.StatusNotifierItem", c.method, true));
    EXPECT_TRUE(veltest::WaitPumping([&] { return !TrayMessages(w).empty(); }));
    EXPECT_EQ(TrayMessages(w), (std::vector<std::pair<WPARAM, LPARAM>>{{128, c.msg}}));
  }
  ClearLog();
  EXPECT_TRUE(panel.Call(item, "org.kde.StatusNotifierItem", "Scroll", false));
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(TrayMessages(w).empty()) << "a scroll is answered and goes no further";
  EXPECT_FALSE(panel.Call(item, "org.kde.StatusNotifierItem", "NoSuchMethod", false));

  nid.uFlags = NIF_TIP;
  strcpy(nid.szTip, "In a meeting");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
  EXPECT_EQ(panel.Text(item, "Title"), "In a meeting");
  EXPECT_EQ(watcher.Registered().size(), 1u) << "a change registers nothing new";

  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  EXPECT_TRUE(veltest::WaitUntil([&] { return !panel.Owned(item); })) << "the item leaves the bus";
  PlatformTest_UseTrayBus(nullptr);
  DestroyIcon(nid.hIcon);
  DestroyWindow(w);
}

// A watcher that starts after the icon (a panel restarted) gets it
// registered again, also when it refuses the first registrations (it owns
// its name before it serves its object).
TEST_F(TrayItem, RegistersAgainWithANewWatcher) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  PlatformTest_UseTrayBus(bus.address.c_str());
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  strcpy(nid.szTip, "Velmora Conference");
  std::string item;
  {
    FakeWatcher first(bus.address);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    ASSERT_TRUE(veltest::WaitUntil([&] { return first.Registered().size() == 1; }));
    item = first.Registered()[0];
  }
  for (int notReady : {0, 1, 3}) {
    SCOPED_TRACE(notReady);
    FakeWatcher next(bus.address, notReady);
    ASSERT_TRUE(next.ok);
    EXPECT_TRUE(veltest::WaitUntil([&] { return next.Registered() == std::vector<std::string>{item}; }));
  }
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  PlatformTest_UseTrayBus(nullptr);
  DestroyWindow(w);
}

// A watcher that starts after the icon was added (the panel came later
// than the program) gets the icon, and the panel's click reaches the
// window; the icon leaves the bus when it is deleted.
TEST_F(TrayItem, AWatcherThatStartsLaterGetsTheIcon) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  PlatformTest_UseTrayBus(bus.address.c_str());
  Panel panel(bus.address);
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  strcpy(nid.szTip, "Velmora Conference");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));  // no watcher yet
  nid.uFlags = NIF_TIP;
  strcpy(nid.szTip, "In a meeting");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));

  FakeWatcher watcher(bus.address);
  ASSERT_TRUE(watcher.ok);
  ASSERT_TRUE(veltest::WaitUntil([&] { return watcher.Registered().size() == 1; }));
  const std::string item = watcher.Registered()[0];
  EXPECT_EQ(panel.Text(item, "Title"), "In a meeting");
  ClearLog();
  ASSERT_TRUE(panel.Call(item, "org.kde.StatusNotifierItem", "Activate", true));
  EXPECT_TRUE(veltest::WaitPumping([&] { return !TrayMessages(w).empty(); }));
  EXPECT_EQ(TrayMessages(w), (std::vector<std::pair<WPARAM, LPARAM>>{{128, WM_LBUTTONDOWN}}));

  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  EXPECT_TRUE(veltest::WaitUntil([&] { return !panel.Owned(item); })) << "the item leaves the bus";
  PlatformTest_UseTrayBus(nullptr);
  DestroyWindow(w);
}
