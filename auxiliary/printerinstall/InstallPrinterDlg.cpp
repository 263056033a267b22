#include "InstallPrinterDlg.h"

#include "restable.h"
#include "winreg.h"
#include "winspool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

const char kVirtualPrinterName[] = "Velmora Virtual Printer";
const char kVirtualPrinterPort[] = "Velmora Vport";
const char kVirtualPrinterEnvironment[] = "Windows NT x86";

namespace {

const DLGITEMDEF kItems[] = {
    {"Button", "Install", IDC_INSTALLPRINTER_INSTALL, BS_PUSHBUTTON | WS_TABSTOP, 0, 20, 30, 50, 14},
    {"Button", "Delete", IDC_INSTALLPRINTER_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 0, 90, 30, 50, 14},
};
const DLGDEF kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 160, 60,
                        "InstallPrinter", "MS Sans Serif", 8, kItems, 2, nullptr};

// The companion that turns the spooled pages into pictures for the board.
const char kCompanion[] = "velmora-printpages";

}  // namespace

void RegisterInstallPrinterResources()
{
    static ResourceTable table;
    static const bool done = [] {
        table.Dialog(IDD_INSTALLPRINTER, kDialog);
        return true;
    }();
    (void)done;
}

std::string VirtualPrinterSpoolFolder()
{
    const char* home = getenv("VELMORA_HOME");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string base = home && *home ? home : runtime && *runtime ? std::string(runtime) + "/velmora"
                                                                  : "/tmp/velmora-" + std::to_string(getuid());
    return base + "/VPrinter";
}

BOOL IsPrinterInstalled()
{
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA pd = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<LPSTR>(kVirtualPrinterName), &h, &pd))
        return FALSE;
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
    : CDialog(IDD_INSTALLPRINTER, pParent), m_strCommandLine(commandLine)
{
    RegisterInstallPrinterResources();
    m_strCommandLine.Trim();
}

BOOL CInstallPrinterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_strCommandLine.CompareNoCase("/UnInstall") == 0) {
        RemovePrinter();
    } else if (!IsPrinterInstalled()) {
        // A half-installed printer goes first.
        RemovePrinter();
        InstallPrinter();
    }
    EndDialog(IDOK);
    return TRUE;
}

void CInstallPrinterDlg::OnDeleteButton()
{
    RemovePrinter();
}

void CInstallPrinterDlg::RemovePrinter()
{
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA pd = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<LPSTR>(kVirtualPrinterName), &h, &pd))
        return;
    DeletePrinter(h);
    ClosePrinter(h);
    DeletePrinterDriverA(nullptr, const_cast<LPSTR>(kVirtualPrinterEnvironment),
                         const_cast<LPSTR>(kVirtualPrinterName));
    HANDLE mon = nullptr;
    PRINTER_DEFAULTSA admin = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &mon, &admin)) {
        WCHAR port[32] = {};
        for (size_t i = 0; kVirtualPrinterPort[i]; ++i)
            port[i] = WCHAR(kVirtualPrinterPort[i]);
        DWORD needed = 0, status = 0;
        static const WCHAR kDelete[] = {'D', 'e', 'l', 'e', 't', 'e', 'P', 'o', 'r', 't', 0};
        XcvDataW(mon, kDelete, reinterpret_cast<PBYTE>(port), DWORD((strlen(kVirtualPrinterPort) + 1) * sizeof(WCHAR)),
                 nullptr, 0, &needed, &status);
        ClosePrinter(mon);
    }
    ::SetLastError(0);
}

BOOL CInstallPrinterDlg::InstallPrinter()
{
    return AddPrinterPort() && AddPrinterAndDriver() && ConfigureSpooler();
}

BOOL CInstallPrinterDlg::AddPrinterPort()
{
    HANDLE mon = nullptr;
    PRINTER_DEFAULTSA admin = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(const_cast<LPSTR>(",XcvMonitor Local Port"), &mon, &admin)) {
        ShowLastError("打开端口句柄");
        return FALSE;
    }
    WCHAR port[32] = {};
    for (size_t i = 0; kVirtualPrinterPort[i]; ++i)
        port[i] = WCHAR(kVirtualPrinterPort[i]);
    static const WCHAR kAdd[] = {'A', 'd', 'd', 'P', 'o', 'r', 't', 0};
    DWORD needed = 0, status = 0;
    BOOL ok = XcvDataW(mon, kAdd, reinterpret_cast<PBYTE>(port),
                       DWORD((strlen(kVirtualPrinterPort) + 1) * sizeof(WCHAR)), nullptr, 0, &needed, &status);
    ClosePrinter(mon);
    if (!ok || (status != ERROR_SUCCESS && status != ERROR_ALREADY_EXISTS)) {
        ::SetLastError(ok ? status : ::GetLastError());
        ShowLastError("Create port");
        return FALSE;
    }
    return TRUE;
}

BOOL CInstallPrinterDlg::AddPrinterAndDriver()
{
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

BOOL CInstallPrinterDlg::ConfigureSpooler()
{
    const std::string spool = VirtualPrinterSpoolFolder();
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

void CInstallPrinterDlg::ShowLastError(const char* step)
{
    const DWORD err = ::GetLastError();
    if (err != 0) {
        CString text;
        text.Format("%sError:\n%lu", step, (unsigned long)err);
        m_strLastMessage = text;
        if (!m_bQuiet)
            ::MessageBox(m_hWnd, text, "Error", MB_OK | MB_ICONSTOP);
    }
    ::SetLastError(0);
}
