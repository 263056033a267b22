// Files, folders, listings, path rules and modules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform_internal.h"
#include "sddl.h"
#include "windows.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh folder per test; names handed to the API are Windows paths.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velkernel-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // "C:\tmp\velkernel-xxx\" + name (name in Windows form)
  std::string Win(const std::string& name) const {
    std::string d = dir_;
    for (auto& c : d)
      if (c == '/') c = '\\';
    return "C:" + d + "\\" + name;
  }
  std::string Linux(const std::string& name) const { return dir_ + "/" + name; }
  void Make(const std::string& name, const std::string& content) {
    std::ofstream(Linux(name), std::ios::binary) << content;
  }
  std::string dir_;
};

struct DispositionRow {
  DWORD disposition;
  bool exists;
  bool ok;
  DWORD error;
  const char* contentAfter;  // file content after open (+ no write), null: no file
};

TEST_F(Files, CreateFileDispositions) {
  const DispositionRow rows[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int i = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(i);
    std::string name = "f" + std::to_string(i++) + ".bin";
    if (row.exists) Make(name, "old");
    HANDLE h = CreateFileA(Win(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           row.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.ok);
    EXPECT_EQ(err, row.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (row.contentAfter)
      EXPECT_EQ(Slurp(Linux(name)), row.contentAfter);
    else
      EXPECT_EQ(GetFileAttributesA(Win(name).c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // Missing folder: path not found.
  EXPECT_EQ(CreateFileA(Win("nofolder\\x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, ReadWriteSeekTruncate) {
  HANDLE h = CreateFileA(Win("data.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[32] = {};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, 0 bytes
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(SetEndOfFile(h));
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  // Positions past 4 GiB carry the high part both ways (a sparse file).
  LONG hi = 1;
  EXPECT_EQ(SetFilePointer(h, 0x10, &hi, FILE_BEGIN), 0x10u);
  EXPECT_EQ(hi, 1);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &high), 0x10u);
  EXPECT_EQ(high, 1u);
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000010LL);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, MoveCopyDeleteAndFolders) {
  Make("a.txt", "A");
  Make("b.txt", "B");
  EXPECT_FALSE(MoveFileA(Win("a.txt").c_str(), Win("b.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA(Win("a.txt").c_str(), Win("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Slurp(Linux("b.txt")), "A");
  EXPECT_EQ(GetFileAttributesA(Win("a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(MoveFileA(Win("b.txt").c_str(), Win("c.txt").c_str()));

  EXPECT_TRUE(CopyFileA(Win("c.txt").c_str(), Win("d.txt").c_str(), TRUE));
  EXPECT_FALSE(CopyFileA(Win("c.txt").c_str(), Win("d.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  Make("e.txt", "E");
  EXPECT_TRUE(CopyFileA(Win("e.txt").c_str(), Win("d.txt").c_str(), FALSE));
  EXPECT_EQ(Slurp(Linux("d.txt")), "E");

  EXPECT_TRUE(DeleteFileA(Win("d.txt").c_str()));
  EXPECT_FALSE(DeleteFileA(Win("d.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA(Win("nodir\\d.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  EXPECT_TRUE(CreateDirectoryA(Win("sub").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(Win("sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA(Win("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(Win("sub").c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA(Win("c.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(CreateFileA(Win("sub").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Make("sub/inner.txt", "i");
  EXPECT_FALSE(RemoveDirectoryA(Win("sub").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileA(Win("sub\\inner.txt").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(Win("sub").c_str()));
}

TEST_F(Files, PathRules) {
  mkdir(Linux("Skins").c_str(), 0777);
  Make("Skins/Bg.BMP", "bmp");
  Make("Velmora", "program");
  Make("libconfcore.so", "library");
  struct {
    std::string win;
    std::string native;
  } rows[] = {
      {Win("skins\\bg.bmp"), Linux("Skins/Bg.BMP")},   // case-insensitive fallback per component
      {Win("SKINS\\BG.bmp"), Linux("Skins/Bg.BMP")},
      {Win("Velmora.exe"), Linux("Velmora")},          // program
      {Win("confcore.dll"), Linux("libconfcore.so")},  // library
      {Win("skins\\new.bmp"), Linux("Skins/new.bmp")}, // missing name: folder resolved, name kept
      {Win("nope\\x.txt"), Linux("nope/x.txt")},
      {"rel\\a.txt", "rel/a.txt"},
  };
  for (const auto& r : rows) EXPECT_EQ(velmora::MapPath(r.win.c_str()), r.native) << r.win;
  HANDLE h = CreateFileA(Win("SKINS\\bg.bmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  char drive[_MAX_DRIVE], folder[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT], joined[_MAX_PATH];
  _splitpath("C:\\app\\bin\\Velmora.exe", drive, folder, fname, ext);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(folder, "\\app\\bin\\");
  EXPECT_STREQ(fname, "Velmora");
  EXPECT_STREQ(ext, ".exe");
  _makepath(joined, drive, folder, "Velmora", ".ini");
  EXPECT_STREQ(joined, "C:\\app\\bin\\Velmora.ini");
}

TEST_F(Files, FindFirstFileListsMatchesCaseInsensitively) {
  Make("One.TXT", "1");
  Make("two.txt", "22");
  Make("three.dat", "333");
  mkdir(Linux("folder").c_str(), 0777);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Win("*.txt").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string names = fd.cFileName;
  while (FindNextFileA(h, &fd)) names += std::string(",") + fd.cFileName;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(names, "One.TXT,two.txt");

  h = FindFirstFileA(Win("*.*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  int files = 0, dirs = 0;
  do {
    std::string n = fd.cFileName;
    if (n == "." || n == "..") continue;
    (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? dirs : files)++;
    if (n == "three.dat") {
      EXPECT_EQ(fd.nFileSizeLow, 3u);
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  EXPECT_EQ(files, 3);
  EXPECT_EQ(dirs, 1);
  EXPECT_EQ(FindFirstFileA(Win("*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, CurrentAndTempFolders) {
  char old[MAX_PATH], now[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, old), 0u);
  EXPECT_TRUE(SetCurrentDirectoryA(Win("").c_str()));
  DWORD len = GetCurrentDirectoryA(MAX_PATH, now);
  std::string expect = Win("");
  expect.pop_back();
  EXPECT_EQ(std::string(now, len), expect);
  EXPECT_EQ(GetCurrentDirectoryA(3, now), expect.size() + 1);  // too small: size needed
  Make("here.txt", "h");
  EXPECT_NE(GetFileAttributesA("here.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(SetCurrentDirectoryA(old));
  char tmp[MAX_PATH];
  len = GetTempPathA(MAX_PATH, tmp);
  ASSERT_GT(len, 0u);
  EXPECT_EQ(tmp[len - 1], '\\');
}

TEST(Modules, ProgramAndLibraryNamesInWindowsForm) {
  const char* oldHome = getenv("VELMORA_HOME");
  std::string saved = oldHome ? oldHome : "";
  setenv("VELMORA_HOME", "/srv/velmora/home/", 1);
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::string(path, n), "C:\\srv\\velmora\\home\\kernel_tests.exe");
  EXPECT_EQ(velmora::ProgramFolder(), "/srv/velmora/home");
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, 5), 5u);  // cut, terminated
  EXPECT_STREQ(path, "C:\\s");
  if (oldHome)
    setenv("VELMORA_HOME", saved.c_str(), 1);
  else
    unsetenv("VELMORA_HOME");

  // The test library next to the program, loaded by its Windows name.
  HMODULE mod = LoadLibraryA("kerneltestmod.dll");
  ASSERT_NE(mod, nullptr);
  auto value = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(mod, "KernelTestModuleValue")));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 4711);
  EXPECT_EQ(GetProcAddress(mod, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(mod, MAKEINTRESOURCEA(3)), nullptr);  // no ordinals

  n = GetModuleFileNameA(mod, path, MAX_PATH);
  std::string libName(path, n);
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exeName(path);
  std::string folder = exeName.substr(0, exeName.rfind('\\') + 1);
  EXPECT_EQ(libName, folder + "kerneltestmod.dll");
  auto ownName = reinterpret_cast<DWORD (*)(char*, DWORD)>(reinterpret_cast<void*>(GetProcAddress(mod, "KernelTestModuleOwnName")));
  ASSERT_NE(ownName, nullptr);
  n = ownName(path, MAX_PATH);
  EXPECT_EQ(std::string(path, n), libName);
  EXPECT_EQ(GetModuleHandleA("kerneltestmod.dll"), mod);
  EXPECT_TRUE(FreeLibrary(mod));
  EXPECT_EQ(LoadLibraryA("nosuchlibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The program's module hook hears of every module LoadLibrary maps, and of nothing else.
TEST(Modules, LoadHookRunsAfterEachLoad) {
  static int loads;
  loads = 0;
  velmora::SetModuleLoadHook([] { ++loads; });
  HMODULE mod = LoadLibraryA("kerneltestmod.dll");
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(LoadLibraryA("nosuchlibrary.dll"), nullptr);
  EXPECT_EQ(loads, 1);
  velmora::SetModuleLoadHook(nullptr);
  FreeLibrary(mod);
  mod = LoadLibraryA("kerneltestmod.dll");
  EXPECT_EQ(loads, 1);
  FreeLibrary(mod);
}

// A folder made with a descriptor from its string form gets the
// permissions its allow entries give; a descriptor that does not parse is
// refused and the folder not made.
TEST_F(Files, CreateDirectoryTakesTheDescriptorsPermissions) {
  const mode_t mask = umask(022);
  umask(mask);
  const struct {
    const char* sddl;
    bool parses;
    unsigned mode;  // before the umask
  } cases[] = {
      {"D:P(A;OICI;FA;;;OW)", true, 0700},
      {"D:P(A;OICI;GA;;;CO)(A;OICI;GR;;;WD)", true, 0744},
      {"D:P(A;;GA;;;SY)(D;;GA;;;WD)", true, 0000},
      {"O:BAG:BA", true, 0777},  // no DACL: the usual folder
      {"D:P(A;;ZZ;;;OW)", false, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sddl);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    ULONG size = 0;
    ASSERT_EQ(ConvertStringSecurityDescriptorToSecurityDescriptor(c.sddl, SDDL_REVISION_1, &sa.lpSecurityDescriptor,
                                                                  &size) != FALSE,
              c.parses);
    if (!c.parses) continue;
    std::string name = "sd" + std::to_string(n++);
    ASSERT_TRUE(CreateDirectory(Win(name).c_str(), &sa));
    EXPECT_EQ(LocalFree(sa.lpSecurityDescriptor), nullptr);
    struct stat st = {};
    ASSERT_EQ(stat((dir_ + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode & ~mask);
    chmod((dir_ + "/" + name).c_str(), 0700);  // removable again
  }
  // Something that is not a descriptor made here is refused.
  int junk = 7;
  SECURITY_ATTRIBUTES bad = {sizeof bad, &junk, FALSE};
  EXPECT_FALSE(CreateDirectory(Win("bad").c_str(), &bad));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  struct stat st = {};
  EXPECT_NE(stat((dir_ + "/bad").c_str(), &st), 0);
}

}  // namespace
