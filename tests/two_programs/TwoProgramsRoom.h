// Two real Velmora programs in one room, for the two-program test and its
// benchmark: the demo servers (velmora-demo-servers with
// resources/demo/scenario.ini), and each user's Velmora on the SDL screen of
// an X server of its own (Xvfb, as two machines would have), with the
// virtual camera and sound devices, driven through the screen (XTest) and
// read through the program's test port (VELMORA_TEST_PORT) and the X
// server's pixels.
#pragma once

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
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

namespace twoprograms {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;  // a bound a passing run never reaches

// Control ids of the main window: the participant tree, the chat panel's
// input and pane, and the control panel's Chat button.
constexpr int IDC_PARTICIPANT_TREE = 1167, IDC_CHAT_INPUT = 1005, IDC_CHAT_PANE = 1009, IDC_CHAT_BUTTON = 1014,
              IDC_CHAT_SEND = 1006;
// The control panel's Present button and Operation and Layout popups, the whiteboard's
// board strip and the pane under it that holds the shown board.
constexpr int IDC_PRESENT_BUTTON = 1004, IDC_OPERATION_BUTTON = 1110, IDC_LAYOUT_BUTTON = 1112, IDC_BOARD_STRIP = 50000,
              IDC_BOARD_PANE = 59648;
// The control panel's Media button (a media file to share, chosen in a box)
// and its Screen button (the screen broadcast, on and off).
constexpr int IDC_MEDIA_BUTTON = 1140, IDC_SCREEN_BUTTON = 1139;

// Between tries of a condition: a short wait, so that polling two programs
// and two X servers does not take the processor from them.
inline void Breathe() { poll(nullptr, 0, 20); }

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

