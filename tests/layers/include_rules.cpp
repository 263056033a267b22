// Checks that no product source includes a header of a layer above its own,
// that the README's layout map names every folder of the layers, every
// top-level folder of the tree, every header of an include/ folder and every
// file of scripts/, that no patch
// tool's or editor's leftover lies in the tree, and that scripts/install-deps
// installs the interpreters the scripts call.
//   include_rules <source tree> <layers.txt> [README.md]
// The tree is what the repository tracks (`git ls-files`) when it is a git
// checkout, so that a build folder of any name inside it, an IDE's hidden
// folder and the files the programs leave there (rotated logs, an editor's
// swap file) are not part of it; in a tree that is not a checkout (an
// unpacked archive), or where git cannot answer, every file under it but
// hidden folders and build folders (named build*, or holding a
// CMakeCache.txt, whatever their name).
// Reads every .cpp/.c/.h of the tree, takes each #include "..." and finds
// the header the way the build does: by its path relative to the including
// file, else by its name anywhere in the tree (the build's include folders
// make names unique enough; a name found in several folders is allowed if
// any of them is). Prints each upward include as "file:line: includes
// header (layer A -> layer B)" and exits 1 when there is any.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rules {
  std::vector<std::pair<std::string, int>> layers;  // folder prefix, layer
  std::set<std::pair<std::string, std::string>> sideways;
};

bool ReadRules(const fs::path& file, Rules& rules) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first, second, arrow, third;
    words >> first >> second;
    if (first == "sideways") {
      words >> arrow >> third;
      if (arrow != "->" || third.empty()) return false;
      rules.sideways.insert({second, third});
    } else if (!second.empty()) {
      rules.layers.push_back({second, std::stoi(first)});
    }
  }
  return true;
}

bool IsTestCode(const std::string& rel) {
  if (rel.rfind("tests/", 0) == 0) return true;
  for (const char* part : {"/tests/", "/bench/", "/fuzz/", "/demo/", "/tools/"})
    if (rel.find(part) != std::string::npos) return true;
  return false;
}

// The folder entry of the rules that owns a file (the longest prefix), or
// nullptr for a file outside every listed folder.
const std::pair<std::string, int>* Owner(const Rules& rules, const std::string& rel) {
  const std::pair<std::string, int>* best = nullptr;
  for (const auto& entry : rules.layers) {
    const std::string& dir = entry.first;
    if (rel.size() > dir.size() && rel.compare(0, dir.size(), dir) == 0 && rel[dir.size()] == '/' &&
        (!best || dir.size() > best->first.size()))
      best = &entry;
  }
  return best;
}

bool Allowed(const Rules& rules, const std::string& from, const std::string& to) {
  const auto* a = Owner(rules, from);
  const auto* b = Owner(rules, to);
  if (!a) return true;             // not a product folder
  if (!b) return !IsTestCode(to);  // outside the layers: only test code is off limits
  if (IsTestCode(to)) return false;
  if (a->first == b->first || b->second < a->second) return true;
  return b->second == a->second && rules.sideways.count({a->first, b->first});
}

// The paths `git ls-files` lists for the checkout at root (relative to it),
// or false when git cannot say (not installed, the checkout refused).
bool TrackedFiles(const fs::path& root, std::vector<std::string>& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    close(fds[0]);
    close(fds[1]);
    execlp("git", "git", "-C", root.c_str(), "ls-files", "-z", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string all;
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    all.append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    const std::string rel = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!rel.empty()) out.push_back(rel);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

// The tree's files as regular files relative to root ('/' between parts);
// *source says where the list came from.
std::vector<std::string> TreeFiles(const fs::path& root, std::string* source) {
  std::vector<std::string> listed, files;
  std::error_code ec;
  if (fs::exists(root / ".git", ec) && TrackedFiles(root, listed)) {
    *source = "the repository's file list (git ls-files)";
    // A tracked file deleted from the checkout is not there to read.
    for (const std::string& rel : listed)
      if (fs::is_regular_file(root / rel, ec)) files.push_back(rel);
    return files;
  }
  *source = "the files under the folder (not a git checkout)";
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      if (name[0] == '.' || name.rfind("build", 0) == 0 || fs::exists(it->path() / "CMakeCache.txt", ec))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  return files;
}

// The names of the tree's files directly inside folder dir ("scripts").
std::vector<std::string> FilesIn(const std::vector<std::string>& tree, const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& rel : tree)
    if (rel.size() > dir.size() + 1 && rel.compare(0, dir.size() + 1, dir + "/") == 0 &&
        rel.find('/', dir.size() + 1) == std::string::npos)
      names.push_back(rel.substr(dir.size() + 1));
  return names;
}

}  // namespace

