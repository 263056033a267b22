#include "SkinResources.h"

#include "SkinHost.h"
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
};
// clang-format on
const int kBitmapCount = (int)(sizeof kBitmaps / sizeof kBitmaps[0]);
}  // namespace

BOOL RegisterSkinResources() {
  // Plain static storage: nothing to tear down at exit, when the resource
  // registry itself may already be gone.
  static BYTE promptBytes[1024];
  static RESOURCE_ENTRY entries[1 + kBitmapCount];
  static const bool registered = [] {
    DWORD size = BuildDialogTemplate(&kPrompt, promptBytes, sizeof promptBytes);
    if (size == 0 || size > sizeof promptBytes) {
      SkinLog("Skin resources: the prompt box template %d was not built\n", IDD_PROMPT);
      return false;
    }
    entries[0] = {RT_DIALOG, MAKEINTRESOURCE(IDD_PROMPT), promptBytes, size};
    // A bitmap entry of size 0 names its file.
    for (int i = 0; i < kBitmapCount; ++i)
      entries[1 + i] = {RT_BITMAP, MAKEINTRESOURCE(kBitmaps[i].id), kBitmaps[i].path, 0};
    if (!RegisterResourceTable(NULL, entries, 1 + kBitmapCount)) {
      SkinLog("Skin resources: the prompt box template %d was not registered\n", IDD_PROMPT);
      return false;
    }
    return true;
  }();
  return registered;
}
