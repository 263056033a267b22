// printerinstall: installs the whiteboard's virtual printer in the user's
// own printer table ("Velmora Virtual Printer" on port "Velmora Vport",
// spooling into the user's runtime folder, made the user's default
// printer), or with "/UnInstall" removes it. Where the system's print
// service (CUPS) is there (lpadmin on the PATH) it also adds a print queue of
// that printer, so that any program can print onto the whiteboard (or
// removes it). Everything happens while its dialog (102) initialises; the
// dialog then closes.
#pragma once

#include "afxwin.h"

#include <string>

#define IDD_INSTALLPRINTER 102
#define IDC_INSTALLPRINTER_INSTALL 1000
#define IDC_INSTALLPRINTER_DELETE 1001

extern const char kVirtualPrinterName[];
extern const char kVirtualPrinterPort[];
extern const char kVirtualPrinterEnvironment[];
// The print service's queue (its names hold no blanks; the printer's name
// is the queue's description) and the device of the queue's backend.
extern const char kCupsQueueName[];
extern const char kCupsDeviceUri[];

// The printer is there on its port with a driver for its environment.
BOOL IsPrinterInstalled();
// The spool folder: "VPrinter" in the user's runtime folder.
std::string VirtualPrinterSpoolFolder();
// A program's path on the PATH, "" when none is there.
std::string FindOnPath(const char* name);

class CInstallPrinterDlg : public CDialog {
 public:
  explicit CInstallPrinterDlg(const CString& commandLine, CWnd* pParent = nullptr);
  void RemovePrinter();
  BOOL InstallPrinter();
  BOOL AddPrinterPort();
  BOOL AddPrinterAndDriver();
  BOOL ConfigureSpooler();
  // The print queue through lpadmin (its path); FALSE, with a box, when
  // lpadmin refuses.
  BOOL AddCupsQueue(const std::string& lpadmin);
  void RemoveCupsQueue(const std::string& lpadmin);
  // The step that failed, for the message box.
  void ShowLastError(const char* step);
  // A box (no screen: the text on standard error).
  void Tell(const CString& text, UINT icon);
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
