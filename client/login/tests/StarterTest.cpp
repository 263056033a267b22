// The starter `Velmora` opens the program's library beside its own file, by
// its full path, and that library's own libraries come from the same
// folder: a library search path of the user's (or its empty entry, the
// working folder) chooses nothing, and a sanitizer that wraps dlopen finds
// it too. A library cut short is named instead of a silent bus error.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace fs = std::filesystem;

namespace {

class StarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    ASSERT_TRUE(tmp && *tmp);
    m_root = fs::path(tmp) / "starter";
    fs::remove_all(m_root);
    const fs::path bin = VELMORA_BIN_DIR, tools = VELMORA_TEST_BIN_DIR;
    for (const fs::path& dir : {Program(), Other()}) {
      fs::create_directories(dir);
      fs::copy_file(tools / "libvelstart_probe.so", dir / "libvelmoraprogram.so");
      fs::copy_file(tools / "libvelstart_probe_dep.so", dir / "libvelstart_probe_dep.so");
    }
    fs::copy_file(bin / "Velmora", Program() / "Velmora");
    m_root = fs::canonical(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }
  fs::path Program() const { return m_root / "program"; }
  fs::path Other() const { return m_root / "other"; }

  // Starts the starter (or a link to it) in p with LD_LIBRARY_PATH set to
  // path (unset when null) in the folder dir.
  static bool Start(ChildProcess& p, const fs::path& exe, const char* path, const fs::path& dir) {
    const char* was = getenv("LD_LIBRARY_PATH");
    const std::string saved = was ? was : "";
    if (path)
      setenv("LD_LIBRARY_PATH", path, 1);
    else
      unsetenv("LD_LIBRARY_PATH");
    p.TakeErrorsToo();
    p.WorkIn(dir.string());
    const bool started = p.Start(exe.string(), {"127.0.0.1", "bob"});
    if (was)
      setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
      unsetenv("LD_LIBRARY_PATH");
    return started;
  }
  // The same, run to its end: its exit status.
  int Run(const fs::path& exe, const char* path, const fs::path& dir, std::string* out) {
    ChildProcess p;
    if (!Start(p, exe, path, dir)) return -1;
    const int st = p.Finish();
    *out = p.Output();
    return st;
  }
  fs::path m_root;
};

// Whatever the library search path holds, the library beside the program
// file runs with the library it needs from beside it too, also when the
// program was started through a link elsewhere.
TEST_F(StarterTest, OpensTheLibraryBesideItsOwnFile) {
  fs::create_symlink(Program() / "Velmora", Other() / "Velmora");
  const std::string other = Other().string();
  const struct {
    const char* name;
    fs::path exe;
    std::string searchPath;  // "-": unset
    fs::path dir;
  } cases[] = {
      {"no search path", Program() / "Velmora", "-", m_root},
      {"a folder with another library first", Program() / "Velmora", other, m_root},
      {"an empty entry: the working folder", Program() / "Velmora", ":", Other()},
      {"started through a link in another folder", Other() / "Velmora", other, Other()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const int st = Run(c.exe, c.searchPath == "-" ? nullptr : c.searchPath.c_str(), c.dir, &out);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    EXPECT_EQ("ran " + (Program() / "libvelmoraprogram.so").string() + " " +
                  (Program() / "libvelstart_probe_dep.so").string() + " 7\n",
              out);
  }
}

// A library cut short (the program's own, or one it needs) ends the start
// with a line that names the file, not with a bus error.
TEST_F(StarterTest, NamesALibraryThatIsCutShort) {
  for (const char* name : {"libvelmoraprogram.so", "libvelstart_probe_dep.so"}) {
    SCOPED_TRACE(name);
    const fs::path file = Program() / name;
    const fs::path whole = m_root / "whole";
    fs::copy_file(file, whole, fs::copy_options::overwrite_existing);
    fs::resize_file(file, fs::file_size(file) / 2);
    std::string out;
    const int st = Run(Program() / "Velmora", nullptr, m_root, &out);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 127) << "status " << st << ": " << out;
    EXPECT_NE(std::string::npos, out.find(file.string() + " is damaged")) << out;
    fs::copy_file(whole, file, fs::copy_options::overwrite_existing);
  }
}

// The program's own libraries by the name the loader gives them.
const char* const kProgramLibraries[] = {"libconfcore.so", "libveldisplay.so", "libvelgdi.so", "libvelkernel.so",
                                         "libvelmedia.so", "libvelnet.so",     "libveluser.so"};

