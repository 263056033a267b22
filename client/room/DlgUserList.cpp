#include "DlgUserList.h"

#include "RoomHost.h"
#include "RoomResources.h"
#include "SkinScrollBarFrame.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CDlgUserList, CDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgUserList::CDlgUserList(CWnd* pParent) : CDialog(IDD_DLG_USERLIST, pParent) {}

CDlgUserList::~CDlgUserList() {
  if (m_tree.m_hWnd) m_tree.DeleteAll();
  m_pathList.clear();
  m_nodeList.clear();
  m_nodeIds.clear();
  if (m_hBarBitmap) ::DeleteObject(m_hBarBitmap);
  if (m_hBackBitmap) ::DeleteObject(m_hBackBitmap);
}

BOOL CDlgUserList::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return Create(IDD_DLG_USERLIST, pParent);
}

BOOL CDlgUserList::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hBarBitmap = (HBITMAP)::LoadImage(NULL, "skins\\ZelBG\\Zel_BAR.bmp", IMAGE_BITMAP, 0, 0,
                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  m_hBackBitmap = (HBITMAP)::LoadImage(NULL, "skins\\ZelMEN\\TabUserListBk.bmp", IMAGE_BITMAP, 0, 0,
                                       LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (CWnd* back = GetDlgItem(IDC_USERLIST_BACK)) back->ShowWindow(SW_HIDE);
  m_tree.SubclassDlgItem(IDC_USERLIST_TREE, this);
  m_tree.SetBkColor(RGB(204, 233, 234));
  m_tree.SendMessage(TVM_SETITEMHEIGHT, 28);
  return TRUE;
}

BOOL CDlgUserList::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgUserList::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (cx == m_nLastWidth && cy == m_nLastHeight) return;
  m_nLastWidth = cx;
  m_nLastHeight = cy;
  OnSizeTree(cx, cy);
}

void CDlgUserList::OnSizeTree(int cx, int cy) {
  if (cx == 0 || !m_tree.m_hWnd) return;
  m_tree.SetWindowPos(NULL, 0, 0, cx - 1, cy, SWP_NOZORDER | SWP_NOREDRAW);
  if (!m_bScrollAttached) {
    if (!AttachSkinScrollBars(&m_tree, m_hBarBitmap)) return;
    m_bScrollAttached = 1;
    m_szLastFrame = CSize(cx, cy);
    MoveSkinScrollFrame(&m_tree, 1, 1, 0, 0);
    MoveSkinScrollFrame(&m_tree, -1, -1, 0, 0);
    return;
  }
  MoveSkinScrollFrame(&m_tree, cx - m_szLastFrame.cx, cy - m_szLastFrame.cy, 0, 0);
  m_szLastFrame = CSize(cx, cy);
}

BOOL CDlgUserList::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  if (m_hBackBitmap) {
    HBRUSH pattern = ::CreatePatternBrush(m_hBackBitmap);
    ::FillRect(pDC->m_hDC, &rc, pattern);
    ::DeleteObject(pattern);
  } else {
    pDC->FillSolidRect(&rc, RGB(204, 233, 244));
  }
  CPen pen(PS_SOLID, 2, RGB(65, 126, 147));
  CPen* old = pDC->SelectObject(&pen);
  pDC->MoveTo(rc.right, rc.top);
  pDC->LineTo(rc.right, rc.bottom);
  pDC->SelectObject(old);
  return TRUE;
}

// ---- participants ---------------------------------------------------------------

void CDlgUserList::SetLocalUser(WORD wUserID, IConfControl* pConfControl) {
  m_uiThread.Check("CDlgUserList::SetLocalUser");
  m_wLocalUserID = wUserID;
  m_tree.SetLocalUser(wUserID, pConfControl);
}

void CDlgUserList::PlaceEntry(ST_USER_ITEM* pEntry) {
  auto* data = new ST_TREE_ITEMDATA{0, pEntry};
  IRoomHost* host = GetRoomHost();
  WORD localNode = host ? host->GetLocalNodeID() : 0;
  if (pEntry->wNodeID == localNode || pEntry->wUserID == m_wLocalUserID) {
    if (m_tree.InsertEntry(data, TVI_ROOT)) return;
  } else if (HTREEITEM node = GetNodeItem(pEntry->wNodeID)) {
    if (m_tree.InsertEntry(data, node)) {
      CRect rc;
      if (m_tree.GetItemRect(node, &rc, FALSE)) m_tree.InvalidateRect(&rc, FALSE);
      return;
    }
  }
  // Not shown: a participant of an unknown MCU.
  delete pEntry;
  delete data;
}

