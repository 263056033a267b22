// CCmdTarget command routing, CWnd: creation through a creation hook,
// handle maps (permanent, and per-thread temporaries freed at idle),
// message-map dispatch, reflection to controls and command updates.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "afxcmn.h"
#include "mfc_internal.h"
#include "recent.h"

// ---- handle maps -------------------------------------------------------------

namespace {
std::mutex g_mapLock;
// Bumped on every change of the permanent map; a thread's recent lookups
// are reused while it stays the same.
std::atomic<uint64_t> g_mapGeneration{0};
// A few of the thread's last answers: a notice from a control to its parent
// and its reflection back to the control look up two windows in turn.
thread_local velmora::RecentAnswers<HWND, CWnd*> t_recent;
std::unordered_map<HWND, CWnd*>& PermanentWnds() {
  static std::unordered_map<HWND, CWnd*> m;
  return m;
}

struct CreateHookState {
  CWnd* pWndInit = nullptr;
  HHOOK hHook = nullptr;
  int depth = 0;
};
thread_local CreateHookState t_create;
thread_local AfxThreadMaps t_maps;
thread_local MSG t_lastSent = {};
}  // namespace

AfxThreadMaps& AfxGetThreadMaps() { return t_maps; }

AfxThreadMaps::~AfxThreadMaps() { Free(); }

namespace {
// Deletes each temporary wrapper once it no longer refers to its handle (so
// that its destructor leaves the object itself alone).
template <class Map, class Release>
void DeleteWrappers(Map& map, Release release) {
  for (auto& [h, p] : map) {
    release(p);
    delete p;
  }
  map.clear();
}
}  // namespace

void AfxThreadMaps::Free() {
  DeleteWrappers(wnds, [](CWnd* p) { p->m_hWnd = nullptr; });
  DeleteWrappers(typedWnds, [](CWnd* p) { p->m_hWnd = nullptr; });
  DeleteWrappers(dcs, [](CDC* p) { p->m_hDC = p->m_hAttribDC = nullptr; });
  DeleteWrappers(gdis, [](CGdiObject* p) { p->m_hObject = nullptr; });
  DeleteWrappers(menus, [](CMenu* p) { p->m_hMenu = nullptr; });
  DeleteWrappers(imageLists, [](CImageList* p) { p->m_hImageList = nullptr; });
}

void AFXAPI AfxUnlockTempMaps() { t_maps.Free(); }

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  // The generation is read before the answers it vouches for: a change of
  // the map made since (by any thread) bumps it, and the next call looks
  // again under the lock.
  CWnd* p = nullptr;
  if (t_recent.Find(g_mapGeneration.load(std::memory_order_acquire), hWnd, &p)) return p;
  std::lock_guard<std::mutex> lock(g_mapLock);
  auto it = PermanentWnds().find(hWnd);
  p = it == PermanentWnds().end() ? nullptr : it->second;
  t_recent.Remember(g_mapGeneration.load(std::memory_order_relaxed), hWnd, p);
  return p;
}

CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hWnd)) return p;
  CWnd*& temp = t_maps.wnds[hWnd];
  if (!temp) temp = new CWnd(hWnd);
  return temp;
}

CWnd* PASCAL CWnd::FromHandleKind(HWND hWnd, bool (*pfnIsKind)(CWnd*), CWnd* (*pfnMake)()) {
  if (!hWnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hWnd); p && pfnIsKind(p)) return p;
  if (auto it = t_maps.wnds.find(hWnd); it != t_maps.wnds.end() && pfnIsKind(it->second)) return it->second;
  auto range = t_maps.typedWnds.equal_range(hWnd);
  for (auto it = range.first; it != range.second; ++it)
    if (pfnIsKind(it->second)) return it->second;
  CWnd* w = pfnMake();
  w->m_hWnd = hWnd;
  t_maps.typedWnds.emplace(hWnd, w);
  return w;
}

void PASCAL CWnd::DeleteTempMap() { AfxUnlockTempMaps(); }

BOOL CWnd::Attach(HWND hWndNew) {
  if (!hWndNew) return FALSE;
  std::lock_guard<std::mutex> lock(g_mapLock);
  m_hWnd = hWndNew;
  PermanentWnds()[hWndNew] = this;
  g_mapGeneration.fetch_add(1, std::memory_order_release);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = PermanentWnds().find(h);
    if (it != PermanentWnds().end() && it->second == this) PermanentWnds().erase(it);
    g_mapGeneration.fetch_add(1, std::memory_order_release);
  }
  m_hWnd = nullptr;
  return h;
}

CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // Still attached: the window goes with its object.
    ::DestroyWindow(m_hWnd);
    Detach();
  }
}

// ---- the window procedure ------------------------------------------------------

namespace {
// The end of a window: detach its object, then let the object go.
void FinishNcDestroy(CWnd* pWnd, HWND hWnd) {
  if (CWnd::FromHandlePermanent(hWnd) != pWnd) return;
  CWinThread* pThread = AfxGetThread();
  if (pThread && pThread->m_pMainWnd == pWnd) {
    AfxPostQuitMessage(0);  // the thread's main window ends the thread's loop
    pThread->m_pMainWnd = nullptr;
  }
  if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == pWnd) pApp->m_pMainWnd = nullptr;
  pWnd->Detach();
  pWnd->PostNcDestroy();
}
}  // namespace

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  MSG saved = t_lastSent;
  t_lastSent.hwnd = hWnd;
  t_lastSent.message = nMsg;
  t_lastSent.wParam = wParam;
  t_lastSent.lParam = lParam;
  LRESULT r = 0;
  try {
    r = pWnd->WindowProc(nMsg, wParam, lParam);
  } catch (CException* e) {
    // An exception must not unwind through the window manager.
    e->ReportError();
    e->Delete();
    r = nMsg == WM_CREATE ? -1 : 0;
  }
  if (nMsg == WM_NCDESTROY) FinishNcDestroy(pWnd, hWnd);
  t_lastSent = saved;
  return r;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  if (!pWnd) return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// The message being handled, with the cursor position and time of the
// thread's last retrieved message.
const MSG* PASCAL CWnd::GetCurrentMessage() {
  DWORD pos = ::GetMessagePos();
  t_lastSent.pt = POINT{(short)LOWORD(pos), (short)HIWORD(pos)};
  t_lastSent.time = (DWORD)::GetMessageTime();
  return &t_lastSent;
}
const MSG* AFXAPI AfxGetCurrentMessage() { return CWnd::GetCurrentMessage(); }

LRESULT CWnd::Default() {
  const MSG& m = t_lastSent;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

// ---- creation and subclassing ----------------------------------------------------

namespace {
void SubclassForLibrary(CWnd* pWnd, HWND hWnd) {
  WNDPROC old = (WNDPROC)::SetWindowLongPtr(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
  if (old != AfxWndProc) pWnd->m_pfnSuper = old;
}

LRESULT CALLBACK CreateHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && t_create.pWndInit) {
    CWnd* pWnd = t_create.pWndInit;
    t_create.pWndInit = nullptr;
    HWND hWnd = (HWND)wParam;
    pWnd->Attach(hWnd);
    pWnd->PreSubclassWindow();
    SubclassForLibrary(pWnd, hWnd);
  }
  return CallNextHookEx(t_create.hHook, code, wParam, lParam);
}

}  // namespace

void AfxHookWindowCreate(CWnd* pWnd) {
  if (t_create.depth++ == 0) t_create.hHook = SetWindowsHookEx(WH_CBT, CreateHookProc, nullptr, GetCurrentThreadId());
  t_create.pWndInit = pWnd;
}

// FALSE when the hook never saw the window (creation failed before it).
BOOL AfxUnhookWindowCreate() {
  BOOL seen = t_create.pWndInit == nullptr;
  t_create.pWndInit = nullptr;
  if (--t_create.depth == 0 && t_create.hHook) {
    UnhookWindowsHookEx(t_create.hHook);
    t_create.hHook = nullptr;
  }
  return seen;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  ::InitCommonControls();  // the class library registers the control classes before first use
  CREATESTRUCT cs = {};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = (LONG)dwStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  AfxHookWindowCreate(this);
  HWND hWnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, (DWORD)cs.style, cs.x, cs.y, cs.cx, cs.cy,
                               cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  if (!AfxUnhookWindowCreate()) PostNcDestroy();  // never attached: let the object go
  return hWnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, AfxGetSafeHwnd(pParentWnd), (HMENU)(UINT_PTR)nID, lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, (LPVOID)pContext);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  SubclassForLibrary(this, hWnd);
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND hWnd = ::GetDlgItem(AfxGetSafeHwnd(pParent), (int)nID);
  return hWnd ? SubclassWindow(hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, (LONG_PTR)(m_pfnSuper ? m_pfnSuper : ::DefWindowProc));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::OnNcDestroy() {
  HWND h = m_hWnd;
  Default();
  FinishNcDestroy(this, h);
}

