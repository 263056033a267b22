// The program entry of class-library programs: the program defines its one
// CWinApp object; this main hands it the command line (the arguments after
// the program name, blank-separated, quoted where they hold blanks) and runs it.
#include <string>

#include "afxwin.h"

int main(int argc, char** argv) {
  std::string cmd;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmd += ' ';
    std::string arg = argv[i];
    if (arg.find_first_of(" \t") != std::string::npos)
      cmd += '"' + arg + '"';
    else
      cmd += arg;
  }
  // The show command the starter gave, as Windows hands it to WinMain.
  STARTUPINFOA si;
  ::GetStartupInfoA(&si);
  int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : SW_SHOWNORMAL;
  return AfxWinMain(::GetModuleHandle(nullptr), nullptr, cmd.data(), show);
}
