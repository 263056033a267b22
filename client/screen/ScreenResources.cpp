#include "ScreenResources.h"

#include "DlgAppShare.h"
#include "restable.h"

namespace {

// The screen-broadcast area: an empty child; the main dialog's layout sizes it.
const DLGDEF kAppShare = {WS_CHILD | DS_SETFONT, 0, 0, 0, 39, 27, "", "宋体", 9, nullptr, 0, nullptr};

}  // namespace

void RegisterScreenResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_APP_SHARE, kAppShare);
    return true;
  }();
  (void)done;
}
