// What both the program and the engine module need: the addresses a
// browser opens, and the files the engine keeps in a data folder.
#include <cctype>
#include <cstring>
#include <filesystem>

#include "engine_page.h"
#include "velweb.h"

namespace velweb {

namespace {

bool HasScheme(const std::string& s, const char* scheme) {
  const size_t n = strlen(scheme);
  if (s.size() <= n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower((unsigned char)s[i]) != scheme[i]) return false;
  return true;
}

}  // namespace

bool IsBrowsable(const std::string& url) {
  if (url == "about:blank") return true;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  size_t start;
  if (HasScheme(url, "http://"))
    start = 7;
  else if (HasScheme(url, "https://"))
    start = 8;
  else
    return false;
  const size_t end = url.find_first_of("/?#", start);
  const std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !host.empty() && host.find('@') == std::string::npos;
}

bool RemoveDataFiles(const std::string& folder) {
  bool ok = true;
  for (const char* part : {"/data", "/cache", "/cookies.sqlite", "/cookies.sqlite-journal"}) {
    std::error_code ec;
    std::filesystem::remove_all(folder + part, ec);
    ok = ok && !ec;
  }
  return ok;
}

}  // namespace velweb