// The real program in a folder of its own (its file copied, its libraries
// linked to the build's), and the same libraries again in another folder
// that the search path names, or that is the working folder when the search
// path has an empty entry: every library of the program is taken from the
// program's folder. The loader's own account (LD_DEBUG) names the file of
// each library it starts, up to the program's library; then the program is
// ended.
TEST_F(StarterTest, TheProgramsLibrariesComeFromItsOwnFolder) {
  const fs::path bin = VELMORA_BIN_DIR;
  const fs::path program = m_root / "velmora", copy = m_root / "copy";
  fs::create_directories(program);
  fs::create_directories(copy);
  fs::copy_file(bin / "Velmora", program / "Velmora");
  std::set<std::string> ours;
  for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() < 4 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
    ours.insert(name);
    fs::create_symlink(e.path(), program / name);
    fs::create_symlink(e.path(), copy / name);
  }
  for (const char* name : kProgramLibraries) ASSERT_TRUE(ours.count(name)) << name << " is missing in " << bin;
  ASSERT_TRUE(ours.count("libvelmoraprogram.so")) << "libvelmoraprogram.so is missing in " << bin;
  const std::string copyPath = copy.string();
  const struct {
    const char* name;
    const char* searchPath;
    fs::path dir;
  } cases[] = {
      {"another copy on the search path", copyPath.c_str(), m_root},
      {"an empty entry: another copy in the working folder", ":/usr/lib", copy},
  };
  const char* was = getenv("LD_DEBUG");
  const std::string saved = was ? was : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LD_DEBUG", "files", 1);
    ChildProcess p;
    const bool started = Start(p, program / "Velmora", c.searchPath, c.dir);
    if (was)
      setenv("LD_DEBUG", saved.c_str(), 1);
    else
      unsetenv("LD_DEBUG");
    ASSERT_TRUE(started);
    std::map<std::string, fs::path> folderOf;
    static const char kInit[] = "calling init: ";
    for (std::string line; !(line = p.WaitLine()).empty();) {
      const size_t at = line.find(kInit);
      if (at == std::string::npos) continue;
      const fs::path file = line.substr(at + strlen(kInit));
      folderOf[file.filename().string()] = file.parent_path();
      if (file.filename() == "libvelmoraprogram.so") break;
    }
    p.Kill();
    p.Finish();
    ASSERT_TRUE(folderOf.count("libvelmoraprogram.so")) << p.Output();
    for (const char* name : kProgramLibraries) EXPECT_TRUE(folderOf.count(name)) << name << " was not loaded";
    std::string elsewhere;  // the program's libraries taken from another folder
    for (const auto& [name, folder] : folderOf)
      if (ours.count(name) && folder != program) elsewhere += (folder / name).string() + "\n";
    EXPECT_EQ("", elsewhere);
  }
}

// The run path an ELF file of this machine's kind gives the loader: its
// DT_RPATH and DT_RUNPATH strings. Nothing for any other file (an object,
// an archive, a script), or for one cut short.
struct RunPaths {
  std::optional<std::string> rpath, runpath;
};
RunPaths ReadRunPaths(const fs::path& file) {
  RunPaths found;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return found;
  struct stat st {};
  ElfW(Ehdr) eh;
  std::vector<ElfW(Phdr)> ph;
  std::vector<ElfW(Dyn)> dyn;
  if (fstat(fd, &st) == 0 && pread(fd, &eh, sizeof eh, 0) == ssize_t(sizeof eh) &&
      memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) && eh.e_phentsize == sizeof(ElfW(Phdr)) &&
      (eh.e_type == ET_EXEC || eh.e_type == ET_DYN)) {
    ph.resize(eh.e_phnum);
    const ssize_t want = ssize_t(ph.size() * sizeof(ElfW(Phdr)));
    if (pread(fd, ph.data(), size_t(want), off_t(eh.e_phoff)) != want) ph.clear();
  }
  for (const ElfW(Phdr) & p : ph) {
    if (p.p_type != PT_DYNAMIC || p.p_offset > uint64_t(st.st_size) || p.p_filesz > uint64_t(st.st_size) - p.p_offset)
      continue;
    dyn.resize(p.p_filesz / sizeof(ElfW(Dyn)));
    const ssize_t want = ssize_t(dyn.size() * sizeof(ElfW(Dyn)));
    if (pread(fd, dyn.data(), size_t(want), off_t(p.p_offset)) != want) dyn.clear();
  }
  // The strings are named by their place in the string table, which is
  // named by its address once loaded: its place in the file is that of the
  // segment that loads it.
  std::optional<uint64_t> table, rpath, runpath;
  for (const ElfW(Dyn) & d : dyn) {
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_STRTAB) table = d.d_un.d_ptr;
    if (d.d_tag == DT_RPATH) rpath = d.d_un.d_val;
    if (d.d_tag == DT_RUNPATH) runpath = d.d_un.d_val;
  }
  auto text = [&](uint64_t at) -> std::optional<std::string> {
    for (const ElfW(Phdr) & p : ph) {
      if (!table || p.p_type != PT_LOAD || *table < p.p_vaddr || *table - p.p_vaddr >= p.p_filesz) continue;
      std::string s;
      char c;
      for (uint64_t off = p.p_offset + (*table - p.p_vaddr) + at; off < uint64_t(st.st_size) && s.size() < 4096;
           ++off) {
        if (pread(fd, &c, 1, off_t(off)) != 1) break;
        if (c == '\0') return s;
        s += c;
      }
    }
    return "(unreadable)";
  };
  if (rpath) found.rpath = text(*rpath);
  if (runpath) found.runpath = text(*runpath);
  close(fd);
  return found;
}