  // The first free display number, or with VELMORA_XVFB_DISPLAYS=FIRST-LAST
  // the first free one of that range (where other users of the machine keep
  // to numbers of their own).
  bool Start(const char* screen) {
    int first = -1, last = -1;
    if (const char* r = getenv("VELMORA_XVFB_DISPLAYS")) sscanf(r, "%d-%d", &first, &last);
    if (first < 0 || last < first) return StartOn(screen, "");
    for (int n = first; n <= last; n++)
      if (StartOn(screen, ":" + std::to_string(n))) return true;
    return false;
  }
  bool StartOn(const char* screen, const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return Fail("no pipe");
    pid = fork();
    if (pid < 0) return Fail("fork failed");
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      if (display.empty())
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
      else
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               (char*)nullptr);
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
    if (num.empty()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
      return Fail("Xvfb did not start" + (display.empty() ? "" : " on " + display));
    }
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
  // button 1 is the left, 3 the right.
  void Click(int x, int y, unsigned button = 1) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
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

inline std::string Unescaped(const std::string& s) {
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
  std::string room = "101";  // the room it logs in to
  int tone = 0;
  std::string ini;  // appended to its Velmora.ini after the room's extraIni
  Xvfb x;
  ChildProcess proc;
  int fd = -1;
  std::chrono::steady_clock::time_point in;  // when its tree first listed it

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
  // Where the tree shows a user's item, in the program's desktop points.
  bool TreeItemRect(const std::string& name, Win* item) {
    Win tree;
    if (!Find("SysTreeView32", IDC_PARTICIPANT_TREE, &tree)) return false;
    for (const std::string& l : Ask("rects " + tree.hwnd)) {
      std::istringstream in(l);
      std::string tag, text;
      Win r;
      in >> tag >> r.left >> r.top >> r.right >> r.bottom;
      if (tag != "R" || !in) continue;
      std::getline(in, text);
      if (Unescaped(text.empty() ? text : text.substr(1)) != name) continue;
      *item = r;
      return r.Width() > 0 && r.Height() > 0;
    }
    return false;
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
  int confPort = 0, webPort = 0;  // the demo's web double: 0 when it has none
  std::map<std::string, std::string> passwords;
  Program alice, bob;
  Program carol;  // comes late, in the whiteboard's row
  // Set in every program's environment besides the room's own.
  std::vector<std::pair<std::string, std::string>> extraEnv;
  // Appended to every program's Velmora.ini (whole sections).
  std::string extraIni;
  // Options of the demo servers before their scenario (--move: the chair
  // moves bob to room 102 once he has joined), and the demo's scenario
  // without its script (no scripted participant joins, presents and leaves
  // while a test runs).
  std::vector<std::string> serverOptions;
  bool withoutScript = false;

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
    std::vector<std::string> args = serverOptions;
    args.push_back(std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini");
    if (withoutScript && !WithoutScript(args.back(), tmp + "/scenario.ini")) return false;
    if (!servers.Start(std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers", args))
      return Fail("velmora-demo-servers did not start");
    std::string line = servers.WaitLine("conf-port ");
    if (line.empty()) return Fail("the demo servers printed no port: " + servers.Output());
    confPort = std::stoi(line.substr(10));
    for (std::string u; !(u = servers.WaitLine("")).empty() && u != "ready";)
      if (u.rfind("web-port ", 0) == 0)
        webPort = std::stoi(u.substr(9));
      else if (u.rfind("user ", 0) == 0) {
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
      if (!Started(*p)) return false;
      p->in = std::chrono::steady_clock::now();
    }
    return true;
  }

  // A program's window shows before its start is through: its links to the
  // screen, media, board and stream servers are asked for a moment later
  // (its log then names the focus window), and a button pressed before that
  // finds no link to use. A test acts once they are asked for, as a user
  // does a moment after the window shows.
  bool Started(Program& p) {
    if (WaitFor([&] { return p.ReadFile("log/Velmora.log").find("Focus wnd Name:") != std::string::npos; }))
      return true;
    return Fail(p.user + "'s program did not finish its start (its log names no focus window)");
  }

  // A copy of the scenario without its [Script] section.
  bool WithoutScript(std::string& scenario, const std::string& copy) {
    std::ifstream in(scenario);
    if (!in) return Fail("missing " + scenario);
    std::ofstream out(copy);
    bool script = false;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l[0] == '[') script = l.rfind("[Script]", 0) == 0;
      if (!script) out << l << "\n";
    }
    scenario = copy;
    return bool(out.flush()) || Fail("cannot write " + copy);
  }

  // A program that joins the room now, on an X server of its own.
  bool Join(Program& p) {
    if (p.password.empty()) return Fail("the demo servers named no password for " + p.user);
    if (!p.x.Start("1280x800x24")) return Fail("X server for " + p.user + ": " + p.x.why);
    if (!StartProgram(p)) return false;
    if (!WaitFor([&] { return p.TreeHas(p.user); }))
      return Fail(p.user + "'s window showed no participant tree with " + p.user + ": " + p.proc.Output());
    return Started(p);
  }

  bool StartProgram(Program& p) {
    p.home = tmp + "/home-" + p.user;
    p.port = p.home + "/test-port";
    fs::create_directories(p.home);
    fs::permissions(p.home, fs::perms::owner_all);
    for (const char* dir : {"Lng", "skins"})
      fs::create_directory_symlink(std::string(VELMORA_BIN_DIR) + "/" + dir, p.home + "/" + dir);
    // A program moved to another room starts again through roomhop, both
    // beside it.
    for (const char* file : {"Velmora", "roomhop"})
      fs::create_symlink(std::string(VELMORA_BIN_DIR) + "/" + file, p.home + "/" + file);
    // The demo's settings: its server, and prompt boxes that close by themselves.
    // VELMORA_ROOM_LANGUAGE: the language the programs show (a Lng file's
    // Language=, "Simplified Chinese" for pictures to look at).
    const char* language = getenv("VELMORA_ROOM_LANGUAGE");
    std::ofstream(p.home + "/Velmora.ini")
        << "[ClientInfo]\nport=" << confPort << "\nclientversion=6.0.0.1\nPromptSeconds=2\n"
        << (language && *language ? std::string("Language=") + language + "\n" : std::string()) << extraIni << p.ini;
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", p.x.name},
        {"VELMORA_DISPLAY", "sdl"},
        // The desktop the size of the X screen from the start.
        {"VELMORA_SCREEN", "1280x800"},
        {"VELMORA_HOME", p.home},
        {"VELMORA_CAMERA", "virtual:320x240"},
        {"VELMORA_AUDIO", "virtual:" + std::to_string(p.tone)},
        {"VELMORA_TEST_PORT", p.port},
    };
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    p.proc.TakeErrorsToo();
    p.proc.WorkIn(p.home);
    const bool started = p.proc.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", p.user, "-", p.room});
    for (auto& [k, v] : env) unsetenv(k.c_str());
    if (!started) return Fail("Velmora did not start for " + p.user);
    // The password on its standard input, never in its arguments.
    p.proc.Send(p.password);
    p.proc.CloseInput();
    return true;
  }
};

// What a virtual speaker reported hearing: the frequencies of its lines
// with a level (the seconds it heard more than silence).
inline std::vector<double> HeardFrequencies(Program& p) {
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
inline bool VideoPicture(Program& p, const std::string& of, std::vector<uint32_t>* px) {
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

// ---- steps a user takes, shared by the tests of two programs -------------------------

// Each program's X screen as a picture to look at:
// two_programs_WHAT_USER_cpCODEPAGE.png in VELMORA_SHOTS_DIR (default: the
// build's shots folder).
inline void SaveScreens(const std::string& what, std::initializer_list<Program*> programs) {
  const char* cp = getenv("VELMORA_DEFAULT_CODEPAGE");
  const char* dir = getenv("VELMORA_SHOTS_DIR");
  const std::string shots = dir && *dir ? dir : std::string(VELMORA_BIN_DIR) + "/../shots";
  fs::create_directories(shots);
  for (Program* p : programs)
    p->x.SavePng(shots + "/two_programs_" + what + "_" + p->user + "_cp" + (cp && *cp ? cp : "936") + ".png");
}

// The chat panel, opened with the control panel's Chat button when it is
// not shown.
inline bool ShowChat(Program& p) {
  Win chat, button;
  if (p.Find("RichEdit", IDC_CHAT_INPUT, &chat)) return true;
  if (!WaitFor([&] { return p.Find("Button", IDC_CHAT_BUTTON, &button); })) return false;
  int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
  p.ToScreen(x, y);
  p.x.Click(x, y);
  return WaitFor([&] { return p.Find("RichEdit", IDC_CHAT_INPUT, &chat); });
}

inline void ClickWindow(Program& p, const Win& w) {
  int x = (w.left + w.right) / 2, y = (w.top + w.bottom) / 2;
  p.ToScreen(x, y);
  p.x.Click(x, y);
}

// A window pressed again, halfway between its centre and its lower right
// corner: a second press where the first was, within the double-click time
// (the programs may answer the first press sooner), is a double click, which
// an owner-drawn button reports as BN_DOUBLECLICKED, not as a click.
inline void ClickWindowAgain(Program& p, const Win& w) {
  int x = (w.left + 3 * w.right) / 4, y = (w.top + 3 * w.bottom) / 4;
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
    // A greyed entry leaves the popup open: closed, to be tried again.
    if (!WaitFor([&] { return !p.Find("#32768", -1, &menu); }, 5000)) p.x.Key(XK_Escape);
    return WaitFor(done, 3000);
  });
}

// How many pixels are within a few steps of a colour in each channel (the
// screen codec may move a colour by a step or two).
inline int NearColour(const std::vector<uint32_t>& px, uint32_t colour) {
  int n = 0;
  for (uint32_t p : px) {
    bool near = true;
    for (int shift : {0, 8, 16})
      near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 16;
    n += near;
  }
  return n;
}

// One chat line from one program to the other's pane: typed into the
// sender's input (pointer on it first: keys go where it is), sent with
// Return. "" when the other's pane shows it, else what went wrong.
inline std::string SendChatLine(Program& from, Program& to, const std::string& line) {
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

}  // namespace twoprograms
