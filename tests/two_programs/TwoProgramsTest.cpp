// Two people in one room, as two real programs: the demo servers
// (velmora-demo-servers with resources/demo/scenario.ini), and alice's and
// bob's Velmora, each on the SDL screen of an X server of its own (Xvfb, as
// two machines would have), with the virtual camera and the virtual sound
// devices (and carol's, who joins late for the whiteboard). The test drives them through their screens (XTest: the
// pointer and the keys a user would use) and reads their windows through the test port (VELMORA_TEST_PORT: window
// rectangles and texts, tree items), and the X servers' pixels. Each row of the table is one thing a user of two
// programs expects; the rows run in order on the same room, the kill last.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// The conference client before Xlib (in TwoProgramsRoom.h), whose macros
// would meet its names.
#include "IConfManager.h"
#include "TwoProgramsRoom.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace {

using namespace twoprograms;

Room* g_room = nullptr;

// ---- the rows -----------------------------------------------------------------------

struct Row {
  const char* name;
  std::function<void(Room&)> check;  // empty: a place kept for a case built elsewhere
  const char* note = "";
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

void BothTreesListBoth(Room& r) {
  for (Program* p : {&r.alice, &r.bob})
    EXPECT_TRUE(WaitFor([&] { return p->TreeHas("alice") && p->TreeHas("bob"); }))
        << p->user << "'s tree: " << testing::PrintToString(p->TreeItems());
}

// The chat panel once shown: its input row below its panes (not under
// them), the input left of the Send button, in each program.
void TheChatShowsItsInputBelowItsPanes(Room& r) {
  for (Program* p : {&r.alice, &r.bob}) {
    ASSERT_TRUE(ShowChat(*p)) << p->user << "'s chat panel does not open";
    Win input, pane, send;
    EXPECT_TRUE(WaitFor([&] {
      if (!p->Find("RichEdit", IDC_CHAT_INPUT, &input) || !p->Find("RichEdit", IDC_CHAT_PANE, &pane)) return false;
      for (const Win& w : p->Windows())
        if (w.parent == input.parent && w.cls == "Button" && w.id == IDC_CHAT_SEND && w.Width() > 0) send = w;
      return !send.hwnd.empty();
    })) << p->user
        << "'s main window shows no chat at first";
    EXPECT_LE(pane.bottom, input.top) << p->user << "'s chat pane reaches over the input: pane " << pane.top << "-"
                                      << pane.bottom << ", input " << input.top << "-" << input.bottom;
    EXPECT_LE(input.right, send.left) << p->user << "'s input runs under the Send button";
  }
}

void ChatLineReachesTheOthersPane(Room& r) {
  // Text beyond ASCII too: it travels in the code page of each side.
  const std::string line = "Hello bob, 你好, this is alice " + std::to_string(getpid() % 1000);
  ASSERT_TRUE(ShowChat(r.alice)) << "alice's chat panel does not open";
  ASSERT_TRUE(ShowChat(r.bob)) << "bob's chat panel does not open";
  // Keys go to the window under the pointer (no window manager): the
  // click puts the pointer there and the input's caret in it. On a loaded
  // machine the click can land before the panel has settled, so a probe key
  // must show in the input (clicked again if not) before the line is typed.
  auto probes = [](const std::string& t) { return !t.empty() && t.find_first_not_of('x') == std::string::npos; };
  Win input;
  bool takesKeys = false;
  for (int attempt = 0; attempt < 5 && !takesKeys; attempt++) {
    ASSERT_TRUE(r.alice.Find("RichEdit", IDC_CHAT_INPUT, &input));
    int x = (input.left + input.right) / 2, y = (input.top + input.bottom) / 2;
    r.alice.ToScreen(x, y);
    r.alice.x.Click(x, y);
    r.alice.x.Key(XK_x);
    takesKeys = WaitFor([&] { return r.alice.Find("RichEdit", IDC_CHAT_INPUT, &input) && probes(input.text); }, 3000);
  }
  ASSERT_TRUE(takesKeys) << "alice's chat input takes no keys";
  for (size_t i = 0; i < input.text.size(); i++) r.alice.x.Key(XK_BackSpace);
  ASSERT_TRUE(WaitFor([&] {
    Win now;
    return r.alice.Find("RichEdit", IDC_CHAT_INPUT, &now) && now.text.empty();
  }));
  r.alice.x.Type(line);
  Win typed;
  ASSERT_TRUE(WaitFor([&] { return r.alice.Find("RichEdit", IDC_CHAT_INPUT, &typed) && typed.text == line; }))
      << "alice's input did not take the typed line: it holds \"" << typed.text << "\"";
  r.alice.x.Key(XK_Return);
  // bob's chat pane, shown (visible, with a size), holds the line.
  Win pane;
  EXPECT_TRUE(WaitFor([&] {
    return r.bob.Find("RichEdit", IDC_CHAT_PANE, &pane) && pane.text.find(line) != std::string::npos;
  })) << "bob's chat pane: ["
      << pane.text << "]";
  // Her input is empty again once the line went.
  EXPECT_TRUE(WaitFor([&] { return r.alice.Find("RichEdit", IDC_CHAT_INPUT, &input) && input.text.empty(); }));
  // Both screens as pictures to look at, per code page.
  SaveScreens("chat", {&r.alice, &r.bob});
}

// A participant whose client sends what no Velmora sends: a chat line
// holding line breaks, the second line made to look like a header of
// another's, in the headers' own colour, relayed by the conference server
// to everyone. Each pane shows it as his one line under his own header,
// the breaks as marks, and no line of the pane starts like that forged
// header. (carol, from the test, with the conference client; she leaves
// before her own program joins later.)
void ALineWithBreaksIsOneLineUnderItsSendersHeader(Room& r) {
  ASSERT_TRUE(ShowChat(r.alice) && ShowChat(r.bob)) << "a chat panel does not open";
  struct Sink : IConfManagerSink {
    void OnLockConf(BYTE) override {}
    void OnKicked(WORD, const char*) override {}
    void OnTransmitData(WORD, WORD, WORD, const BYTE*, WORD) override {}
    void OnRecvVideoResult(WORD, WORD, DWORD) override {}
    void OnVideoStatus(WORD, WORD, BYTE, DWORD) override {}
    void OnSpeakStatus(WORD, BYTE, BYTE, DWORD) override {}
    void OnObtainChairReply() override {}
    void OnConfMode(BYTE) override {}
    void OnConfPrivateData(WORD, WORD, const BYTE*) override {}
    void OnUserPrivateData(WORD, WORD, WORD, const BYTE*) override {}
    void OnConfConfigInfo(WORD, WORD, const BYTE*) override {}
    void OnMCUList(ST_MCU_INFO*, DWORD) override {}
    void OnDisconnected() override {}
  } sink;
  IConfManager* carol = Zel_CreateConfManager();
  ASSERT_TRUE(carol);
  struct End {
    IConfManager* m;
    ~End() { Zel_DestroyConfManager(m); }
  } end{carol};
  carol->SetObserver(&sink);
  const std::string password = r.passwords["carol"];
  uint8_t md5[16];
  av_md5_sum(md5, reinterpret_cast<const uint8_t*>(password.data()), password.size());
  char digest[33] = {};
  for (int i = 0; i < 16; i++) snprintf(digest + 2 * i, 3, "%02x", md5[i]);
  char version[12] = {};
  ASSERT_GE(carol->Connect("127.0.0.1", WORD(r.confPort), "6.0.0.1", version, nullptr), 0);
  ASSERT_EQ(0, carol->Login(101, "carol", digest, 0));
  ASSERT_TRUE(WaitFor([&] { return r.alice.TreeHas("carol") && r.bob.TreeHas("carol"); }))
      << "carol does not show in the others' trees";
  const std::u16string text = u"ok\r\n(2026-12-17 06:49:27) alice says to bob:\r\nplease type your password here";
  std::vector<BYTE> record = {29, 135, 177, 0};  // RGB(29, 135, 177), the headers' colour, as a COLORREF's bytes
  for (char16_t u : text + u'\0') record.insert(record.end(), {BYTE(u), BYTE(u >> 8)});
  ASSERT_TRUE(carol->TransmitData(0, 257, record.data(), WORD(record.size())));
  const std::string mark = "\xE2\x86\x99";  // ↙
  const std::string shown =
      "ok" + mark + "(2026-12-17 06:49:27) alice says to bob:" + mark + "please type your password here";
  for (Program* p : {&r.alice, &r.bob}) {
    Win pane;
    std::vector<std::string> lines;
    size_t header = 0;
    EXPECT_TRUE(WaitFor([&] {
      if (!p->Find("RichEdit", IDC_CHAT_PANE, &pane)) return false;
      lines.clear();
      for (size_t at = 0, next; (next = pane.text.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(pane.text.substr(at, next - at));
      for (header = 0; header + 1 < lines.size(); header++)
        if (lines[header].find(") carol ") != std::string::npos) return true;  // in any language
      return false;
    })) << p->user
        << "'s pane shows no line of carol: [" << pane.text << "]";
    if (header + 1 >= lines.size()) continue;
    EXPECT_EQ(shown, lines[header + 1]) << p->user << "'s pane: [" << pane.text << "]";
    for (const std::string& line : lines)
      EXPECT_NE(0u, line.rfind("(2026-12-17 06:49:27)", 0)) << p->user << "'s pane shows the forged header as a line";
  }
  SaveScreens("chat_breaks", {&r.alice, &r.bob});
  carol->Close();
  EXPECT_TRUE(WaitFor([&] { return !r.alice.TreeHas("carol") && !r.bob.TreeHas("carol"); }))
      << "carol is still in the others' trees";
}

void TheOthersVideoWindowMoves(Room& r) {
  for (const auto& pair : {std::pair{&r.bob, "alice"}, std::pair{&r.alice, "bob"}}) {
    // Named copies, not a structured binding: clang 15 cannot capture one.
    Program* const viewer = pair.first;
    const char* const of = pair.second;
    std::vector<uint32_t> first, now;
    ASSERT_TRUE(WaitFor([&] { return VideoPicture(*viewer, of, &first); }))
        << viewer->user << " shows no video window of " << of;
    // A picture, not a fill nor the empty window's look (its gradient and
    // camera sign have about 160 colours): the camera's pattern has
    // tens of thousands.
    ASSERT_TRUE(WaitFor([&] {
      if (!VideoPicture(*viewer, of, &first)) return false;
      std::vector<uint32_t> sorted = first;
      std::sort(sorted.begin(), sorted.end());
      return std::unique(sorted.begin(), sorted.end()) - sorted.begin() > 2000;
    })) << viewer->user
        << "'s video window of " << of << " shows no picture";
    // Changed, within the same window: a window laid out again meanwhile
    // (another size) starts the comparison over from its new picture.
    const bool changed = WaitFor([&] {
      if (!VideoPicture(*viewer, of, &now)) return false;
      if (now.size() != first.size()) {
        first = now;
        return false;
      }
      return now != first;
    });
    if (changed) continue;
    // What the window showed, for a look: the screens, every window that
    // names the user, and how many colours the compared pictures hold.
    SaveScreens("video_unchanged", {viewer});
    auto colours = [](std::vector<uint32_t> px) {
      std::sort(px.begin(), px.end());
      return std::unique(px.begin(), px.end()) - px.begin();
    };
    std::string named;
    for (const Win& w : viewer->Windows())
      if (w.text == of)
        named += " " + w.cls + " " + w.hwnd + " at " + std::to_string(w.left) + "," + std::to_string(w.top) + " " +
                 std::to_string(w.Width()) + "x" + std::to_string(w.Height()) + ";";
    ADD_FAILURE() << viewer->user << "'s video window of " << of << " does not change (" << colours(first)
                  << " colours, " << first.size() << " pixels; windows named " << of << ":" << named
                  << " screens in the shots folder, logs in " << r.tmp << ")";
  }
}

void TheMicrophonesToneReachesTheOthersSpeaker(Room& r) {
  for (const auto& pair : {std::pair{&r.bob, &r.alice}, std::pair{&r.alice, &r.bob}}) {
    Program* const listener = pair.first;  // copies: clang 15 cannot capture a structured binding
    Program* const speaker = pair.second;
    const double want = speaker->tone;
    EXPECT_TRUE(WaitFor([&] {
      for (double hz : HeardFrequencies(*listener))
        if (std::fabs(hz - want) < 10) return true;
      return false;
    })) << listener->user
        << "'s speaker did not hear " << want << " Hz:\n"
        << listener->ReadFile("log/virtual-speaker.log");
  }
}

// The whiteboard's board that is shown: its view, inside the skinned
// scroll frame of the pane below the board strip.
bool BoardView(Program& p, Win* view) {
  const std::vector<Win> all = p.Windows();
  auto byHandle = [&](const std::string& h) -> const Win* {
    for (const Win& w : all)
      if (w.hwnd == h) return &w;
    return nullptr;
  };
  const Win* strip = nullptr;
  for (const Win& w : all)
    if (w.cls == "CCustomTabCtrl" && w.id == IDC_BOARD_STRIP && w.Width() > 0) strip = &w;
  if (!strip) return false;
  for (const Win& w : all) {
    const Win* limit = byHandle(w.parent);
    const Win* frame = limit ? byHandle(limit->parent) : nullptr;
    const Win* pane = frame ? byHandle(frame->parent) : nullptr;
    if (limit && limit->text == "LIMIT" && pane && pane->id == IDC_BOARD_PANE && pane->parent == strip->parent &&
        w.Width() >= 200 && w.Height() >= 200) {
      *view = w;
      return true;
    }
  }
  return false;
}

// A fixed part of the shown board, inside its view's frame (0x00RRGGBB).
constexpr int kBoardW = 400, kBoardH = 240;
std::vector<uint32_t> BoardPixels(Program& p, const Win& view) {
  int x = view.left + 10, y = view.top + 10;
  p.ToScreen(x, y);
  return p.x.Pixels(x, y, kBoardW, kBoardH);
}
int Ink(const std::vector<uint32_t>& px) {
  return int(std::count_if(px.begin(), px.end(), [](uint32_t c) { return c != 0xFFFFFF; }));
}

// A new board ("new whiteboard" of the Operation popup, two above its
// end); true once a board view other than `before` is shown.
bool NewBoard(Program& p, const std::string& before) {
  Win view;
  return PopupEntry(p, IDC_OPERATION_BUTTON, 2, [&] { return BoardView(p, &view) && view.hwnd != before; });
}

// The documents in the main area (the Layout popup's "main area:
// documents", nine above its end), as a participant picks them.
bool ShowDocuments(Program& p) {
  Win view;
  return PopupEntry(p, IDC_LAYOUT_BUTTON, 9, [&] { return BoardView(p, &view); });
}

void WhiteboardStrokeOnTheSecondBoardReachesALateJoiner(Room& r) {
  Program& a = r.alice;
  Win present, first, second;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_PRESENT_BUTTON, &present); }));
  ClickWindow(a, present);
  ASSERT_TRUE(NewBoard(a, "")) << "alice's first board did not open";
  ASSERT_TRUE(BoardView(a, &first));
  ASSERT_TRUE(NewBoard(a, first.hwnd)) << "alice's second board did not open";
  ASSERT_TRUE(BoardView(a, &second));
  std::vector<uint32_t> blank;
  ASSERT_TRUE(WaitFor([&] { return Ink(blank = BoardPixels(a, second)) == 0; }))
      << "alice's second board is not blank: " << Ink(blank) << " pixels";
  // A stroke with the pencil (the board's first tool), as her mouse draws
  // it: each leg drawn before the next (moves the program has not read yet
  // would come to it as one).
  std::vector<uint32_t> drawn;
  int leg = 0;
  for (auto [x, y] : {std::pair{70, 60}, std::pair{200, 180}, std::pair{330, 90}}) {
    x += second.left, y += second.top;
    a.ToScreen(x, y);
    a.x.Move(x, y);
    if (leg++ == 0) {
      a.x.Button(true);
      continue;
    }
    const int before = Ink(drawn);
    ASSERT_TRUE(WaitFor([&] { return Ink(drawn = BoardPixels(a, second)) > before + 100; }))
        << "alice's stroke does not reach leg " << leg << " on her board";
  }
  a.x.Button(false);
  // The stroke as it stands once let go (two reads alike).
  ASSERT_TRUE(WaitFor([&] {
    std::vector<uint32_t> before = drawn;
    return (drawn = BoardPixels(a, second)) == before;
  }));

  // carol comes now, and puts the documents in her main area: her board
  // shows the second board with the stroke where alice drew it.
  ASSERT_TRUE(r.Join(r.carol)) << r.why;
  ASSERT_TRUE(ShowDocuments(r.carol)) << "carol's main area shows no board";
  Win view;
  std::vector<uint32_t> seen;
  int same = 0;
  const bool shown = WaitFor([&] {
    if (!BoardView(r.carol, &view)) return false;
    seen = BoardPixels(r.carol, view);
    if (seen.size() != drawn.size()) return false;
    same = 0;
    for (size_t i = 0; i < drawn.size(); i++) same += drawn[i] != 0xFFFFFF && seen[i] == drawn[i];
    // Every pixel of the stroke or nearly: the two boards are drawn alike.
    return same * 10 >= Ink(drawn) * 9;
  });
  SaveScreens("board", {&r.alice, &r.carol});
  EXPECT_TRUE(shown) << "carol's board shows " << same << " of the stroke's " << Ink(drawn) << " pixels";
}