// ---- message maps --------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

const AFX_MSGMAP_ENTRY* AFXAPI CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID) {
  const bool routed = nMsg == WM_COMMAND || nMsg == WM_NOTIFY;
  const bool reflected = nMsg == WM_REFLECT_BASE + WM_COMMAND || nMsg == WM_REFLECT_BASE + WM_NOTIFY;
  for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->pfn; ++e) {
      if (e->nMessage == 0xC000) {
        if (nMsg >= 0xC000 && *(const UINT*)e->nSig == nMsg) return e;
        continue;
      }
      if (e->nMessage != nMsg) continue;
      if (routed) {
        if (e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
      } else if (!reflected || e->nCode == nCode) {
        return e;
      }
    }
  }
  return nullptr;
}

namespace {
// Maps and their entries are static: a (map, message, code, control id)
// quadruple always finds the same entry, so each thread remembers its recent
// answers, the ones that find nothing included. Two answers per place, the
// latest first: two lookups that meet at one place (a click's messages to
// the bar and its dialog's did) take turns there instead of pushing each
// other out, each then walking the maps again.
const AFX_MSGMAP_ENTRY* FindCachedEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode = 0, UINT nID = 0) {
  struct Slot {
    const AFX_MSGMAP* pMap;
    UINT nMsg, nCode, nID;
    const AFX_MSGMAP_ENTRY* pEntry;
    bool Is(const AFX_MSGMAP* m, UINT msg, UINT code, UINT id) const {
      return pMap == m && nMsg == msg && nCode == code && nID == id;
    }
  };
  static thread_local Slot cache[256][2];
  // Every bit of the key moves the top bits of the product: messages that
  // differ in one bit (WM_KEYUP and WM_LBUTTONDOWN) land apart.
  const uint64_t key = ((uint64_t)nMsg << 32 | nCode) * 0x9E3779B97F4A7C15ull ^
                       ((uint64_t)nID << 32 | (uint32_t)((UINT_PTR)pMap >> 4)) * 0xC2B2AE3D27D4EB4Full;
  Slot* set = cache[(key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull >> 56];
  if (set[0].Is(pMap, nMsg, nCode, nID)) return set[0].pEntry;
  if (set[1].Is(pMap, nMsg, nCode, nID)) {
    std::swap(set[0], set[1]);
    return set[0].pEntry;
  }
  set[1] = set[0];
  set[0] = {pMap, nMsg, nCode, nID, CCmdTarget::FindMessageEntry(pMap, nMsg, nCode, nID)};
  return set[0].pEntry;
}
}  // namespace

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT nMsg = 0;
  if ((UINT)nCode != CN_UPDATE_COMMAND_UI) {
    nMsg = HIWORD(nCode);
    nCode = LOWORD(nCode);
  }
  if (nMsg == 0) nMsg = WM_COMMAND;
  const AFX_MSGMAP_ENTRY* e = FindCachedEntry(GetMessageMap(), nMsg, (UINT)nCode, nID);
  if (!e) return FALSE;
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    return TRUE;
  }
  AFX_MSGCALL call = {nMsg, 0, 0, nID, nCode, pExtra};
  LRESULT r = 0;
  if ((UINT)nCode == CN_UPDATE_COMMAND_UI) {
    CCmdUI* pCmdUI = (CCmdUI*)pExtra;
    pCmdUI->m_bContinueRouting = FALSE;
    e->pfn(this, call, r);
    return !pCmdUI->m_bContinueRouting;
  }
  return e->pfn(this, call, r);
}


BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT lResult = 0;
  BOOL handled = FALSE;
  if (message == WM_COMMAND) {
    handled = OnCommand(wParam, lParam);
    lResult = handled;
  } else if (message == WM_NOTIFY) {
    NMHDR* pNMHDR = (NMHDR*)lParam;
    if (pNMHDR && pNMHDR->hwndFrom) handled = OnNotify(wParam, lParam, &lResult);
  } else {
    UINT nMsg = message;
    int nCode = 0;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
      nMsg = WM_CTLCOLOR;
      nCode = (int)(message - WM_CTLCOLORMSGBOX);
    }
    if (const AFX_MSGMAP_ENTRY* e = FindCachedEntry(GetMessageMap(), nMsg)) {
      AFX_MSGCALL call = {message, wParam, lParam, 0, nCode, nullptr};
      handled = e->pfn(this, call, lResult);
    } else {
      // No handler here: owner-draw, colour and scroll messages go to
      // the control they are about.
      switch (nMsg) {
        case WM_CTLCOLOR:
          handled = ReflectLastMsg((HWND)lParam, &lResult);
          break;
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
          if (wParam) handled = ReflectLastMsg(::GetDlgItem(m_hWnd, (int)wParam), &lResult);
          break;
        case WM_HSCROLL:
        case WM_VSCROLL:
          if (lParam) handled = ReflectLastMsg((HWND)lParam, &lResult);
          break;
        default:
          break;
      }
    }
  }
  if (handled && pResult) *pResult = lResult;
  return handled;
}

