// Feeds arbitrary bytes to the dialog template reader (DLGTEMPLATE and
// DLGTEMPLATEEX) and, when they read, builds the dialog from them with
// windows of the standard classes only.
#include <cstddef>
#include <cstdint>

#include "controls_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  veluser::DialogDesc d;
  if (!veluser::ParseDialogTemplate(data, size, &d)) return 0;
  // Creating the windows reaches every field; cap the work a single input can ask for.
  if (d.items.size() > 64) return 0;
  for (auto& it : d.items) it.style &= ~(DWORD)(WS_VISIBLE);
  // Sizes and fonts are as the template asks: the dialog code bounds them.
  d.style &= ~(DWORD)(WS_VISIBLE | WS_CHILD | DS_CONTROL);
  d.cls.clear();
  d.class_ordinal = 0;
  if (HWND dlg = veluser::CreateDialogFromDesc(nullptr, d, nullptr, nullptr, 0)) DestroyWindow(dlg);
  return 0;
}
