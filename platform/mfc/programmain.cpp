// The run of a class-library program from its arguments: main() of a linked
// program and the entry of a program its starter opens as a library.
#include <string>

#include "afxwin.h"

int AfxProgramMain(int argc, char** argv) {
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
