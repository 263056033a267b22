// The client picture tools' common start: the command line (OUTDIR, en or zh,
// an optional WIDTHxHEIGHT), the screen (1280 x 800 unless given), the built
// program folder as home and current folder, the shipped language file and
// the program's UI font. For tools that link the client's core.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AppGlobals.h"
#include "ShotTool.h"

namespace shots {

// 0 once started; else the tool's exit code (2: a wrong command line, its
// usage printed; 1: no screen).
inline int StartProgramTool(int argc, char** argv, const char* tool, std::string& lang) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUTDIR en|zh [WIDTHxHEIGHT]\n", tool);
    return 2;
  }
  g_out = argv[1];
  lang = argv[2];
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, 1280, 800)) return 1;
  setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile =
      (std::string(VELMORA_SOURCE_DIR "/resources/Lng/") + (lang == "en" ? "English.ini" : "SimplifiedChinese.ini"))
          .c_str();
  // The program's UI font, as it makes it at start.
  LOGFONT lf = {};
  if (!::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
    lf.lfHeight = -11;
    std::strcpy(lf.lfFaceName, "System");
  }
  g_fontUI.CreateFontIndirect(&lf);
  return 0;
}

}  // namespace shots
