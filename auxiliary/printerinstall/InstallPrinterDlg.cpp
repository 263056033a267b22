#include "InstallPrinterDlg.h"

#include "platform_internal.h"
#include "restable.h"
#include "userfolder.h"
#include "winreg.h"
#include "winspool.h"
#include "winsta.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

const char kVirtualPrinterName[] = "Velmora Virtual Printer";
const char kVirtualPrinterPort[] = "Velmora Vport";
const char kVirtualPrinterEnvironment[] = "Windows NT x86";
const char kCupsQueueName[] = "Velmora_Virtual_Printer";
const char kCupsDeviceUri[] = "velmoraprint:/";

namespace {

const DLGITEMDEF kItems[] = {
    {"Button", "Install", IDC_INSTALLPRINTER_INSTALL, BS_PUSHBUTTON | WS_TABSTOP, 0, 20, 30, 50, 14},
    {"Button", "Delete", IDC_INSTALLPRINTER_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 0, 90, 30, 50, 14},
};
const DLGDEF kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                        0,
                        0,
                        0,
                        160,
                        60,
                        "InstallPrinter",
                        "MS Sans Serif",
                        8,
                        kItems,
                        2,
                        nullptr};

// The companion that turns the spooled pages into pictures for the board.
const char kCompanion[] = "velmora-printpages";

// Runs argv (no shell) and waits; its exit status (-1: it did not run), its
// output and errors in *output. With plainText, in the C locale (output
// that is read, not shown).
int RunTool(const std::vector<std::string>& argv, std::string* output, bool plainText = false) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  static char kC[] = "LC_ALL=C";
  for (char** e = environ; e && *e; ++e)
    if (!plainText || strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
  if (plainText) env.push_back(kC);
  env.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (output && output->size() < 16384) output->append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folder of this program's file (its printer description lies there).
std::string OwnFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  const std::string path(buf, size_t(n));
  return path.substr(0, path.find_last_of('/'));
}

// The users the print queue admits, as lpstat lists them ("(all)" when it
// admits everyone). The service shows a queue only to the users it admits
// and to root, so the list is asked for in root's name (it is read, nothing
// is changed).
struct QueueAdmits {
  bool known = false;  // lpstat said whether there is a queue, and whom it admits
  bool queue = false;  // there is one
  std::vector<std::string> users;
  std::string problem;  // why it is not known
};

QueueAdmits QueueUsers() {
  QueueAdmits q;
  const std::string lpstat = FindOnPath("lpstat");
  if (lpstat.empty()) {
    q.problem = "lpstat is not on the PATH";
    return q;
  }
  std::string said;
  const int rc = RunTool({lpstat, "-U", "root", "-l", "-p", kCupsQueueName}, &said, true);
  if (rc != 0) {
    // No such queue (or no service to ask, where nothing can be changed
    // either); any other failure leaves the list unknown.
    q.known = said.find("Invalid destination name") != std::string::npos;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    q.problem = said.empty() ? "lpstat failed" : said;
    return q;
  }
  bool inList = false;
  for (size_t start = 0; start < said.size();) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    start = end + 1;
    const size_t text = line.find_first_not_of(" \t");
    if (text == std::string::npos) continue;
    if (line.compare(text, std::string::npos, "Users allowed:") == 0) {
      inList = q.known = q.queue = true;
    } else if (line.compare(text, std::string::npos, "Users denied:") == 0) {
      // A list of users it refuses: who else prints there is not known.
      q.known = false;
      q.problem = "the queue lists users it denies";
      return q;
    } else if (inList && line.compare(0, 2, "\t\t") == 0) {
      q.users.push_back(line.substr(text));
    } else {
      inList = false;
    }
  }
  if (!q.known) q.problem = "lpstat did not list the users the queue admits";
  return q;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

std::string ThisUser() {
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_name ? pw->pw_name : std::to_string(getuid());
}

}  // namespace

