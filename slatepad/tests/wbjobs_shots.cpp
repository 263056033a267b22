// Pictures of the conversion box as a user sees it, for looking at (not a
// test): wbjobs_shots OUTDIR en|zh [WIDTHxHEIGHT]. On the headless screen by
// default; with DISPLAY set and VELMORA_DISPLAY=sdl on a real (or Xvfb)
// screen, read back from what SDL2 shows.
#include "DlgConvert.h"
#include "ShotTool.h"
#include "SlateModule.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace shots;

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: wbjobs_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
        return 2;
    }
    g_out = argv[1];
    const std::string tag = argv[2];
    if (!StartScreen(argc == 4 ? argv[3] : nullptr, 0, 0))
        return 1;
    SlateModuleInit();
    SlateSetLangFile((std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" +
                      (tag == "zh" ? "SimplifiedChinese.ini" : "English.ini"))
                         .c_str());
    // Two pages already made.
    const fs::path out = fs::temp_directory_path() / ("wbjobs_shots_" + std::to_string(getpid()));
    fs::create_directories(out);
    std::ofstream(out / "vpage_1.png") << "1";
    std::ofstream(out / "vpage_2.png") << "2";
    bool ok = true;
    {
        CDlgConvert box;
        box.CreateBox(nullptr);
        box.ShowProgress(out.c_str(), TRUE, "Quarterly deck", nullptr);
        for (int i = 0; i < 3; i++)
            box.SendMessage(WM_TIMER, WB_CONVERT_TIMER);
        ok &= Shot("convertbox_" + tag);
        box.ShowProgress(nullptr, FALSE, nullptr, nullptr);
        box.DestroyWindow();
    }
    fs::remove_all(out);
    return ok ? 0 : 1;
}
