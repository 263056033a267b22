// Files dropped on the screen: the drop handle carries the paths (UTF-8,
// given out in the ANSI code page) and the point in the client coordinates
// of the window that gets WM_DROPFILES. What it does not do: drags out of
// the program, drop effects, IDropTarget.
#include "platform_internal.h"
#include "platform_test.h"
#include "shellapi.h"
#include "user_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct DropData {
  std::vector<std::string> files;  // ANSI code page
  POINT pt;
};

DropData* FromHandle(HDROP drop) { return reinterpret_cast<DropData*>(drop); }

}  // namespace

void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd)) return;
  LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
  SetWindowLongA(hwnd, GWL_EXSTYLE, accept ? ex | WS_EX_ACCEPTFILES : ex & ~WS_EX_ACCEPTFILES);
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  DropData* d = FromHandle(drop);
  if (!d) return 0;
  if (index == 0xFFFFFFFFu) return UINT(d->files.size());
  if (index >= d->files.size()) return 0;
  const std::string& f = d->files[index];
  if (!file) return UINT(f.size());
  if (size == 0) return 0;
  // Cut on a whole character of the code page.
  size_t n = velmora::AcpFit(f.data(), f.size(), size - 1);
  memcpy(file, f.data(), n);
  file[n] = 0;
  return UINT(n);
}

BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT pt) {
  DropData* d = FromHandle(drop);
  if (!d || !pt) return FALSE;
  *pt = d->pt;
  return TRUE;
}

void WINAPI DragFinish(HDROP drop) { delete FromHandle(drop); }

namespace veluser {

void DeliverDroppedFiles(const std::vector<std::string>& utf8Paths, int x, int y) {
  if (utf8Paths.empty()) return;
  POINT pt = {x, y};
  HWND target = WindowFromPoint(pt);
  while (target && !(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) target = GetParent(target);
  if (!target) return;
  auto* d = new DropData;
  for (const std::string& p : utf8Paths) d->files.push_back(velmora::Utf8ToAcp(p));
  d->pt = pt;
  ScreenToClient(target, &d->pt);
  if (!PostMessageA(target, WM_DROPFILES, WPARAM(d), 0)) delete d;
}

}  // namespace veluser

void PlatformTest_DropFiles(int x, int y, const std::vector<std::string>& utf8Paths) {
  veluser::DeliverDroppedFiles(utf8Paths, x, y);
}