// ---- commands, notifications, reflection ----------------------------------------------

namespace {
// Finds out whether a command is enabled, without touching any element.
class CTestCmdUI : public CCmdUI {
 public:
  void Enable(BOOL bOn) override {
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetText(LPCTSTR) override {}
  BOOL m_bEnabled = TRUE;
};
}  // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  HWND hWndCtrl = (HWND)lParam;
  int nCode = HIWORD(wParam);
  if (!hWndCtrl) {
    // A menu item or accelerator: a disabled command does nothing.
    CTestCmdUI state;
    state.m_nID = nID;
    OnCmdMsg(nID, (int)CN_UPDATE_COMMAND_UI, &state, nullptr);
    if (!state.m_bEnabled) return TRUE;
    nCode = CN_COMMAND;
  } else {
    if (ReflectLastMsg(hWndCtrl)) return TRUE;  // the control took it
    if (nID == 0) return FALSE;
  }
  if (OnCmdMsg(nID, nCode, nullptr, nullptr)) return TRUE;
  // An unhandled menu command in a child window goes on to its parent,
  // and so up to the frame.
  if (!hWndCtrl && (GetStyle() & WS_CHILD)) {
    HWND hParent = ::GetParent(m_hWnd);
    if (hParent) return ::SendMessage(hParent, WM_COMMAND, wParam, lParam) != 0;
  }
  return FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  NMHDR* pNMHDR = (NMHDR*)lParam;
  HWND hWndCtrl = pNMHDR->hwndFrom;
  UINT nID = (UINT)pNMHDR->idFrom;
  int nCode = (int)pNMHDR->code;
  if (ReflectLastMsg(hWndCtrl, pResult)) return TRUE;
  AFX_NOTIFY notify = {pResult, pNMHDR};
  return OnCmdMsg(nID, MAKELONG(nCode, WM_NOTIFY), &notify, nullptr);
}

BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* pWnd = FromHandlePermanent(hWndChild);
  if (!pWnd) return FALSE;
  const MSG& m = t_lastSent;
  return pWnd->OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT local = 0;
  if (!pResult) pResult = &local;
  const AFX_MSGMAP* pMap = GetMessageMap();
  switch (message) {
    case WM_COMMAND: {
      UINT nCode = HIWORD(wParam);
      const AFX_MSGMAP_ENTRY* e = FindCachedEntry(pMap, WM_REFLECT_BASE + WM_COMMAND, (WORD)nCode);
      if (!e) return FALSE;
      AFX_MSGCALL call = {WM_REFLECT_BASE + WM_COMMAND, wParam, lParam, LOWORD(wParam), (int)nCode, nullptr};
      LRESULT r = 0;
      if (!e->pfn(this, call, r)) return FALSE;
      *pResult = 1;
      return TRUE;
    }
    case WM_NOTIFY: {
      NMHDR* pNMHDR = (NMHDR*)lParam;
      const AFX_MSGMAP_ENTRY* e = FindCachedEntry(pMap, WM_REFLECT_BASE + WM_NOTIFY, (WORD)pNMHDR->code);
      if (!e) return FALSE;
      AFX_NOTIFY notify = {pResult, pNMHDR};
      AFX_MSGCALL call = {WM_REFLECT_BASE + WM_NOTIFY, wParam, lParam, (UINT)pNMHDR->idFrom, (int)pNMHDR->code,
                          &notify};
      LRESULT r = 0;
      return e->pfn(this, call, r);
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      const AFX_MSGMAP_ENTRY* e = FindCachedEntry(pMap, WM_REFLECT_BASE + WM_CTLCOLOR);
      if (!e) return FALSE;
      AFX_MSGCALL call = {message, wParam, lParam, 0, (int)(message - WM_CTLCOLORMSGBOX), nullptr};
      return e->pfn(this, call, *pResult);
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
      return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    default:
      return FALSE;
  }
}

