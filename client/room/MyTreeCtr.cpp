#include "MyTreeCtr.h"

#include "AppGlobals.h"
#include "ConfSession.h"
#include "RoomHost.h"

#include <algorithm>
#include <cstring>

namespace {

const COLORREF kTreeBack = RGB(204, 233, 244);
const char kSkinDir[] = "skins\\ZelULSD\\";

// A row picture read from its file, copied opaquely at its own size and
// released again (the rows keep no pictures).
void BlitFile(CDC* pDC, const CString& path, int x, int y) {
  HBITMAP bmp = (HBITMAP)::LoadImage(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!bmp) return;
  BITMAP bm = {};
  ::GetObject(bmp, sizeof bm, &bm);
  HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(pDC->m_hDC, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::DeleteObject(bmp);
}

int CompareOrder(WORD a, WORD b) {
  if (a == 0 && b != 0) return 1;
  if (a != 0 && b == 0) return -1;
  if (a == 0 && b == 0) return -1;
  return a <= b ? -1 : 1;
}

}  // namespace

CString UserRowPicture(const char* name, BOOL bReceived) {
  CString path = kSkinDir;
  path += name;
  path += bReceived ? "1.bmp" : ".bmp";
  return path;
}

BEGIN_MESSAGE_MAP(CMyTreeCtr, CTreeCtrl)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
ON_NOTIFY_REFLECT(NM_SETFOCUS, OnFocusNotify)
ON_NOTIFY_REFLECT(NM_KILLFOCUS, OnFocusNotify)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_COMMAND_RANGE(ID_TREE_SPEAK, ID_TREE_LAST, OnCommandRange)
END_MESSAGE_MAP()

CMyTreeCtr::CMyTreeCtr() = default;

CMyTreeCtr::~CMyTreeCtr() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DeleteAll();
}

// The tree goes with its dialog (before this object does): the rows' records
// go with it, which the destructor, finding no window, could not free.
void CMyTreeCtr::OnDestroy() {
  DeleteAll();
  CTreeCtrl::OnDestroy();
}

void CMyTreeCtr::SetLocalUser(WORD wUserID, IConfControl* pOwner) {
  m_wLocalUserID = wUserID;
  m_pOwner = pOwner;
}

// ---- items ----------------------------------------------------------------

void CMyTreeCtr::FreeItemData(HTREEITEM hItem) {
  auto* data = (ST_TREE_ITEMDATA*)GetItemData(hItem);
  if (!data) return;
  if (data->bIsNode)
    delete (ST_NODE_ITEM*)data->pEntry;
  else {
    if (data->pEntry == m_pLocalEntry) m_pLocalEntry = nullptr;
    auto row = m_userRows.find(((ST_USER_ITEM*)data->pEntry)->wUserID);
    if (row != m_userRows.end() && row->second == hItem) m_userRows.erase(row);
    delete (ST_USER_ITEM*)data->pEntry;
  }
  delete data;
  SetItemData(hItem, 0);
}

HTREEITEM CMyTreeCtr::InsertEntry(ST_TREE_ITEMDATA* pData, HTREEITEM hParent) {
  if (!hParent || !pData || !pData->pEntry) return nullptr;
  HTREEITEM item = nullptr;
  if (!pData->bIsNode) {
    auto* user = (ST_USER_ITEM*)pData->pEntry;
    if (FindUserItem(user->wUserID)) m_bRowsUnique = false;
    if (user->wUserID == m_wLocalUserID) {
      item = InsertItem(user->szName, TVI_ROOT, TVI_FIRST);
      if (!item) return nullptr;
      if (!GetItemData(item)) SetItemData(item, (DWORD_PTR)pData);
      if (UserEntry(item) == user) m_userRows[user->wUserID] = item;
      m_hLocalItem = item;
      m_pLocalEntry = user;
      return item;
    }
    item = InsertItem(user->szName, hParent, TVI_LAST);
    if (item && !GetItemData(item)) SetItemData(item, (DWORD_PTR)pData);
    if (item && UserEntry(item) == user) m_userRows[user->wUserID] = item;
  } else {
    auto* node = (ST_NODE_ITEM*)pData->pEntry;
    CString text;
    text.Format("%s(0)", node->szName);
    item = InsertItem(text, hParent, TVI_LAST);
  }
  if (!item) return nullptr;
  if (!GetItemData(item)) SetItemData(item, (DWORD_PTR)pData);
  SortChildren(hParent);
  return item;
}

void CMyTreeCtr::SortChildren(HTREEITEM hParent) {
  TVSORTCB sort = {};
  sort.hParent = hParent;
  sort.lpfnCompare = &CMyTreeCtr::CompareItems;
  sort.lParam = (LPARAM)this;
  SendMessage(TVM_SORTCHILDRENCB, 0, (LPARAM)&sort);
}