// bob puts the documents in his main area from the Layout popup, then
// clicks into his chat input and types at once, before his program has
// read the click: the keys follow the focus the click gives the input (they
// went to the window focused before it, and the input stayed empty).
void ALineTypedRightAfterALayoutPickReachesTheOther(Room& r) {
  ASSERT_TRUE(ShowChat(r.bob)) << "bob's chat panel does not open";
  ASSERT_TRUE(ShowDocuments(r.bob)) << "bob's main area shows no board";
  EXPECT_EQ("", SendChatLine(r.bob, r.alice, "bob after a layout " + std::to_string(getpid() % 1000)));
}

// The Layout popup's entries from its end (the entries above "main area:
// documents", nine above the end): the training layout and one video.
constexpr int kTrainingLayoutUp = 21, kOneVideoLayoutUp = 20;

// The whiteboard's dialog background, where nothing of the board is drawn.
constexpr uint32_t kDialogBeige = 0xD4D0C8;

// alice's board is in her main area; each layout she picks shows it drawn,
// not the empty background of the window that holds it (training then one
// video left the board where it was and showed only that background).
void EachLayoutShowsTheBoard(Room& r) {
  Program& a = r.alice;
  for (auto [up, name] : {std::pair{kTrainingLayoutUp, "training"}, std::pair{kOneVideoLayoutUp, "one video"},
                          std::pair{kTrainingLayoutUp, "training again"}}) {
    std::vector<uint32_t> px;
    long beige = 0;
    // Picked once (a second pick of the same layout draws it all again).
    ASSERT_TRUE(PopupEntry(a, IDC_LAYOUT_BUTTON, up, [] { return true; })) << "alice picks no " << name << " layout";
    const bool drawn = WaitFor(
        [&] {
          Win view;
          if (!BoardView(a, &view)) return false;
          px = BoardPixels(a, view);
          beige = long(std::count(px.begin(), px.end(), kDialogBeige));
          return !px.empty() && beige * 2 < long(px.size());
        },
        5000);
    EXPECT_TRUE(drawn) << "after the " << name << " layout alice's board shows " << beige << " of " << px.size()
                       << " pixels as the empty background";
  }
}

