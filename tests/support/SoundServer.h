// A desktop sound server of the test's own: PipeWire with its PulseAudio
// protocol and WirePlumber's linking policy, on a socket in a fresh folder,
// with null sinks and sources in place of sound cards, gone with the object.
//
// Each null device runs on its own clock, as a sound card does: the one a
// stream is linked to drives its part of the graph with a timer, one
// quantum (the server's period, set by what its streams ask for) at a
// time. Nothing of the user's is reached: the folder holds the server's
// sockets, settings and state; its D-Bus and its devices' monitors are off.
//
//   SoundServer server({{"speaker", SoundServer::kSink}, {"microphone", SoundServer::kSource}});
//   if (!server.ok()) ... server.why (missing: the package to install)
//   server.UseFromHere();  // PULSE_SERVER and SDL_AUDIODRIVER of this process
//   PULSE_SINK=speaker / PULSE_SOURCE=microphone pick a device for the default;
//   a sink's monitor, as a source, is "<sink>.monitor".
//   server.Hold(); ... server.Resume();  // a machine too busy to run it
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "TestWait.h"

class SoundServer {
 public:
  enum Kind { kSink, kSource };
  struct Device {
    std::string name;
    Kind kind = kSink;
  };

  explicit SoundServer(std::vector<Device> devices = {{"speaker", kSink}, {"microphone", kSource}})
      : m_devices(std::move(devices)) {
    for (const char* exe : {"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/pw-metadata"})
      if (access(exe, X_OK) != 0) {
        missing = true;
        why = std::string(exe) + " is missing (scripts/install-deps installs pipewire, pipewire-pulse and wireplumber)";
        return;
      }
    // A short folder: a socket's path has at most 107 bytes.
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    if (base.size() > 60) base = "/tmp";
    std::string tmpl = base + "/velmora-sound-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      why = "no folder for the sound server in " + base;
      return;
    }
    dir = tmpl;
    pulseServer = "unix:" + dir + "/native";
    WriteSettings();
    Env env(this);
    m_server.TakeErrorsToo();
    if (!m_server.Start("/usr/bin/pipewire", {"-c", dir + "/pipewire.conf"})) {
      why = "pipewire does not start";
      return;
    }
    // The policy connects once, at its start: only after the server listens.
    if (!veltest::WaitUntil([&] { return Ended() || (Listens(dir + "/pipewire-0") && Listens(dir + "/native")); },
                            30000) ||
        Ended()) {
      cannotRun = Ended();
      why = "pipewire did not listen on its sockets: " + m_server.Output();
      return;
    }
    m_policy.TakeErrorsToo();
    if (!m_policy.Start("/usr/bin/wireplumber", {})) {
      why = "wireplumber does not start";
      return;
    }
    // Ready once the linking policy has picked a default sink: it has seen
    // the devices and links the streams that come.
    const bool ready = veltest::WaitUntil(
        [&] { return !Ended() && Metadata("default").find("default.audio") != std::string::npos; }, 30000);
    if (Ended()) {
      // The server or its policy ended by itself: this machine cannot run them.
      cannotRun = true;
      why = "the sound server ended at its start: " + m_server.Output() + m_policy.Output();
    } else if (!ready) {
      why = "the sound server's policy picked no default device within 30 s: " + m_server.Output() + m_policy.Output();
    }
  }
  ~SoundServer() {
    Resume();
    // The policy first: it would otherwise see the server go and say so.
    for (ChildProcess* p : {&m_policy, &m_server})
      if (p->Pid() > 0) {
        p->Signal(SIGTERM);
        p->FinishWithin(10000);
      }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool ok() const { return why.empty(); }
  // This process's sound goes to this server from now on (before SDL's
  // audio starts): its PulseAudio clients find it, SDL takes that driver.
  void UseFromHere() const {
    setenv("PULSE_SERVER", pulseServer.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
  }
  // Holds the server up as a machine too busy to run it does (its process
  // stopped) until Resume: its devices' clocks run on, and once it runs
  // again it catches up with them period by period; meanwhile its streams
  // get and give nothing.
  void Hold() {
    if (m_server.Pid() <= 0) return;
    m_server.Signal(SIGSTOP);
    m_held = true;
  }
  void Resume() {
    if (!m_held) return;
    m_server.Signal(SIGCONT);
    m_held = false;
  }
  // Starts one of the server's own tools (pw-play, pw-record, pw-link ...,
  // in /usr/bin) as its client.
  bool StartTool(ChildProcess& p, const std::string& tool, const std::vector<std::string>& args) const {
    Env env(this);
    p.TakeErrorsToo();
    return p.Start("/usr/bin/" + tool, args);
  }
  // What a tool said, once it has ended (within 10 s); its exit status in *status.
  std::string Tool(const std::string& tool, const std::vector<std::string>& args, int* status = nullptr) const {
    ChildProcess p;
    if (!StartTool(p, tool, args)) return "";
    const int st = p.FinishWithin(10000);
    if (status) *status = st;
    return p.Output();
  }
  // What `pw-metadata -n NAME` prints of the server's metadata (the
  // "settings" hold the clock: clock.rate, clock.quantum ...).
  std::string Metadata(const std::string& name) const { return Tool("pw-metadata", {"-n", name}); }

  std::string why;
  bool missing = false;    // a program of the server is not installed
  bool cannotRun = false;  // it is, but ended at once by itself
  std::string dir, pulseServer;

 private:
  // The server's environment, set around the start of a program of it.
  struct Env {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset;
    explicit Env(const SoundServer* s) {
      Set("PIPEWIRE_RUNTIME_DIR", s->dir);
      Set("XDG_RUNTIME_DIR", s->dir);
      Set("XDG_CONFIG_HOME", s->dir + "/config");
      Set("XDG_STATE_HOME", s->dir + "/state");
      Set("HOME", s->dir);
      Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + s->dir + "/no-session-bus");
      Set("PIPEWIRE_DEBUG", "1");
      Set("WIREPLUMBER_DEBUG", "1");
      for (const char* v :
           {"PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "WIREPLUMBER_CONFIG_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
        Unset(v);
    }
    void Set(const std::string& k, const std::string& v) {
      Save(k);
      setenv(k.c_str(), v.c_str(), 1);
    }
    void Unset(const std::string& k) {
      Save(k);
      unsetenv(k.c_str());
    }
    void Save(const std::string& k) {
      const char* old = getenv(k.c_str());
      if (old)
        saved.emplace_back(k, old);
      else
        unset.push_back(k);
    }
    ~Env() {
      for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
      for (auto& k : unset) unsetenv(k.c_str());
    }
  };

  static bool Listens(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return ok;
  }

  bool Ended() {
    int st = 0;
    for (ChildProcess* p : {&m_server, &m_policy})
      if (p->Pid() > 0 && waitpid(p->Pid(), &st, WNOHANG) == p->Pid()) {
        p->Finish();  // reads what it said
        return true;
      }
    return false;
  }

  void WriteSettings() {
    std::filesystem::create_directories(dir + "/config/wireplumber/main.lua.d");
    std::filesystem::create_directories(dir + "/state");
    // The stock daemon's modules and clock (48 kHz, a quantum of 1024 frames
    // unless a stream asks for less, down to 32), PulseAudio's protocol in
    // the same process, null devices in place of the sound cards.
    std::ofstream conf(dir + "/pipewire.conf");
    conf << "context.properties = {\n"
            "  core.daemon = true\n  core.name = pipewire-0\n  support.dbus = false\n  mem.allow-mlock = false\n"
            "  link.max-buffers = 16\n  default.clock.rate = 48000\n  default.clock.quantum = 1024\n"
            "  default.clock.min-quantum = 32\n  default.clock.max-quantum = 2048\n"
            "}\n"
            "context.spa-libs = {\n  audio.convert.* = audioconvert/libspa-audioconvert\n"
            "  support.* = support/libspa-support\n}\n"
            "context.modules = [\n"
            "  { name = libpipewire-module-rt args = { nice.level = -11 rt.prio = 88 } flags = [ ifexists nofail ] }\n";
    for (const char* m : {"protocol-native", "metadata", "spa-node-factory", "client-node", "client-device", "access",
                          "adapter", "link-factory", "session-manager"})
      conf << "  { name = libpipewire-module-" << m << " }\n";
    conf << "  { name = libpipewire-module-protocol-pulse args = { server.address = [ \"" << pulseServer
         << "\" ] } }\n]\n"
            "context.objects = [\n";
    int priority = 2000;
    for (const Device& d : m_devices) {
      conf << "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = \"" << d.name
           << "\" node.description = \"" << d.name
           << "\" media.class = " << (d.kind == kSink ? "Audio/Sink" : "Audio/Source/Virtual")
           << " audio.position = [ FL FR ] object.linger = true priority.driver = " << priority
           << " priority.session = " << priority << " } }\n";
      priority -= 10;
    }
    conf << "]\n";
    // WirePlumber's stock policy, without the cards', cameras' and portal's
    // monitors (they would reach the machine's devices and the session bus).
    std::ofstream(dir + "/config/wireplumber/wireplumber.conf")
        << "context.properties = {\n  log.level = 2\n  wireplumber.script-engine = lua-scripting\n}\n"
           "context.spa-libs = {\n  audio.convert.* = audioconvert/libspa-audioconvert\n"
           "  support.* = support/libspa-support\n}\n"
           "context.modules = [\n"
           "  { name = libpipewire-module-protocol-native }\n  { name = libpipewire-module-client-node }\n"
           "  { name = libpipewire-module-client-device }\n  { name = libpipewire-module-adapter }\n"
           "  { name = libpipewire-module-metadata }\n  { name = libpipewire-module-session-manager }\n"
           "]\n"
           "wireplumber.components = [\n"
           "  { name = libwireplumber-module-lua-scripting, type = module }\n"
           "  { name = main.lua, type = config/lua }\n  { name = policy.lua, type = config/lua }\n"
           "]\n";
    std::ofstream(dir + "/config/wireplumber/main.lua.d/60-test-server.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n"
           "default_access.properties[\"enable-flatpak-portal\"] = false\n";
  }

  std::vector<Device> m_devices;
  ChildProcess m_server, m_policy;
  bool m_held = false;
};
