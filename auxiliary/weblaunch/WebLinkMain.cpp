// velmora-weblaunch: the desktop's handler of "velmora:" links. A browser
// hands it the link a page holds; it does what the launcher control's XERun
// does for a page: looks the application id up under Software\Velmora and
// starts the program found there with the parameter's words, from an
// argument vector (no shell). Only the main program is started, and only
// with words its command line takes; anything else is refused with a box
// (no screen: the text on standard error) and status 2.
//
//   velmora-weblaunch LINK
//   velmora-weblaunch --register     this user's browsers open velmora: links here
//   velmora-weblaunch --unregister
#include "WebLink.h"
#include "velprocess.h"
#include "windows.h"
#include "winreg.h"
#include "winsta.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kTitle[] = "Velmora";
const char kMainProgram[] = "Velmora";

// The handler shows nothing but a box: its desktop is made the box's size
// (centred on the screen, as a desktop of a chosen size is), where it would
// otherwise cover the whole screen around the box. A size the user chose
// for it stays. The box lays itself out as the message box does: its text
// wrapped at three fifths of the desktop's width, an icon, one button.
void FitScreenToBox(const std::string& text) {
  std::string own = "VELMORA_";
  for (const char* p = program_invocation_short_name; p && *p; ++p)
    own += isalnum(static_cast<unsigned char>(*p)) ? char(toupper(static_cast<unsigned char>(*p))) : '_';
  own += "_SCREEN";
  if (getenv("VELMORA_SCREEN") || getenv(own.c_str())) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font =
      CreateFont(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  const int margin = 11, icon = 32, button = 75;
  auto box = [&](int desktopWidth) {
    RECT tr{0, 0, std::max(100, desktopWidth * 3 / 5), 0};
    DrawText(dc, text.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    const int cw = std::max(margin + icon + 17 + int(tr.right - tr.left) + margin, button + 2 * margin);
    const int ch = margin + std::max(int(tr.bottom - tr.top), icon) + 18 + 23 + margin;
    RECT wr{0, 0, cw, ch};
    AdjustWindowRectEx(&wr, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, FALSE, WS_EX_DLGMODALFRAME);
    return SIZE{wr.right - wr.left, wr.bottom - wr.top};
  };
  // A narrower desktop wraps the text narrower: a few rounds settle it.
  // The smallest desktop the platform makes is 320 x 200.
  int width = 800;
  for (int round = 0; round < 4; round++) width = std::max<int>(320, box(width).cx);
  const int height = std::max<int>(200, box(width).cy);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  setenv(own.c_str(), (std::to_string(width) + "x" + std::to_string(height)).c_str(), 1);
}

// A person can read a box; otherwise the text goes to standard error.
void Tell(const std::string& text, bool error) {
  // Before anything asks about the screen: asking opens it at its size.
  FitScreenToBox(text);
  USEROBJECTFLAGS flags{};
  const bool screen = GetUserObjectInformation(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) &&
                      (flags.dwFlags & WSF_VISIBLE);
  if (screen)
    MessageBoxA(nullptr, text.c_str(), kTitle, MB_OK | (error ? MB_ICONSTOP : MB_ICONINFORMATION));
  else
    fprintf(error ? stderr : stdout, "%s\n", text.c_str());
}

int Refuse(const std::string& why) {
  Tell(weblink::RefusalText(why), true);
  return 2;
}

std::string OwnPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// The value of the application id under Software\Velmora, as the control
// reads it: text that fits 260 bytes.
bool LookUp(const std::string& app, std::string* program) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char value[260] = {};
  DWORD size = sizeof value, type = 0;
  const LSTATUS r = RegQueryValueExA(key, app.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ || size == 0 || value[size - 1] != '\0') return false;
  *program = value;
  return true;
}

bool StoreApp(const std::string& app, const std::string* program) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS r = program
                        ? RegSetValueExA(key, app.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(program->c_str()),
                                         DWORD(program->size() + 1))
                        : RegDeleteValueA(key, app.c_str());
  RegCloseKey(key);
  return r == ERROR_SUCCESS || (!program && r == ERROR_FILE_NOT_FOUND);
}