int CALLBACK CMyTreeCtr::CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  auto* a = (const ST_TREE_ITEMDATA*)lParam1;
  auto* b = (const ST_TREE_ITEMDATA*)lParam2;
  if (!a || !b || !a->pEntry || !b->pEntry) return 0;
  if (a->bIsNode == 1 && b->bIsNode == 0) return 1;
  if (a->bIsNode == 0 && b->bIsNode == 1) return -1;
  if (a->bIsNode == 1 && b->bIsNode == 1)
    return CompareOrder(((const ST_NODE_ITEM*)a->pEntry)->wOrder, ((const ST_NODE_ITEM*)b->pEntry)->wOrder);
  if (a->bIsNode == 0 && b->bIsNode == 0) {
    auto* ua = (const ST_USER_ITEM*)a->pEntry;
    auto* ub = (const ST_USER_ITEM*)b->pEntry;
    WORD local = lParamSort ? ((const CMyTreeCtr*)lParamSort)->m_wLocalUserID : 0;
    if (ua->wUserID == local) return -1;
    if (ub->wUserID == local) return 1;
    if (ua->bUserType != ub->bUserType) return ua->bUserType < ub->bUserType ? -1 : 1;
    return CompareOrder(ua->wOrder, ub->wOrder);
  }
  return 0;
}

ST_USER_ITEM* CMyTreeCtr::UserEntry(HTREEITEM hItem) {
  auto* data = hItem ? (ST_TREE_ITEMDATA*)GetItemData(hItem) : nullptr;
  if (!data || data->bIsNode) return nullptr;
  return (ST_USER_ITEM*)data->pEntry;
}

HTREEITEM CMyTreeCtr::FindUserItemIn(HTREEITEM hItem, WORD wUserID) {
  HTREEITEM child = GetChildItem(hItem);
  if (!child) {
    ST_USER_ITEM* u = UserEntry(hItem);
    return u && u->wUserID == wUserID ? hItem : nullptr;
  }
  for (; child; child = GetNextSiblingItem(child)) {
    if (ItemHasChildren(child)) {
      if (HTREEITEM found = FindUserItemIn(child, wUserID)) return found;
    } else {
      ST_USER_ITEM* u = UserEntry(child);
      if (u && u->wUserID == wUserID) return child;
    }
  }
  return nullptr;
}

HTREEITEM CMyTreeCtr::FindUserItem(WORD wUserID) {
  if (!m_hWnd) return nullptr;
  if (m_bRowsUnique) {
    auto row = m_userRows.find(wUserID);
    if (row == m_userRows.end()) return nullptr;
    ST_USER_ITEM* u = UserEntry(row->second);
    if (u && u->wUserID == wUserID) return row->second;
    // The row went without its records being freed (its branch deleted
    // whole): it is no longer in the tree.
    m_userRows.erase(row);
    return nullptr;
  }
  for (HTREEITEM root = GetRootItem(); root; root = GetNextSiblingItem(root))
    if (HTREEITEM found = FindUserItemIn(root, wUserID)) return found;
  return nullptr;
}

ST_USER_ITEM* CMyTreeCtr::FindUser(WORD wUserID) { return UserEntry(FindUserItem(wUserID)); }

int CMyTreeCtr::DeleteUser(WORD wUserID) {
  HTREEITEM item = FindUserItem(wUserID);
  if (!item) return 1;
  FreeItemData(item);
  if (item == m_hLocalItem) m_hLocalItem = nullptr;
  DeleteItem(item);
  return 1;
}

WORD CMyTreeCtr::GetSelectedEntry(ST_USER_ITEM* pItem) {
  ST_USER_ITEM* u = FindUser((WORD)m_dwSelectedUser);
  if (!u || !m_dwSelectedUser) return 0;
  if (pItem) memcpy(pItem, u, sizeof *u);
  return u->wUserID;
}

void CMyTreeCtr::RedrawUser(WORD wUserID) {
  HTREEITEM item = FindUserItem(wUserID);
  CRect rc;
  if (item && GetItemRect(item, &rc, FALSE)) InvalidateRect(&rc, FALSE);
}

void CMyTreeCtr::DeleteBranch(HTREEITEM hItem) {
  if (!hItem) return;
  for (HTREEITEM child = GetChildItem(hItem); child;) {
    HTREEITEM next = GetNextSiblingItem(child);
    DeleteBranch(child);
    child = next;
  }
  FreeItemData(hItem);
  if (hItem == m_hLocalItem) m_hLocalItem = nullptr;
  DeleteItem(hItem);
}

void CMyTreeCtr::DeleteAll() {
  if (!m_hWnd) return;
  for (HTREEITEM root = GetRootItem(); root;) {
    HTREEITEM next = GetNextSiblingItem(root);
    DeleteBranch(root);
    root = next;
  }
  DeleteAllItems();
  m_pLocalEntry = nullptr;
  m_hLocalItem = nullptr;
  m_userRows.clear();
  m_bRowsUnique = true;
}