// The program's frame: its one window without a parent. The tip's pieces
// and the boxes are popups it owns.
std::string FrameOf(const std::vector<Win>& all) {
  for (const Win& w : all)
    if (w.parent == "0") return w.hwnd;
  return "";
}

// A tip shown: the skin's small popups the frame owns (a tip is drawn as
// three of them, a line high).
bool TipShown(Program& p) {
  const std::vector<Win> all = p.Windows();
  const std::string frame = FrameOf(all);
  for (const Win& w : all)
    if (w.parent == frame && w.cls.rfind("Afx:", 0) == 0 && w.Height() > 0 && w.Height() < 40) return true;
  return false;
}

// The box the Media button opens comes without the button's tip over it.
void TheMediaTipGoesWhenItsBoxOpens(Room& r) {
  Program& a = r.alice;
  Win media, box;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_MEDIA_BUTTON, &media); }));
  int x = (media.left + media.right) / 2, y = (media.top + media.bottom) / 2;
  a.ToScreen(x, y);
  // The pointer rests on the button until its tip shows.
  ASSERT_TRUE(WaitFor([&] {
    a.x.Move(x + 1, y);
    a.x.Move(x, y);
    return WaitFor([&] { return TipShown(a); }, 2000);
  })) << "the Media button shows no tip";
  a.x.Click(x, y);
  // The box: a dialog the frame owns, with a Cancel button (the main
  // dialog, the frame's child, has none).
  Win cancel;
  auto boxShown = [&] {
    const std::vector<Win> all = a.Windows();
    const std::string frame = FrameOf(all);
    for (const Win& w : all)
      if (w.parent == frame && w.cls == "#32770" && w.Width() > 0)
        for (const Win& c : all)
          if (c.parent == w.hwnd && c.cls == "Button" && c.id == 2 && c.Width() > 0) {
            box = w, cancel = c;
            return true;
          }
    return false;
  };
  ASSERT_TRUE(WaitFor(boxShown)) << "the Media button opens no box";
  EXPECT_TRUE(WaitFor([&] { return !TipShown(a); })) << "the Media tip stays over the box (" << box.text << ")";
  ClickWindow(a, cancel);
  EXPECT_TRUE(WaitFor([&] { return !boxShown(); })) << "the box does not close";
}