void CDlgUserList::AddUser(const ST_USER_INFO* pUser) {
  m_uiThread.Check("CDlgUserList::AddUser");
  if (!pUser || !m_tree.m_hWnd) return;
  RemoveUser(pUser->wUserID);
  auto* entry = new ST_USER_ITEM{};
  FillUserItem(entry, pUser);
  entry->bVideoRecv = 0;
  PlaceEntry(entry);
}

void CDlgUserList::UpdateUser(const ST_USER_INFO* pUser) {
  m_uiThread.Check("CDlgUserList::UpdateUser");
  if (!pUser) return;
  if (ST_USER_ITEM* e = m_tree.FindUser(pUser->wUserID)) FillUserItem(e, pUser);
}

void CDlgUserList::SetUserType(WORD wUserID, BYTE bType) {
  m_uiThread.Check("CDlgUserList::SetUserType");
  ST_USER_ITEM* e = m_tree.FindUser(wUserID);
  if (!e) return;
  auto* copy = new ST_USER_ITEM(*e);
  copy->bUserType = bType;
  RemoveUser(wUserID);
  PlaceEntry(copy);
}

void CDlgUserList::RemoveUser(WORD wUserID) {
  m_uiThread.Check("CDlgUserList::RemoveUser");
  ST_USER_ITEM* e = m_tree.FindUser(wUserID);
  if (!e) return;
  WORD node = e->wNodeID;
  m_tree.DeleteUser(wUserID);
  RemoveEmptyNode(node);
}

void CDlgUserList::RemoveEmptyNode(WORD wNodeID) {
  // Copy the items first: pruning writes into the records.
  std::vector<HTREEITEM> items;
  for (const ST_NODE_ITEM& n : m_nodeList)
    if (n.LocalID == wNodeID && n.hItem) items.push_back((HTREEITEM)n.hItem);
  for (HTREEITEM it : items) RemoveNodeIfEmpty(it);
}

void CDlgUserList::RemoveNodeIfEmpty(HTREEITEM hItem) {
  while (hItem && hItem != TVI_ROOT) {
    if (m_tree.ItemHasChildren(hItem)) return;
    HTREEITEM parent = m_tree.GetParentItem(hItem);
    for (ST_NODE_ITEM& n : m_nodeList)
      if (n.hItem == (void*)hItem) {
        n.hItem = nullptr;
        break;
      }
    m_tree.FreeItemData(hItem);
    m_tree.DeleteItem(hItem);
    hItem = parent;
  }
}

void CDlgUserList::SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                                   BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) {
  m_tree.SetLocalDevices(bHasVideo, bHasAudio, bVideoDevicesCount, bVideoDeviceIndex, bAudioDevicesCount,
                         bAudioDeviceIndex);
}

int CDlgUserList::SetUserSpeakStatus(WORD wUserID, BYTE bStatus) { return m_tree.SetSpeakStatus(wUserID, bStatus); }
int CDlgUserList::SetUserLeadStatus(WORD wUserID, BYTE bStatus) { return m_tree.SetLeadStatus(wUserID, bStatus); }
int CDlgUserList::SetUserBroadcastVideo(WORD wMediaID, BYTE bOn) { return m_tree.SetBroadcastBit(wMediaID, bOn); }
int CDlgUserList::SetUserRecvVideo(WORD wMediaID, BYTE bOn) { return m_tree.SetRecvBit(wMediaID, bOn); }

BOOL CDlgUserList::IsUserBroadcastVideo(WORD wMediaID) {
  ST_USER_ITEM* e = m_tree.FindUser(MediaUserID(wMediaID));
  return e && TestBit(e->bVideoBroadcast, MediaChannel(wMediaID));
}

WORD CDlgUserList::GetSelectedUser(ST_USER_ITEM* pItem) { return m_tree.GetSelectedEntry(pItem); }
ST_USER_ITEM* CDlgUserList::FindUser(WORD wUserID) { return m_tree.FindUser(wUserID); }
void CDlgUserList::ClearScreenControlGrants() { m_tree.ClearControlGrants(); }

void CDlgUserList::DeleteAllItems() { m_tree.DeleteAll(); }

void CDlgUserList::ReloadTexts() {
  if (m_tree.m_hWnd) m_tree.BuildMenus();
}

// ---- nodes --------------------------------------------------------------------------

void CDlgUserList::AddNode(const ST_NODE_ITEM* pNode) {
  if (pNode) m_nodeList.push_back(*pNode);
}

BOOL CDlgUserList::HasNode(WORD wNodeID) {
  for (const ST_NODE_ITEM& n : m_nodeList)
    if (n.LocalID == wNodeID) return TRUE;
  return FALSE;
}

