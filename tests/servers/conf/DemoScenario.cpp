#include "DemoScenario.h"

#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Md5Base64.h"

namespace demoscenario {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string piece;
  while (std::getline(ss, piece, sep)) out.push_back(piece);
  return out;
}

Scenario Read(const char* path) {
  Scenario out;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[section].emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

namespace {
const std::vector<std::pair<std::string, std::string>>& Section(const Scenario& sc, const char* name) {
  static const std::vector<std::pair<std::string, std::string>> none;
  auto it = sc.find(name);
  return it == sc.end() ? none : it->second;
}
}  // namespace

bool Apply(const Scenario& sc, confdouble::ConfServerDouble& conf, std::string* error) {
  if (Section(sc, "Users").empty() || Section(sc, "Rooms").empty()) {
    *error = "no users or no rooms";
    return false;
  }
  CONFERENCE_INFO& info = conf.ConfInfo();
  for (auto& [key, value] : Section(sc, "Server")) {
    if (key == "Version") conf.SetServerVersion(value);
    if (key == "LocalMCU") info.wMCUID = WORD(std::stoi(value));
    if (key == "Floor") conf.SetFloorOpen(value == "open");
    if (key == "Config")
      for (const std::string& pair : Split(value, ',')) {
        auto f = Split(pair, ':');
        const int n = f.size() == 2 ? std::atoi(f[0].c_str()) : 0;
        if (n < 1 || n > int(sizeof info.bConfigInfo)) {
          *error = "Config: " + pair + " is not BYTE:VALUE with BYTE 1.." + std::to_string(sizeof info.bConfigInfo);
          return false;
        }
        info.bConfigInfo[n - 1] = BYTE(std::atoi(f[1].c_str()));
      }
    if (key == "ChairPassword") {
      BYTE pwd[32] = {};
      memcpy(pwd, value.data(), std::min(value.size(), sizeof pwd));
      conf.SetChairPassword(pwd);
    }
  }
  for (auto& [name, value] : Section(sc, "Users")) {
    auto f = Split(value, ',');
    if (f.size() < 3) continue;
    confdouble::Account a;
    a.name = name;
    a.digest = MD5String(f[0].c_str());
    a.userId = WORD(std::stoi(f[1]));
    if (a.userId == 0 || a.userId % 4) {
      *error = "user " + name + ": id " + std::to_string(a.userId) + " is not a multiple of 4";
      return false;
    }
    a.userType = BYTE(std::stoi(f[2]));
    conf.AddAccount(a);
  }
  for (auto& [id, value] : Section(sc, "Rooms")) {
    auto f = Split(value, ',');
    if (f.size() < 3) continue;
    conf.AddRoom(DWORD(std::stoul(id)), f[0].c_str(), WORD(std::stoi(f[1])), WORD(std::stoi(f[2])));
  }
  for (auto& [id, value] : Section(sc, "Banner")) conf.SetRoomBanner(DWORD(std::stoul(id)), value);
  for (auto& [id, value] : Section(sc, "Roster")) {
    auto f = Split(value, ',');
    ST_USER_INFO u{};
    u.wUserID = WORD(std::stoi(id));
    if (u.wUserID == 0 || u.wUserID % 4) {
      *error = "roster id " + id + " is not a multiple of 4";
      return false;
    }
    strncpy(u.szUserName, f[0].c_str(), sizeof u.szUserName - 1);
    u.bUserType = f.size() > 1 ? BYTE(std::stoi(f[1])) : 1;
    // The MCU node (bytes 2..3 of the record) and the devices the rows show.
    WORD node = f.size() > 2 ? WORD(std::stoi(f[2])) : info.wMCUID;
    memcpy(u.bReserved1, &node, 2);
    if (f.size() > 5) {
      u.device.bHasAudio = BYTE(std::stoi(f[3]));
      u.device.bHasVideo = BYTE(std::stoi(f[4]));
      u.device.bVideoDevicesCount = BYTE(std::stoi(f[5]));
    }
    conf.AddRosterUser(u);
  }
  for (auto& [id, value] : Section(sc, "MCU")) {
    auto f = Split(value, ',');
    if (f.size() < 2) continue;
    conf.AddMCU(WORD(std::stoi(id)), WORD(std::stoi(f[1])), f[0].c_str(), f.size() > 2 ? WORD(std::stoi(f[2])) : 0);
  }
  return true;
}

}  // namespace demoscenario
