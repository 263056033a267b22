// The chat record and the chat panel: wire bytes, the code-page rule, the
// hostile payloads, the lines shown and the recipient list.
#include <algorithm>
#include <functional>
#include <thread>

#include "ChatRecord.h"
#include "DlgChat.h"
#include "RoomTestSupport.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "richedit.h"

using namespace roomtest;

namespace {

// The tests' UTF-8 literals in the installation's code page, as the program holds text.
std::string A(const std::string& utf8) { return velmora::Utf8ToAcp(utf8); }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ChineseScriptMap, SimplifiedAndTraditional) {
  struct Case {
    const char* from;
    DWORD map;
    const char* to;
  } cases[] = {{"会议", LCMAP_TRADITIONAL_CHINESE, "會議"},
               {"會議", LCMAP_SIMPLIFIED_CHINESE, "会议"},
               {"abc 123", LCMAP_TRADITIONAL_CHINESE, "abc 123"},
               {"中文", LCMAP_SIMPLIFIED_CHINESE, "中文"}};
  for (const Case& c : cases) {
    char out[64] = {};
    int n = LCMapStringA(2052, c.map, A(c.from).c_str(), -1, out, sizeof out);
    EXPECT_EQ((int)A(c.to).size() + 1, n) << c.from;
    EXPECT_EQ(A(c.to), out);
  }
  char small[4];
  EXPECT_EQ(0, LCMapStringA(2052, LCMAP_TRADITIONAL_CHINESE, A("会议").c_str(), -1, small, sizeof small));
  EXPECT_EQ(0, LCMapStringA(1033, LCMAP_TRADITIONAL_CHINESE, "abc", -1, small, sizeof small));
}

TEST(ChatRecord, AbcOnTheWire) {
  BYTE buf[CHAT_MAX_PAYLOAD];
  int n = BuildChatRecord(0x00FF0000, "abc", buf);
  ASSERT_EQ(12, n);
  const BYTE expect[12] = {0x00, 0x00, 0xFF, 0x00, 'a', 0, 'b', 0, 'c', 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(expect, buf, 12));
}

TEST(ChatRecord, SimplifiedTextTravelsAsTraditionalAndComesBack) {
  BYTE buf[CHAT_MAX_PAYLOAD];
  int n = BuildChatRecord(1, A("会议").c_str(), buf);
  ASSERT_EQ(4 + 6, n);
  EXPECT_EQ(0x6703, buf[4] | buf[5] << 8);  // 會
  COLORREF c = 0;
  char text[64];
  ASSERT_TRUE(ParseChatRecord(buf, (size_t)n, &c, text, sizeof text));
  EXPECT_EQ(A("会议"), text);
  EXPECT_EQ(1u, c);
}

TEST(ChatRecord, ThousandChineseCharactersArriveWhole) {
  std::string line = A(Repeat("会", 1000));
  BYTE buf[CHAT_MAX_PAYLOAD];
  int n = BuildChatRecord(0, line.c_str(), buf);
  EXPECT_EQ(4 + 2 * 1001, n);
  EXPECT_LE(n, CHAT_MAX_PAYLOAD);
  char text[CHAT_TEXT_BYTES * 2];
  ASSERT_TRUE(ParseChatRecord(buf, (size_t)n, nullptr, text, sizeof text));
  EXPECT_EQ(line, text);
}

TEST(ChatRecord, HostilePayloads) {
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    BOOL ok;
    std::string text;
  };
  std::vector<BYTE> huge(5000, 'x');
  huge[0] = huge[1] = huge[2] = huge[3] = 0;
  std::vector<BYTE> noNul = {0, 0, 0, 0, 'h', 0, 'i', 0};
  std::vector<BYTE> lone = {0, 0, 0, 0, 0x00, 0xD8, 'a', 0, 0x00, 0xDC, 0, 0};
  std::vector<BYTE> pair = {0, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};
  const Case cases[] = {
      {"empty", {}, FALSE, ""},
      {"one byte", {1}, FALSE, ""},
      {"colour only", {1, 2, 3, 4}, FALSE, ""},
      {"colour and one byte", {1, 2, 3, 4, 'a'}, TRUE, ""},
      {"odd length", {0, 0, 0, 0, 'a', 0, 'b'}, TRUE, "a"},
      {"no NUL", noNul, TRUE, "hi"},
      {"NUL in the middle", {0, 0, 0, 0, 'a', 0, 0, 0, 'b', 0}, TRUE, "a"},
      {"lone surrogates", lone, TRUE, "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD"},
      {"surrogate pair", pair, TRUE, "\xF0\x9F\x98\x80"},
      {"over 4004 bytes", huge, TRUE, Repeat("\xE7\xA1\xB8", 2000)},
  };
  for (const Case& c : cases) {
    char text[CHAT_TEXT_BYTES * 2];
    std::memset(text, 'Z', sizeof text);
    EXPECT_EQ(c.ok, ParseChatRecord(c.data.data(), c.data.size(), nullptr, text, sizeof text)) << c.name;
    EXPECT_EQ(A(c.text), text) << c.name;
  }
}

TEST(ChatRecord, ReceivedTextIsCutOnAWholeCharacter) {
  struct Case {
    UINT cp;
    int bytes;  // of the whole characters that fit in 7 bytes
    const char* text;
  } cases[] = {{936, 6, "会会会"},  // 2 bytes each
               {65001, 6, "会会"}}; // 3 bytes each
  std::vector<WCHAR> units(10, 0x4F1A);
  for (const Case& c : cases) {
    PlatformTest_SetCodePage(c.cp);
    char out[8];
    EXPECT_EQ(c.bytes, FromWideText(units.data(), 10, out, sizeof out)) << c.cp;
    EXPECT_EQ(A(c.text), out) << c.cp;
  }
  PlatformTest_SetCodePage(CP_ACP);
}