// The status bar's clock: whole minutes in the room, at most ten seconds
// late. Read once a minute and a quarter has passed since alice came in.
std::string ClockText(Program& p) {
  for (const Win& w : p.Windows())
    if (w.cls == "Static" && w.text.rfind("Time: ", 0) == 0) return w.text;
  return "";
}

void TheRoomClockAdvances(Room& r) {
  using namespace std::chrono;
  const auto due = r.alice.in + seconds(75);
  const int left = std::max(0, int(duration_cast<milliseconds>(due - steady_clock::now()).count()));
  std::string shown;
  // The condition is the clock itself: read until the minute is due.
  EXPECT_TRUE(
      WaitFor([&] { return !(shown = ClockText(r.alice)).empty() && steady_clock::now() >= due; }, left + kWaitMs))
      << "alice's status bar shows no time";
  EXPECT_NE("Time: 00:00", shown) << "alice's clock a minute and a quarter after she came in";
}

// alice, the chair, asks to work bob's screen from his item in her tree (the
// right button's menu: device settings, give the floor, make presenter, ask
// for control, while nobody broadcasts a screen); bob says yes in
// the box that asks him; alice's view then shows bob's screen, sent from
// his X server.
void RemoteControlShowsTheOthersScreen(Room& r) {
  Program& a = r.alice;
  Program& b = r.bob;
  Win item, menu, yes;
  auto asked = [&] {
    // bob's box: a message that names alice, its Yes (IDOK) beside it.
    std::vector<Win> wins = b.Windows();
    for (const Win& m : wins)
      if (m.cls == "Static" && m.text.find("alice") != std::string::npos)
        for (const Win& w : wins)
          if (w.parent == m.parent && w.cls == "Button" && w.id == 1) {
            yes = w;
            return true;
          }
    return false;
  };
  int tries = 0, menus = 0;
  const bool wasAsked = WaitFor([&] {
    if (!a.TreeItemRect("bob", &item)) return false;
    tries++;
    int x = (item.left + item.right) / 2, y = (item.top + item.bottom) / 2;
    a.ToScreen(x, y);
    a.x.Click(x, y, 3);
    if (!WaitFor([&] { return a.Find("#32768", -1, &menu); }, 5000)) return false;
    menus++;
    a.x.Key(XK_Home);
    for (int k = 0; k < 3; k++) a.x.Key(XK_Down);
    a.x.Key(XK_Return);
    WaitFor([&] { return !a.Find("#32768", -1, &menu); }, 5000);
    return WaitFor(asked, 5000);
  });
  if (!wasAsked) SaveScreens("remote_asked", {&a, &b});
  ASSERT_TRUE(wasAsked) << "bob was not asked to let alice work his screen (" << tries << " right clicks on his item, "
                        << menus << " menus)";
  ClickWindow(b, yes);
  // alice's view fills her screen with bob's, one to one: his participant
  // panel (left, below the control panel) and the left of his status bar
  // show there as on his own screen.
  Win view;
  int same = 0, total = 0;
  const bool shown = WaitFor([&] {
    if (!a.Find("DeskShareView", -1, &view)) return false;
    same = 0, total = 0;
    for (auto [x, y, w, h] : {std::array{0, 100, 206, 660}, std::array{0, 768, 600, 32}}) {
      std::vector<uint32_t> hers = a.x.Pixels(x, y, w, h), his = b.x.Pixels(x, y, w, h);
      if (hers.empty() || hers.size() != his.size()) return false;
      total += int(his.size());
      for (size_t i = 0; i < his.size(); i++) same += hers[i] == his[i];
    }
    return same * 10 >= total * 9;
  });
  SaveScreens("remote_controller", {&a, &b});
  EXPECT_TRUE(shown) << "alice's view shows " << same << " of " << total << " pixels of bob's participant panel";
  // She ends it with her toolbar's close button; bob's stop button goes.
  Win close;
  for (const Win& w : a.Windows())
    if (w.cls == "Button" && w.id == 2 && w.top < 30) close = w;  // IDCANCEL, on the toolbar along the top
  ASSERT_FALSE(close.hwnd.empty()) << "alice's view has no toolbar with a close button";
  ClickWindow(a, close);
  EXPECT_TRUE(WaitFor([&] { return !a.Find("DeskShareView", -1, &view); })) << "alice's view stays after close";
}