std::string ConfigHome() {
  const char* d = getenv("XDG_CONFIG_HOME");
  if (d && *d == '/') return d;
  const char* home = getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

// Takes this handler out of the user's mimeapps.list, where xdg-mime made it
// the program for velmora: links: the file is written anew beside itself
// and put in its place, with its mode.
void ForgetInMimeApps() {
  // A linked file (a dotfiles folder) is changed where it lies.
  char* real = realpath((ConfigHome() + "/mimeapps.list").c_str(), nullptr);
  if (!real) return;
  const std::string path = real;
  free(real);
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  const bool read = !ferror(f);
  fclose(f);
  const std::string kept = weblink::MimeAppsWithoutHandler(text);
  if (!read || kept == text) return;
  struct stat st = {};
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  const std::string temp = path + ".velmora-weblaunch";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return;
  const bool written = write(fd, kept.data(), kept.size()) == ssize_t(kept.size());
  fchmod(fd, mode);
  if (close(fd) != 0 || !written || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

std::string DataHome() {
  const char* d = getenv("XDG_DATA_HOME");
  if (d && *d == '/') return d;
  const char* home = getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

int RunTool(const std::vector<std::string>& argv) {
  velproc::Process p;
  if (!p.Start(argv)) return -1;
  p.Wait(60000);
  return 0;
}

int Register(bool on) {
  const std::string self = OwnPath();
  const std::string program = Folder(self) + "/" + kMainProgram;
  const std::string dir = DataHome() + "/applications";
  const std::string entry = dir + "/" + weblink::kEntryName;
  if (!on) {
    unlink(entry.c_str());
    ForgetInMimeApps();
    StoreApp(kMainProgram, nullptr);
    RunTool({"update-desktop-database", dir});
    Tell("velmora: links no longer start Velmora.", false);
    return 0;
  }
  if (!StoreApp(kMainProgram, &program)) {
    Tell("The program could not be recorded in the user's registry.", true);
    return 1;
  }
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    mkdir(dir.substr(0, at).c_str(), 0700);
    if (at == std::string::npos) break;
  }
  FILE* f = fopen(entry.c_str(), "w");
  if (!f) {
    Tell("The desktop entry could not be written: " + entry, true);
    return 1;
  }
  fputs(weblink::DesktopEntry(self).c_str(), f);
  fclose(f);
  RunTool({"update-desktop-database", dir});
  if (RunTool({"xdg-mime", "default", weblink::kEntryName, std::string("x-scheme-handler/") + weblink::kScheme}) != 0) {
    Tell("The desktop entry is in " + entry +
             ", but xdg-mime was not found (package xdg-utils): the browser may ask which program opens the link.",
         true);
    return 1;
  }
  Tell("velmora: links now start " + program + ".", false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: velmora-weblaunch LINK | --register | --unregister\n");
    return 2;
  }
  const std::string arg = argv[1];
  if (arg == "--register" || arg == "--unregister") return Register(arg == "--register");

  std::string why;
  weblink::Link link;
  if (!weblink::ParseLink(arg, &link, &why)) return Refuse(why);
  std::string program;
  if (!LookUp(link.app, &program)) return Refuse("no program is recorded for \"" + link.app + "\"");
  // What the control would start: an absolute path of an executable
  // file. From a page only the main program starts.
  struct stat st = {};
  const std::string name = program.substr(program.find_last_of('/') + 1);
  if (program.empty() || program[0] != '/' || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      access(program.c_str(), X_OK) != 0)
    return Refuse("the program recorded for \"" + link.app + "\" cannot be started");
  if (name != kMainProgram) return Refuse("\"" + link.app + "\" is not a program a web page may start");
  // The control's bound: "program param" in 2,048 bytes.
  if (program.size() + 1 + link.param.size() >= weblink::kCommandMax) return Refuse("the parameter is too long");
  weblink::LoginWords words;
  if (!weblink::CheckLoginWords(link.param, &words, &why)) return Refuse(why);
  std::vector<std::string> args = {program};
  args.insert(args.end(), words.args.begin(), words.args.end());
  const std::string input = words.password + "\n";
  setenv(weblink::kLinkLoginVariable, "1", 1);
  velproc::Process p;
  if (!p.Start(args, words.passwordGiven ? &input : nullptr)) return Refuse("the program did not start");
  return 0;
}