// A received line shows what the code page can carry of it as Windows
// would: a character GBK lacks as its best fit ("À²" as "à2", not "??"), a
// private-use character as the user-defined code it stands for.
TEST(ChatRecord, ReceivedCharactersComeAsTheCodePageCarriesThem) {
  struct Case {
    UINT cp;
    std::u16string units;
    std::string text;
  } cases[] = {
      {936, u"\u00C0\u00B2!", "\xA8\xA4\x32!"},  // à2!
      {65001, u"\u00C0\u00B2!", "\xC3\x80\xC2\xB2!"},
      {936, u"\uE000", "\xAA\xA1"},  // a user-defined code
      {65001, u"\uE000", "\xEE\x80\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    PlatformTest_SetCodePage(c.cp);
    std::vector<BYTE> record = {0, 0, 0, 0};
    for (char16_t u : c.units + u'\0') record.insert(record.end(), {BYTE(u & 0xFF), BYTE(u >> 8)});
    char text[64];
    ASSERT_TRUE(ParseChatRecord(record.data(), record.size(), nullptr, text, sizeof text));
    EXPECT_EQ(c.text, text);
  }
  PlatformTest_SetCodePage(CP_ACP);
}

class ChatPanelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    conf.me = UserInfo(4, 1, "alice", 0);
    conf.users = {conf.me, UserInfo(12, 1, "bob"), UserInfo(16, 1, "carol")};
    host.rights[RIGHT_PRIVATE_CHAT] = TRUE;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 300, NULL, NULL));
    chat = new CDlgChat(&conf, &parent);
    ASSERT_TRUE(chat->CreatePanel(&parent));
    chat->MoveWindow(0, 0, 600, 200);
    chat->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    chat->DestroyWindow();
    delete chat;
    parent.DestroyWindow();
    RoomTest::TearDown();
  }
  CString PaneText(CRichEditCtrl& pane) {
    CString s;
    pane.GetWindowText(s);
    return s;
  }
  CWnd parent;
  CDlgChat* chat = nullptr;
};

TEST_F(ChatPanelTest, RecipientsAreEveryoneButMeAfterAll) {
  ASSERT_EQ(3, chat->m_cbRecipient.GetCount());
  CString s;
  chat->m_cbRecipient.GetLBText(0, s);
  EXPECT_STREQ("Everyone", s);
  EXPECT_EQ(0u, chat->m_cbRecipient.GetItemData(0));
  EXPECT_EQ(12u, chat->m_cbRecipient.GetItemData(1));
  EXPECT_EQ(16u, chat->m_cbRecipient.GetItemData(2));
  EXPECT_EQ(0, chat->m_cbRecipient.GetCurSel());
}

TEST_F(ChatPanelTest, LineToAllFromBobNamesBobThenAll) {
  BYTE buf[CHAT_MAX_PAYLOAD];
  int n = BuildChatRecord(RGB(0, 128, 0), "hello", buf);
  chat->OnRecvChatMsg(0, 12, buf, (WORD)n);
  CString text = PaneText(chat->m_chatPane);
  EXPECT_NE(-1, text.Find("bob says to Everyone:")) << (const char*)text;
  EXPECT_NE(-1, text.Find("hello"));
}

TEST_F(ChatPanelTest, PrivateLineFromBobNamesBobThenMe) {
  BYTE buf[CHAT_MAX_PAYLOAD];
  int n = BuildChatRecord(0, "psst", buf);
  chat->OnRecvChatMsg(4, 12, buf, (WORD)n);
  EXPECT_NE(-1, PaneText(chat->m_chatPane).Find("bob says to alice:"));
}

TEST_F(ChatPanelTest, UnknownSenderOrEmptyRecordGivesTheSystemLine) {
  BYTE buf[CHAT_MAX_PAYLOAD];
  int n = BuildChatRecord(0, "x", buf);
  chat->OnRecvChatMsg(0, 40, buf, (WORD)n);  // sender left
  chat->OnRecvChatMsg(0, 12, buf, 4);        // no text
  EXPECT_EQ(CString(), PaneText(chat->m_chatPane));
  CString sys = PaneText(chat->m_sysPane);
  int first = sys.Find("could not be shown");
  ASSERT_NE(-1, first);
  EXPECT_NE(-1, sys.Find("could not be shown", first + 1));
}

// Chinese typed into the input travels as UTF-16 (traditional forms) to the
// conference double and, received back, shows in the code page (simplified).
TEST_F(ChatPanelTest, ChineseTypedTravelsAndComesBackInEachCodePage) {
  const std::u16string wire = u"\u6703\u8B70\u5BA4 \u5F35\u4E09";  // 會議室 張三
  for (UINT cp : {936u, 65001u}) {
    SCOPED_TRACE(cp);
    PlatformTest_SetCodePage(cp);
    conf.sent.clear();
    chat->m_cbRecipient.SetCurSel(1);
    chat->m_input.SetFocus();
    PlatformTest_TypeUtf8("会议室 張三");
    PlatformTest_RunUntilIdle();
    chat->OnBtnSend();
    ASSERT_EQ(1u, conf.sent.size());
    const std::vector<BYTE>& data = conf.sent[0].data;
    ASSERT_EQ(data.size(), 4 + (wire.size() + 1) * 2);
    EXPECT_EQ(0, std::memcmp(data.data() + 4, wire.c_str(), (wire.size() + 1) * 2));
    chat->m_chatPane.SetWindowText("");
    chat->OnRecvChatMsg(4, 12, data.data(), (WORD)data.size());
    std::string shown = (const char*)PaneText(chat->m_chatPane);
    EXPECT_NE(std::string::npos, shown.find(A("会议室 张三"))) << velmora::AcpToUtf8(shown);
  }
  PlatformTest_SetCodePage(CP_ACP);
}

