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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ChildProcess.h"
#include "TestWait.h"
#include "XTestInput.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 20000;  // a bound a passing run never reaches

// Control ids of the main window: the participant tree, the chat panel's
// input and pane, and the control panel's Chat button.
constexpr int IDC_PARTICIPANT_TREE = 1167, IDC_CHAT_INPUT = 1005, IDC_CHAT_PANE = 1009, IDC_CHAT_BUTTON = 1014;
// The control panel's Present button and Operation and Layout popups, the whiteboard's
// board strip and the pane under it that holds the shown board.
constexpr int IDC_PRESENT_BUTTON = 1004, IDC_OPERATION_BUTTON = 1110, IDC_LAYOUT_BUTTON = 1112, IDC_BOARD_STRIP = 50000,
              IDC_BOARD_PANE = 59648;

// Between tries of a condition: a short wait, so that polling two programs
// and two X servers does not take the processor from them.
void Breathe() { poll(nullptr, 0, 20); }

template <class Pred>
bool WaitFor(Pred&& pred, int timeoutMs = kWaitMs) {
  return veltest::WaitUntil(std::forward<Pred>(pred), timeoutMs, [] { Breathe(); });
}

// ---- an X server of its own --------------------------------------------------------

struct Xvfb {
  pid_t pid = -1;
  std::string name;  // ":N"
  Display* d = nullptr;
  std::string why;
  std::map<KeySym, KeyCode> given;  // characters beyond ASCII and their spare keys

  bool Start(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return Fail("no pipe");
    pid = fork();
    if (pid < 0) return Fail("fork failed");
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string num;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      char c = 0;
      if (poll(&p, 1, veltest::Stretched(15000)) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
      num += c;
    }
    close(fds[0]);
    if (num.empty()) return Fail("Xvfb did not start");
    name = ":" + num;
    d = XOpenDisplay(name.c_str());
    return d ? true : Fail("no connection to " + name);
  }
  bool Fail(const std::string& reason) {
    why = reason;
    return false;
  }
  ~Xvfb() {
    if (d) XCloseDisplay(d);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  // The program's SDL window (the one top-level window named "Velmora")
  // and its place on the screen.
  Window ProgramWindow(int* x = nullptr, int* y = nullptr) {
    Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, root, &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n && !found; i++) {
        char* title = nullptr;
        if (XFetchName(d, kids[i], &title) && title && strcmp(title, "Velmora") == 0) found = kids[i];
        if (title) XFree(title);
      }
      if (kids) XFree(kids);
    }
    if (found && x && y) {
      Window child;
      XTranslateCoordinates(d, found, root, 0, 0, x, y, &child);
    }
    return found;
  }

  // A user's input: the pointer and the keys, as the X server delivers them.
  void Click(int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
  }
  // The left button pressed or let go, and the pointer moved (a drag).
  void Button(bool down) {
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
  }
  void Move(int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
  }
  void Key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    XSync(d, False);
  }
  // UTF-8 text: ASCII through the keyboard's own keys, any other character
  // through a spare key given that character's keysym first (what an input
  // method's composed text would give a program).
  void Type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
      unsigned char c = (unsigned char)utf8[i];
      if (c < 0x80) {
        Key(c == ' ' ? XK_space : KeySym(c));
        i++;
        continue;
      }
      const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      unsigned cp = c & (0xFF >> (n + 1));
      for (int k = 1; k < n && i + k < utf8.size(); k++) cp = (cp << 6) | ((unsigned char)utf8[i + k] & 0x3F);
      i += size_t(n);
      KeySym sym = 0x1000000 | cp;
      // Each character keeps the key it was given: remapping a key while the
      // program may still read the last press of it gave the wrong character,
      // and a spare key never given back ran the spare keys out.
      KeyCode& spare = given[sym];
      if (!spare) {
        spare = SpareKey();
        XChangeKeyboardMapping(d, spare, 1, &sym, 1);
        XSync(d, False);
      }
      XTestFakeKeyEvent(d, spare, True, CurrentTime);
      XTestFakeKeyEvent(d, spare, False, CurrentTime);
      XSync(d, False);
    }
  }
  // A key code the keyboard map leaves without a symbol.
  KeyCode SpareKey() {
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(lo), hi - lo + 1, &per);
    KeyCode found = KeyCode(hi);
    for (int k = hi; k >= lo; k--) {
      bool empty = true;
      for (int j = 0; j < per; j++) empty = empty && map[(k - lo) * per + j] == NoSymbol;
      if (empty) {
        found = KeyCode(k);
        break;
      }
    }
    XFree(map);
    return found;
  }

  // The whole screen as a PNG, for a person to look at.
  bool SavePng(const std::string& path) {
    const int w = DisplayWidth(d, 0), h = DisplayHeight(d, 0);
    std::vector<uint32_t> px = Pixels(0, 0, w, h);
    FILE* f = px.empty() ? nullptr : fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
      png_init_io(png, f);
      png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      std::vector<png_byte> row(size_t(w) * 3);
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
          row[size_t(x) * 3] = png_byte(p >> 16), row[size_t(x) * 3 + 1] = png_byte(p >> 8),
                          row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
      }
      png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return ok;
  }

  // The screen's pixels in a rectangle (0x00RRGGBB).
  std::vector<uint32_t> Pixels(int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    if (w <= 0 || h <= 0) return out;
    XImage* im = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!im) return out;
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++) out.push_back(uint32_t(XGetPixel(im, c, r)) & 0xFFFFFF);
    XDestroyImage(im);
    return out;
  }
};

