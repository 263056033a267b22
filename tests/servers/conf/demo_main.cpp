// velmora-demo-servers: the conference-server double with the media pair,
// the file, share, screen and whiteboard data doubles its conference information names, set up from a scenario
// file, on loopback ports. Prints "conf-port <n>", the users, then "ready";
// runs until SIGTERM or SIGINT. With --move the chair moves bob to another
// room once he has joined (the scenario's [MoveScript]). With --conf-port N
// the conference double listens on N where it is free (an installed
// program's Velmora.ini names its port: a velmora: link from the demo's page
// reaches the demo from it), else on any port, with a word on stderr.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "DataServerDouble.h"
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConfServerDouble.h"
#include "FileServerDouble.h"
#include "MediaServerDouble.h"
#include "ShareServerDouble.h"
#include "ScreenServerDouble.h"
#include "DemoScenario.h"
#include "WebServerDouble.h"

namespace {

using demoscenario::Split;

// One entry of a document list: kind (1 whiteboard, 0 web), 16-byte ids
// filled with one byte, type (1 folder, 2 file), the parent's id byte (0:
// none), the name and the location.
std::vector<uint8_t> DocEntry(uint8_t kind, uint8_t id, uint8_t type, uint8_t parent, const std::string& name,
                              const std::string& location = "") {
  std::vector<uint8_t> e(49, 0);
  e[0] = kind;
  memset(&e[1], id, 16);
  e[17] = type;
  e[18] = 3;
  if (parent) memset(&e[22], parent, 16);
  e[47] = uint8_t(name.size());
  e[48] = uint8_t(location.size());
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), location.begin(), location.end());
  return e;
}
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

volatile sig_atomic_t g_stop = 0;
int g_stopPipe[2] = {-1, -1};  // written by the stop signal, so that a wait ends at once
void OnSignal(int) {
  g_stop = 1;
  const char c = 1;
  if (write(g_stopPipe[1], &c, 1) < 0) {
  }
}
// Waits up to ms for a stop; true once stopping.
bool StopWithin(int ms) {
  pollfd p{g_stopPipe[0], POLLIN, 0};
  if (!g_stop && ms > 0) poll(&p, 1, ms);
  return g_stop;
}

// Fields from the n-th on, joined again (a chat text may hold commas).
std::string value_after(const std::vector<std::string>& f, size_t n) {
  std::string out;
  for (size_t i = n; i < f.size(); i++) out += (i > n ? "," : "") + f[i];
  return out;
}

// A chat record (type 257) to everybody: a colour, then the text as
// UTF-16LE with its NUL unit (the text is UTF-8; characters beyond the
// basic plane are left out).
std::vector<BYTE> ChatRecord(const std::string& text) {
  std::vector<BYTE> out = {0, 0, 0x80, 0};  // dark blue
  auto unit = [&](unsigned u) {
    out.push_back(BYTE(u));
    out.push_back(BYTE(u >> 8));
  };
  for (size_t i = 0; i < text.size() && out.size() < 4 + 2 * 1999;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    unsigned u = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : 0;
    for (int k = 1; k < n && i + k < text.size(); k++) u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (n < 4) unit(u);
    i += size_t(n);
  }
  unit(0);
  return out;
}

// [Script]: at the given second after the first login a demo participant
// acts in the room of that login: "join,<id>,<name>", "speak,<id>" (gets the floor), "chat,<id>,<text>"
// (to everybody), "present,<id>", "stop,<id>" (stops presenting and
// speaking), "leave,<id>". Runs until its end or the stop signal.
// "transfer,<user id>,<room>,<chair id>[,<seconds>]": the chair's
// conference transfer record (768 bytes, type 272) moving that user to the
// room on this server, with the user's own name and password; sent once the
// user has been connected for that many seconds (0 when not given). Only
// the room-move demo (--move) has one: its steps come from [MoveScript].
std::vector<BYTE> TransferRecord(const demoscenario::Scenario& sc, WORD userId, const std::string& room) {
  std::vector<BYTE> rec(768, 0);
  auto put = [&](size_t at, size_t width, const std::string& text) {
    memcpy(&rec[at], text.data(), std::min(text.size(), width - 1));
  };
  auto section = [&](const char* name) {
    static const std::vector<std::pair<std::string, std::string>> none;
    auto it = sc.find(name);
    return it == sc.end() ? none : it->second;
  };
  for (auto& [id, value] : section("Rooms"))
    if (id == room) {
      put(0, 64, Split(value, ',')[0]);
      put(512, 256, "The chair moves you to " + Split(value, ',')[0] + ".");
    }
  put(64, 256, "127.0.0.1");
  put(320, 64, room);
  for (auto& [name, value] : section("Users")) {
    auto f = Split(value, ',');
    if (f.size() >= 2 && WORD(std::stoi(f[1])) == userId) {
      put(384, 64, name);
      put(448, 64, f[0]);
    }
  }
  return rec;
}

