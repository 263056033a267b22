#include "MediaResources.h"

#include "DlgMediaShare.h"
#include "restable.h"

namespace {

// 185 x 140 units; the window places its controls in a strip at its bottom.
const DLGITEMDEF kMediaItems[] = {
    {"Button", "", IDC_MS_PLAY, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 125, 14, 14},
    {"Button", "", IDC_MS_PAUSE, BS_OWNERDRAW | WS_TABSTOP, 0, 16, 125, 14, 14},
    {"Button", "", IDC_MS_STOP, BS_OWNERDRAW | WS_TABSTOP, 0, 32, 125, 14, 14},
    {"Button", "", IDC_MS_OPEN, BS_OWNERDRAW | WS_TABSTOP, 0, 48, 125, 14, 14},
    {"Button", "", IDC_MS_QUALITY, BS_OWNERDRAW | WS_TABSTOP, 0, 64, 125, 14, 14},
    {TRACKBAR_CLASS, "", IDC_MS_SLIDER, TBS_HORZ | TBS_NOTICKS | TBS_BOTH | WS_TABSTOP, 0, 80, 125, 100, 13},
};
const DLGDEF kMedia = {
    WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT,         0,      0, 0, 185, 140, "", "宋体", 9, kMediaItems,
    int(sizeof kMediaItems / sizeof kMediaItems[0]), nullptr};

}  // namespace

void RegisterMediaResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_MEDIA_SHARE, kMedia);
    table.BitmapFile(IDB_MS_SLIDER_AFTER, "skins\\ZelPLAY\\SliderAfter.bmp")
        .BitmapFile(IDB_MS_SLIDER_THUMB, "skins\\ZelPLAY\\SliderThumb.bmp")
        .BitmapFile(IDB_MS_SLIDER_BEFORE, "skins\\ZelPLAY\\SliderBefore.bmp");
    return true;
  }();
  (void)done;
}