std::string FindOnPath(const char* name) {
  const char* path = getenv("PATH");
  std::string all = path ? path : "";
  for (size_t start = 0; start <= all.size();) {
    size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    const std::string dir = all.substr(start, colon - start);
    start = colon + 1;
    if (dir.empty() || dir[0] != '/') continue;  // the working folder is never searched
    const std::string full = dir + "/" + name;
    struct stat st = {};
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

void RegisterInstallPrinterResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_INSTALLPRINTER, kDialog);
    return true;
  }();
  (void)done;
}

std::string VirtualPrinterSpoolFolder() {
  const char* home = getenv("VELMORA_HOME");
  const std::string base = home && *home ? std::string(home) : velmora::UserRuntimeFolder();
  return base.empty() ? std::string() : base + "/VPrinter";
}

BOOL IsPrinterInstalled() {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA pd = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<LPSTR>(kVirtualPrinterName), &h, &pd)) return FALSE;
  BOOL ok = FALSE;
  BYTE buf[5012];
  DWORD need = 0;
  if (GetPrinterA(h, 2, buf, sizeof buf, &need)) {
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buf);
    BYTE drv[5012];
    ok = info->pPortName && !strcmp(info->pPortName, kVirtualPrinterPort) &&
         GetPrinterDriverA(h, const_cast<LPSTR>(kVirtualPrinterEnvironment), 2, drv, sizeof drv, &need);
  }
  ClosePrinter(h);
  return ok;
}

BEGIN_MESSAGE_MAP(CInstallPrinterDlg, CDialog)
ON_BN_CLICKED(IDC_INSTALLPRINTER_DELETE, OnDeleteButton)
END_MESSAGE_MAP()

CInstallPrinterDlg::CInstallPrinterDlg(const CString& commandLine, CWnd* pParent)
    : CDialog(IDD_INSTALLPRINTER, pParent), m_strCommandLine(commandLine) {
  RegisterInstallPrinterResources();
  m_strCommandLine.Trim();
}

BOOL CInstallPrinterDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::string lpadmin = FindOnPath("lpadmin");
  if (m_strCommandLine.CompareNoCase("/UnInstall") == 0) {
    RemovePrinter();
    if (!lpadmin.empty()) RemoveCupsQueue(lpadmin);
  } else {
    if (!IsPrinterInstalled()) {
      // A half-installed printer goes first.
      RemovePrinter();
      InstallPrinter();
    }
    if (lpadmin.empty())
      Tell(
          "The print service CUPS is not installed (no lpadmin on the PATH):\nother programs cannot print "
          "onto the whiteboard; no print queue was added.\nInstall the package cups and run printerinstall "
          "again.",
          MB_ICONINFORMATION);
    else if (IsPrinterInstalled())
      AddCupsQueue(lpadmin);
  }
  EndDialog(IDOK);
  return TRUE;
}

void CInstallPrinterDlg::OnDeleteButton() { RemovePrinter(); }

void CInstallPrinterDlg::RemovePrinter() {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA pd = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<LPSTR>(kVirtualPrinterName), &h, &pd)) return;
  DeletePrinter(h);
  ClosePrinter(h);
  DeletePrinterDriverA(nullptr, const_cast<LPSTR>(kVirtualPrinterEnvironment), const_cast<LPSTR>(kVirtualPrinterName));
  HANDLE mon = nullptr;
  PRINTER_DEFAULTSA admin = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &mon, &admin)) {
    WCHAR port[32] = {};
    for (size_t i = 0; kVirtualPrinterPort[i]; ++i) port[i] = WCHAR(kVirtualPrinterPort[i]);
    DWORD needed = 0, status = 0;
    static const WCHAR kDelete[] = {'D', 'e', 'l', 'e', 't', 'e', 'P', 'o', 'r', 't', 0};
    XcvDataW(mon, kDelete, reinterpret_cast<PBYTE>(port), DWORD((strlen(kVirtualPrinterPort) + 1) * sizeof(WCHAR)),
             nullptr, 0, &needed, &status);
    ClosePrinter(mon);
  }
  ::SetLastError(0);
}

