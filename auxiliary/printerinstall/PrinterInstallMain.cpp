// printerinstall: installs the virtual printer for this user, or removes it
// with "/UnInstall".
#include "InstallPrinterDlg.h"

namespace {
CString s_args;

class CInstallPrinterApp : public CWinApp {
 public:
  CInstallPrinterApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override {
    CInstallPrinterDlg dlg(s_args);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};
CInstallPrinterApp theApp;
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) s_args += CString(i > 1 ? " " : "") + argv[i];
  return AfxWinMain(::GetModuleHandle(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}