TEST_F(ChatPanelTest, SendingTransmitsTheColourAndShowsTheLineOnce) {
  chat->m_crMessage = RGB(10, 20, 30);
  chat->m_cbRecipient.SetCurSel(1);
  chat->m_input.SetWindowText("abc");
  chat->OnBtnSend();
  ASSERT_EQ(1u, conf.sent.size());
  EXPECT_EQ(12, conf.sent[0].dest);
  EXPECT_EQ(257, conf.sent[0].type);
  ASSERT_EQ(12u, conf.sent[0].data.size());
  COLORREF c;
  std::memcpy(&c, conf.sent[0].data.data(), 4);
  EXPECT_EQ(RGB(10, 20, 30), c);
  CString text = PaneText(chat->m_chatPane);
  EXPECT_NE(-1, text.Find("alice says to bob:"));
  std::string shown = (const char*)text;
  size_t first = shown.find("abc");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, shown.find("abc", first + 3));
  CString input;
  chat->m_input.GetWindowText(input);
  EXPECT_TRUE(input.IsEmpty());
  // Nothing to send: no record.
  chat->OnBtnSend();
  EXPECT_EQ(1u, conf.sent.size());
}

// The input takes what one line carries, 1,999 bytes in the code page (a
// character whole or not at all), keeping the start of what went in last,
// and beeps for each cut or refusal; the line then goes out and shows
// whole, as the input held it.
// A cut is told where the user types, once, in words as well as by the
// bell (which many desktops mute), and written in the log: a tip at the
// input says how many characters were left out when that is known.
TEST_F(ChatPanelTest, TheInputTakesWhatALineCarriesAndTheLineGoesWhole) {
  const std::string a = "a", hui = "\xE4\xBC\x9A";  // 会
  const std::string full = (const char*)LoadLangText("CTRLS_CHATLINEFULL");
  auto leftOut = [](int n) {
    CString text;
    text.Format(LoadLangText("CTRLS_CHATINPUTCUT"), n);
    return std::string((const char*)text);
  };
  struct Case {
    const char* name;
    std::string before;              // in the input at first, letters only
    int caret;                       // where the caret stands then (-1: at the end)
    std::string pasted;              // put in at the caret
    std::string typed;               // then typed
    std::string kept936, kept65001;  // what the input holds, in each code page
    int beeps;
    std::string tip936, tip65001;  // the tip at the input at the end ("": none)
    int logged;                    // log lines of a cut
  };
  const Case cases[] = {
      {"1,500 letters", "", -1, Repeat(a, 1500), "", Repeat(a, 1500), Repeat(a, 1500), 0, "", "", 0},
      // The keys typed at the full line are refused each with the bell, under one tip.
      {"2,500 letters, then one typed", "", -1, Repeat(a, 2500), "b", Repeat(a, 1999), Repeat(a, 1999), 2, full, full,
       1},
      {"1,500 Chinese characters", "", -1, Repeat(hui, 1500), "", Repeat(hui, 999), Repeat(hui, 666), 1, leftOut(501),
       leftOut(834), 1},
      // More characters than the input takes and more bytes than a line
      // carries: cut twice in one change, told once.
      {"2,500 Chinese characters", "", -1, Repeat(hui, 2500), "", Repeat(hui, 999), Repeat(hui, 666), 1, full, full, 1},
      // The letter that fits after the refused character: the user edits on, the tip goes.
      {"a Chinese character typed into the last byte, then a letter", Repeat(a, 1998), -1, "", hui + "x",
       Repeat(a, 1998) + "x", Repeat(a, 1998) + "x", 1, "", "", 1},
      {"letters pasted in the middle", Repeat(a, 1990), 10, Repeat("b", 20), "",
       Repeat(a, 10) + Repeat("b", 9) + Repeat(a, 1980), Repeat(a, 10) + Repeat("b", 9) + Repeat(a, 1980), 1, full,
       full, 1},
  };
  for (UINT cp : {936u, 65001u}) {
    PlatformTest_SetCodePage(cp);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in code page " + std::to_string(cp));
      conf.sent.clear();
      chat->m_chatPane.SetWindowText("");
      chat->m_input.SetWindowText(A(c.before).c_str());
      chat->m_tip.Hide();
      const long caret = c.caret < 0 ? (long)c.before.size() : c.caret;  // `before` is all letters
      chat->m_input.SetSel(caret, caret);
      chat->m_input.SetFocus();
      const int beeps = PlatformTest_Beeps();
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      if (!c.pasted.empty()) chat->m_input.ReplaceSel(A(c.pasted).c_str(), TRUE);
      if (!c.typed.empty()) PlatformTest_TypeUtf8(c.typed.c_str());
      PlatformTest_RunUntilIdle();
      const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      const std::string kept = A(cp == 936 ? c.kept936 : c.kept65001);
      ASSERT_LE(kept.size(), 1999u);
      EXPECT_EQ(kept, (const char*)PaneText(chat->m_input));
      EXPECT_EQ(c.beeps, PlatformTest_Beeps() - beeps);
      const std::string tip = A(cp == 936 ? c.tip936 : c.tip65001);
      EXPECT_EQ(tip, (const char*)chat->m_tip.Text());
      EXPECT_EQ(!tip.empty(), chat->m_tip.IsShown() != FALSE);
      int logged = 0;
      for (size_t at = 0; (at = log.find("CDlgChat: the input ", at)) != std::string::npos; ++at) ++logged;
      EXPECT_EQ(c.logged, logged) << log;
      chat->OnBtnSend();
      EXPECT_FALSE(chat->m_tip.IsShown()) << "the line went: its tip stays";
      ASSERT_EQ(1u, conf.sent.size());
      BYTE record[CHAT_MAX_PAYLOAD];
      const int n = BuildChatRecord(chat->m_crMessage, kept.c_str(), record);
      EXPECT_EQ(std::vector<BYTE>(record, record + n), conf.sent[0].data);
      const std::string shown = (const char*)PaneText(chat->m_chatPane);
      EXPECT_NE(std::string::npos, shown.find(kept));
    }
  }
  PlatformTest_SetCodePage(CP_ACP);
}