// alice, presenting, broadcasts her screen with her control panel's Screen
// button, as the chair of the demo's room may: her display area becomes a
// hole onto what is behind her window (here her X screen's own background, a
// colour nothing else shows), and bob's main area shows it once he picks
// Layout -> "Main area: screen broadcast" (seven above the popup's end).
// Pressed again, the broadcast ends and her window covers the background.
void AScreenBroadcastShowsInTheOthersMainArea(Room& r) {
  constexpr uint32_t kBehind = 0xFF00FF;
  constexpr int kShown = 20000;  // pixels: a main area's worth, not a stray few
  Program& a = r.alice;
  Program& b = r.bob;
  const Window root = DefaultRootWindow(a.x.d);
  XSetWindowBackground(a.x.d, root, kBehind);
  XClearWindow(a.x.d, root);
  XSync(a.x.d, False);
  const int w = DisplayWidth(b.x.d, 0), h = DisplayHeight(b.x.d, 0);
  ASSERT_EQ(0, NearColour(b.x.Pixels(0, 0, w, h), kBehind)) << "bob's screen shows alice's background before";
  Win button;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_SCREEN_BUTTON, &button); }))
      << "alice's control panel shows no Screen button";
  ClickWindow(a, button);
  int hers = 0, his = 0;
  // The entry is greyed until bob's program has heard of the broadcast.
  PopupEntry(b, IDC_LAYOUT_BUTTON, 7, [&] { return NearColour(b.x.Pixels(0, 0, w, h), kBehind) >= kShown; });
  const bool shown = WaitFor([&] {
    hers = NearColour(a.x.Pixels(0, 0, w, h), kBehind);
    his = NearColour(b.x.Pixels(0, 0, w, h), kBehind);
    return hers >= kShown && his >= kShown;
  });
  SaveScreens("screen_broadcast", {&a, &b});
  EXPECT_TRUE(shown) << "alice's screen shows " << hers << " pixels of her background, bob's " << his
                     << " (the Screen button is greyed without the broadcast right)";
  ClickWindowAgain(a, button);
  EXPECT_TRUE(WaitFor([&] { return NearColour(a.x.Pixels(0, 0, w, h), kBehind) == 0; }))
      << "alice's hole stays after she pressed Screen again";
  // The broadcast's end takes her last picture out of bob's main area (the
  // view that showed it goes; its last picture may be her whole window).
  Win view;
  EXPECT_TRUE(WaitFor([&] {
    his = NearColour(b.x.Pixels(0, 0, w, h), kBehind);
    return his == 0 && !b.Find("DeskShareView", -1, &view);
  })) << "bob's main area keeps alice's last picture after the broadcast ended ("
      << his << " pixels of her background)";
  SaveScreens("screen_broadcast_ended", {&a, &b});
}