BOOL CInstallPrinterDlg::InstallPrinter() { return AddPrinterPort() && AddPrinterAndDriver() && ConfigureSpooler(); }

BOOL CInstallPrinterDlg::AddPrinterPort() {
  HANDLE mon = nullptr;
  PRINTER_DEFAULTSA admin = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &mon, &admin)) {
    ShowLastError(velmora::AcpLiteral("打开端口句柄"));  // the source is UTF-8
    return FALSE;
  }
  WCHAR port[32] = {};
  for (size_t i = 0; kVirtualPrinterPort[i]; ++i) port[i] = WCHAR(kVirtualPrinterPort[i]);
  static const WCHAR kAdd[] = {'A', 'd', 'd', 'P', 'o', 'r', 't', 0};
  DWORD needed = 0, status = 0;
  BOOL ok = XcvDataW(mon, kAdd, reinterpret_cast<PBYTE>(port), DWORD((strlen(kVirtualPrinterPort) + 1) * sizeof(WCHAR)),
                     nullptr, 0, &needed, &status);
  ClosePrinter(mon);
  if (!ok || (status != ERROR_SUCCESS && status != ERROR_ALREADY_EXISTS)) {
    ::SetLastError(ok ? status : ::GetLastError());
    ShowLastError("Create port");
    return FALSE;
  }
  return TRUE;
}

BOOL CInstallPrinterDlg::AddPrinterAndDriver() {
  // No driver files on this system: the companion program reads the
  // spooled pages, so it stands as the driver.
  DRIVER_INFO_3A drv = {};
  static char deps[] = "\0";
  drv.cVersion = 0;
  drv.pName = const_cast<LPSTR>(kVirtualPrinterName);
  drv.pEnvironment = const_cast<LPSTR>(kVirtualPrinterEnvironment);
  drv.pDriverPath = const_cast<LPSTR>(kCompanion);
  drv.pDataFile = const_cast<LPSTR>(kCompanion);
  drv.pConfigFile = const_cast<LPSTR>(kCompanion);
  drv.pDependentFiles = deps;
  drv.pDefaultDataType = const_cast<LPSTR>("RAW");
  if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&drv))) {
    ShowLastError("Add printer driver");
    return FALSE;
  }
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<LPSTR>(kVirtualPrinterName);
  info.pPortName = const_cast<LPSTR>(kVirtualPrinterPort);
  info.pDriverName = const_cast<LPSTR>(kVirtualPrinterName);
  info.pPrintProcessor = const_cast<LPSTR>("WinPrint");
  info.pDatatype = const_cast<LPSTR>("RAW");
  HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!h) {
    ShowLastError("Add printer");
    return FALSE;
  }
  ClosePrinter(h);
  return TRUE;
}

BOOL CInstallPrinterDlg::ConfigureSpooler() {
  const std::string spool = VirtualPrinterSpoolFolder();
  if (spool.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    ShowLastError("Set printer spool directory");
    return FALSE;
  }
  ::mkdir(spool.substr(0, spool.rfind('/')).c_str(), 0700);
  ::mkdir(spool.c_str(), 0700);
  HKEY key = nullptr;
  const std::string name = std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kVirtualPrinterName;
  LSTATUS r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r == ERROR_SUCCESS) {
    r = RegSetValueExA(key, "SpoolDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(spool.c_str()),
                       DWORD(spool.size() + 1));
    RegCloseKey(key);
  }
  if (r != ERROR_SUCCESS) {
    ::SetLastError(DWORD(r));
    ShowLastError("Set printer spool directory");
    return FALSE;
  }
  // The user's own default printer; no system service is restarted.
  SetDefaultPrinterA(kVirtualPrinterName);
  return TRUE;
}

