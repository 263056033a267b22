// The ends of a flow as two real programs meet them: a screen broadcast and
// a shared media file that end while the viewer shows them in a main area
// he picked himself (nobody presents, so no presenter's layout moves his
// area), and a participant the chair moves to another room. The programs,
// their X servers and the demo servers are those of TwoProgramsRoom.h.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MediaFixture.h"
#include "TwoProgramsRoom.h"

namespace {

using namespace twoprograms;

// ---- a viewer's own main area ------------------------------------------------------

// The Layout popup's "Main area: ..." entries, counted up from its end.
constexpr int kMainAreaMediaUp = 6, kMainAreaScreenUp = 7;
// The name field of the box that opens a file.
constexpr int kFileNameEdit = 0x480;

// The screen broadcast's view, shown.
bool ScreenView(Program& p, Win* view) { return p.Find("DeskShareView", -1, view); }

// A program's shown windows, one a line, for a failure's message.
std::string Listed(Program& p) {
  std::string s;
  for (const Win& w : p.Windows())
    s += w.cls + " " + std::to_string(w.id) + " " + std::to_string(w.left) + "," + std::to_string(w.top) + " " +
         std::to_string(w.Width()) + "x" + std::to_string(w.Height()) + " [" + w.text + "]\n";
  return s;
}

class AViewersOwnMainArea : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    room = new Room;
    room->withoutScript = true;
    room->SetUp();
  }
  static void TearDownTestSuite() {
    const std::string tmp = room->tmp;
    delete room;
    room = nullptr;
    if (!tmp.empty() && !testing::UnitTest::GetInstance()->Failed()) fs::remove_all(tmp);
  }
  void SetUp() override { ASSERT_TRUE(room->why.empty()) << room->why; }
  static Room* room;
};
Room* AViewersOwnMainArea::room = nullptr;

// A window of the test's own on a program's X screen, in a colour nothing
// else shows, over the program (what a broadcast of that screen carries).
struct Patch {
  Display* d;
  Window w;
  Patch(Xvfb& x, int left, int top, int width, int height, uint32_t colour) : d(x.d) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = colour;
    w = XCreateWindow(d, DefaultRootWindow(d), left, top, unsigned(width), unsigned(height), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    XSync(d, False);
  }
  ~Patch() {
    XDestroyWindow(d, w);
    XSync(d, False);
  }
};

// alice, the chair, broadcasts her screen without presenting; bob puts the
// broadcast in his main area himself. When she stops, his main area lets go
// of her last picture.
TEST_F(AViewersOwnMainArea, TheBroadcastsEndTakesItsLastPictureOutOfIt) {
  constexpr uint32_t kMark = 0xFF00FF;
  constexpr int kShown = 5000;  // pixels of the mark: more than a stray few
  Program& a = room->alice;
  Program& b = room->bob;
  const int w = DisplayWidth(b.x.d, 0), h = DisplayHeight(b.x.d, 0);
  auto his = [&] { return NearColour(b.x.Pixels(0, 0, w, h), kMark); };
  ASSERT_EQ(0, his()) << "bob's screen shows the mark before";
  // The mark over alice's main area, clear of her control panel.
  Patch mark(a.x, 300, 200, 400, 300, kMark);
  Win button, view;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_SCREEN_BUTTON, &button); }));
  ClickWindow(a, button);
  // The entry is greyed until bob's program has heard of the broadcast.
  ASSERT_TRUE(PopupEntry(b, IDC_LAYOUT_BUTTON, kMainAreaScreenUp, [&] { return his() >= kShown; }))
      << "bob's main area does not show alice's broadcast: " << his() << " pixels of the mark";
  SaveScreens("ends_broadcast", {&a, &b});
  ClickWindowAgain(a, button);
  int left = 0;
  EXPECT_TRUE(WaitFor([&] { return (left = his()) == 0 && !ScreenView(b, &view); }))
      << "bob's main area keeps alice's last picture after the broadcast ended (" << left << " pixels)\n"
      << Listed(b);
  SaveScreens("ends_broadcast_ended", {&a, &b});
}