// The tip of a cut lies against the input, below it or, at the bottom of
// the screen (where the room puts the chat), above it, wholly on the
// screen; it goes with the panel and by itself after a while.
TEST_F(ChatPanelTest, ACutIsToldAtTheInputOnTheScreen) {
  PlatformTest_UseManualClock();
  const int screenH = ::GetSystemMetrics(SM_CYSCREEN), screenW = ::GetSystemMetrics(SM_CXSCREEN);
  struct Case {
    const char* where;
    int x, y;  // the panel's place on the screen
    bool above;
  } cases[] = {
      {"high on the screen", 0, 0, false},
      {"at the bottom of the screen", 0, screenH - 200, true},
      {"at the right edge", screenW - 300, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    parent.MoveWindow(c.x, c.y, 640, 200);
    chat->MoveWindow(0, 0, 600, 200);
    chat->ShowWindow(SW_SHOW);
    chat->m_input.SetWindowText("");
    chat->m_input.SetFocus();
    chat->m_input.ReplaceSel(Repeat("a", 2100).c_str(), TRUE);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(chat->m_tip.IsShown());
    EXPECT_EQ(chat->m_input.m_hWnd, chat->m_tip.Box());
    CRect input, tip;
    chat->m_input.GetWindowRect(&input);
    chat->m_tip.GetWindowRect(&tip);
    EXPECT_EQ(c.above ? input.top - 2 : input.bottom + 2, c.above ? tip.bottom : tip.top) << input << " " << tip;
    EXPECT_GE(tip.left, 0);
    EXPECT_LE(tip.right, screenW);
    EXPECT_GE(tip.top, 0);
    EXPECT_LE(tip.bottom, screenH);
    EXPECT_LT(tip.left, input.right);  // beside the input, not elsewhere on its row
    EXPECT_LE(tip.Width(), CNoticeTip::kMaxWidth + 16);
    // Its text whole: a tip as wide as its widest line allows.
    EXPECT_EQ(std::string(LoadLangText("CTRLS_CHATLINEFULL")), (const char*)chat->m_tip.Text());
    EXPECT_EQ(chat->m_tip.Text(), [&] {
      CString t;
      chat->m_tip.GetWindowText(t);
      return t;
    }());
  }
  // It goes when the panel is hidden,
  chat->ShowWindow(SW_HIDE);
  EXPECT_FALSE(chat->m_tip.IsShown());
  // and by itself ten seconds after it came.
  chat->ShowWindow(SW_SHOW);
  chat->m_input.SetWindowText("");
  chat->m_input.ReplaceSel(Repeat("a", 2100).c_str(), TRUE);
  PlatformTest_RunUntilIdle();
  ASSERT_TRUE(chat->m_tip.IsShown());
  PlatformTest_AdvanceAndRun(CNoticeTip::kShowMs - 100);
  EXPECT_TRUE(chat->m_tip.IsShown());
  PlatformTest_AdvanceAndRun(200);
  EXPECT_FALSE(chat->m_tip.IsShown());
  PlatformTest_UseRealClock();
}

TEST_F(ChatPanelTest, SayToFormatsOnlyWithTwoStrings) {
  struct Case {
    const char* format;
    const char* shown;
  } cases[] = {{"%s to %s", "b to a"}, {"%s %d", "%s %d"}, {"%s", "%s"}, {"%s%s%s", "%s%s%s"}, {"100%% %s %s", "100% b a"},
               {"%s%%%s%%", "b%a%"}};
  for (const Case& c : cases) EXPECT_STREQ(c.shown, CDlgChat::SayToText(c.format, "b", "a")) << c.format;
}

TEST_F(ChatPanelTest, RemovingTheSelectedRecipientSelectsAll) {
  chat->m_cbRecipient.SetCurSel(2);
  chat->RemoveUser(16);
  EXPECT_EQ(0, chat->m_cbRecipient.GetCurSel());
  EXPECT_EQ(2, chat->m_cbRecipient.GetCount());
}

TEST_F(ChatPanelTest, PrivateChatNotAllowedFixesAll) {
  chat->m_cbRecipient.SetCurSel(1);
  chat->EnableRecipient(FALSE);
  EXPECT_EQ(0, chat->m_cbRecipient.GetCurSel());
  EXPECT_FALSE(chat->m_cbRecipient.IsWindowEnabled());
}

TEST_F(ChatPanelTest, LanguageSwitchKeepsAllAndTheSelection) {
  chat->m_cbRecipient.SetCurSel(2);
  g_strLangFile = LangFile("SimplifiedChinese.ini").c_str();
  chat->ReloadTexts();
  CString s;
  chat->m_cbRecipient.GetLBText(0, s);
  EXPECT_EQ(A("所有人"), (LPCSTR)s);
  EXPECT_EQ(0u, chat->m_cbRecipient.GetItemData(0));
  EXPECT_EQ(2, chat->m_cbRecipient.GetCurSel());
}

// The header's say-to text is the current language file's, also for a
// switch the panel has not been told of, and after a reload of the texts.
TEST_F(ChatPanelTest, ChatLineHeadersFollowTheLanguageFile) {
  struct Step {
    const char* file;
    bool reload;
    const char* header;
  } steps[] = {{"English.ini", false, "bob says to alice:"},
               {"SimplifiedChinese.ini", false, "bob 对 alice 说："},
               {"English.ini", true, "bob says to alice:"}};
  for (const Step& s : steps) {
    g_strLangFile = LangFile(s.file).c_str();
    if (s.reload) chat->ReloadTexts();
    chat->m_chatPane.SetWindowText("");
    chat->ShowChatLine("bob", "alice", "hi", RGB(0, 0, 255));
    EXPECT_NE(-1, PaneText(chat->m_chatPane).Find(A(s.header).c_str())) << s.file;
  }
}

TEST_F(ChatPanelTest, SystemLinesFromAnotherThreadArriveWholeInTheirColours) {
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "stream line %02d", i);
      chat->AddSystemMessage(line);
    }
  });
  other.join();
  PlatformTest_RunUntilIdle();
  // Positions as the rich edit counts them.
  CString sys;
  chat->m_sysPane.GetTextRange(0, chat->m_sysPane.GetTextLength(), sys);
  int at = 0;
  for (int i = 0; i < 20; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "stream line %02d", i);
    int found = sys.Find(line, at);
    ASSERT_NE(-1, found) << line;
    at = found;
    // The text is red, its header blue.
    chat->m_sysPane.SetSel(found, found + 1);
    CHARFORMAT cf = {};
    chat->m_sysPane.GetSelectionCharFormat(cf);
    EXPECT_EQ(RGB(255, 0, 0), cf.crTextColor) << line;
  }
}

}  // namespace