// The README's "## Layout" section must show each folder of the rules (its
// last part, as "name/") and each top-level folder of the tree at a line's
// start, and name each header of an include/ folder and each file of
// scripts/. Returns the number missing.
int CheckReadme(const std::vector<std::string>& tree, const Rules& rules, const fs::path& readme) {
  std::ifstream in(readme);
  std::string line, map;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0)
      inside = line == "## Layout";
    else if (inside)
      map += line + "\n";
  }
  if (map.empty()) {
    std::printf("%s: no \"## Layout\" section\n", readme.string().c_str());
    return 1;
  }
  std::set<std::string> wanted;
  for (const auto& entry : rules.layers) wanted.insert(fs::path(entry.first).filename().string());
  for (const std::string& rel : tree) {
    const size_t slash = rel.find('/');
    if (slash != std::string::npos && rel[0] != '.') wanted.insert(rel.substr(0, slash));
  }
  int missing = 0;
  for (const std::string& name : wanted) {
    const std::regex shown("(^|\n) +" + name + "/");
    if (!std::regex_search(map, shown)) {
      std::printf("%s: the layout map does not show %s/\n", readme.string().c_str(), name.c_str());
      ++missing;
    }
  }
  // Every header of an include/ folder (a layer's interface, the platform's
  // header names) is named in the map.
  for (const std::string& rel : tree) {
    const fs::path path(rel);
    if (path.parent_path().filename() != "include" || path.extension() != ".h") continue;
    const std::string name = path.filename().string();
    if (!std::regex_search(map, std::regex("(^|[^A-Za-z0-9_.-])" + std::regex_replace(name, std::regex("[.]"), "\\.") +
                                           "($|[^A-Za-z0-9_-])"))) {
      std::printf("%s: the layout map does not name %s\n", readme.string().c_str(), rel.c_str());
      ++missing;
    }
  }
  // The scripts/ entry runs from its line to the next entry of the map.
  std::smatch at;
  if (std::regex_search(map, at, std::regex("(^|\n) +scripts/"))) {
    const std::string rest = map.substr(at.position(0) + at.length(0));
    std::smatch next;
    const std::string entry =
        std::regex_search(rest, next, std::regex("\n {4}[a-z]+/")) ? rest.substr(0, next.position(0)) : rest;
    for (const std::string& name : FilesIn(tree, "scripts")) {
      if (name[0] == '.') continue;
      if (!std::regex_search(entry,
                             std::regex("(^|[^A-Za-z0-9_.-])" + std::regex_replace(name, std::regex("[.]"), "\\.") +
                                        "($|[^A-Za-z0-9_-])"))) {
        std::printf("%s: the layout map's scripts/ entry does not name %s\n", readme.string().c_str(), name.c_str());
        ++missing;
      }
    }
  }
  return missing;
}