WORD CMyTreeCtr::GetItemUserID(HTREEITEM hItem) {
  ST_USER_ITEM* u = UserEntry(hItem);
  return u ? u->wUserID : 0;
}

int CMyTreeCtr::GetItemDepth(HTREEITEM hItem) {
  if (!hItem || hItem == m_hLocalItem) return 0;
  int depth = 0;
  for (HTREEITEM p = GetParentItem(hItem); p; p = GetParentItem(p)) ++depth;
  return depth;
}

BOOL CMyTreeCtr::IsItemVisible(HTREEITEM hItem) {
  UINT count = (UINT)SendMessage(TVM_GETVISIBLECOUNT);
  HTREEITEM it = GetNextItem(NULL, TVGN_FIRSTVISIBLE);
  for (UINT i = 0; it && i <= count; ++i, it = GetNextItem(it, TVGN_NEXTVISIBLE))
    if (it == hItem) return TRUE;
  return FALSE;
}

void CMyTreeCtr::ExpandItem(HTREEITEM hItem) {
  if (!hItem || !ItemHasChildren(hItem)) return;
  Expand(hItem, TVE_EXPAND);
  if (HTREEITEM sel = GetSelectedItem()) EnsureVisible(sel);
  for (HTREEITEM c = GetChildItem(hItem); c; c = GetNextSiblingItem(c)) ExpandItem(c);
}

void CMyTreeCtr::ExpandAll() {
  for (HTREEITEM r = GetRootItem(); r; r = GetNextSiblingItem(r)) ExpandItem(r);
}

// ---- painting ---------------------------------------------------------------

void CMyTreeCtr::PaintRow(CDC* pDC, HTREEITEM hItem, const CRect& row) {
  if (ItemHasChildren(hItem)) {
    BlitFile(pDC, UserRowPicture("ZelNTBG", FALSE), 0, row.top);
    CString text = GetItemText(hItem);
    int cut = text.Find('(');
    if (cut >= 0) text = text.Left(cut);
    int children = 0;
    for (HTREEITEM c = GetChildItem(hItem); c; c = GetNextSiblingItem(c)) ++children;
    CString label;
    label.Format("%s(%d)", (const char*)text, children);
    pDC->SetTextColor(RGB(255, 255, 255));
    CRect rc = row;
    pDC->DrawText(label, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    BOOL expanded = (GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    // Loaded once from the program's resources (a NULL module would give the
    // system's stock icon of that number).
    static HICON icons[2];
    HICON& icon = icons[expanded ? 1 : 0];
    if (!icon) {
      HINSTANCE inst = AfxGetResourceHandle() ? AfxGetResourceHandle() : AfxGetInstanceHandle();
      icon = (HICON)::LoadImage(inst, MAKEINTRESOURCE(expanded ? IDI_NODE_EXPANDED : IDI_NODE_COLLAPSED), IMAGE_ICON,
                                16, 16, 0);
    }
    if (icon) ::DrawIconEx(pDC->m_hDC, row.left - 18, row.top + 7, icon, 16, 16, 0, NULL, DI_NORMAL);
    return;
  }
  ST_USER_ITEM* u = UserEntry(hItem);
  if (!u) return;
  BOOL recv = u->bVideoRecv != 0;
  BlitFile(pDC, CString(kSkinDir) + (recv ? "ZelCKBG.bmp" : "ZelNTBG.bmp"), 0, row.top);
  int y = row.top + 1;
  int x = GetItemDepth(hItem) * 17 + 1;
  const char* type = u->bUserType == 0 ? "ZelCIR" : u->bUserType == 1 ? "ZelATTD" : "ZelLTN";
  CString typePath = UserRowPicture(type, recv);
  int typeWidth = 0;
  if (HBITMAP bmp = (HBITMAP)::LoadImage(NULL, typePath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)) {
    BITMAP bm = {};
    ::GetObject(bmp, sizeof bm, &bm);
    typeWidth = bm.bmWidth;
    ::DeleteObject(bmp);
  }
  BlitFile(pDC, typePath, x, y);
  CFont* old = pDC->SelectObject(g_fontUI.m_hObject ? &g_fontUI : GetFont());
  pDC->SetTextColor(RGB(255, 255, 255));
  char name[sizeof u->szName + 1] = {};
  memcpy(name, u->szName, sizeof u->szName);
  // The name may be wider in the UI font than the item's own label: it runs
  // to the client's right edge.
  CRect nameRect(x + typeWidth, row.top + (recv ? 10 : 8), std::max<LONG>(row.right, m_rcClient.right), row.bottom);
  pDC->DrawText(name, -1, &nameRect, 0);
  if (old) pDC->SelectObject(old);
  if (u->bLeadingStatus == 1 || u->bLeadingStatus == 2)
    BlitFile(pDC, UserRowPicture(u->bLeadingStatus == 1 ? "ZelLDGW" : "ZelLDG", recv), 105, y);
  if (u->bHasAudio && (u->bSpeakStatus == 1 || u->bSpeakStatus == 2))
    BlitFile(pDC, UserRowPicture(u->bSpeakStatus == 1 ? "ZelSKWT" : "ZelSK", recv), 130, y);
  BOOL several = u->bVideoDevicesCount > 1;
  if (u->bVideoBroadcast)
    BlitFile(pDC, UserRowPicture(several ? "ZelCBR" : "ZelCBD", recv), 155, y);
  else if (u->bHasVideo)
    BlitFile(pDC, UserRowPicture(several ? "ZelCMR" : "ZelCRA", recv), 155, y);
}

void CMyTreeCtr::OnPaint() {
  CPaintDC paint(this);
  GetClientRect(&m_rcClient);
  CDC mem;
  mem.CreateCompatibleDC(&paint);
  CBitmap surface;
  surface.CreateCompatibleBitmap(&paint, m_rcClient.Width(), m_rcClient.Height());
  CBitmap* oldBmp = mem.SelectObject(&surface);
  CFont* oldFont = mem.SelectObject(GetFont());
  mem.SetBkMode(TRANSPARENT);
  mem.FillSolidRect(&m_rcClient, kTreeBack);
  for (HTREEITEM it = GetNextItem(NULL, TVGN_FIRSTVISIBLE); it; it = GetNextItem(it, TVGN_NEXTVISIBLE)) {
    CRect row;
    if (!GetItemRect(it, &row, TRUE)) continue;
    if (row.top >= m_rcClient.bottom) break;
    if (!ItemHasChildren(it) && !UserEntry(it)) break;  // a user row without entry ends the pass
    PaintRow(&mem, it, row);
  }
  paint.BitBlt(0, 0, m_rcClient.Width(), m_rcClient.Height(), &mem, 0, 0, SRCCOPY);
  if (oldFont) mem.SelectObject(oldFont);
  mem.SelectObject(oldBmp);
}

void CMyTreeCtr::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMIS) {
  if (!MeasureMenuItem(lpMIS)) Default();
}

void CMyTreeCtr::OnDrawItem(int, LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS && lpDIS->CtlType == ODT_MENU)
    BCMenu::DrawItem(lpDIS);
  else
    Default();
}