namespace {

// Each appended line: header and text each in their own colour, bold and
// underline cleared whatever the text before had, no selection shown.
TEST_F(ChatPanelTest, AppendedLinesTakeTheirColoursPlain) {
  CRichEditCtrl& pane = chat->m_chatPane;
  pane.SetWindowText("typed in bold\r\n");
  pane.SetSel(0, -1);
  CHARFORMAT bold = {};
  bold.dwMask = CFM_BOLD | CFM_UNDERLINE | CFM_COLOR;
  bold.dwEffects = CFE_BOLD | CFE_UNDERLINE;
  bold.crTextColor = RGB(1, 2, 3);
  pane.SetSelectionCharFormat(bold);
  struct Line {
    const char* from;
    const char* text;
    COLORREF colour;
  } lines[] = {{"bob", "green words", RGB(0, 128, 0)}, {"carol", "red words", RGB(255, 0, 0)},
               {"bob", "blue words", RGB(0, 0, 255)}};
  for (const Line& l : lines) chat->ShowChatLine(l.from, "Everyone", l.text, l.colour);
  CString all;
  pane.GetTextRange(0, pane.GetTextLength(), all);
  auto formatAt = [&](int at) {
    pane.SetSel(at, at + 1);
    CHARFORMAT cf = {};
    pane.GetSelectionCharFormat(cf);
    return cf;
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    int text = all.Find(l.text);
    int header = all.Find((std::string(l.from) + " says to Everyone:").c_str());
    ASSERT_NE(-1, text);
    ASSERT_NE(-1, header);
    for (auto [at, colour] : {std::pair{header, RGB(29, 135, 177)}, std::pair{text, l.colour}}) {
      CHARFORMAT cf = formatAt(at);
      EXPECT_EQ(colour, cf.crTextColor);
      EXPECT_EQ(0u, cf.dwEffects & (CFE_BOLD | CFE_UNDERLINE));
    }
  }
  // The first line kept its own format.
  EXPECT_EQ(RGB(1, 2, 3), formatAt(0).crTextColor);
}

// Pixels of a pane's client area that are clearly green (the newest line's
// colour below): neither the pane's background, nor the blue headers, nor
// black text.
int GreenPixels(CRichEditCtrl& pane) {
  pane.UpdateWindow();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!PlatformTest_WindowPixels(pane.m_hWnd, px, w, h)) return -1;
  int n = 0;
  for (uint32_t p : px) {
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (g > r + 60 && g > b + 60) ++n;
  }
  return n;
}