// The large dialogs a program shows (its main area's windows among them;
// the media window, a dialog as large as the area, shows no controls on the
// receiving side).
std::vector<std::string> LargeDialogs(Program& p) {
  std::vector<std::string> out;
  for (const Win& w : p.Windows())
    if (w.cls == "#32770" && w.Width() >= 300 && w.Height() >= 200) out.push_back(w.hwnd);
  return out;
}
bool Shown(Program& p, const std::string& hwnd, Win* win = nullptr) {
  for (const Win& w : p.Windows())
    if (w.hwnd == hwnd && w.Width() > 0 && w.Height() > 0) {
      if (win) *win = w;
      return true;
    }
  return false;
}

// alice, the chair, plays a media file to the room without presenting (the
// Media button, a file named in its box); bob puts the shared media in his
// main area himself and sees it play. When she stops, his main area lets go
// of the media window (it stayed, an empty frame).
TEST_F(AViewersOwnMainArea, TheMediaFilesEndTakesItsFrameOutOfIt) {
  Program& a = room->alice;
  Program& b = room->bob;
  // A clip longer than the case (it never ends by itself meanwhile), in
  // alice's folder, where her box opens (its name typed: plain keys).
  const std::string clip = "clip.avi";
  mediafixture::Clip c;
  c.seconds = 60;
  std::string error;
  ASSERT_TRUE(mediafixture::Write(a.home + "/" + clip, c, &error)) << a.home << "/" << clip << ": " << error;
  Win button, name;
  ASSERT_TRUE(WaitFor([&] { return a.Find("Button", IDC_MEDIA_BUTTON, &button); }));
  ClickWindow(a, button);
  ASSERT_TRUE(WaitFor([&] { return a.Find("Edit", kFileNameEdit, &name); })) << "the Media button opens no box";
  ClickWindow(a, name);
  a.x.Type(clip);
  ASSERT_TRUE(WaitFor([&] { return a.Find("Edit", kFileNameEdit, &name) && name.text == clip; }))
      << "the box's name field holds [" << name.text << "]";
  a.x.Key(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !a.Find("Edit", kFileNameEdit, &name); })) << "the box stays";
  // bob's pick shows a window that was not there before: the media's.
  const std::vector<std::string> before = LargeDialogs(b);
  std::string media;
  auto mediaShown = [&] {
    for (const std::string& h : LargeDialogs(b))
      if (std::find(before.begin(), before.end(), h) == before.end()) media = h;
    return !media.empty();
  };
  ASSERT_TRUE(PopupEntry(b, IDC_LAYOUT_BUTTON, kMainAreaMediaUp, mediaShown))
      << "bob's main area shows no media window\n"
      << Listed(b);
  // It plays: a picture of many colours that changes.
  Win frame;
  std::vector<uint32_t> first, now;
  auto picture = [&](std::vector<uint32_t>* px) {
    if (!Shown(b, media, &frame)) return false;
    int x = frame.left + 8, y = frame.top + 8;
    b.ToScreen(x, y);
    *px = b.x.Pixels(x, y, frame.Width() - 16, frame.Height() - 16);
    std::vector<uint32_t> sorted = *px;
    std::sort(sorted.begin(), sorted.end());
    return std::unique(sorted.begin(), sorted.end()) - sorted.begin() > 50;
  };
  ASSERT_TRUE(WaitFor([&] { return picture(&first); })) << "bob's media window shows no picture";
  // (a window laid out again meanwhile starts the comparison over)
  EXPECT_TRUE(WaitFor([&] {
    if (!picture(&now)) return false;
    if (now.size() != first.size()) first = now;
    return now != first;
  })) << "bob's media window shows a picture that does not move";
  SaveScreens("ends_media", {&a, &b});
  ClickWindowAgain(a, button);
  EXPECT_TRUE(WaitFor([&] { return !Shown(b, media); }))
      << "bob's main area keeps the media window after the share stopped\n"
      << Listed(b);
  SaveScreens("ends_media_ended", {&a, &b});
}

// ---- a participant the chair moves ----------------------------------------------------

// The process that answers on a program's test port now.
pid_t PortPid(Program& p) {
  if (p.Ask("windows").empty() || p.fd < 0) return -1;
  ucred cred{};
  socklen_t n = sizeof cred;
  return getsockopt(p.fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) == 0 ? cred.pid : -1;
}

