// A D-Bus bus of the test's own: a dbus-daemon on a socket in a fresh
// folder, with a configuration written here (no service files, so nothing
// is started on demand), gone with the object.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ChildProcess.h"

class PrivateBus {
 public:
  PrivateBus() {
    // In the test's own temporary folder.
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-bus-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      why = "no folder for the bus";
      return;
    }
    m_dir = tmpl;
    std::ofstream(m_dir + "/bus.conf") << "<busconfig>\n"
                                          "  <type>session</type>\n"
                                          "  <listen>unix:path="
                                       << m_dir
                                       << "/socket</listen>\n"
                                          "  <auth>EXTERNAL</auth>\n"
                                          "  <policy context=\"default\">\n"
                                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                          "    <allow eavesdrop=\"true\"/>\n"
                                          "    <allow own=\"*\"/>\n"
                                          "  </policy>\n"
                                          "</busconfig>\n";
    const std::string exe = "/usr/bin/dbus-daemon";
    if (access(exe.c_str(), X_OK) != 0) {
      why = exe + " is missing (package dbus-daemon)";
      return;
    }
    m_daemon.TakeErrorsToo();
    if (!m_daemon.Start(exe, {"--config-file=" + m_dir + "/bus.conf", "--nofork", "--print-address"})) {
      why = "dbus-daemon does not start";
      return;
    }
    address = m_daemon.WaitLine("unix:");
    if (address.empty()) why = "dbus-daemon gave no address: " + m_daemon.Output();
  }
  ~PrivateBus() {
    unlink((m_dir + "/socket").c_str());
    unlink((m_dir + "/bus.conf").c_str());
    rmdir(m_dir.c_str());
  }
  bool ok() const { return !address.empty(); }

  std::string address, why;

 private:
  std::string m_dir;
  ChildProcess m_daemon;
};
