// The clipboard: who may open it, ownership and WM_DESTROYCLIPBOARD, the
// text formats made from each other, registered formats, delayed
// rendering, and the edit control's copy and paste through it.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform_internal.h"
#include "TestWait.h"
#include "dlg_util.h"

using namespace usertest;

namespace {

class Clipboard : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // Start each case from an empty clipboard without an owner.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  }
};

HGLOBAL Block(const void* bytes, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  memcpy(GlobalLock(h), bytes, n);
  GlobalUnlock(h);
  return h;
}

std::string Bytes(HANDLE h) {
  std::string s((const char*)GlobalLock(h), GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

int Count(UINT msg, HWND h) {
  int n = 0;
  for (auto& e : Log()) n += e.msg == msg && e.hwnd == h;
  return n;
}

TEST_F(Clipboard, OneOpenerAtATime) {
  HWND a = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80);
  // Without opening, nothing may change it.
  struct Call {
    const char* name;
    bool ok;
  } closed[] = {{"EmptyClipboard", EmptyClipboard() != FALSE},
                {"SetClipboardData", SetClipboardData(CF_TEXT, Block("x", 2)) != nullptr},
                {"GetClipboardData", GetClipboardData(CF_TEXT) != nullptr},
                {"CloseClipboard", CloseClipboard() != FALSE}};
  for (auto& c : closed) {
    EXPECT_FALSE(c.ok) << c.name;
  }
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(OpenClipboard((HWND)(intptr_t)0x7777));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);

  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  EXPECT_TRUE(OpenClipboard(a));  // the same thread may open it again
  BOOL otherOpen = TRUE, otherClose = TRUE;
  DWORD otherError = 0;
  std::thread([&] {
    otherOpen = OpenClipboard(nullptr);
    otherError = GetLastError();
    otherClose = CloseClipboard();
  }).join();
  EXPECT_FALSE(otherOpen);
  EXPECT_EQ(otherError, (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(otherClose);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  std::thread([&] {
    otherOpen = OpenClipboard(nullptr);
    otherClose = CloseClipboard();
  }).join();
  EXPECT_TRUE(otherOpen);
  EXPECT_TRUE(otherClose);

  // A window destroyed while it holds the clipboard open does not block it for ever.
  HWND b = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80);
  ASSERT_TRUE(OpenClipboard(b));
  DestroyWindow(b);
  std::thread([&] {
    otherOpen = OpenClipboard(nullptr);
    otherClose = CloseClipboard();
  }).join();
  EXPECT_TRUE(otherOpen);
  DestroyWindow(a);
}

TEST_F(Clipboard, EmptyingTellsThePreviousOwner) {
  HWND a = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80);
  HWND b = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80);
  DWORD seq = GetClipboardSequenceNumber();
  ASSERT_TRUE(OpenClipboard(a));
  ClearLog();
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(Count(WM_DESTROYCLIPBOARD, a), 0);  // the clipboard had no owner
  HGLOBAL text = Block("one", 4);
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_GT(GetClipboardSequenceNumber(), seq);

  ASSERT_TRUE(OpenClipboard(b));
  EXPECT_EQ(GetClipboardOwner(), a);  // opening alone changes nothing
  ClearLog();
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(Count(WM_DESTROYCLIPBOARD, a), 1);
  EXPECT_EQ(Count(WM_DESTROYCLIPBOARD, b), 0);
  EXPECT_EQ(GetClipboardOwner(), b);
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_EQ(GlobalSize(text), 0u);  // the clipboard freed the old data
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseClipboard();
  // An owner that is gone is no owner.
  DestroyWindow(b);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  DestroyWindow(a);
}

