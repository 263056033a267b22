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
}  // namespace

BOOL RegisterSkinResources() {
  // Plain static storage: nothing to tear down at exit, when the resource
  // registry itself may already be gone.
  static BYTE promptBytes[1024];
  static RESOURCE_ENTRY entries[1];
  static const bool registered = [] {
    DWORD size = BuildDialogTemplate(&kPrompt, promptBytes, sizeof promptBytes);
    if (size == 0 || size > sizeof promptBytes) {
      SkinLog("Skin resources: the prompt box template %d was not built\n", IDD_PROMPT);
      return false;
    }
    entries[0] = {RT_DIALOG, MAKEINTRESOURCE(IDD_PROMPT), promptBytes, size};
    if (!RegisterResourceTable(NULL, entries, 1)) {
      SkinLog("Skin resources: the prompt box template %d was not registered\n", IDD_PROMPT);
      return false;
    }
    return true;
  }();
  return registered;
}