// The chat panel at about the height it has at 1280x800 (five lines): after
// many lines sent, received or reported, the newest is in view; once the user
// scrolls up with the wheel, new lines leave the view where it is; scrolled
// back down, the pane follows again.
TEST_F(ChatPanelTest, TheNewestLineStaysInViewUnlessTheUserScrolledUp) {
  const COLORREF green = RGB(0, 160, 0);
  BYTE buf[CHAT_MAX_PAYLOAD];
  struct Way {
    const char* name;
    int pane;  // 1 system, 2 chat
    std::function<void(const char*, COLORREF)> add;
  } ways[] = {{"received", 2,
               [&](const char* text, COLORREF c) {
                 int n = BuildChatRecord(c, text, buf);
                 chat->OnRecvChatMsg(0, 12, buf, (WORD)n);
               }},
              {"sent", 2,
               [&](const char* text, COLORREF c) {
                 chat->m_crMessage = c;
                 chat->m_input.SetWindowText(text);
                 chat->OnBtnSend();
               }},
              {"system", 1, [&](const char* text, COLORREF) { chat->AddSystemMessage(text); }}};
  chat->MoveWindow(0, 0, 630, 120);
  PlatformTest_RunUntilIdle();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    CRichEditCtrl& pane = way.pane == 1 ? chat->m_sysPane : chat->m_chatPane;
    pane.SetWindowText("");
    CRect rc;
    pane.GetClientRect(&rc);
    // Where the newest line's text is: the client y of the line before the
    // empty one that follows the last break.
    auto textTop = [&](const char* text) {
      CString last;
      int line = pane.GetLineCount() - 2;
      pane.GetTextRange(pane.LineIndex(line), pane.LineIndex(line + 1), last);
      return CString(last).Find(text) >= 0 ? (int)pane.GetCharPos(pane.LineIndex(line)).y : -1000;
    };
    for (int i = 0; i < 12; ++i) {
      std::string text = "line " + std::to_string(i);
      way.add(text.c_str(), RGB(0, 0, 0));
      int top = textTop(text.c_str());
      EXPECT_GE(top, 0) << text;
      EXPECT_LT(top + 8, rc.bottom) << text;
    }
    if (way.pane == 2) {
      EXPECT_EQ(0, GreenPixels(pane));
    }
    way.add("newest", green);
    EXPECT_LT(textTop("newest") + 8, rc.bottom);
    if (way.pane == 2) {
      EXPECT_GT(GreenPixels(pane), 10);
    }
    EXPECT_GT(pane.GetFirstVisibleLine(), 10);

    // The user clicks into the pane and scrolls up to read: a new line does
    // not move the view.
    CRect screen;
    pane.GetWindowRect(&screen);
    // (Apart from the last case's click, which would make a double click.)
    const int clickX = screen.left + 20 + 30 * int(&way - ways);
    PlatformTest_Click(clickX, screen.CenterPoint().y);
    PlatformTest_RunUntilIdle();
    ASSERT_EQ(pane.m_hWnd, ::GetFocus());
    PlatformTest_MouseWheel(screen.CenterPoint().x, screen.CenterPoint().y, 120);
    PlatformTest_RunUntilIdle();
    const int reading = pane.GetFirstVisibleLine();
    ASSERT_LT(reading, pane.GetLineCount() - 6);
    way.add("while reading", green);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(reading, pane.GetFirstVisibleLine());
    EXPECT_GE(textTop("while reading"), rc.bottom);

    // Scrolled down to the end (and past it): the pane follows again.
    // (Sending gave the input the focus: the user clicks into the pane again.)
    PlatformTest_Click(clickX + 12, screen.CenterPoint().y + 12);
    PlatformTest_RunUntilIdle();
    for (int i = 0; i < 5; ++i) PlatformTest_MouseWheel(screen.CenterPoint().x, screen.CenterPoint().y, -120);
    PlatformTest_RunUntilIdle();
    way.add("after reading", green);
    int top = textTop("after reading");
    EXPECT_GE(top, 0);
    EXPECT_LT(top + 8, rc.bottom);
  }
}

// A pane showing its newest line keeps it in view when the panel changes size
// (a layout round trip shrinks and grows it).
TEST_F(ChatPanelTest, ANewSizeKeepsTheNewestLineInView) {
  for (int i = 0; i < 30; ++i) chat->ShowChatLine("bob", "Everyone", ("line " + std::to_string(i)).c_str(), RGB(0, 0, 0));
  for (int height : {60, 300, 120}) {
    chat->MoveWindow(0, 0, 600, height);
    PlatformTest_RunUntilIdle();
    CRect rc;
    chat->m_chatPane.GetClientRect(&rc);
    int end = chat->m_chatPane.LineIndex(chat->m_chatPane.GetLineCount() - 1);
    int bottom = chat->m_chatPane.GetCharPos(end).y;
    EXPECT_LE(bottom, rc.bottom) << height;
    EXPECT_GT(bottom, 0) << height;
  }
}

// A layout round trip (the panel shrunk to one cell of the 16-window layout,
// then back) leaves both panes where a panel of that size has them: the
// chat pane over two thirds, the system pane over the last third.
TEST_F(ChatPanelTest, ALayoutRoundTripGivesBothPanesTheirPlaces) {
  auto paneRect = [&](CRichEditCtrl& pane) {
    // The pane's scroll-bar frame: its ancestor that is the panel's child
    // (its scroll bars inside, the pane in a clip window between).
    CWnd* frame = pane.GetParent();
    while (frame && frame->GetParent() != chat) frame = frame->GetParent();
    CRect rc;
    frame->GetWindowRect(&rc);
    chat->ScreenToClient(&rc);
    return rc;
  };
  chat->MoveWindow(0, 0, 900, 200);
  PlatformTest_RunUntilIdle();
  const CRect chatBefore = paneRect(chat->m_chatPane), sysBefore = paneRect(chat->m_sysPane);
  ASSERT_GT(sysBefore.Width(), 250);
  for (CSize small : {CSize(150, 60), CSize(120, 30), CSize(300, 100)}) {
    SCOPED_TRACE(small.cx);
    chat->MoveWindow(0, 0, small.cx, small.cy);
    PlatformTest_RunUntilIdle();
    chat->MoveWindow(0, 0, 900, 200);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(chatBefore, paneRect(chat->m_chatPane));
    EXPECT_EQ(sysBefore, paneRect(chat->m_sysPane));
    EXPECT_TRUE(chat->m_sysPane.IsWindowVisible());
  }
  const int pw = 900 - 5;
  EXPECT_EQ(CRect(2 * pw / 3 + 1, 3, 2 * pw / 3 + 1 + pw / 3, sysBefore.bottom), sysBefore);
  EXPECT_LE(chatBefore.right, sysBefore.left);
}