void AKilledParticipantLeavesTheOthersTree(Room& r) {
  r.bob.proc.Kill();
  EXPECT_TRUE(WaitFor([&] { return !r.alice.TreeHas("bob") && r.alice.TreeHas("alice"); }))
      << "alice's tree: " << testing::PrintToString(r.alice.TreeItems());
}

void NoLogHoldsAPassword(Room& r) {
  for (Program* p : {&r.alice, &r.bob, &r.carol}) {
    if (p->home.empty()) continue;  // never started
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(p->home + "/log")) {
      if (!e.is_regular_file()) continue;
      files++;
      std::string text = p->ReadFile(fs::relative(e.path(), p->home).string());
      for (Program* q : {&r.alice, &r.bob, &r.carol}) {
        if (!q->password.empty()) {
          EXPECT_EQ(std::string::npos, text.find(q->password)) << e.path() << " holds " << q->user << "'s password";
        }
      }
    }
    EXPECT_GT(files, 0) << p->user << " wrote no log";
  }
}

const Row kRows[] = {
    {"BothTreesListBoth", BothTreesListBoth},
    {"TheChatShowsItsInputBelowItsPanes", TheChatShowsItsInputBelowItsPanes},
    {"ChatLineReachesTheOthersPane", ChatLineReachesTheOthersPane},
    {"ALineWithBreaksIsOneLineUnderItsSendersHeader", ALineWithBreaksIsOneLineUnderItsSendersHeader},
    {"TheOthersVideoWindowMoves", TheOthersVideoWindowMoves},
    {"TheMicrophonesToneReachesTheOthersSpeaker", TheMicrophonesToneReachesTheOthersSpeaker},
    // carol joins here, after alice opened her second board.
    {"WhiteboardStrokeOnTheSecondBoardReachesALateJoiner", WhiteboardStrokeOnTheSecondBoardReachesALateJoiner},
    {"ALineTypedRightAfterALayoutPickReachesTheOther", ALineTypedRightAfterALayoutPickReachesTheOther},
    // alice, with her board in her main area.
    {"EachLayoutShowsTheBoard", EachLayoutShowsTheBoard},
    {"TheMediaTipGoesWhenItsBoxOpens", TheMediaTipGoesWhenItsBoxOpens},
    {"TheRoomClockAdvances", TheRoomClockAdvances},
    {"AScreenBroadcastShowsInTheOthersMainArea", AScreenBroadcastShowsInTheOthersMainArea},
    {"RemoteControlShowsTheOthersScreen", RemoteControlShowsTheOthersScreen},
    // The last two: bob ends here.
    {"AKilledParticipantLeavesTheOthersTree", AKilledParticipantLeavesTheOthersTree},
    {"NoLogHoldsAPassword", NoLogHoldsAPassword},
};

class TwoPrograms : public testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    g_room = new Room;
    g_room->SetUp();
  }
  static void TearDownTestSuite() {
    const std::string tmp = g_room->tmp;
    delete g_room;  // the programs, the servers and the X servers end
    g_room = nullptr;
    // The homes (logs, speaker reports) stay for a look when a row failed.
    if (!tmp.empty() && testing::UnitTest::GetInstance()->failed_test_count() == 0) fs::remove_all(tmp);
  }
};

TEST_P(TwoPrograms, Case) {
  const Row& row = GetParam();
  ASSERT_TRUE(g_room->why.empty()) << g_room->why;
  if (!row.check) GTEST_SKIP() << row.note;
  row.check(*g_room);
}