// Base handlers of the messages a parent passes on to its controls.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
  LRESULT r = 0;
  if (ReflectLastMsg(AfxGetSafeHwnd(pWnd), &r)) return (HBRUSH)r;
  return (HBRUSH)Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
  if (!ReflectLastMsg(AfxGetSafeHwnd(pScrollBar))) Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
  if (!ReflectLastMsg(AfxGetSafeHwnd(pScrollBar))) Default();
}
void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT) {
  if (!nIDCtl || !ReflectLastMsg(::GetDlgItem(m_hWnd, nIDCtl))) Default();
}
void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT) {
  if (!nIDCtl || !ReflectLastMsg(::GetDlgItem(m_hWnd, nIDCtl))) Default();
}
int CWnd::OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT) {
  LRESULT r = 0;
  if (nIDCtl && ReflectLastMsg(::GetDlgItem(m_hWnd, nIDCtl), &r)) return (int)r;
  return (int)Default();
}
void CWnd::OnDeleteItem(int nIDCtl, LPDELETEITEMSTRUCT) {
  if (!nIDCtl || !ReflectLastMsg(::GetDlgItem(m_hWnd, nIDCtl))) Default();
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
  if (m_bToolTips) FilterToolTipMessage(pMsg);
  return FALSE;
}

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
    if (hWnd == hWndStop) break;
  }
  return FALSE;
}

// ---- command user interface ---------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    ::EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    m_bEnableChanged = TRUE;
    return;
  }
  if (m_pOther) {
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) ::SetFocus(::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(bOn);
  }
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    ::CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    return;
  }
  if (m_pOther) m_pOther->SendMessage(BM_SETCHECK, (WPARAM)nCheck);
}

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (m_pMenu) {
    UINT state = ::GetMenuState(m_pMenu, m_nIndex, MF_BYPOSITION);
    ::ModifyMenu(m_pMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (state & ~(UINT)(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)),
                 m_nID, lpszText);
    return;
  }
  if (!m_pOther) return;
  CString now;
  m_pOther->GetWindowText(now);
  if (now != lpszText) m_pOther->SetWindowText(lpszText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  m_bEnableChanged = FALSE;
  BOOL bResult = pTarget->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, this, nullptr);
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info = {nullptr};
    if (!pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info)) Enable(FALSE);
  }
  return bResult;
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  CCmdUI state;
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    UINT nID = (UINT)::GetDlgCtrlID(h);
    if (nID == 0 || nID == 0xFFFF || (nID >= AFX_IDW_PANE_FIRST && nID <= AFX_IDW_PANE_LAST)) continue;
    state.m_nID = nID;
    state.m_pOther = FromHandle(h);
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  for (HWND h = ::GetTopWindow(m_hWnd); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (bOnlyPerm) {
      if (CWnd* p = FromHandlePermanent(h)) AfxCallWndProc(p, h, message, wParam, lParam);
    } else {
      ::SendMessage(h, message, wParam, lParam);
    }
    if (bDeep && ::GetTopWindow(h)) FromHandle(h)->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
  }
}

// ---- window helpers --------------------------------------------------------------------