// A long meeting: lines past the rich edit's default 32,767 characters still
// show, in both panes.
TEST_F(ChatPanelTest, LinesPastThirtyTwoThousandCharactersStillShow) {
  const std::string words(390, 'w');
  for (int i = 0; i < 100; ++i) {
    chat->ShowChatLine("bob", "Everyone", (words + std::to_string(i)).c_str(), RGB(0, 0, 0));
    chat->AddSystemMessage((words + "s" + std::to_string(i)).c_str());
  }
  for (CRichEditCtrl* pane : {&chat->m_chatPane, &chat->m_sysPane}) {
    CString all;
    pane->GetTextRange(0, pane->GetTextLength(), all);
    EXPECT_GT(all.GetLength(), 39000);
    EXPECT_NE(-1, all.Find((words + (pane == &chat->m_sysPane ? "s99" : "99")).c_str()));
  }
}

}  // namespace

namespace {

// A click into the input line gives it the focus (the disabled rich edit
// behind it takes no click), and Enter there sends what was typed.
TEST_F(ChatPanelTest, AClickIntoTheInputThenTypingAndEnterSends) {
  CRect rc;
  chat->m_input.GetWindowRect(&rc);
  PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(chat->m_input.m_hWnd, ::GetFocus());
  PlatformTest_TypeText("hi bob\n");
  MSG msg;
  while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE))
    if (!CWnd::WalkPreTranslateTree(NULL, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  ASSERT_EQ(1u, conf.sent.size());
  EXPECT_NE(-1, PaneText(chat->m_chatPane).Find("hi bob"));
  EXPECT_EQ(CString(), PaneText(chat->m_input));
}

}  // namespace

namespace {

// Rich text of a black run and a red one, Chinese as \u escapes.
std::string BlackThenRed(const std::string& blackUtf8, const std::string& redUtf8) {
  auto escaped = [](const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      const unsigned char c = (unsigned char)utf8[i];
      if (c < 0x80) {
        out += (char)c;
        ++i;
        continue;
      }
      const int n = c >= 0xE0 ? 3 : 2;  // the tests' text stays in the basic plane
      unsigned u = c & (n == 3 ? 0x0F : 0x1F);
      for (int k = 1; k < n; ++k) u = (u << 6) | ((unsigned char)utf8[i + k] & 0x3F);
      out += "\\u" + std::to_string((short)u) + "?";
      i += (size_t)n;
    }
    return out;
  };
  return "{\\rtf1\\ansi\\uc1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\cf1 " + escaped(blackUtf8) +
         "\\cf2 " + escaped(redUtf8) + "}";
}

// Typed or pasted past the input's width, in English and Chinese and in
// both code pages, the input shows the caret and the last characters: the
// red tail of the line is drawn, the black text before it too, and the
// caret stands right of the tail, inside the box. The panel's pictures are
// left in the test's temporary folder to look at.
TEST_F(ChatPanelTest, TypedOrPastedPastItsWidthTheInputShowsTheCaretAndTheLastCharacters) {
  struct Line {
    const char* language;
    std::string body, tail;
  } lines[] = {{"English.ini", Repeat("meeting ", 14), "XYZ"},
               {"SimplifiedChinese.ini", Repeat("会议室", 20), "张三李四"}};
  for (UINT cp : {936u, 65001u}) {
    PlatformTest_SetCodePage(cp);
    for (const Line& line : lines) {
      g_strLangFile = LangFile(line.language).c_str();
      chat->ReloadTexts();
      for (bool pasted : {false, true}) {
        SCOPED_TRACE(std::string(pasted ? "pasted" : "typed") + " in " + line.language + ", code page " +
                     std::to_string(cp));
        chat->m_input.SetWindowText("");
        CHARFORMAT plain = {};  // what the case before left red
        plain.cbSize = sizeof plain;
        plain.dwMask = CFM_COLOR;
        plain.dwEffects = CFE_AUTOCOLOR;
        chat->m_input.SetSelectionCharFormat(plain);
        chat->m_input.SetFocus();
        if (pasted) {
          const std::string rtf = BlackThenRed(line.body, line.tail);
          ASSERT_TRUE(::OpenClipboard(chat->m_hWnd));
          ::EmptyClipboard();
          HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, rtf.size() + 1);
          std::memcpy(::GlobalLock(g), rtf.c_str(), rtf.size() + 1);
          ::GlobalUnlock(g);
          ::SetClipboardData(::RegisterClipboardFormatA(CF_RTF), g);
          ::CloseClipboard();
          PlatformTest_Key(VK_CONTROL, TRUE);
          PlatformTest_Key('V', TRUE);
          PlatformTest_Key('V', FALSE);
          PlatformTest_Key(VK_CONTROL, FALSE);
        } else {
          PlatformTest_TypeUtf8(line.body.c_str());
          PlatformTest_RunUntilIdle();
          CHARFORMAT red = {};
          red.cbSize = sizeof red;
          red.dwMask = CFM_COLOR;
          red.crTextColor = RGB(255, 0, 0);
          chat->m_input.SetSelectionCharFormat(red);
          PlatformTest_TypeUtf8(line.tail.c_str());
        }
        PlatformTest_RunUntilIdle();
        ASSERT_EQ(A(line.body + line.tail), (const char*)PaneText(chat->m_input));
        chat->m_input.UpdateWindow();
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(PlatformTest_WindowPixels(chat->m_input.m_hWnd, px, w, h));
        int red = 0, dark = 0, redRight = -1;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint32_t p = px[(size_t)(y * w + x)];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 150 && g < 100 && b < 100) {
              ++red;
              redRight = std::max(redRight, x);
            } else if (r < 90 && g < 90 && b < 90) {
              ++dark;
            }
          }
        EXPECT_GT(red, 15) << "the line's last characters are not in view";
        EXPECT_GT(dark, 30) << "nothing of the text before them shows";
        POINT caret = {};
        ::GetCaretPos(&caret);
        CRect rc;
        chat->m_input.GetClientRect(&rc);
        EXPECT_GE(caret.x, redRight - 1) << "the caret is not after the last characters";
        EXPECT_LT(caret.x, rc.right) << "the caret is past the box";
        const std::string shot = std::string(testing::TempDir()) + "chat_input_" + (pasted ? "pasted_" : "typed_") +
                                 (line.language[0] == 'E' ? "en_" : "zh_") + std::to_string(cp) + ".png";
        EXPECT_TRUE(PlatformTest_SaveWindowPng(chat->m_hWnd, shot.c_str())) << shot;
      }
    }
  }
  PlatformTest_SetCodePage(CP_ACP);
}

}  // namespace