BOOL CInstallPrinterDlg::AddCupsQueue(const std::string& lpadmin) {
  // One queue serves the machine and admits the users who installed it:
  // this user joins those it admits already (a queue that admits everyone
  // stays so). The backend hands each job to the whiteboard of the user who
  // printed it, which only a service that authenticated him can tell: the
  // queue's operation policy "authenticated" has it do so (local users by
  // their connection's credentials).
  const QueueAdmits q = QueueUsers();
  if (!q.known) {
    CString text;
    text.Format(
        "Add print queueError:\nThe users the print queue admits could not be read (%s); the queue was not "
        "changed, so that no other user loses it.\nRun printerinstall again with lpstat on the PATH.",
        q.problem.c_str());
    Tell(text, MB_ICONSTOP);
    return FALSE;
  }
  std::vector<std::string> users = q.users;
  const bool everyone = std::find(users.begin(), users.end(), "(all)") != users.end();
  const std::string user = ThisUser();
  if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
  const std::string ppd = OwnFolder() + "/VelmoraPrinter.ppd";
  std::vector<std::string> args = {lpadmin,
                                   "-p",
                                   kCupsQueueName,
                                   "-D",
                                   kVirtualPrinterName,
                                   "-v",
                                   kCupsDeviceUri,
                                   "-P",
                                   ppd,
                                   "-o",
                                   "printer-is-shared=false",
                                   "-o",
                                   "printer-error-policy=abort-job",
                                   "-o",
                                   "printer-op-policy=authenticated"};
  if (!everyone) args.insert(args.end(), {"-u", "allow:" + Join(users)});
  args.push_back("-E");
  std::string said;
  const int rc = RunTool(args, &said);
  if (rc == 0) return TRUE;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  CString text;
  text.Format(
      "Add print queueError:\n%s\n\nThe print service needs the printer's backend, installed once by "
      "root:\n  install -m 700 %s/velmoraprint /usr/lib/cups/backend/\nthe right to add printers "
      "(the group lpadmin), and the operation policy \"authenticated\" of its stock cupsd.conf.",
      said.empty() ? "lpadmin failed" : said.c_str(), OwnFolder().c_str());
  Tell(text, MB_ICONSTOP);
  return FALSE;
}

void CInstallPrinterDlg::RemoveCupsQueue(const std::string& lpadmin) {
  // While the queue admits other users it stays for them, without this
  // user. It goes only when it is known that nobody else is left: not when
  // it admits everyone, nor when the users it admits cannot be read. A
  // queue that is not there is fine.
  const QueueAdmits q = QueueUsers();
  if (!q.known) {
    CString text;
    text.Format(
        "The print queue was left as it is: the users it admits could not be read (%s), and it may serve "
        "others.",
        q.problem.c_str());
    Tell(text, MB_ICONINFORMATION);
    return;
  }
  if (!q.queue) return;
  std::vector<std::string> users = q.users;
  if (std::find(users.begin(), users.end(), "(all)") != users.end()) {
    CString text;
    text.Format(
        "The print queue admits every user, so it stays for the others; an administrator removes it with "
        "lpadmin -x %s.",
        kCupsQueueName);
    Tell(text, MB_ICONINFORMATION);
    return;
  }
  users.erase(std::remove(users.begin(), users.end(), ThisUser()), users.end());
  if (!users.empty())
    RunTool({lpadmin, "-p", kCupsQueueName, "-u", "allow:" + Join(users)}, nullptr);
  else
    RunTool({lpadmin, "-x", kCupsQueueName}, nullptr);
}

void CInstallPrinterDlg::Tell(const CString& text, UINT icon) {
  m_strLastMessage = text;
  if (m_bQuiet) return;
  USEROBJECTFLAGS flags{};
  if (GetUserObjectInformation(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) &&
      (flags.dwFlags & WSF_VISIBLE))
    ::MessageBox(m_hWnd, text, icon == MB_ICONSTOP ? "Error" : "InstallPrinter", MB_OK | icon);
  else
    fprintf(stderr, "%s\n", (const char*)text);
}

void CInstallPrinterDlg::ShowLastError(const char* step) {
  const DWORD err = ::GetLastError();
  if (err != 0) {
    CString text;
    text.Format("%sError:\n%lu", step, (unsigned long)err);
    Tell(text, MB_ICONSTOP);
  }
  ::SetLastError(0);
}