namespace {
// Changes a style word; nFlags, when given, go to SetWindowPos.
BOOL ModifyStyleWord(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = (DWORD)::GetWindowLong(hWnd, nIndex);
  DWORD now = (style & ~dwRemove) | dwAdd;
  if (now == style) return FALSE;
  ::SetWindowLong(hWnd, nIndex, (LONG)now);
  if (nFlags)
    ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleWord(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleWord(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  for (HWND p = ::GetParent(h); p && (::GetWindowLong(h, GWL_STYLE) & WS_CHILD); p = ::GetParent(h)) h = p;
  return FromHandle(h);
}

CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* p = FromHandlePermanent(h);
    if (p && p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return (CFrameWnd*)p;
  }
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* f = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? (CFrameWnd*)this : GetParentFrame();
  while (f) {
    CFrameWnd* up = f->GetParentFrame();
    if (!up) break;
    f = up;
  }
  return f;
}

// Over the owner (a child: over its parent's client area); over the work
// area of the monitor when the owner is hidden, minimised or missing; never
// past the work area's edges.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  CRect r, center, area;
  GetWindowRect(&r);
  bool child = (GetStyle() & WS_CHILD) != 0;
  HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  if (child) {
    if (!hCenter) return;
    ::GetClientRect(hCenter, &area);
    ::MapWindowPoints(hCenter, nullptr, (POINT*)&area, 2);
    center = area;
  } else {
    if (hCenter && hCenter != ::GetDesktopWindow() && (!::IsWindowVisible(hCenter) || ::IsIconic(hCenter)))
      hCenter = nullptr;
    MONITORINFO mi{sizeof(mi)};
    HWND onMonitor = hCenter ? hCenter : m_hWnd;
    if (!::GetMonitorInfo(::MonitorFromWindow(onMonitor, MONITOR_DEFAULTTOPRIMARY), &mi))
      mi.rcWork = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    area = mi.rcWork;
    if (hCenter && hCenter != ::GetDesktopWindow())
      ::GetWindowRect(hCenter, &center);
    else
      center = area;
  }
  int x = center.left + (center.Width() - r.Width()) / 2;
  int y = center.top + (center.Height() - r.Height()) / 2;
  if (x + r.Width() > area.right) x = area.right - r.Width();
  if (x < area.left) x = area.left;
  if (y + r.Height() > area.bottom) y = area.bottom - r.Height();
  if (y < area.top) y = area.top;
  if (child) {
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x, y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowText(CString& rString) const {
  int n = ::GetWindowTextLength(m_hWnd);
  ::GetWindowText(m_hWnd, rString.GetBufferSetLength(n), n + 1);
  rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  rString.Empty();
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (h) FromHandle(h)->GetWindowText(rString);
  return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  CString s;
  if (bSigned)
    s.Format("%d", (int)nValue);
  else
    s.Format("%u", nValue);
  SetDlgItemText(nID, s);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  CString s;
  GetDlgItemText(nID, s);
  s.Trim();
  char* end = nullptr;
  long long v = bSigned ? std::strtoll(s, &end, 10) : (long long)std::strtoull(s, &end, 10);
  BOOL ok = !s.IsEmpty() && end && *end == 0 && (bSigned ? (v >= INT32_MIN && v <= INT32_MAX) : v <= UINT32_MAX);
  if (!bSigned && !s.IsEmpty() && s[0] == '-') ok = FALSE;
  if (lpTrans) *lpTrans = ok;
  return ok ? (UINT)v : 0;
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return ::ReleaseDC(m_hWnd, AfxGetSafeHdc(pDC)); }

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  CWinApp* pApp = AfxGetApp();
  if (pApp) return pApp->DoMessageBox(lpszText, nType, 0);
  return AfxMessageBox(lpszText, nType);
}

// ---- window classes ------------------------------------------------------------------------

LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  static std::mutex lock;
  static std::set<std::string> names;
  char name[128];
  std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", (void*)AfxGetInstanceHandle(), nClassStyle, (void*)hCursor,
                (void*)hbrBackground, (void*)hIcon);
  std::lock_guard<std::mutex> guard(lock);
  auto it = names.find(name);
  if (it != names.end()) return it->c_str();
  WNDCLASS wc = {};
  wc.style = nClassStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = hCursor;
  wc.hbrBackground = hbrBackground;
  wc.hIcon = hIcon;
  it = names.insert(name).first;
  wc.lpszClassName = it->c_str();
  if (!::RegisterClass(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    names.erase(it);
    AfxThrowMemoryException();
  }
  return it->c_str();
}

BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass) {
  WNDCLASS existing;
  if (::GetClassInfo(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing)) return TRUE;
  return ::RegisterClass(lpWndClass) != 0;
}

IMPLEMENT_DYNCREATE(CMenu, CObject)

// Menus of handles this program did not wrap get a temporary CMenu, freed
// with the other temporaries at idle.
CMenu* PASCAL CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  CMenu*& temp = t_maps.menus[hMenu];
  if (!temp) {
    temp = new CMenu;
    temp->m_hMenu = hMenu;
  }
  return temp;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  int n = ::GetMenuString(m_hMenu, nIDItem, nullptr, 0, nFlags);
  ::GetMenuString(m_hMenu, nIDItem, rString.GetBufferSetLength(n), n + 1, nFlags);
  rString.ReleaseBuffer();
  return rString.GetLength();
}

// ---- scroll bars ------------------------------------------------------------------

namespace {
// The largest position a bar can scroll to: its maximum less the page.
int ScrollLimit(HWND hWnd, int nBar) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  if (!::GetScrollInfo(hWnd, nBar, &si)) return 0;
  return std::max(si.nMin, si.nMax - std::max<int>((int)si.nPage - 1, 0));
}
}  // namespace

int CWnd::GetScrollLimit(int nBar) const { return ScrollLimit(m_hWnd, nBar); }
int CScrollBar::GetScrollLimit() const { return ScrollLimit(m_hWnd, SB_CTL); }