// ---- a program and its test port ------------------------------------------------

struct Win {
  std::string hwnd, parent, cls, text;
  int id = 0, left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

std::string Unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Program {
  std::string user, password, home, port;
  int tone = 0;
  Xvfb x;
  ChildProcess proc;
  int fd = -1;

  ~Program() {
    if (fd >= 0) close(fd);
  }

  // One request to the test port, its lines up to ".".
  std::vector<std::string> Ask(const std::string& request) {
    if (fd < 0) {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      snprintf(a.sun_path, sizeof a.sun_path, "%s", port.c_str());
      fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        fd = -1;
        return {};
      }
    }
    std::string line = request + "\n";
    if (write(fd, line.data(), line.size()) != ssize_t(line.size())) return Drop();
    std::string got;
    while (got != ".\n" && (got.size() < 3 || got.compare(got.size() - 3, 3, "\n.\n") != 0)) {
      pollfd p{fd, POLLIN, 0};
      char buf[8192];
      ssize_t n = poll(&p, 1, veltest::Stretched(5000)) > 0 ? read(fd, buf, sizeof buf) : -1;
      if (n <= 0) return Drop();
      got.append(buf, size_t(n));
    }
    std::vector<std::string> lines;
    std::istringstream in(got);
    for (std::string l; std::getline(in, l) && l != ".";) lines.push_back(l);
    return lines;
  }
  std::vector<std::string> Drop() {
    close(fd);
    fd = -1;
    return {};
  }