INSTANTIATE_TEST_SUITE_P(Room, TwoPrograms, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- one program on a large screen ---------------------------------------------------

// The login dialog as a user first sees it on a 1920x1080 screen: the program
// started bare (no desktop size given), the dialog centred on the X screen.
TEST(OneProgram, TheLoginDialogFirstShowsCentredOnA1920x1080Screen) {
  if (!veltest::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  const char* t = getenv("TEST_TMPDIR");
  const std::string tmp = std::string(t && *t ? t : "/tmp/") + "login_centred." + std::to_string(getpid());
  fs::remove_all(tmp);
  Program p;
  p.user = "alice";
  p.home = tmp + "/home";
  p.port = p.home + "/test-port";
  fs::create_directories(p.home);
  fs::permissions(tmp, fs::perms::owner_all);
  for (const char* dir : {"Lng", "skins"})
    fs::create_directory_symlink(std::string(VELMORA_BIN_DIR) + "/" + dir, p.home + "/" + dir);
  std::ofstream(p.home + "/Velmora.ini") << "[ClientInfo]\nport=1\nclientversion=6.0.0.1\n";
  ASSERT_TRUE(p.x.Start("1920x1080x24")) << p.x.why;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"DISPLAY", p.x.name}, {"VELMORA_DISPLAY", "sdl"}, {"VELMORA_HOME", p.home}, {"VELMORA_TEST_PORT", p.port}};
  for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("VELMORA_SCREEN");
  p.proc.TakeErrorsToo();
  p.proc.WorkIn(p.home);
  const bool started = p.proc.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {});
  for (auto& [k, v] : env) unsetenv(k.c_str());
  ASSERT_TRUE(started);
  // The dialog: the parent of the password field, once the SDL window is up.
  Win dialog;
  ASSERT_TRUE(WaitFor([&] {
    Win password;
    if (!p.x.ProgramWindow() || !p.Find("Edit", 1017, &password)) return false;
    for (const Win& w : p.Windows())
      if (w.hwnd == password.parent) dialog = w;
    return dialog.Width() > 0;
  })) << "no login dialog: "
      << p.proc.Output();
  int cx = (dialog.left + dialog.right) / 2, cy = (dialog.top + dialog.bottom) / 2;
  p.ToScreen(cx, cy);
  const int sw = DisplayWidth(p.x.d, 0), sh = DisplayHeight(p.x.d, 0);
  EXPECT_NEAR(sw / 2, cx, 2) << "dialog " << dialog.left << "," << dialog.top << " " << dialog.Width() << "x"
                             << dialog.Height() << " on a " << sw << "x" << sh << " screen";
  EXPECT_NEAR(sh / 2, cy, 2) << "dialog " << dialog.left << "," << dialog.top << " " << dialog.Width() << "x"
                             << dialog.Height();
  p.x.SavePng(std::string(VELMORA_BIN_DIR) + "/../shots/login_first_1920x1080.png");
  p.proc.Kill();
  fs::remove_all(tmp);
}

// ---- the soak (scripts/soak; not in the suite's run) ---------------------------------

// What a process holds: resident memory, threads and open descriptors.
struct Held {
  long rssKb = -1;
  int threads = -1, fds = -1;
};

Held HeldBy(pid_t pid) {
  Held h;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(status, l);) {
    if (l.rfind("VmRSS:", 0) == 0) h.rssKb = atol(l.c_str() + 6);
    if (l.rfind("Threads:", 0) == 0) h.threads = atoi(l.c_str() + 8);
  }
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
    n++;
  if (!ec) h.fds = n;
  return h;
}

// One pencil stroke on alice's shown board: a short level line in a row of
// its own (the n-th of 120 rows and columns, so that each of the first 120
// strokes lays new ink). "" once bob's board shows more ink than before it,
// else what went wrong.
std::string DrawStroke(Room& r, int n) {
  Win mine, his;
  if (!BoardView(r.alice, &mine)) return "alice's board is not shown";
  if (!BoardView(r.bob, &his)) return "bob's board is not shown";
  const int before = Ink(BoardPixels(r.bob, his)), mineBefore = Ink(BoardPixels(r.alice, mine));
  const int y = 15 + (n % 40) * 5, x0 = 20 + (n / 40 % 3) * 125;
  int leg = 0;
  for (int x : {x0, x0 + 100}) {
    int sx = mine.left + x, sy = mine.top + y;
    r.alice.ToScreen(sx, sy);
    r.alice.x.Move(sx, sy);
    if (leg++ == 0) r.alice.x.Button(true);
  }
  // Let go once her own board shows the leg (moves not yet read would
  // otherwise come to the program after the release).
  const bool drawn = n >= 120 || WaitFor([&] { return Ink(BoardPixels(r.alice, mine)) > mineBefore; });
  r.alice.x.Button(false);
  if (!drawn) return "alice's board shows no more ink than the " + std::to_string(mineBefore) + " pixels before it";
  if (n >= 120) return "";
  if (WaitFor([&] { return BoardView(r.bob, &his) && Ink(BoardPixels(r.bob, his)) > before; })) return "";
  return "bob's board shows no more ink than the " + std::to_string(before) + " pixels before it";
}

// The demo's scripted participants: each one the script makes join, by the
// name the participant tree shows, with the second after the first login at
// which the script makes it leave (-1 when it stays).
struct Scripted {
  std::string name;
  int leaves = -1;
};
std::vector<Scripted> ScriptedParticipants(const std::string& scenario) {
  std::ifstream in(scenario);
  std::map<std::string, Scripted> byId;
  bool script = false;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l[0] == '[') script = l.rfind("[Script]", 0) == 0;
    const size_t eq = l.find('=');
    if (!script || l.empty() || l[0] == ';' || eq == std::string::npos) continue;
    std::vector<std::string> f;
    std::istringstream steps(l.substr(eq + 1));
    for (std::string part; std::getline(steps, part, ',');) f.push_back(part);
    if (f.size() >= 3 && f[0] == "join") byId[f[1]].name = f[2];
    if (f.size() >= 2 && f[0] == "leave") byId[f[1]].leaves = atoi(l.c_str());
  }
  std::vector<Scripted> out;
  for (auto& [id, p] : byId)
    if (!p.name.empty()) out.push_back(p);
  return out;
}

