// roomhop: moves a running client to another room. Started by the client
// with its own process id and the new room; ends when its window closes.
#include "RoomHopDlg.h"

namespace {
int s_argc = 0;
char** s_argv = nullptr;

class CRoomHopApp : public CWinApp {
 public:
  CRoomHopApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override {
    Enable3dControls();
    // The program's folder (with its separator) holds the main ini.
    char path[MAX_PATH] = {};
    ::GetModuleFileName(nullptr, path, sizeof path);
    CString folder = path;
    folder = folder.Left(folder.ReverseFind('\\') + 1);
    ::SetCurrentDirectory(folder);
    g_strRoomHopLangFile = ChooseRoomHopLanguage(folder, folder + "Velmora.ini");
    std::unique_ptr<IRoomHopSystem> system = MakeRoomHopSystem();
    CRoomHopDlg dlg(system.get(), folder);
    dlg.m_strLogFile = folder + "log\\roomhop.log";
    dlg.m_argc = s_argc;
    dlg.m_argv = s_argv;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};
CRoomHopApp theApp;
}  // namespace

int main(int argc, char** argv) {
  s_argc = argc;
  s_argv = argv;
  return AfxWinMain(::GetModuleHandle(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
}
