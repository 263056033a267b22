#include "SkinResources.h"

#include "SkinHost.h"
#include "SkinToolTip.h"
#include "restable.h"
#include "windows.h"

namespace {
// The prompt box; its window is resized and its items placed at run time.
const DLGITEMDEF kPromptItems[] = {
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 27, 49, 33, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 97, 49, 33, 14},
    {"Static", "", IDC_PROMPT_MESSAGE, SS_LEFT, 0, 4, 26, 144, 26},
    {"Static", "", IDC_PROMPT_TITLE, SS_LEFT, 0, 3, 3, 150, 14},
    {"Button", "", IDC_PROMPT_CLOSE, BS_PUSHBUTTON, 0, 138, 3, 12, 13},
};
const DLGDEF kPrompt = {WS_POPUP | DS_SETFONT, 0, 0, 0, 156, 65, "", "Tahoma", 9, kPromptItems,
                        (int)(sizeof kPromptItems / sizeof kPromptItems[0]), NULL};

// The notice popup: a caption-less popup holding its text; the window is
// sized and moved while it slides.
const DLGITEMDEF kNoticeItems[] = {
    {"Static", "", IDC_NOTICE_TEXT, SS_LEFT, 0, 7, 7, 75, 56},
};
// clang-format off
const DLGDEF kNotice = {WS_POPUP | DS_SETFONT, 0, 0, 0, 102, 40, "", "宋体", 10, kNoticeItems,
                        (int)(sizeof kNoticeItems / sizeof kNoticeItems[0]), NULL};
// clang-format on

// Bitmaps by id and the file each is read from, one a line.
// clang-format off
const struct {
  UINT id;
  const char* path;
} kBitmaps[] = {
    {IDB_SLIDER_AFTER, "skins\\res\\341.bmp"},
    {IDB_SLIDER_BEFORE, "skins\\res\\344.bmp"},
    {IDB_SLIDER_THUMB, "skins\\res\\345.bmp"},
    {IDB_SLIDER_CAP, "skins\\res\\381.bmp"},
    {IDB_POSITION_AFTER, "skins\\res\\382.bmp"},
    {IDB_POSITION_THUMB, "skins\\res\\383.bmp"},
    {IDB_POSITION_BEFORE, "skins\\res\\384.bmp"},
    {IDB_METER_TRACK, "skins\\res\\376.bmp"},
    {IDB_METER_FILL, "skins\\res\\380.bmp"},
    {IDB_TOOLTIP_RIGHT, "skins\\res\\194.bmp"},
    {IDB_TOOLTIP_LEFT, "skins\\res\\195.bmp"},
    {IDB_TOOLTIP_BACK, "skins\\res\\196.bmp"},
};
// clang-format on
const int kBitmapCount = (int)(sizeof kBitmaps / sizeof kBitmaps[0]);
}  // namespace

BOOL RegisterSkinResources() {
  // Plain static storage: nothing to tear down at exit, when the resource
  // registry itself may already be gone.
  static BYTE promptBytes[1024];
  static BYTE noticeBytes[512];
  static RESOURCE_ENTRY entries[2 + kBitmapCount];
  static const bool registered = [] {
    DWORD size = BuildDialogTemplate(&kPrompt, promptBytes, sizeof promptBytes);
    if (size == 0 || size > sizeof promptBytes) {
      SkinLog("Skin resources: the prompt box template %d was not built\n", IDD_PROMPT);
      return false;
    }
    entries[0] = {RT_DIALOG, MAKEINTRESOURCE(IDD_PROMPT), promptBytes, size};
    DWORD noticeSize = BuildDialogTemplate(&kNotice, noticeBytes, sizeof noticeBytes);
    if (noticeSize == 0 || noticeSize > sizeof noticeBytes) {
      SkinLog("Skin resources: the notice template %d was not built\n", IDD_NOTICE);
      return false;
    }
    entries[1] = {RT_DIALOG, MAKEINTRESOURCE(IDD_NOTICE), noticeBytes, noticeSize};
    // A bitmap entry of size 0 names its file.
    for (int i = 0; i < kBitmapCount; ++i)
      entries[2 + i] = {RT_BITMAP, MAKEINTRESOURCE(kBitmaps[i].id), kBitmaps[i].path, 0};
    if (!RegisterResourceTable(NULL, entries, 2 + kBitmapCount)) {
      SkinLog("Skin resources: the toolkit's table was not registered\n");
      return false;
    }
    return true;
  }();
  return registered;
}