TEST_F(Clipboard, TextFormatsStandForEachOther) {
  const std::u16string wide = u"h\u00e9llo \u4f60\u597d";
  const std::string ansi_text = velmora::Utf8ToAcp("h\xc3\xa9llo \xe4\xbd\xa0\xe5\xa5\xbd");  // CF_TEXT: the code page
  struct Case {
    UINT set;
    std::string bytes;  // what is set, with its terminator
    std::vector<UINT> listed;
  } cases[] = {
      {CF_TEXT, ansi_text + '\0', {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}},
      {CF_UNICODETEXT,
       std::string((const char*)wide.c_str(), (wide.size() + 1) * 2),
       {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}},
      // No terminator: read up to the block's end, never past it.
      {CF_TEXT, ansi_text, {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(c.set, Block(c.bytes.data(), c.bytes.size()));
    std::vector<UINT> listed;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) listed.push_back(f);
    EXPECT_EQ(listed, c.listed) << "set " << c.set;
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    HANDLE u = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(u);
    EXPECT_EQ(Bytes(u), std::string((const char*)wide.c_str(), (wide.size() + 1) * 2)) << "set " << c.set;
    HANDLE a = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(a);
    std::string ansi = Bytes(a);  // as set (maybe unterminated), or made with a terminator
    EXPECT_EQ(ansi.substr(0, ansi.find('\0')), ansi_text);
    EXPECT_EQ(GetClipboardData(CF_TEXT), a);  // made once, kept while the data is there
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    CloseClipboard();
  }
  // New text replaces what was made from the old.
  ASSERT_TRUE(OpenClipboard(nullptr));
  SetClipboardData(CF_TEXT, Block("new", 4));
  HANDLE u = GetClipboardData(CF_UNICODETEXT);
  EXPECT_EQ(Bytes(u), std::string("n\0e\0w\0\0\0", 8));
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(Clipboard, RegisteredFormats) {
  UINT f = RegisterClipboardFormatA("Velmora Chat Runs");
  EXPECT_GE(f, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("velmora chat runs"), f);
  EXPECT_NE(RegisterClipboardFormatA("Other"), f);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
  char name[8];
  EXPECT_EQ(GetClipboardFormatNameA(f, name, sizeof name), 7);
  EXPECT_STREQ(name, "Velmora");
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(GetClipboardFormatNameA(f, nullptr, 8), 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  SetClipboardData(f, Block("\x01\x02", 2));
  EXPECT_EQ(Bytes(GetClipboardData(f)), "\x01\x02");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  CloseClipboard();
}

HWND g_renderer;
LRESULT RenderText(HWND h, UINT m, WPARAM wp, LPARAM, bool* handled) {
  if (h == g_renderer && m == WM_RENDERFORMAT && wp == CF_TEXT) {
    *handled = true;
    SetClipboardData(CF_TEXT, Block("late", 5));
  }
  return 0;
}

TEST_F(Clipboard, DelayedRenderingAsksTheOwner) {
  HWND owner = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80);
  g_renderer = owner;
  SetOverride(RenderText);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, nullptr);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // Another thread asks: the owner renders on its own thread.
  std::string got;
  std::atomic<bool> done{false};
  std::thread t([&] {
    if (OpenClipboard(nullptr)) {
      if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) got = Bytes(h);
      CloseClipboard();
    }
    done = true;
  });
  EXPECT_TRUE(veltest::WaitUntil([&] { return done.load(); }, veltest::kWaitMs, [] { PlatformTest_RunUntilIdle(); }));
  t.join();
  EXPECT_EQ(got, std::string("l\0a\0t\0e\0\0\0", 10));
  EXPECT_EQ(Count(WM_RENDERFORMAT, owner), 1);
  SetOverride(nullptr);
  DestroyWindow(owner);
}

// The edit control copies and pastes through the clipboard; a password edit never copies.
TEST_F(Clipboard, EditCopiesAndPastesThroughTheClipboard) {
  HWND top = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
  HWND e = CreateWindowExA(0, "Edit", "chat line", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 5, 5, 200, 20, top, (HMENU)5,
                           nullptr, nullptr);
  HWND pw = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_PASSWORD, 5, 30, 200, 20, top,
                            (HMENU)6, nullptr, nullptr);
  SendMessageA(e, EM_SETSEL, 0, 4);
  SendMessageA(e, WM_COPY, 0, 0);
  EXPECT_EQ(GetClipboardOwner(), e);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE u = GetClipboardData(CF_UNICODETEXT);
  ASSERT_TRUE(u);
  EXPECT_EQ(Bytes(u), std::string("c\0h\0a\0t\0\0\0", 10));
  CloseClipboard();
  // A password: copy and cut leave the clipboard as it was.
  SetWindowTextA(pw, "secret");
  SendMessageA(pw, EM_SETSEL, 0, -1);
  DWORD seq = GetClipboardSequenceNumber();
  SendMessageA(pw, WM_COPY, 0, 0);
  SendMessageA(pw, WM_CUT, 0, 0);
  EXPECT_EQ(GetClipboardSequenceNumber(), seq);
  EXPECT_EQ(GetClipboardOwner(), e);
  // Text another program put there as Unicode pastes in the code page.
  const std::u16string wide = u"\u4f60\u597d";
  ASSERT_TRUE(OpenClipboard(top));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Block(wide.c_str(), (wide.size() + 1) * 2));
  CloseClipboard();
  SendMessageA(e, EM_SETSEL, 0, -1);
  SendMessageA(e, WM_PASTE, 0, 0);
  char buf[32] = {};
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_EQ(buf, velmora::Utf8ToAcp("\xe4\xbd\xa0\xe5\xa5\xbd"));
  // While another thread holds the clipboard, paste does nothing.
  std::atomic<int> stage{0};
  std::thread holder([&] {
    OpenClipboard(nullptr);
    stage = 1;
    veltest::WaitUntil([&] { return stage == 2; });
    CloseClipboard();
  });
  ASSERT_TRUE(veltest::WaitUntil([&] { return stage == 1; }));
  SendMessageA(e, EM_SETSEL, 0, -1);
  SendMessageA(e, WM_PASTE, 0, 0);
  stage = 2;
  holder.join();
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_EQ(buf, velmora::Utf8ToAcp("\xe4\xbd\xa0\xe5\xa5\xbd"));
  DestroyWindow(top);
}

}  // namespace