void CMyTreeCtr::TrackMenu(BCMenu* pMenu, CPoint screen) {
  pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CMyTreeCtr::ShowItemMenu(HTREEITEM hItem, CPoint point) {
  CPoint screen = point;
  if (m_hWnd) ClientToScreen(&screen);
  m_dwSelectedUser = GetItemUserID(hItem);
  ShowSelectedMenu(screen, FALSE);
}

void CMyTreeCtr::VideoRecvOn(HTREEITEM hItem, CPoint screen) {
  if (!hItem || ItemHasChildren(hItem)) return;
  m_dwSelectedUser = GetItemUserID(hItem);
  if (!m_dwSelectedUser) return;
  ST_USER_ITEM* u = SelectedUser();
  if (!u) return;
  IRoomHost* host = GetRoomHost();
  if (m_dwSelectedUser != m_wLocalUserID &&
      !(host && (host->CanRecvVideo() || host->CheckRight(RIGHT_CAMERA_MENU))))
    return;
  if (u->bVideoDevicesCount <= 1) {
    if (m_pOwner && TestBit(u->bHasVideo, 0)) m_pOwner->RecvVideo(u->wUserID, !TestBit(u->bVideoRecv, 0));
    return;
  }
  PrepareAttendeeMenu(u);
  TrackMenu(&m_menuAttendee, screen);
}

void CMyTreeCtr::OnClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  CPoint screen;
  ::GetCursorPos(&screen);
  CPoint pt = screen;
  ScreenToClient(&pt);
  HTREEITEM item = HitTest(pt);
  if (!item) return;
  SelectItem(item);
  VideoRecvOn(item, screen);
}

void CMyTreeCtr::OnRClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  HTREEITEM item = HitTest(pt);
  if (!item) return;
  SelectItem(item);
  if (!ItemHasChildren(item) && GetItemUserID(item)) ShowItemMenu(item, pt);
}

void CMyTreeCtr::OnFocusNotify(NMHDR*, LRESULT* pResult) { *pResult = 0; }

void CMyTreeCtr::OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* tv = (NMTREEVIEW*)pNMHDR;
  if (tv && IsItemVisible(tv->itemNew.hItem)) Invalidate();
  *pResult = 0;
}

