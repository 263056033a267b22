// The starter `Velmora` opens the program's library beside its own file, by
// its full path: a library search path of the user's (or its empty entry,
// the working folder) chooses nothing, and a sanitizer that wraps dlopen
// finds it too. A library cut short is named instead of a silent bus error.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

  // Runs the starter (or a link to it) with LD_LIBRARY_PATH set to path (unset
  // when null) in the folder dir; its exit status.
  int Run(const fs::path& exe, const char* path, const fs::path& dir, std::string* out) {
    const char* was = getenv("LD_LIBRARY_PATH");
    const std::string saved = was ? was : "";
    if (path)
      setenv("LD_LIBRARY_PATH", path, 1);
    else
      unsetenv("LD_LIBRARY_PATH");
    ChildProcess p;
    p.TakeErrorsToo();
    p.WorkIn(dir.string());
    const bool started = p.Start(exe.string(), {"127.0.0.1", "bob"});
    if (was)
      setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
      unsetenv("LD_LIBRARY_PATH");
    if (!started) return -1;
    const int st = p.Finish();
    *out = p.Output();
    return st;
  }
  fs::path m_root;
};

// Whatever the library search path holds, the library beside the program
// file runs, also when the program was started through a link elsewhere.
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
    EXPECT_EQ("ran " + (Program() / "libvelmoraprogram.so").string() + " 7\n", out);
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

}  // namespace