// Files a patch tool or an editor leaves behind are never part of the tree.
bool IsLeftover(const std::string& name) {
  for (const char* ext : {".orig", ".rej", ".bak", ".swp"})
    if (name.size() > std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
      return true;
  return !name.empty() && name.back() == '~';
}

// Each interpreter a script of scripts/ runs is a package scripts/install-deps
// installs (a fresh machine may lack it). Returns the number missing.
int CheckInterpreters(const fs::path& root, const std::vector<std::string>& tree) {
  std::ifstream depsFile(root / "scripts" / "install-deps");
  const std::string deps((std::istreambuf_iterator<char>(depsFile)), std::istreambuf_iterator<char>());
  int missing = 0;
  for (const char* tool : {"python3", "perl"}) {
    const std::regex called(std::string("(^|[^A-Za-z0-9_.-])") + tool + "($|[^A-Za-z0-9_.-])");
    for (const std::string& name : FilesIn(tree, "scripts")) {
      if (name == "install-deps") continue;
      std::ifstream in(root / "scripts" / name);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!std::regex_search(text, called)) continue;
      // Listed as a package: a word of the PACKAGES list, outside comments.
      bool listed = false;
      std::istringstream lines(deps);
      std::string line;
      while (!listed && std::getline(lines, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        listed = std::regex_search(line, called);
      }
      if (!listed) {
        std::printf("scripts/%s runs %s, which scripts/install-deps does not install\n", name.c_str(), tool);
        ++missing;
      }
      break;
    }
  }
  return missing;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: include_rules <source tree> <layers.txt> [README.md]\n");
    return 2;
  }
  const fs::path root = fs::weakly_canonical(argv[1]);
  Rules rules;
  if (!ReadRules(argv[2], rules)) {
    std::fprintf(stderr, "include_rules: cannot read the rules in %s\n", argv[2]);
    return 2;
  }
  std::string source;
  std::vector<std::string> tree = TreeFiles(root, &source);
  std::sort(tree.begin(), tree.end());
  std::vector<std::string> files, leftovers;
  std::map<std::string, std::vector<std::string>> byName;
  for (const std::string& rel : tree) {
    const fs::path path(rel);
    const std::string name = path.filename().string();
    if (IsLeftover(name)) leftovers.push_back(rel);
    const std::string ext = path.extension().string();
    if (ext != ".cpp" && ext != ".c" && ext != ".h") continue;
    files.push_back(rel);
    byName[name].push_back(rel);
  }

  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  int violations = 0;
  for (const std::string& rel : files) {
    if (IsTestCode(rel) || !Owner(rules, rel)) continue;
    std::ifstream in(root / rel);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1].str();
      std::vector<std::string> candidates;
      const fs::path beside = (root / rel).parent_path() / target;
      if (fs::exists(beside)) {
        candidates.push_back(fs::relative(fs::weakly_canonical(beside), root).generic_string());
      } else {
        const std::string name = fs::path(target).filename().string();
        for (const std::string& c : byName[name])
          if (c.size() >= target.size() && c.compare(c.size() - target.size(), target.size(), target) == 0)
            candidates.push_back(c);
      }
      if (candidates.empty()) continue;  // a platform or system header
      bool ok = std::any_of(candidates.begin(), candidates.end(),
                            [&](const std::string& c) { return Allowed(rules, rel, c); });
      if (!ok) {
        const auto* a = Owner(rules, rel);
        const auto* b = Owner(rules, candidates.front());
        std::printf("%s:%d: includes %s (%s -> %s)\n", rel.c_str(), number, candidates.front().c_str(),
                    a->first.c_str(), b ? b->first.c_str() : "test code");
        ++violations;
      }
    }
  }
  std::printf("include rules: %zu files of %s, %d upward include%s\n", files.size(), source.c_str(), violations,
              violations == 1 ? "" : "s");
  const int missing = argc == 4 ? CheckReadme(tree, rules, argv[3]) : 0;
  for (const std::string& rel : leftovers) std::printf("%s: a patch tool's or editor's leftover\n", rel.c_str());
  const int tools = CheckInterpreters(root, tree);
  return violations || missing || !leftovers.empty() || tools ? 1 : 0;
}