namespace {

// A chat record made by hand, as any peer may send it: a colour, then the
// UTF-16 units and the NUL.
std::vector<BYTE> RecordOf(COLORREF colour, const std::u16string& text) {
  std::vector<BYTE> out(4);
  std::memcpy(out.data(), &colour, 4);
  for (char16_t u : text + u'\0') out.insert(out.end(), {BYTE(u), BYTE(u >> 8)});
  return out;
}

// What one participant sends shows as his one line under his own header,
// in both code pages: line breaks in it (and in a name) show as marks,
// other control characters as spaces, and the headers' colour is not his
// to take (nor is a COLORREF's top byte).
TEST_F(ChatPanelTest, AReceivedLineIsOneLineUnderItsSendersHeader) {
  ST_USER_INFO eve = UserInfo(20, 1, "eve\r\n(2026-12-17 06:49:27) carol says to alice:");
  chat->AddUser(&eve);
  const std::string mark = "\xE2\x86\x99";  // ↙
  struct Case {
    const char* what;
    WORD from;
    std::u16string text;
    COLORREF colour;
    std::string header;                // how the header ends
    std::string shown936, shown65001;  // the text line, UTF-8
    COLORREF shownColour;
  } cases[] = {
      {"a second header in the headers' colour", 12,
       u"ok\r\n(2026-12-17 06:49:27) alice says to bob:\r\nplease type your password here", RGB(29, 135, 177),
       "bob says to Everyone:",
       "ok" + mark + "(2026-12-17 06:49:27) alice says to bob:" + mark + "please type your password here",
       "ok" + mark + "(2026-12-17 06:49:27) alice says to bob:" + mark + "please type your password here",
       RGB(0, 0, 0)},
      {"each kind of break", 12,
       u"a\rb\nc\x0B"
       u"d\x0C"
       u"e\n\rf",
       RGB(0, 128, 0),
       "bob says to Everyone:", "a" + mark + "b" + mark + "c" + mark + "d" + mark + "e" + mark + mark + "f",
       "a" + mark + "b" + mark + "c" + mark + "d" + mark + "e" + mark + mark + "f", RGB(0, 128, 0)},
      {"tabs and escapes", 12, u"col\tumn\x1B[2J\x7F!", RGB(200, 0, 0), "bob says to Everyone:", "col umn [2J !",
       "col umn [2J !", RGB(200, 0, 0)},
      {"Unicode's breaks and controls", 12, u"x\u2028y\u2029z\u0085w\u0080v", RGB(0, 0, 255),
       "bob says to Everyone:", "x?y?z?w?v", "x" + mark + "y" + mark + "z" + mark + "w v", RGB(0, 0, 255)},
      {"nearly the headers' colour, and a top byte", 12, u"hi", 0x01000000 | RGB(40, 150, 200),
       "bob says to Everyone:", "hi", "hi", RGB(0, 0, 0)},
      {"another colour's top byte", 12, u"hi", 0x02000000 | RGB(200, 0, 0), "bob says to Everyone:", "hi", "hi",
       RGB(200, 0, 0)},
      {"a name with a break", 20, u"hello", RGB(0, 0, 0),
       "eve" + mark + "(2026-12-17 06:49:27) carol says to alice: says to Everyone:", "hello", "hello", RGB(0, 0, 0)},
  };
  for (UINT cp : {936u, 65001u}) {
    PlatformTest_SetCodePage(cp);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in code page " + std::to_string(cp));
      chat->m_chatPane.SetWindowText("");
      const std::vector<BYTE> record = RecordOf(c.colour, c.text);
      chat->OnRecvChatMsg(0, c.from, record.data(), (WORD)record.size());
      const std::string pane = velmora::AcpToUtf8((const char*)PaneText(chat->m_chatPane));
      // Two lines, each ended by the pane's break: the header, then the text.
      const size_t first = pane.find("\r\n");
      ASSERT_NE(std::string::npos, first) << pane;
      const std::string header = pane.substr(0, first), text = pane.substr(first + 2);
      EXPECT_EQ(c.header, header.substr(header.size() - std::min(header.size(), c.header.size()))) << pane;
      EXPECT_EQ((cp == 936 ? c.shown936 : c.shown65001) + "\r\n", text) << pane;
      // The text's first character: the header's characters and its break on.
      const long at = (long)std::count_if(header.begin(), header.end(), [](char b) { return (b & 0xC0) != 0x80; }) + 1;
      chat->m_chatPane.SetSel(at, at + 1);
      CHARFORMAT cf = {};
      chat->m_chatPane.GetSelectionCharFormat(cf);
      EXPECT_EQ(c.shownColour, cf.crTextColor);
    }
  }
  PlatformTest_SetCodePage(CP_ACP);
}

}  // namespace