ST_NODE_ITEM CDlgUserList::GetNode(WORD wNodeID) {
  for (const ST_NODE_ITEM& n : m_nodeList)
    if (n.LocalID == wNodeID) return n;
  return ST_NODE_ITEM{};
}

void CDlgUserList::SetNodeItem(WORD wNodeID, HTREEITEM hItem) {
  for (ST_NODE_ITEM& n : m_nodeList)
    if (n.LocalID == wNodeID) {
      n.hItem = hItem;
      return;
    }
}

HTREEITEM CDlgUserList::GetNodeItem(WORD wNodeID) {
  ST_NODE_ITEM* rec = nullptr;
  for (ST_NODE_ITEM& n : m_nodeList)
    if (n.LocalID == wNodeID) {
      rec = &n;
      break;
    }
  if (!rec) return nullptr;
  if (rec->hItem) return (HTREEITEM)rec->hItem;
  if (rec->Level == 0) {
    auto* copy = new ST_NODE_ITEM(*rec);
    copy->hItem = nullptr;
    auto* data = new ST_TREE_ITEMDATA{1, copy};
    HTREEITEM item = m_tree.InsertEntry(data, TVI_ROOT);
    if (!item) {
      delete copy;
      delete data;
      return nullptr;
    }
    rec->hItem = item;
    return item;
  }
  m_pathList.clear();
  CollectNodePath(wNodeID);
  return InsertNodePath();
}

void CDlgUserList::CollectNodePath(WORD wNodeID) {
  // A looping parent chain ends after as many steps as there are records.
  size_t steps = 0, limit = m_nodeList.size();
  WORD id = wNodeID;
  for (;;) {
    m_pathList.insert(m_pathList.begin(), GetNode(id));
    if (++steps > limit) return;
    const ST_NODE_ITEM* next = nullptr;
    for (const ST_NODE_ITEM& n : m_nodeList)
      if (n.LocalID == id) {
        next = &n;
        break;
      }
    if (!next || next->Level == 0) return;
    id = next->ParentID;
  }
}

HTREEITEM CDlgUserList::InsertNodePath() {
  HTREEITEM parent = nullptr;
  bool first = true;
  for (const ST_NODE_ITEM& rec : m_pathList) {
    // The record in the node list is the one that holds the item.
    void* held = nullptr;
    for (const ST_NODE_ITEM& n : m_nodeList)
      if (n.LocalID == rec.LocalID && rec.LocalID) {
        held = n.hItem;
        break;
      }
    if (held) {
      parent = (HTREEITEM)held;
    } else {
      auto* copy = new ST_NODE_ITEM(rec);
      copy->hItem = nullptr;
      auto* data = new ST_TREE_ITEMDATA{1, copy};
      HTREEITEM item = m_tree.InsertEntry(data, first ? TVI_ROOT : parent);
      if (!item) {
        delete copy;
        delete data;
        return nullptr;
      }
      SetNodeItem(rec.LocalID, item);
      parent = item;
    }
    first = false;
  }
  return parent;
}

void CDlgUserList::ClearNodeIds() { m_nodeIds.clear(); }
void CDlgUserList::AddNodeId(WORD wNodeID) { m_nodeIds.push_back(wNodeID); }

BOOL CDlgUserList::IsNodeIdListed(WORD wNodeID) {
  for (WORD id : m_nodeIds)
    if (id == wNodeID) return TRUE;
  return FALSE;
}

void CDlgUserList::RemoveStaleNodes() {
  for (bool again = true; again;) {
    again = false;
    for (const ST_NODE_ITEM& n : m_nodeList)
      if (!IsNodeIdListed(n.LocalID) && n.hItem) {
        DeleteNodeBranch((HTREEITEM)n.hItem);
        again = true;
        break;
      }
  }
}

void CDlgUserList::RemoveNodeRecord(HTREEITEM hItem) {
  for (auto it = m_nodeList.begin(); it != m_nodeList.end(); ++it)
    if (it->hItem == (void*)hItem) {
      m_nodeList.erase(it);
      return;
    }
}

void CDlgUserList::DeleteNodeBranch(HTREEITEM hItem) {
  if (!hItem) return;
  for (HTREEITEM child = m_tree.GetChildItem(hItem); child;) {
    HTREEITEM next = m_tree.GetNextSiblingItem(child);
    auto* data = (ST_TREE_ITEMDATA*)m_tree.GetItemData(child);
    if (data && data->bIsNode)
      DeleteNodeBranch(child);
    else {
      m_tree.FreeItemData(child);
      m_tree.DeleteItem(child);
    }
    child = next;
  }
  RemoveNodeRecord(hItem);
  m_tree.FreeItemData(hItem);
  m_tree.DeleteItem(hItem);
}
