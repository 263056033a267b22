// printerinstall: installs the whiteboard's virtual printer in the user's
// own printer table ("Velmora Virtual Printer" on port "Velmora Vport",
// spooling into the user's runtime folder, made the user's default
// printer), or with "/UnInstall" removes it. Everything happens while its
// dialog (102) initialises; the dialog then closes.
#pragma once

#include "afxwin.h"

#include <string>

#define IDD_INSTALLPRINTER 102
#define IDC_INSTALLPRINTER_INSTALL 1000
#define IDC_INSTALLPRINTER_DELETE 1001

extern const char kVirtualPrinterName[];
extern const char kVirtualPrinterPort[];
extern const char kVirtualPrinterEnvironment[];

// The printer is there on its port with a driver for its environment.
BOOL IsPrinterInstalled();
// The spool folder: "VPrinter" in the user's runtime folder.
std::string VirtualPrinterSpoolFolder();

class CInstallPrinterDlg : public CDialog {
public:
    explicit CInstallPrinterDlg(const CString& commandLine, CWnd* pParent = nullptr);
    void RemovePrinter();
    BOOL InstallPrinter();
    BOOL AddPrinterPort();
    BOOL AddPrinterAndDriver();
    BOOL ConfigureSpooler();
    // The step that failed, for the message box.
    void ShowLastError(const char* step);
    // Boxes are only logged when set (tests).
    BOOL m_bQuiet = FALSE;
    CString m_strLastMessage;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDeleteButton();
    DECLARE_MESSAGE_MAP()

private:
    CString m_strCommandLine;
};

void RegisterInstallPrinterResources();
