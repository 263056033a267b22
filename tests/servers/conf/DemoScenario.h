// The demo conference's scenario file (resources/demo/scenario.ini): read
// into sections and put into a conference-server double, shared by
// velmora-demo-servers and the tests that run the demo room in-process.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ConfServerDouble.h"

namespace demoscenario {

// [section] -> (key, value) in file order.
using Scenario = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

Scenario Read(const char* path);
std::vector<std::string> Split(const std::string& s, char sep);

// Server settings, users, rooms, banners, roster and MCU nodes into the
// double (not started). False with the reason when an id is not a multiple
// of 4 or the file has no users or rooms.
bool Apply(const Scenario& sc, confdouble::ConfServerDouble& conf, std::string* error);

}  // namespace demoscenario