// The test's children it did not start itself: processes its programs
// started and left behind (the test is their reaper), by name, alive.
std::vector<pid_t> Adopted(const std::vector<pid_t>& started, const std::string& name = "") {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const pid_t pid = atoi(e.path().filename().c_str());
    if (pid <= 0 || std::find(started.begin(), started.end(), pid) != started.end()) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')'), open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != getpid()) continue;
    if (name.empty() || (stat.substr(open + 1, close - open - 1) == name && state != 'Z')) out.push_back(pid);
  }
  return out;
}

// Ends and collects what the room's programs left behind, before the room
// itself ends.
struct EndAdopted {
  Room& r;
  std::vector<pid_t> Started() {
    return {r.servers.Pid(), r.alice.proc.Pid(), r.bob.proc.Pid(), r.carol.proc.Pid(),
            r.alice.x.pid,   r.bob.x.pid,        r.carol.x.pid};
  }
  ~EndAdopted() {
    const std::vector<pid_t> left = Adopted(Started());
    for (pid_t pid : left) kill(pid, SIGTERM);
    for (pid_t pid : left) {
      int status = 0;
      if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
  }
};

// The chair moves bob to room 102, as scripts/run move does (the demo
// servers' --move: five seconds after he joined); his program ends and
// starts again there through roomhop. carol is in room 102 from the start.
// bob's new program lists the new room's participants only, alice's tree
// loses him, and his chat reaches carol but not alice.
TEST(AMovedParticipant, IsInTheNewRoomOnly) {
  // The program roomhop starts again becomes the test's own child.
  ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  // The room's folder (logs, homes) stays for a look when the case failed.
  struct Folder {
    std::string path;
    ~Folder() {
      if (!path.empty() && !testing::Test::HasFailure()) fs::remove_all(path);
    }
  } folder;
  Room r;
  r.withoutScript = true;
  r.serverOptions = {"--move"};
  r.carol.room = "102";
  EndAdopted ending{r};
  const bool up = r.SetUp();
  folder.path = r.tmp;
  ASSERT_TRUE(up) << r.why;
  const pid_t first = r.bob.proc.Pid();
  ASSERT_TRUE(r.Join(r.carol)) << r.why;
  // bob's new program, in the new room, once roomhop has gone.
  pid_t again = -1;
  auto inNewRoom = [&] {
    for (const Win& w : r.bob.Windows())
      if (w.cls == "Static" && w.text.find("Weekly Planning") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        again = PortPid(r.bob);
        return again > 0 && again != first && inNewRoom() && r.bob.TreeHas("bob") &&
               Adopted(ending.Started(), "roomhop").empty();
      },
      60000))
      << "bob's program does not come back in Weekly Planning: " << r.bob.proc.Output();
  // carol's tree lists him: the servers have told the new room of him.
  ASSERT_TRUE(WaitFor([&] { return r.carol.TreeHas("bob") && r.bob.TreeHas("carol"); }))
      << "carol's tree: " << testing::PrintToString(r.carol.TreeItems())
      << "\nbob's tree: " << testing::PrintToString(r.bob.TreeItems());
  // His chat reaches carol, twice in turn: time for a line that went to
  // alice too to reach her pane.
  ASSERT_TRUE(ShowChat(r.alice) && ShowChat(r.carol) && ShowChat(r.bob)) << "a chat panel does not open";
  const std::string lines[] = {"Bob from Weekly Planning", "Bob again from Weekly Planning"};
  for (const std::string& line : lines) ASSERT_EQ("", SendChatLine(r.bob, r.carol, line));
  SaveScreens("moved", {&r.alice, &r.bob, &r.carol});
  const std::vector<std::string> his = r.bob.TreeItems(), hers = r.alice.TreeItems();
  for (const std::string& item : his)
    EXPECT_TRUE(item != "alice" && item.find("(demo)") == std::string::npos)
        << "bob's tree in Weekly Planning lists " << item << " of Project Aurora: " << testing::PrintToString(his);
  EXPECT_EQ(0, std::count(hers.begin(), hers.end(), "bob"))
      << "alice's tree still lists bob: " << testing::PrintToString(hers);
  Win pane;
  ASSERT_TRUE(r.alice.Find("RichEdit", IDC_CHAT_PANE, &pane));
  for (const std::string& line : lines)
    EXPECT_EQ(std::string::npos, pane.text.find(line)) << "bob's line reached alice in Project Aurora: " << line;
}

}  // namespace