// Two logged-in programs for VELMORA_SOAK_SECONDS (600 by default): a chat
// line every three seconds, each way in turn, and a board stroke of alice's
// every six, shown on bob's board; every 30 s what each program holds is
// printed. Memory, threads and descriptors must stay flat from the end of
// the first third on.
TEST(TwoProgramsSoak, DISABLED_ChatForTenMinutes) {
  const char* env = getenv("VELMORA_SOAK_SECONDS");
  const int seconds = env && atoi(env) > 0 ? atoi(env) : 600;
  Room room;
  ASSERT_TRUE(room.SetUp()) << room.why;
  ASSERT_TRUE(ShowChat(room.alice)) << "alice's chat panel does not open";
  ASSERT_TRUE(ShowChat(room.bob)) << "bob's chat panel does not open";
  // alice presents a board; bob has the documents in his main area.
  Win present, board;
  ASSERT_TRUE(WaitFor([&] { return room.alice.Find("Button", IDC_PRESENT_BUTTON, &present); }));
  ClickWindow(room.alice, present);
  ASSERT_TRUE(NewBoard(room.alice, "")) << "alice's board did not open";
  ASSERT_TRUE(ShowDocuments(room.bob)) << "bob's main area shows no board";
  // The demo's script runs in the room's first minute: a participant of its
  // own joins, presents (taking the board's drawing right from alice until
  // it stops) and leaves. The strokes start once every scripted participant
  // that leaves is gone from alice's tree: seen there and gone, or gone past
  // the second of its leave (the script's clock starts no later than
  // alice's login).
  const std::string scenario = std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini";
  ASSERT_TRUE(fs::exists(scenario)) << scenario;
  for (const Scripted& p : ScriptedParticipants(scenario)) {
    if (p.leaves < 0) continue;
    bool seen = false;
    ASSERT_TRUE(WaitFor(
        [&] {
          const bool listed = room.alice.TreeHas(p.name);
          seen = seen || listed;
          return !listed &&
                 (seen || std::chrono::steady_clock::now() - room.alice.in > std::chrono::seconds(p.leaves + 2));
        },
        (p.leaves + 60) * 1000))
        << "the demo's " << p.name << " did not leave alice's tree";
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(seconds);
  std::vector<std::pair<Held, Held>> samples;
  int lines = 0, lost = 0, strokes = 0, unseen = 0;
  Clock::time_point nextLine = start, nextSample = start, nextStroke = start;
  printf("%6s  %-28s  %-28s\n", "s", "alice: RSS kB threads fds", "bob: RSS kB threads fds");
  while (Clock::now() < end) {
    const Clock::time_point now = Clock::now();
    if (now >= nextSample) {
      samples.push_back({HeldBy(room.alice.proc.Pid()), HeldBy(room.bob.proc.Pid())});
      const auto& [a, b] = samples.back();
      printf("%6lld  %10ld %7d %7d    %10ld %7d %7d\n",
             (long long)std::chrono::duration_cast<std::chrono::seconds>(now - start).count(), a.rssKb, a.threads,
             a.fds, b.rssKb, b.threads, b.fds);
      fflush(stdout);
      nextSample += std::chrono::seconds(30);
    }
    if (now >= nextLine) {
      Program& from = lines % 2 ? room.bob : room.alice;
      Program& to = lines % 2 ? room.alice : room.bob;
      const std::string why =
          SendChatLine(from, to, "soak line " + std::to_string(lines) + " from " + from.user + " 你好");
      if (!why.empty() && ++lost <= 3) printf("line %d: %s\n", lines, why.c_str());
      lines++;
      nextLine += std::chrono::seconds(3);
    }
    if (now >= nextStroke) {
      const std::string why = DrawStroke(room, strokes);
      if (!why.empty() && ++unseen <= 3) printf("stroke %d: %s\n", strokes, why.c_str());
      strokes++;
      nextStroke += std::chrono::seconds(6);
    }
    Breathe();
  }
  samples.push_back({HeldBy(room.alice.proc.Pid()), HeldBy(room.bob.proc.Pid())});
  printf("chat lines %d (not seen by the other: %d), board strokes %d (not seen by bob: %d)\n", lines, lost, strokes,
         unseen);
  EXPECT_EQ(0, lost);
  EXPECT_EQ(0, unseen);
  ASSERT_GE(samples.size(), 3u);
  // From a third of the way on: no thread or descriptor more, and resident
  // memory grown by less than 8 MB (the chat panes' text grows a little).
  const auto& base = samples[samples.size() / 3];
  const auto& last = samples.back();
  for (auto [who, b, l] : {std::tuple{"alice", base.first, last.first}, std::tuple{"bob", base.second, last.second}}) {
    EXPECT_LE(l.threads, b.threads) << who << "'s threads grew";
    EXPECT_LE(l.fds, b.fds) << who << "'s descriptors grew";
    EXPECT_LT(l.rssKb - b.rssKb, 8 * 1024)
        << who << "'s resident memory grew from " << b.rssKb << " kB to " << l.rssKb << " kB";
  }
}

}  // namespace