// What lets a library of the working folder or of the user's search path
// come before the file's own; "" when nothing does. The loader searches
// DT_RUNPATH after LD_LIBRARY_PATH (DT_RPATH before it), and takes an
// empty entry, or one that is not absolute (a bare name, ".", $LIB), as
// relative to the working folder.
std::string SearchPathFault(const RunPaths& r) {
  if (r.runpath) return "DT_RUNPATH [" + *r.runpath + "], searched after the user's search path";
  if (!r.rpath) return "";
  const std::string& path = *r.rpath;
  for (size_t at = 0, colon;; at = colon + 1) {
    colon = path.find(':', at);
    const std::string entry = path.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (entry.empty()) return "an empty entry (the working folder) in [" + path + "]";
    bool absolute = entry[0] == '/';
    for (const char* origin : {"$ORIGIN", "${ORIGIN}"}) {
      const size_t n = strlen(origin);
      absolute |= entry.compare(0, n, origin) == 0 && (entry.size() == n || entry[n] == '/');
    }
    if (!absolute) return "entry " + entry + " of [" + path + "] is relative to the working folder";
    if (colon == std::string::npos) return "";
  }
}

// Every program and library the build makes (the test programs, this one
// among them, and the web engine's extensions in their own folder) and
// every file `cmake --install` lays out carries its run path as DT_RPATH,
// searched before LD_LIBRARY_PATH, never as DT_RUNPATH, searched after it
// (a library with DT_RUNPATH would also keep the run paths of the files
// that loaded it from being searched for its own libraries); and no entry
// of it names the working folder.
TEST(RunPath, NoProgramOrLibraryLetsTheSearchPathGoFirst) {
  const struct {
    const char* rpath;
    bool fine;
  } rules[] = {{"$ORIGIN", true},    {"$ORIGIN/../lib:/usr/lib", true},
               {"${ORIGIN}", true},  {"$ORIGIN:", false},
               {":$ORIGIN", false},  {"$ORIGIN::/usr/lib", false},
               {".", false},         {"lib:$ORIGIN", false},
               {"$ORIGINAL", false}, {"$LIB", false}};
  for (const auto& r : rules) EXPECT_EQ(r.fine, SearchPathFault({r.rpath, {}}).empty()) << r.rpath;

  std::vector<fs::path> built;
  {
    std::ifstream list(VELMORA_BUILT_PROGRAMS);
    ASSERT_TRUE(list) << VELMORA_BUILT_PROGRAMS << " is missing";
    for (std::string line; std::getline(list, line);)
      if (!line.empty()) built.push_back(line);
  }
  const fs::path installed = fs::temp_directory_path() / ("installed-" + std::to_string(getpid()));
  fs::remove_all(installed);
  {
    ChildProcess install;
    install.TakeErrorsToo();
    ASSERT_TRUE(install.Start(VELMORA_CMAKE, {"--install", VELMORA_BUILD_DIR, "--prefix", installed.string()}));
    const int st = install.Finish();
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << install.Output();
  }
  std::vector<fs::path> laidOut;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(installed))
    if (e.is_regular_file() && !e.is_symlink()) laidOut.push_back(e.path());

  std::string faults;
  std::map<std::string, std::set<fs::path>> withRpath;  // by file name
  for (const auto* files : {&built, &laidOut}) {
    for (const fs::path& f : *files) {
      if (files == &built && !fs::exists(f)) {
        faults += f.string() + " is missing\n";
        continue;
      }
      const RunPaths r = ReadRunPaths(f);
      const std::string fault = SearchPathFault(r);
      if (!fault.empty()) faults += f.string() + ": " + fault + "\n";
      if (r.rpath) withRpath[f.filename().string()].insert(f);
    }
  }
  EXPECT_EQ("", faults);
  // The product's own files find the libraries beside them, as built and
  // as installed.
  for (const char* name : {"Velmora", "libvelmoraprogram.so", "libvelkernel.so", "libvelweb_engine.so", "reelview",
                           "roomhop", "update", "printerinstall"})
    EXPECT_EQ(withRpath[name].size(), 2u) << name << " has no run path where it is built or installed";
  EXPECT_EQ(withRpath["velmora_start_tests"].size(), 1u) << "the test programs are not all listed";
  fs::remove_all(installed);
}

}  // namespace
