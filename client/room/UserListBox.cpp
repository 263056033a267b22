#include "UserListBox.h"

#include "AppGlobals.h"
#include "MyTreeCtr.h"
#include "RoomHost.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CUserListBox, CListBox)
ON_WM_LBUTTONUP()
ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
ON_WM_CONTEXTMENU()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR_REFLECT()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_COMMAND_RANGE(ID_TREE_SPEAK, ID_TREE_LAST, OnCommandRange)
END_MESSAGE_MAP()

CUserListBox::~CUserListBox() {
  for (Cached& c : m_pictures)
    if (c.bmp) ::DeleteObject(c.bmp);
}

void CUserListBox::SetLocalUser(WORD wUserID, IConfControl* pOwner) {
  m_wLocalUserID = wUserID;
  m_pOwner = pOwner;
}

ST_USER_ITEM* CUserListBox::EntryAt(int nIndex) {
  if (!m_hWnd || nIndex < 0 || nIndex >= GetCount()) return nullptr;
  DWORD_PTR data = GetItemData(nIndex);
  return data == (DWORD_PTR)LB_ERR ? nullptr : (ST_USER_ITEM*)data;
}

int CUserListBox::IndexOf(WORD wUserID) {
  for (int i = 0; m_hWnd && i < GetCount(); ++i)
    if (ST_USER_ITEM* e = EntryAt(i); e && e->wUserID == wUserID) return i;
  return -1;
}

int CUserListBox::AddUser(ST_USER_ITEM* pEntry) {
  if (!pEntry || !m_hWnd) {
    delete pEntry;
    return -1;
  }
  int at;
  if (pEntry->wUserID == m_wLocalUserID) {
    at = 0;
  } else {
    at = GetCount();
    for (int i = 0; i < GetCount(); ++i) {
      ST_USER_ITEM* e = EntryAt(i);
      if (!e || (e->bUserType > pEntry->bUserType && e->wUserID != m_wLocalUserID)) {
        at = i;
        break;
      }
    }
  }
  char name[sizeof pEntry->szName + 1] = {};
  memcpy(name, pEntry->szName, sizeof pEntry->szName);
  at = InsertString(at, name);
  if (at < 0) {
    delete pEntry;
    return -1;
  }
  SetItemData(at, (DWORD_PTR)pEntry);
  if (pEntry->wUserID == m_wLocalUserID) m_pLocalEntry = pEntry;
  return at;
}

void CUserListBox::RemoveUser(WORD wUserID) {
  int i = IndexOf(wUserID);
  if (i < 0) return;
  ST_USER_ITEM* e = EntryAt(i);
  if (e == m_pLocalEntry) m_pLocalEntry = nullptr;
  delete e;
  DeleteString(i);
}

void CUserListBox::DeleteAll() {
  for (int i = 0; m_hWnd && i < GetCount(); ++i) delete EntryAt(i);
  m_pLocalEntry = nullptr;
  if (m_hWnd) ResetContent();
}

ST_USER_ITEM* CUserListBox::FindUser(WORD wUserID) { return EntryAt(IndexOf(wUserID)); }

void CUserListBox::RedrawUser(WORD wUserID) {
  int i = IndexOf(wUserID);
  CRect rc;
  if (i >= 0 && GetItemRect(i, &rc) != LB_ERR) InvalidateRect(&rc, FALSE);
}

WORD CUserListBox::GetSelectedEntry(ST_USER_ITEM* pItem) {
  ST_USER_ITEM* e = m_dwSelectedUser ? FindUser((WORD)m_dwSelectedUser) : nullptr;
  if (!e) return 0;
  if (pItem) memcpy(pItem, e, sizeof *e);
  return e->wUserID;
}

WORD CUserListBox::UserIdFromPoint(CPoint point) {
  DWORD r = (DWORD)SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  if (HIWORD(r)) return 0;  // outside every line
  ST_USER_ITEM* e = EntryAt((int)LOWORD(r));
  return e ? e->wUserID : 0;
}

// ---- input ------------------------------------------------------------------------