  std::vector<Win> Windows() {
    std::vector<Win> out;
    for (const std::string& l : Ask("windows")) {
      std::istringstream in(l);
      std::string tag;
      Win w;
      in >> tag >> w.hwnd >> w.parent >> w.cls >> w.id >> w.left >> w.top >> w.right >> w.bottom;
      if (tag != "W" || !in) continue;
      std::string rest;
      std::getline(in, rest);
      w.text = Unescaped(rest.empty() ? rest : rest.substr(1));
      out.push_back(w);
    }
    return out;
  }
  // The first visible window of a class (a part of its name) and control id.
  bool Find(const std::string& cls, int id, Win* found) {
    for (const Win& w : Windows())
      if (w.cls.find(cls) != std::string::npos && (id < 0 || w.id == id) && w.Width() > 0 && w.Height() > 0) {
        *found = w;
        return true;
      }
    return false;
  }
  std::vector<std::string> TreeItems() {
    Win tree;
    if (!Find("SysTreeView32", IDC_PARTICIPANT_TREE, &tree)) return {};
    std::vector<std::string> items;
    for (const std::string& l : Ask("items " + tree.hwnd))
      if (l.rfind("I ", 0) == 0) items.push_back(Unescaped(l.substr(2)));
    return items;
  }
  bool TreeHas(const std::string& name) {
    for (const std::string& item : TreeItems())
      if (item == name) return true;
    return false;
  }
  // Where the program's desktop point (x, y) is on its X server.
  void ToScreen(int& px, int& py) {
    int ox = 0, oy = 0;
    x.ProgramWindow(&ox, &oy);
    px += ox, py += oy;
  }
  std::string ReadFile(const std::string& rel) {
    std::ifstream in(home + "/" + rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// ---- the room ---------------------------------------------------------------------

struct Room {
  std::string why;  // set when the room could not be set up
  std::string tmp;
  ChildProcess servers;
  int confPort = 0;
  std::map<std::string, std::string> passwords;
  Program alice, bob;
  Program carol;  // comes late, in the whiteboard's row

  bool Fail(const std::string& reason) {
    why = reason;
    return false;
  }

  bool SetUp() {
    if (!veltest::HaveXvfb())
      return Fail(
          "Xvfb is not installed: this test shows the programs on X servers of their own "
          "(scripts/install-deps installs Xvfb)");
    const char* t = getenv("TEST_TMPDIR");
    tmp = std::string(t && *t ? t : "/tmp/") + "two_programs." + std::to_string(getpid());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::permissions(tmp, fs::perms::owner_all);
    servers.TakeErrorsToo();
    servers.WorkIn(tmp);
    if (!servers.Start(std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers",
                       {std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini"}))
      return Fail("velmora-demo-servers did not start");
    std::string line = servers.WaitLine("conf-port ");
    if (line.empty()) return Fail("the demo servers printed no port: " + servers.Output());
    confPort = std::stoi(line.substr(10));
    for (std::string u; !(u = servers.WaitLine("")).empty() && u != "ready";)
      if (u.rfind("user ", 0) == 0) {
        std::istringstream in(u.substr(5));
        std::string name, pw;
        in >> name >> pw;
        passwords[name] = pw;
      }
    alice.user = "alice", alice.tone = 440, alice.password = passwords["alice"];
    bob.user = "bob", bob.tone = 660, bob.password = passwords["bob"];
    carol.user = "carol", carol.tone = 880, carol.password = passwords["carol"];
    if (alice.password.empty() || bob.password.empty()) return Fail("the demo servers named no passwords");
    // alice first: she is in the room when bob comes.
    for (Program* p : {&alice, &bob}) {
      if (!p->x.Start("1280x800x24")) return Fail("X server for " + p->user + ": " + p->x.why);
      if (!StartProgram(*p)) return false;
      if (!WaitFor([&] { return p->TreeHas(p->user); }))
        return Fail(p->user + "'s window showed no participant tree with " + p->user + ": " + p->proc.Output());
    }
    return true;
  }

  // A program that joins the room now, on an X server of its own.
  bool Join(Program& p) {
    if (p.password.empty()) return Fail("the demo servers named no password for " + p.user);
    if (!p.x.Start("1280x800x24")) return Fail("X server for " + p.user + ": " + p.x.why);
    if (!StartProgram(p)) return false;
    if (!WaitFor([&] { return p.TreeHas(p.user); }))
      return Fail(p.user + "'s window showed no participant tree with " + p.user + ": " + p.proc.Output());
    return true;
  }

  bool StartProgram(Program& p) {
    p.home = tmp + "/home-" + p.user;
    p.port = p.home + "/test-port";
    fs::create_directories(p.home);
    fs::permissions(p.home, fs::perms::owner_all);
    for (const char* dir : {"Lng", "skins"})
      fs::create_directory_symlink(std::string(VELMORA_BIN_DIR) + "/" + dir, p.home + "/" + dir);
    // The demo's settings: its server, and prompt boxes that close by themselves.
    std::ofstream(p.home + "/Velmora.ini")
        << "[ClientInfo]\nport=" << confPort << "\nclientversion=6.0.0.1\nPromptSeconds=2\n";
    const std::vector<std::pair<const char*, std::string>> env = {
        {"DISPLAY", p.x.name},
        {"VELMORA_DISPLAY", "sdl"},
        // The desktop the size of the X screen from the start.
        {"VELMORA_SCREEN", "1280x800"},
        {"VELMORA_HOME", p.home},
        {"VELMORA_CAMERA", "virtual:320x240"},
        {"VELMORA_AUDIO", "virtual:" + std::to_string(p.tone)},
        {"VELMORA_TEST_PORT", p.port},
    };
    for (auto& [k, v] : env) setenv(k, v.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    p.proc.TakeErrorsToo();
    p.proc.WorkIn(p.home);
    const bool started = p.proc.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", p.user, "-", "101"});
    for (auto& [k, v] : env) unsetenv(k);
    if (!started) return Fail("Velmora did not start for " + p.user);
    // The password on its standard input, never in its arguments.
    p.proc.Send(p.password);
    p.proc.CloseInput();
    return true;
  }
};

Room* g_room = nullptr;

// What a virtual speaker reported hearing: the frequencies of its lines
// with a level (the seconds it heard more than silence).
std::vector<double> HeardFrequencies(Program& p) {
  std::vector<double> out;
  std::istringstream in(p.ReadFile("log/virtual-speaker.log"));
  for (std::string l; std::getline(in, l);) {
    size_t comma = l.find("dBFS, ");
    if (comma != std::string::npos) out.push_back(atof(l.c_str() + comma + 6));
  }
  return out;
}

// The picture a program shows in the window that names a user (its video
// window of that user's camera), read from its X server.
bool VideoPicture(Program& p, const std::string& of, std::vector<uint32_t>* px) {
  Win video;
  for (const Win& w : p.Windows())
    if (w.cls == "#32770" && w.text == of && w.Width() >= 32 && w.Height() >= 32) video = w;
  if (video.hwnd.empty()) return false;
  // Inside its border: the picture alone.
  int x = video.left + 4, y = video.top + 4;
  p.ToScreen(x, y);
  *px = p.x.Pixels(x, y, video.Width() - 8, video.Height() - 8);
  return !px->empty();
}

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

// The chat panel, opened with the control panel's Chat button when it is
// not shown.
bool ShowChat(Program& p) {
  Win chat, button;
  if (p.Find("RichEdit", IDC_CHAT_INPUT, &chat)) return true;
  if (!WaitFor([&] { return p.Find("Button", IDC_CHAT_BUTTON, &button); })) return false;
  int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
  p.ToScreen(x, y);
  p.x.Click(x, y);
  return WaitFor([&] { return p.Find("RichEdit", IDC_CHAT_INPUT, &chat); });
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
  const char* cp = getenv("VELMORA_DEFAULT_CODEPAGE");
  const std::string shots = std::string(VELMORA_BIN_DIR) + "/../shots";
  fs::create_directories(shots);
  for (Program* p : {&r.alice, &r.bob})
    p->x.SavePng(shots + "/two_programs_chat_" + p->user + "_cp" + (cp && *cp ? cp : "936") + ".png");
}

void TheOthersVideoWindowMoves(Room& r) {
  for (const auto& pair : {std::pair{&r.bob, "alice"}, std::pair{&r.alice, "bob"}}) {
    // Named copies, not a structured binding: clang 15 cannot capture one.
    Program* const viewer = pair.first;
    const char* const of = pair.second;
    std::vector<uint32_t> first, now;
    ASSERT_TRUE(WaitFor([&] { return VideoPicture(*viewer, of, &first); }))
        << viewer->user << " shows no video window of " << of;
    // A picture, not a fill: the camera's pattern has many colours.
    ASSERT_TRUE(WaitFor([&] {
      if (!VideoPicture(*viewer, of, &first)) return false;
      std::vector<uint32_t> sorted = first;
      std::sort(sorted.begin(), sorted.end());
      return std::unique(sorted.begin(), sorted.end()) - sorted.begin() > 50;
    })) << viewer->user
        << "'s video window of " << of << " shows no picture";
    EXPECT_TRUE(WaitFor([&] { return VideoPicture(*viewer, of, &now) && now.size() == first.size() && now != first; }))
        << viewer->user << "'s video window of " << of << " does not change";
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

void ClickWindow(Program& p, const Win& w) {
  int x = (w.left + w.right) / 2, y = (w.top + w.bottom) / 2;
  p.ToScreen(x, y);
  p.x.Click(x, y);
}

// Chooses an entry of a control panel popup by the keyboard: the popup's
// last entry, then `up` entries above it; true once `done` holds. Tried
// again while it does not (an entry is greyed until a right arrives).
template <class Done>
bool PopupEntry(Program& p, int button, int up, Done&& done) {
  Win b, menu;
  return WaitFor([&] {
    if (!p.Find("Button", button, &b)) return false;
    ClickWindow(p, b);
    if (!WaitFor([&] { return p.Find("#32768", -1, &menu); }, 5000)) return false;
    p.x.Key(XK_End);
    for (int k = 0; k < up; k++) p.x.Key(XK_Up);
    p.x.Key(XK_Return);
    WaitFor([&] { return !p.Find("#32768", -1, &menu); }, 5000);
    return WaitFor(done, 3000);
  });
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
  const char* cp = getenv("VELMORA_DEFAULT_CODEPAGE");
  const std::string shots = std::string(VELMORA_BIN_DIR) + "/../shots";
  fs::create_directories(shots);
  for (Program* p : {&r.alice, &r.carol})
    p->x.SavePng(shots + "/two_programs_board_" + p->user + "_cp" + (cp && *cp ? cp : "936") + ".png");
  EXPECT_TRUE(shown) << "carol's board shows " << same << " of the stroke's " << Ink(drawn) << " pixels";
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
      for (Program* q : {&r.alice, &r.bob, &r.carol})
        if (!q->password.empty())
          EXPECT_EQ(std::string::npos, text.find(q->password)) << e.path() << " holds " << q->user << "'s password";
    }
    EXPECT_GT(files, 0) << p->user << " wrote no log";
  }
}

const Row kRows[] = {
    {"BothTreesListBoth", BothTreesListBoth},
    {"ChatLineReachesTheOthersPane", ChatLineReachesTheOthersPane},
    {"TheOthersVideoWindowMoves", TheOthersVideoWindowMoves},
    {"TheMicrophonesToneReachesTheOthersSpeaker", TheMicrophonesToneReachesTheOthersSpeaker},
    // carol joins here, after alice opened her second board.
    {"WhiteboardStrokeOnTheSecondBoardReachesALateJoiner", WhiteboardStrokeOnTheSecondBoardReachesALateJoiner},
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

// One chat line from one program to the other's pane: typed into the
// sender's input (pointer on it first: keys go where it is), sent with
// Return. "" when the other's pane shows it, else what went wrong.
std::string SendChatLine(Program& from, Program& to, const std::string& line) {
  Win input;
  if (!from.Find("RichEdit", IDC_CHAT_INPUT, &input)) return from.user + "'s chat input is not shown";
  int x = (input.left + input.right) / 2, y = (input.top + input.bottom) / 2;
  from.ToScreen(x, y);
  from.x.Click(x, y);
  from.x.Type(line);
  if (!WaitFor([&] { return from.Find("RichEdit", IDC_CHAT_INPUT, &input) && input.text == line; })) {
    const std::string held = input.text;
    for (size_t i = 0; i < held.size(); i++) from.x.Key(XK_BackSpace);  // the next line starts empty
    return from.user + "'s input holds [" + held + "], not the typed line";
  }
  from.x.Key(XK_Return);
  Win pane;
  if (WaitFor([&] { return to.Find("RichEdit", IDC_CHAT_PANE, &pane) && pane.text.find(line) != std::string::npos; }))
    return "";
  return to.user + "'s pane does not show [" + line + "]; it ends [" +
         pane.text.substr(pane.text.size() > 300 ? pane.text.size() - 300 : 0) + "]";
}

// Two logged-in programs for VELMORA_SOAK_SECONDS (600 by default): a chat
// line every three seconds, each way in turn; every 30 s what each program
// holds is printed. Memory, threads and descriptors must stay flat from the
// end of the first third on. (Board strokes between two programs wait for
// the whiteboard row above.)
TEST(TwoProgramsSoak, DISABLED_ChatForTenMinutes) {
  const char* env = getenv("VELMORA_SOAK_SECONDS");
  const int seconds = env && atoi(env) > 0 ? atoi(env) : 600;
  Room room;
  ASSERT_TRUE(room.SetUp()) << room.why;
  ASSERT_TRUE(ShowChat(room.alice)) << "alice's chat panel does not open";
  ASSERT_TRUE(ShowChat(room.bob)) << "bob's chat panel does not open";
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(seconds);
  std::vector<std::pair<Held, Held>> samples;
  int lines = 0, lost = 0;
  Clock::time_point nextLine = start, nextSample = start;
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
    Breathe();
  }
  samples.push_back({HeldBy(room.alice.proc.Pid()), HeldBy(room.bob.proc.Pid())});
  printf("chat lines %d (not seen by the other: %d)\n", lines, lost);
  EXPECT_EQ(0, lost);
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