// A transfer waits for its user on a thread of its own (kept in `waiting`),
// so that the steps after it keep their times.
void Transfer(confdouble::ConfServerDouble& conf, const demoscenario::Scenario& sc, std::vector<std::string> f, int at) {
  const WORD id = WORD(std::stoi(f[1]));
  // Waits for the user (scripts/run --join) to be in the room, then leaves
  // him there for the given seconds.
  while (!conf.IsConnected(id))
    if (StopWithin(200)) return;
  if (f.size() >= 5 && StopWithin(std::max(0, std::atoi(f[4].c_str())) * 1000)) return;
  std::vector<BYTE> rec = TransferRecord(sc, id, f[2]);
  while (!conf.RelayFrom(WORD(std::stoi(f[3])), id, 272, rec))
    if (StopWithin(500)) return;
  printf("script %d transfer %u\n", at, id);
  fflush(stdout);
}

void RunScript(confdouble::ConfServerDouble& conf, const demoscenario::Scenario& sc,
               const std::vector<std::pair<std::string, std::string>>& script, WORD node,
               std::vector<std::thread>& waiting) {
  std::vector<std::pair<int, std::vector<std::string>>> steps;
  for (auto& [at, value] : script) {
    auto f = Split(value, ',');
    if (f.size() >= 2) steps.emplace_back(std::stoi(at), f);
  }
  std::stable_sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.first < b.first; });
  while (!g_stop && !conf.WaitForLoggedIn(1, 200)) {
  }
  const std::vector<BYTE> login = conf.LastRequest(CMD_REQ_LOGIN);
  const DWORD room =
      login.size() >= 15 ? DWORD(login[11] | login[12] << 8 | login[13] << 16 | DWORD(login[14]) << 24) : 0;
  printf("script started\n");
  fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  for (auto& [at, f] : steps) {
    const auto due = start + std::chrono::seconds(at);
    for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now())
      if (StopWithin(int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1)) return;
    if (g_stop) return;
    const WORD id = WORD(std::stoi(f[1]));
    const std::string& what = f[0];
    const std::string text = f.size() > 2 ? value_after(f, 2) : std::string();
    if (what == "join") {
      ST_USER_INFO u{};
      u.wUserID = id;
      strncpy(u.szUserName, text.c_str(), sizeof u.szUserName - 1);
      u.bUserType = 1;
      memcpy(u.bReserved1, &node, 2);
      u.device.bHasAudio = 1;
      conf.JoinRosterUser(u, room);
    } else if (what == "speak") {
      conf.SetRosterSpeak(id, 2);
    } else if (what == "chat") {
      conf.RelayFrom(id, 0, 257, ChatRecord(text));
    } else if (what == "present") {
      conf.SetRosterLeading(id, 2);
    } else if (what == "stop") {
      conf.SetRosterLeading(id, 0);
      conf.SetRosterSpeak(id, 0);
    } else if (what == "leave") {
      conf.LeaveRosterUser(id);
    } else if (what == "transfer" && f.size() >= 4) {
      // The stop signals stay for the main thread's wait.
      sigset_t stops, before;
      sigemptyset(&stops);
      sigaddset(&stops, SIGTERM);
      sigaddset(&stops, SIGINT);
      pthread_sigmask(SIG_BLOCK, &stops, &before);
      waiting.emplace_back(Transfer, std::ref(conf), std::cref(sc), f, at);
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      continue;
    }
    printf("script %d %s %u\n", at, what.c_str(), id);
    fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --move: the room-move demo, whose [MoveScript] steps join [Script]'s.
  bool move = false;
  long confPort = 0;
  for (; argc > 2; argv++, argc--) {
      char* end = nullptr;
      if (strcmp(argv[1], "--move") == 0) {
          move = true;
      } else if (argc > 3 && strcmp(argv[1], "--conf-port") == 0 && (confPort = strtol(argv[2], &end, 10)) > 0 &&
                 confPort < 65536 && *end == '\0') {
          argv++, argc--;
      } else {
          break;
      }
  }
  if (argc != 2) {
      fprintf(stderr, "usage: velmora-demo-servers [--move] [--conf-port N] <scenario.ini>\n");
      return 2;
  }
  if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    perror("velmora-demo-servers: pipe");
    return 1;
  }
  // The stop signals are taken by the main thread alone, which waits for
  // them: the servers' threads, started with them blocked, keep them blocked
  // (one waiting for a connection for ever may not run a handler at once:
  // ThreadSanitizer runs it only at the thread's next call into the C
  // library). One that comes before the handlers are set waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  auto sc = demoscenario::Read(argv[1]);
  if (sc["Users"].empty() || sc["Rooms"].empty()) {
    fprintf(stderr, "velmora-demo-servers: %s has no users or no rooms\n", argv[1]);
    return 2;
  }
  confdouble::ConfServerDouble conf;
  // The media pair (control and stream doubles wired to each other) checks
  // the access value the conference information hands the clients, and
  // has an owner send only while somebody receives.
  mediadouble::MediaServers media;
  filedouble::FileServerDouble files;
  sharedouble::ShareServerDouble share;
  CONFERENCE_INFO& info = conf.ConfInfo();
  std::string error;
  if (!demoscenario::Apply(sc, conf, &error)) {
    fprintf(stderr, "velmora-demo-servers: %s\n", error.c_str());
    return 2;
  }
  uint16_t mediaPort = media.Start(info.GwAVPwd) ? media.control.Port() : 0;
  media.control.SetSendWhileReceived(true);
  uint16_t filePort = files.Start(), sharePort = share.Start();
  // The whiteboard data server: the main window's whiteboard logs in here.
  datadouble::DataServerDouble data;
  uint16_t dataPort = data.Start();
  // Board page files go to the file-server double.
  data.SetFileServerPort(filePort);
  if (dataPort) {
    strncpy(info.OrvDATASrvIP, "127.0.0.1", sizeof info.OrvDATASrvIP - 1);
    info.GDATASrvPort = dataPort;
  }
  // The web pages of the demo's web document, and the document lists: a
  // whiteboard folder with a document, and a web document on the web double.
  webdouble::WebServerDouble web;
  uint16_t webPort = web.Start() ? web.Port() : 0;
  data.SetList(1, DocEntry(1, 1, 1, 0, "Decks") + DocEntry(1, 2, 2, 1, "Quarterly notes"));
  if (webPort)
    data.SetList(0, DocEntry(0, 3, 2, 0, "Quarterly review", "127.0.0.1:" + std::to_string(webPort)));
  // A page with a velmora: link that logs the first demo user in to room 101
  // through the desktop's link handler (velmora-weblaunch).
  if (webPort && !sc["Users"].empty()) {
    const auto& [user, value] = *sc["Users"].begin();
    const std::string param = "127.0.0.1%20" + user + "%20" + Split(value, ',')[0] + "%20101";
    web.Serve("/join.htm", "text/html",
              "<html><head><title>Join the demo conference</title></head><body><h1>Join the demo conference</h1>"
              "<p><a href=\"velmora:run?app=Velmora&amp;param=" + param + "\">Join room 101 as " + user +
              "</a></p></body></html>");
  }
  // The screen server: every participant logs in with a key of its own
  // (the conference's mixed with the user id), and a viewer must name the
  // broadcaster's; remote assistance two ports above the broadcasts.
  screendouble::ScreenServerDouble screen;
  const DWORD screenBase = info.GwScrnPwd;
  screen.SetKeyOf([screenBase](uint16_t id) { return confdouble::ScreenKeyOf(screenBase, id); });
  uint16_t screenPort = screen.Start();
  if (screenPort) {
    strncpy(info.OrvSrnSrvIP, "127.0.0.1", sizeof info.OrvSrnSrvIP - 1);
    info.OrvSrnSrvPT = screenPort;
  }
  if (mediaPort) info.OrvAVSrvPort = mediaPort;
  if (filePort) info.GFTPSrvPort = filePort;
  // The update offer: a client whose version differs fetches the installer
  // (a path relative to the folder the servers run in) from the file double.
  std::string installerPath;
  for (auto& [key, value] : sc["Update"])
    if (key == "Installer") installerPath = value;
  std::ifstream installer(installerPath, std::ios::binary);
  if (filePort && !installerPath.empty() && installer) {
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(installer)), std::istreambuf_iterator<char>());
    ST_UPDATE_SERVER offer{};
    offer.bUpdate = 1;
    strncpy(offer.szIP, "127.0.0.1", sizeof offer.szIP - 1);
    offer.wPort = filePort;
    offer.dwConfID = 1;
    offer.dwFilePwd = 0;
    filedouble::FileId fileId{};
    for (size_t i = 0; i < fileId.size(); ++i) fileId[i] = uint8_t(0x60 + i);
    for (auto& [key, value] : sc["Update"]) {
      if (key == "ConfID") offer.dwConfID = DWORD(std::stoul(value));
      if (key == "FilePassword") offer.dwFilePwd = DWORD(std::stoul(value));
    }
    static_assert(sizeof offer.FileID == 16);
    memcpy(offer.FileID, fileId.data(), 16);
    files.PutFile(offer.dwConfID, fileId, 1, bytes);
    conf.AddUpdateOffer(offer);
    printf("update-offer %s\n", installerPath.c_str());
  }
  // The media-share (stream) server: the main window's stream login goes here.
  if (sharePort) info.GwMdaSrvPort = sharePort;
  conf.SetPort(WORD(confPort));
  WORD port = conf.Start();
  if (!port && confPort) {
      conf.SetPort(0);
      port = conf.Start();
      if (port)
          fprintf(
              stderr,
              "velmora-demo-servers: port %ld is taken; the conference double listens on %u: a velmora: link reaches "
              "it only from a Velmora whose Velmora.ini says port=%u\n",
              confPort, unsigned(port), unsigned(port));
  }
  if (!port) {
    fprintf(stderr, "velmora-demo-servers: the conference-server double could not start\n");
    return 1;
  }
  // Stopping is answered from here on: whoever reads "ready" may send SIGTERM at once.
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  printf("conf-port %u\nmedia-port %u\nfile-port %u\nshare-port %u\ndata-port %u\n", port, mediaPort, filePort,
         sharePort, dataPort);
  printf("screen-port %u\n", screenPort);
  printf("web-port %u\n", unsigned(webPort));
  printf("assist-port %u\n", unsigned(screen.AssistPort()));
  for (auto& [name, value] : sc["Users"]) printf("user %s %s\n", name.c_str(), Split(value, ',')[0].c_str());
  for (auto& [key, value] : sc["Server"])
    if (key == "ChairPassword") printf("chair-password %s\n", value.c_str());
  printf("ready\n");
  fflush(stdout);

  // The room of the first login: where scripts/run --join puts a joiner.
  while (!g_stop && !conf.WaitForLoggedIn(1, 200)) {
  }
  const std::vector<BYTE> login = conf.LastRequest(CMD_REQ_LOGIN);
  if (!g_stop && login.size() >= 15) {
    DWORD room = 0;
    memcpy(&room, &login[11], 4);
    printf("first-room %u\n", unsigned(room));
    fflush(stdout);
  }
  auto script = sc["Script"];
  if (move) script.insert(script.end(), sc["MoveScript"].begin(), sc["MoveScript"].end());
  std::vector<std::thread> waiting;
  if (!script.empty()) RunScript(conf, sc, script, info.wMCUID, waiting);
  // A stop that comes between the test and the wait is kept for the wait.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, &before);
  while (!g_stop) sigsuspend(&before);
  for (std::thread& t : waiting) t.join();
  conf.Stop();
  files.Stop();
  share.Stop();
  screen.Stop();
  data.Stop();
  web.Stop();
  return 0;
}