void CUserListBox::TrackMenu(BCMenu* pMenu, CPoint screen) {
  pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CUserListBox::ShowItemMenu(CPoint screen) {
  CPoint pt = screen;
  ScreenToClient(&pt);
  m_dwSelectedUser = UserIdFromPoint(pt);
  ShowSelectedMenu(screen, TRUE);
}

void CUserListBox::OnContextMenu(CWnd*, CPoint point) { ShowItemMenu(point); }

void CUserListBox::OnButtonUpAt(CPoint point) {
  m_dwSelectedUser = UserIdFromPoint(point);
  ST_USER_ITEM* e = m_dwSelectedUser ? FindUser((WORD)m_dwSelectedUser) : nullptr;
  IRoomHost* host = GetRoomHost();
  if (!e || (e->wUserID != m_wLocalUserID && !(host && host->CanRecvVideo()))) return;
  if (e->bVideoDevicesCount <= 1) {
    Default();
    return;
  }
  BuildMenus();
  PrepareAttendeeMenu(e);
  CPoint screen = point;
  ClientToScreen(&screen);
  TrackMenu(&m_menuAttendee, screen);
  Default();
}

void CUserListBox::OnLButtonUp(UINT, CPoint point) { OnButtonUpAt(point); }

void CUserListBox::OnSelectLine(int nIndex) {
  ST_USER_ITEM* e = EntryAt(nIndex);
  IRoomHost* host = GetRoomHost();
  if (m_dwSelectedUser != m_wLocalUserID && !(host && host->CanRecvVideo())) return;
  if (e && m_pOwner && e->bHasVideo && e->bVideoDevicesCount == 1) m_pOwner->RecvVideo(e->wUserID, e->bVideoRecv == 0);
}

void CUserListBox::OnSelChange() { OnSelectLine(GetCurSel()); }

BOOL CUserListBox::PreTranslateMessage(MSG* pMsg) {
  if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && pMsg->wParam >= 32 && pMsg->wParam <= 46)
    return TRUE;
  return CListBox::PreTranslateMessage(pMsg);
}

HBRUSH CUserListBox::CtlColor(CDC*, UINT) { return (HBRUSH)::GetStockObject(NULL_BRUSH); }

void CUserListBox::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMIS) {
  if (!MeasureMenuItem(lpMIS)) Default();
}

void CUserListBox::OnDrawItem(int, LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS && lpDIS->CtlType == ODT_MENU)
    BCMenu::DrawItem(lpDIS);
  else
    Default();
}

// ---- drawing ------------------------------------------------------------------------

HBITMAP CUserListBox::Picture(const CString& path) {
  for (Cached& c : m_pictures)
    if (c.path == path) return c.bmp;
  HBITMAP b = (HBITMAP)::LoadImage(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  m_pictures.push_back({path, b});
  return b;
}

void CUserListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) { lpMIS->itemHeight = 29; }

void CUserListBox::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  ST_USER_ITEM* e = (lpDIS->itemID != (UINT)-1) ? (ST_USER_ITEM*)lpDIS->itemData : nullptr;
  if (!e) return;
  CRect line = lpDIS->rcItem;
  CDC* target = CDC::FromHandle(lpDIS->hDC);
  CDC mem;
  mem.CreateCompatibleDC(target);
  CBitmap surface;
  surface.CreateCompatibleBitmap(target, line.Width(), line.Height());
  CBitmap* oldBmp = mem.SelectObject(&surface);
  mem.SetWindowOrg(line.left, line.top);
  BOOL recv = e->bVideoRecv != 0;
  auto blit = [&](const CString& path, int x, int y) {
    HBITMAP b = Picture(path);
    if (!b) return 0;
    BITMAP bm = {};
    ::GetObject(b, sizeof bm, &bm);
    HDC src = ::CreateCompatibleDC(mem.m_hDC);
    HGDIOBJ old = ::SelectObject(src, b);
    ::BitBlt(mem.m_hDC, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    ::SelectObject(src, old);
    ::DeleteDC(src);
    return (int)bm.bmWidth;
  };
  blit(recv ? "skins\\ZelULSD\\ZelCKBG.bmp" : "skins\\ZelULSD\\ZelNTBG.bmp", line.left, line.top);
  int y = line.top + 1, x = line.left + 7;
  const char* type = e->bUserType == 0 ? "ZelCIR" : e->bUserType == 1 ? "ZelATTD" : "ZelLTN";
  int tw = blit(UserRowPicture(type, recv), x, y);
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(RGB(255, 255, 255));
  CFont* oldFont = mem.SelectObject(g_fontUI.m_hObject ? &g_fontUI : GetFont());
  char name[sizeof e->szName + 1] = {};
  memcpy(name, e->szName, sizeof e->szName);
  CRect nameRect(x + tw, line.top + 10, line.right, line.bottom);
  mem.DrawText(name, -1, &nameRect, 0);
  if (oldFont) mem.SelectObject(oldFont);
  if (e->bLeadingStatus == 1 || e->bLeadingStatus == 2)
    blit(UserRowPicture(e->bLeadingStatus == 1 ? "ZelLDGW" : "ZelLDG", recv), 105, y);
  if (e->bHasAudio && (e->bSpeakStatus == 1 || e->bSpeakStatus == 2))
    blit(UserRowPicture(e->bSpeakStatus == 1 ? "ZelSKWT" : "ZelSK", recv), 130, y);
  BOOL several = e->bVideoDevicesCount > 1;
  if (e->bVideoBroadcast)
    blit(UserRowPicture(several ? "ZelCBR" : "ZelCBD", recv), 155, y);
  else if (e->bHasVideo)
    blit(UserRowPicture(several ? "ZelCMR" : "ZelCRA", recv), 155, y);
  target->BitBlt(line.left, line.top, line.Width(), line.Height(), &mem, line.left, line.top, SRCCOPY);
  mem.SelectObject(oldBmp);
}
