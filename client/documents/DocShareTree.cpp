#include "DocShareTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "AppGlobals.h"
#include "AppSinks.h"
#include "DebugLog.h"
#include "DlgWebLink.h"
#include "GuidText.h"
#include "PromptDlg.h"
#include "UrlLaunch.h"

namespace {

const BYTE kRootId[16] = {};
const UINT WM_DOC_SINKCALL = WM_APP + 0x2D0;
const COLORREF kTreeBack = RGB(204, 234, 244);

int Prompt(HWND owner, const char* title, const char* text, int mode) {
  return RunPromptBox(title, text, 0, mode, CWnd::FromHandle(owner));
}

WORD Get16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

// A text of at most max bytes, cut before a character of the code page that
// would not fit whole.
std::string CutWhole(const char* s, size_t max) {
  if (!s) return {};
  size_t n = strnlen(s, max + 1);
  if (n <= max) return std::string(s, n);
  size_t keep = 0;
  while (keep < max) {
    size_t step = IsDBCSLeadByte(BYTE(s[keep])) ? 2 : 1;
    if (keep + step > max) break;
    keep += step;
  }
  return std::string(s, keep);
}

bool Empty16(const BYTE* p) { return !p || memcmp(p, kRootId, 16) == 0; }

// The three 16 x 16 pictures of the tree: closed folder, open folder, file:
// icons 238, 239 and 241 of the skins, else drawn here.
void DrawImages(CImageList& list) {
  list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
  HICON icons[3] = {};
  const char* const files[3] = {"skins\\res\\238.ico", "skins\\res\\239.ico", "skins\\res\\241.ico"};
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    icons[i] = HICON(::LoadImage(nullptr, files[i], IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    all &= icons[i] != nullptr;
  }
  for (HICON icon : icons) {
    if (all) list.Add(icon);
    if (icon) ::DestroyIcon(icon);
  }
  if (all) return;
  // A display DC gives the screen's format without composing the screen.
  HDC screen = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  for (int i = 0; i < 3; ++i) {
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    RECT all = {0, 0, 16, 16};
    HBRUSH mask = ::CreateSolidBrush(RGB(255, 0, 255));
    ::FillRect(dc, &all, mask);
    ::DeleteObject(mask);
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(90, 70, 20));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HBRUSH fill = ::CreateSolidBrush(i == 2 ? RGB(255, 255, 255) : RGB(240, 200, 80));
    HGDIOBJ oldBrush = ::SelectObject(dc, fill);
    if (i == 2) {
      ::Rectangle(dc, 3, 1, 13, 15);
      for (int y = 4; y < 13; y += 3) {
        ::MoveToEx(dc, 5, y, nullptr);
        ::LineTo(dc, 11, y);
      }
    } else {
      ::Rectangle(dc, 1, 3, 7, 6);
      ::Rectangle(dc, 1, 5, 15, 14);
      if (i == 1) {
        POINT flap[] = {{3, 8}, {15, 8}, {13, 14}, {1, 14}};
        ::Polygon(dc, flap, 4);
      }
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(fill);
    ::DeleteObject(pen);
    ::SelectObject(dc, old);
    ImageList_AddMasked(list, bmp, RGB(255, 0, 255));
    ::DeleteObject(bmp);
  }
  ::DeleteDC(dc);
  ::DeleteDC(screen);
}

// The folders of one list by id and list kind: open addressing over a power
// of two of places, at least twice the folders, so that an entry finds its
// parent with a multiply and a compare or two (no division by a prime).
class FolderTable {
 public:
  struct Key {
    BYTE id[16];
    BYTE listKind;
  };
  HTREEITEM Find(const Key& k) const {
    if (m_places.empty()) return nullptr;
    for (size_t i = Hash(k) & m_mask;; i = (i + 1) & m_mask) {
      const Place& p = m_places[i];
      if (!p.item) return nullptr;
      if (Same(p.key, k)) return p.item;
    }
  }
  // An id given again takes the later item, as a map's assignment does.
  void Set(const Key& k, HTREEITEM item) {
    if ((m_used + 1) * 2 > m_places.size()) Grow();
    for (size_t i = Hash(k) & m_mask;; i = (i + 1) & m_mask) {
      Place& p = m_places[i];
      if (!p.item) {
        p.key = k;
        p.item = item;
        ++m_used;
        return;
      }
      if (Same(p.key, k)) {
        p.item = item;
        return;
      }
    }
  }

 private:
  struct Place {
    Key key;
    HTREEITEM item = nullptr;
  };
  static bool Same(const Key& a, const Key& b) { return a.listKind == b.listKind && memcmp(a.id, b.id, 16) == 0; }
  static size_t Hash(const Key& k) {
    uint64_t a, b;
    memcpy(&a, k.id, 8);
    memcpy(&b, k.id + 8, 8);
    uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ k.listKind) * 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 31));
  }
  void Grow() {
    std::vector<Place> old(std::max<size_t>(64, m_places.size() * 2));
    old.swap(m_places);
    m_mask = m_places.size() - 1;
    m_used = 0;
    for (const Place& p : old)
      if (p.item) Set(p.key, p.item);
  }
  std::vector<Place> m_places;
  size_t m_mask = 0, m_used = 0;
};

}  // namespace

// One entry at p with `left` bytes from there: the bytes it takes, 0 when it
// does not lie wholly inside them. Every field of r is set.
size_t ParseDocListEntry(const BYTE* p, size_t left, DocItemRecord& r) {
  if (left < DOC_LIST_ENTRY_HEAD) return 0;
  size_t nameLen = p[47], locLen = p[48];
  if (left < DOC_LIST_ENTRY_HEAD + nameLen + locLen) return 0;
  r.listKind = p[0] == 1 ? 1 : 0;
  memcpy(r.id, p + 1, 16);
  r.itemType = p[17];
  r.pageCount = Get16(p + 18);
  r.extra = Get16(p + 20);
  memcpy(r.parentId, p + 22, 16);
  r.attribute = p[38];
  r.pageWidth = Get16(p + 39);
  r.pageHeight = Get16(p + 41);
  memcpy(&r.password, p + 43, 4);
  // A name or location stops at an embedded terminator, as a C string would.
  const char* name = reinterpret_cast<const char*>(p + DOC_LIST_ENTRY_HEAD);
  r.name.assign(name, strnlen(name, nameLen));
  r.location.assign(name + nameLen, strnlen(name + nameLen, locLen));
  if (r.listKind == 0) {
    r.password = 0;
    r.pageCount = r.pageWidth = r.pageHeight = r.extra = 0;
  }
  return DOC_LIST_ENTRY_HEAD + nameLen + locLen;
}

std::vector<ST_DOC_LIST_ITEM> ParseDocList(const BYTE* data, int length) {
  std::vector<ST_DOC_LIST_ITEM> out;
  if (!data || length <= 0) return out;
  // Room for the most entries the bytes can hold (names are seldom empty).
  out.reserve(size_t(length) / (DOC_LIST_ENTRY_HEAD + 8) + 1);
  size_t at = 0, n = size_t(length);
  ST_DOC_LIST_ITEM e;
  while (size_t used = ParseDocListEntry(data + at, n - at, e.record)) {
    out.push_back(std::move(e));
    at += used;
  }
  return out;
}

bool IsDocLocation(const std::string& location) {
  if (location.empty()) return false;
  for (unsigned char c : location)
    if (c <= ' ' || c == 0x7F || c == '/' || c == '@' || c == '\\' || c == '?' || c == '#') return false;
  return true;
}

std::string DocWebAddress(const DocItemRecord& r) {
  if (r.attribute == 2) return IsBrowsableUrl(r.name.c_str()) ? r.name : std::string();
  if (!IsDocLocation(r.location)) return {};
  char guid[37] = {};
  GUID id;  // the record's bytes sit at any alignment
  memcpy(&id, r.id, sizeof id);
  GuidToString(&id, guid);
  return "http://" + r.location + "/" + guid + "/temp_ppt.htm";
}

// ---- sink calls, posted to the user-interface thread -----------------------------------------

struct CDocShareTree::SinkCall {
  enum Kind { ItemInfo, Delete, Rename, Move, List } kind;
  bool empty = false;
  DocItemRecord record;
  BYTE oldParent[16] = {};
  std::vector<BYTE> data;
};

BEGIN_MESSAGE_MAP(CDocShareTree, CTreeCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClick)
ON_NOTIFY_REFLECT(TVN_ENDLABELEDIT, OnEndLabelEdit)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
ON_NOTIFY_REFLECT(TVN_DELETEITEM, OnDeleteItem)
ON_MESSAGE(WM_DOC_ADDLINK, OnAddLink)
ON_MESSAGE(WM_DOC_SINKCALL, OnSinkCall)
END_MESSAGE_MAP()

CDocShareTree::CDocShareTree(IFileTrsMgr* pMgr, IDocTreeHost* pHost) : m_pMgr(pMgr), m_pHost(pHost) {}

CDocShareTree::~CDocShareTree() {
  delete m_pLinkDlg;
  if (m_pDragImage) {
    m_pDragImage->DeleteImageList();
    delete m_pDragImage;
  }
}

int CDocShareTree::OnCreate(LPCREATESTRUCT lpcs) {
  if (CTreeCtrl::OnCreate(lpcs) == -1) return -1;
  DrawImages(m_images);
  SetImageList(&m_images, TVSIL_NORMAL);
  SetBkColor(kTreeBack);
  DocItemRecord web, wb;
  wb.listKind = 1;
  web.itemType = wb.itemType = 1;
  m_hWebRoot = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, LoadLangText("CTRLS_WEBFILELIST"),
                          0, 1, 0, 0, 0, TVI_ROOT, TVI_LAST);
  m_hWBRoot = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, LoadLangText("CTRLS_WBFILELIST"), 0,
                         1, 0, 0, 0, TVI_ROOT, TVI_LAST);
  if (!m_hWebRoot || !m_hWBRoot) return -1;
  SetItemData(m_hWebRoot, DWORD_PTR(NewRecord(std::move(web))));
  SetItemData(m_hWBRoot, DWORD_PTR(NewRecord(std::move(wb))));
  m_hPostTo = m_hWnd;
  return 0;
}

void CDocShareTree::OnDestroy() {
  m_hPostTo = nullptr;
  // Calls posted before are freed with the queue's messages as they come.
  MSG m;
  while (::PeekMessage(&m, m_hWnd, WM_DOC_SINKCALL, WM_DOC_SINKCALL, PM_REMOVE))
    delete reinterpret_cast<SinkCall*>(m.lParam);
  if (m_hWebRoot) DeleteBranch(m_hWebRoot);
  if (m_hWBRoot) DeleteBranch(m_hWBRoot);
  m_hWebRoot = m_hWBRoot = nullptr;
  if (m_pLinkDlg && m_pLinkDlg->m_hWnd) m_pLinkDlg->DestroyWindow();
  CTreeCtrl::OnDestroy();
  // Records whose deletion notice never came (a parent that does not
  // reflect notices) go with the window, once the control has let go of
  // every item.
  m_recordBlocks.clear();
  m_lastBlockSize = m_lastBlockUsed = 0;
  m_freeRecord = nullptr;
}

DocItemRecord* CDocShareTree::RecordOf(HTREEITEM h) const {
  auto* slot = h ? reinterpret_cast<RecordSlot*>(GetItemData(h)) : nullptr;
  return slot ? &slot->record : nullptr;
}

CDocShareTree::RecordSlot* CDocShareTree::TakeRecord() {
  RecordSlot* slot = m_freeRecord;
  if (slot) {
    m_freeRecord = slot->nextFree;
    slot->nextFree = nullptr;
  } else {
    if (m_recordBlocks.empty() || m_lastBlockUsed == m_lastBlockSize) {
      m_lastBlockSize = m_recordBlocks.empty() ? 64 : m_lastBlockSize * 2;
      m_recordBlocks.push_back(std::make_unique<RecordSlot[]>(m_lastBlockSize));
      m_lastBlockUsed = 0;
    }
    slot = &m_recordBlocks.back()[m_lastBlockUsed++];
  }
  slot->used = true;
  return slot;
}

CDocShareTree::RecordSlot* CDocShareTree::NewRecord(DocItemRecord&& r) {
  RecordSlot* slot = TakeRecord();
  slot->record = std::move(r);
  return slot;
}

void CDocShareTree::FreeRecord(RecordSlot* slot) {
  if (!slot || !slot->used) return;
  slot->used = false;
  slot->record.name.clear();
  slot->record.location.clear();
  slot->nextFree = m_freeRecord;
  m_freeRecord = slot;
}

void CDocShareTree::ForgetItem(HTREEITEM h) {
  if (m_hCurrent == h) m_hCurrent = nullptr;
  if (m_hCut == h) m_hCut = nullptr;
  if (m_hDropTarget == h) m_hDropTarget = nullptr;
  if (m_hDrag == h) {
    m_hDrag = nullptr;
    if (GetCapture() == this) ReleaseCapture();
  }
}

bool CDocShareTree::IsBelow(HTREEITEM h, HTREEITEM hTop) const {
  for (; h; h = GetParentItem(h))
    if (h == hTop) return true;
  return false;
}

void CDocShareTree::DeleteBranch(HTREEITEM h) {
  // The items the tree keeps hold of are let go when they are in the
  // branch; the records go with the deletion notices, one per item.
  for (HTREEITEM held : {m_hCurrent, m_hCut, m_hDropTarget, m_hDrag})
    if (held && IsBelow(held, h)) ForgetItem(held);
  DeleteItem(h);
}

void CDocShareTree::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  FreeRecord(reinterpret_cast<RecordSlot*>(reinterpret_cast<NMTREEVIEW*>(pNMHDR)->itemOld.lParam));
}

void CDocShareTree::ClearBelow(HTREEITEM hRoot) {
  if (!hRoot) return;
  for (HTREEITEM c = GetChildItem(hRoot); c;) {
    HTREEITEM next = GetNextSiblingItem(c);
    DeleteBranch(c);
    c = next;
  }
}

HTREEITEM CDocShareTree::FindBelow(HTREEITEM hParent, const BYTE id[16], bool foldersOnly) const {
  for (HTREEITEM c = GetChildItem(hParent); c; c = GetNextSiblingItem(c)) {
    DocItemRecord* r = RecordOf(c);
    if (!r) continue;
    if (memcmp(r->id, id, 16) == 0 && (!foldersOnly || r->itemType == 1)) return c;
    if (r->itemType == 1)
      if (HTREEITEM f = FindBelow(c, id, foldersOnly)) return f;
  }
  return nullptr;
}

HTREEITEM CDocShareTree::FindItem(const BYTE id[16], BYTE listKind) const {
  HTREEITEM root = RootOf(listKind);
  return root ? FindBelow(root, id, false) : nullptr;
}

HTREEITEM CDocShareTree::Insert(DocItemRecord&& r, BOOL expand, HTREEITEM parent) {
  if (r.name.empty()) return nullptr;
  return Insert(NewRecord(std::move(r)), expand, parent);
}

HTREEITEM CDocShareTree::Insert(RecordSlot* slot, BOOL expand, HTREEITEM parent) {
  const DocItemRecord& r = slot->record;
  HTREEITEM root = RootOf(r.listKind);
  if (!parent && !r.name.empty()) parent = Empty16(r.parentId) ? root : FindBelow(root, r.parentId, true);
  if (!parent || r.name.empty()) {
    FreeRecord(slot);
    return nullptr;
  }
  if (!m_bTextColour) {
    SetTextColor(RGB(0, 80, 0));
    m_bTextColour = TRUE;
  }
  const int image = r.itemType == 1 ? 0 : 2;
  const int sel = r.itemType == 1 ? 1 : 2;
  HTREEITEM h = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, slot->record.name.c_str(), image,
                           sel, 0, 0, LPARAM(slot), parent, TVI_LAST);
  if (!h) {
    FreeRecord(slot);
    return nullptr;
  }
  if (expand) Expand(parent, TVE_EXPAND);
  return h;
}

void CDocShareTree::Notify(int code) {
  if (m_pNotify) m_pNotify->OnDocTreeNotify(code, 0);
}

// ---- IFileTrsSink ----------------------------------------------------------------------------

void CDocShareTree::Post(SinkCall* call) {
  HWND h = m_hPostTo.load();
  if (!h || !::PostMessage(h, WM_DOC_SINKCALL, 0, LPARAM(call))) delete call;
}

void CDocShareTree::OnItemInfo(const BYTE* itemId, DWORD password, BYTE itemType, const BYTE* parentId, BYTE attribute,
                               WORD pageCount, int pageWidth, int pageHeight, const char* name, const char* location,
                               BYTE listKind) {
  auto* c = new SinkCall{SinkCall::ItemInfo};
  c->empty = !itemId && !pageCount && !password && !parentId && (!location || !*location);
  DocItemRecord& r = c->record;
  r.listKind = listKind == 1 ? 1 : 0;
  r.itemType = itemType;
  if (itemId) memcpy(r.id, itemId, 16);
  if (parentId) memcpy(r.parentId, parentId, 16);
  r.attribute = attribute;
  if (r.listKind == 1) {
    r.password = password;
    r.pageCount = pageCount;
    r.pageWidth = WORD(pageWidth);
    r.pageHeight = WORD(pageHeight);
  }
  r.name = CutWhole(name, 255);
  r.location = CutWhole(location, 255);
  Post(c);
}

void CDocShareTree::OnDeleteResult(const BYTE* itemId, BYTE listKind) {
  auto* c = new SinkCall{SinkCall::Delete};
  c->empty = !itemId;
  c->record.listKind = listKind == 1 ? 1 : 0;
  if (itemId) memcpy(c->record.id, itemId, 16);
  Post(c);
}

void CDocShareTree::OnRenameResult(const BYTE* itemId, const char* newName, BYTE listKind) {
  if (itemId == nullptr && newName != nullptr) return;  // a name without an item changes nothing
  auto* c = new SinkCall{SinkCall::Rename};
  c->empty = !itemId && !newName;
  c->record.listKind = listKind == 1 ? 1 : 0;
  if (itemId) memcpy(c->record.id, itemId, 16);
  c->record.name = CutWhole(newName, 255);
  Post(c);
}

void CDocShareTree::OnMoveResult(const BYTE* itemId, const BYTE* oldParentId, const BYTE* newParentId, BYTE listKind) {
  auto* c = new SinkCall{SinkCall::Move};
  c->empty = !itemId && !oldParentId && !newParentId;
  if (!c->empty && (!itemId || !newParentId)) {
    delete c;
    return;
  }
  c->record.listKind = listKind == 1 ? 1 : 0;
  if (itemId) memcpy(c->record.id, itemId, 16);
  if (newParentId) memcpy(c->record.parentId, newParentId, 16);
  if (oldParentId) memcpy(c->oldParent, oldParentId, 16);
  Post(c);
}

void CDocShareTree::OnListResult(const BYTE* data, int length) {
  auto* c = new SinkCall{SinkCall::List};
  c->empty = !data || length <= 0;
  if (!c->empty) {
    {
      CMutexScope lock(m_spareLock);
      c->data.swap(m_spareList);
    }
    c->data.assign(data, data + length);
  }
  Post(c);
}

LRESULT CDocShareTree::OnSinkCall(WPARAM, LPARAM lParam) {
  auto* c = reinterpret_cast<SinkCall*>(lParam);
  if (c) {
    Apply(*c);
    if (c->kind == SinkCall::List) {
      CMutexScope lock(m_spareLock);
      if (c->data.capacity() > m_spareList.capacity()) c->data.swap(m_spareList);
    }
  }
  delete c;
  return 0;
}

void CDocShareTree::Apply(SinkCall& c) {
  DocItemRecord& r = c.record;
  switch (c.kind) {
    case SinkCall::ItemInfo:
      if (c.empty)
        Notify(1);
      else
        Insert(std::move(r), FALSE);
      break;
    case SinkCall::Delete:
      if (c.empty)
        Notify(2);
      else if (HTREEITEM h = FindItem(r.id, r.listKind))
        DeleteBranch(h);
      break;
    case SinkCall::Rename:
      if (c.empty) {
        Notify(3);
      } else if (HTREEITEM h = FindItem(r.id, r.listKind)) {
        RecordOf(h)->name = r.name;
        SetItemText(h, r.name.c_str());
      }
      break;
    case SinkCall::Move: {
      if (c.empty) {
        Notify(4);
        break;
      }
      HTREEITEM h = FindItem(r.id, r.listKind);
      HTREEITEM root = RootOf(r.listKind);
      HTREEITEM parent = Empty16(r.parentId) ? root : FindBelow(root, r.parentId, true);
      if (!h || !parent || IsRoot(h)) break;
      // A folder cannot go below itself.
      for (HTREEITEM p = parent; p; p = GetParentItem(p))
        if (p == h) return;
      DocItemRecord moved = *RecordOf(h);
      memcpy(moved.parentId, r.parentId, 16);
      DeleteBranch(h);
      Insert(std::move(moved), TRUE);
      break;
    }
    case SinkCall::List:
      if (c.empty)
        Notify(5);
      else
        AddListResult(c.data.data(), int(c.data.size()));
      break;
  }
}

void CDocShareTree::AddListResult(const BYTE* data, int length) {
  SendMessage(WM_SETREDRAW, FALSE);
  // The first entry names the list that is rebuilt. Its root is closed
  // while the items go and come (rows out of sight cost the control no
  // scroll-bar updates) and opened again below.
  if (length > 0) {
    HTREEITEM root = data[0] == 1 ? m_hWBRoot : m_hWebRoot;
    Expand(root, TVE_COLLAPSE);
    ClearBelow(root);
  }
  // The folders of this list by id and list, so that each entry finds its
  // parent at once; a parent from before the list is still searched for.
  FolderTable folders;
  FolderTable::Key key{};
  // Each entry is read straight into its record's place.
  const size_t n = data && length > 0 ? size_t(length) : 0;
  size_t at = 0;
  for (;;) {
    RecordSlot* slot = TakeRecord();
    const size_t used = ParseDocListEntry(data + at, n - at, slot->record);
    if (!used) {
      FreeRecord(slot);
      break;
    }
    at += used;
    DocItemRecord& r = slot->record;
    HTREEITEM parent = nullptr;
    key.listKind = r.listKind;
    if (!Empty16(r.parentId)) {
      memcpy(key.id, r.parentId, 16);
      parent = folders.Find(key);
    }
    const bool folder = r.itemType == 1;
    memcpy(key.id, r.id, 16);
    HTREEITEM h = Insert(slot, FALSE, parent);
    if (h && folder) folders.Set(key, h);
  }
  SendMessage(WM_SETREDRAW, TRUE);
  Invalidate();
  Expand(m_hWebRoot, TVE_EXPAND);
  Expand(m_hWBRoot, TVE_EXPAND);
}

// ---- operations for the panel ----------------------------------------------------------------

void CDocShareTree::SetOperateRight(BOOL bRight, BOOL bRefresh) {
  m_bRight = bRight;
  if (bRight && bRefresh && m_pMgr) m_pMgr->RefreshList();
}

void CDocShareTree::RefreshLists() {
  ClearBelow(m_hWebRoot);
  ClearBelow(m_hWBRoot);
  if (m_pMgr) m_pMgr->RefreshList();
}

void CDocShareTree::SetLangTexts() {
  if (m_hWebRoot) SetItemText(m_hWebRoot, LoadLangText("CTRLS_WEBFILELIST"));
  if (m_hWBRoot) SetItemText(m_hWBRoot, LoadLangText("CTRLS_WBFILELIST"));
}

void CDocShareTree::ShareDocument(const char* szPath) {
  if (m_pMgr && szPath && *szPath) m_pMgr->ShareDocument(kRootId, szPath, 0);
}

const BYTE* CDocShareTree::GetSelectedDocId() {
  DocItemRecord* r = RecordOf(m_hCurrent);
  memcpy(m_selectedId, r && r->itemType == 1 ? r->id : kRootId, 16);
  return m_selectedId;
}

void CDocShareTree::OpenItem(HTREEITEM hItem) {
  DocItemRecord* r = RecordOf(hItem);
  if (!r || r->itemType != 2 || IsRoot(hItem) || !m_pMgr) return;
  if (r->listKind == 1) {
    ST_DOC_OPEN_INFO info = {};
    memcpy(info.docId, r->id, 16);
    info.dwPassword = r->password;
    info.attribute = r->attribute;
    info.wPageWidth = r->pageWidth;
    info.wPageHeight = r->pageHeight;
    info.wPageCount = r->pageCount;
    info.szName = r->name.c_str();
    info.szLocation = r->location.c_str();
    m_pMgr->OpenDocument(&info);
    if (m_pHost) {
      if (m_pHost->WebAreaShown()) m_pHost->ControlPanelCommand(ID_CP_COBROWSE);
      if (HWND main = m_pHost->MainWnd()) ::PostMessage(main, WM_SHOW_WHITEBOARD, 0, 0);
    }
    return;
  }
  std::string url = DocWebAddress(*r);
  if (url.empty()) {
    WriteLog("CDocShareTree: the web document \"%s\" has no address to open\n", r->name.c_str());
    return;
  }
  if (m_pHost) {
    m_pHost->ControlPanelCommand(ID_CP_WEBAREA);
    m_pHost->OpenWebUrl(url.c_str());
  }
}

void CDocShareTree::DeleteSelected() {
  HWND owner = m_pHost ? m_pHost->MainWnd() : nullptr;
  DocItemRecord* r = RecordOf(m_hCurrent);
  if (!m_hCurrent || IsRoot(m_hCurrent) || !r) {
    Prompt(owner, LoadLangText("CTRLS_PROMPT"), LoadLangText("CTRLS_CHOOSEDEL"), 0);
    Invalidate();
    return;
  }
  if (!m_pMgr) return;
  CString format = LoadLangText(r->itemType == 2 ? "CTRLS_SUREDELFILE" : "CTRLS_SUREDELDIE");
  // The name goes where the text's one %s stands (an edited language file
  // cannot make it read past its argument).
  std::string text = (const char*)format;
  size_t at = text.find("%s");
  if (at != std::string::npos && text.find('%', at + 2) == std::string::npos) text.replace(at, 2, r->name);
  BYTE id[16];
  memcpy(id, r->id, 16);
  const BYTE kind = r->listKind;
  HTREEITEM item = m_hCurrent;
  if (Prompt(owner, LoadLangText("CTRLS_MES2"), text.c_str(), 1) == IDOK && FindItem(id, kind) == item)
    m_pMgr->DeleteItem(id, kind);
  Invalidate();
}

// ---- menu ------------------------------------------------------------------------------------

std::vector<CDocShareTree::MenuEntry> CDocShareTree::MenuFor(HTREEITEM hItem) const {
  std::vector<MenuEntry> m = {
      {ID_DOC_BROWSE, "CTRLS_DOC_BROWSE", FALSE},
      {0, nullptr, FALSE},
      {ID_DOC_NEWFOLDER, "CTRLS_DOC_NEWTYPE", FALSE},
      {ID_DOC_NEWFILE, "CTRLS_DOC_NEWFILE", FALSE},
      {ID_DOC_NEWLINK, "CTRLS_DOC_NEWURL", FALSE},
      {0, nullptr, FALSE},
      {ID_DOC_CUT, "CTRLS_DOC_CUT", FALSE},
      {ID_DOC_PASTE, "CTRLS_DOC_PASTE", FALSE},
      {ID_DOC_DELETE, "CTRLS_DOC_DEL", FALSE},
      {ID_DOC_RENAME, "CTRLS_DOC_RENAME", FALSE},
      {0, nullptr, FALSE},
      {ID_DOC_REFRESH, "CTRLS_DOC_REFRESH", FALSE},
  };
  auto gray = [&](UINT id) {
    for (MenuEntry& e : m)
      if (e.id == id) e.grayed = TRUE;
  };
  DocItemRecord* r = RecordOf(hItem);
  if (!hItem || !r) {
    for (MenuEntry& e : m)
      if (e.id && e.id != ID_DOC_REFRESH) e.grayed = TRUE;
    return m;
  }
  if (r->itemType == 2) {
    for (UINT id : {ID_DOC_NEWFOLDER, ID_DOC_NEWFILE, ID_DOC_PASTE, ID_DOC_NEWLINK}) gray(id);
    return m;
  }
  gray(ID_DOC_CUT);
  gray(ID_DOC_BROWSE);
  if (!m_hCut) gray(ID_DOC_PASTE);
  if (r->listKind != 0) gray(ID_DOC_NEWLINK);
  if (IsRoot(hItem)) {
    gray(ID_DOC_CUT);
    gray(ID_DOC_DELETE);
    gray(ID_DOC_RENAME);
  } else if (ItemHasChildren(hItem)) {
    gray(ID_DOC_DELETE);
  }
  return m;
}

void CDocShareTree::OnRButtonDown(UINT, CPoint point) {
  if (!m_bRight) return;
  UINT flags = 0;
  HTREEITEM hit = HitTest(point, &flags);
  if (!(flags & TVHT_ONITEM)) hit = nullptr;
  m_hCurrent = hit;
  if (hit) SelectItem(hit);
  m_menu.DestroyMenu();
  m_menu.CreatePopupMenu();
  for (const MenuEntry& e : MenuFor(hit)) {
    if (!e.id)
      m_menu.AppendSeparator();
    else
      m_menu.AppendODMenu(LoadLangText(e.key), e.grayed ? MF_GRAYED : 0, e.id);
  }
  CPoint screen = point;
  ClientToScreen(&screen);
  m_menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// The context menu is owner-drawn.
void CDocShareTree::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMIS) {
  if (lpMIS && lpMIS->CtlType == ODT_MENU)
    BCMenu::MeasureItem(lpMIS);
  else
    Default();
}

void CDocShareTree::OnDrawItem(int, LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS && lpDIS->CtlType == ODT_MENU)
    BCMenu::DrawItem(lpDIS);
  else
    Default();
}

BOOL CDocShareTree::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_DOC_BROWSE:
    case ID_DOC_NEWFOLDER:
    case ID_DOC_NEWFILE:
    case ID_DOC_NEWLINK:
    case ID_DOC_CUT:
    case ID_DOC_PASTE:
    case ID_DOC_DELETE:
    case ID_DOC_RENAME:
    case ID_DOC_REFRESH: Command(LOWORD(wParam)); return TRUE;
    default: return CTreeCtrl::OnCommand(wParam, lParam);
  }
}

void CDocShareTree::Command(UINT id) {
  DocItemRecord* r = RecordOf(m_hCurrent);
  switch (id) {
    case ID_DOC_BROWSE:
      if (m_hCurrent && !IsRoot(m_hCurrent) && r && r->itemType == 2) OpenItem(m_hCurrent);
      break;
    case ID_DOC_NEWFOLDER:
      if (r && m_pMgr) {
        CString name = LoadLangText("CTRLS_DOC_NEWTYPE");
        if (r->listKind == 1)
          m_pMgr->NewWBFolder(r->id, name);
        else
          m_pMgr->NewWebFolder(r->id, name);
      }
      break;
    case ID_DOC_NEWFILE:
      if (r && m_pHost && m_pHost->MainWnd())
        ::PostMessage(m_pHost->MainWnd(), WM_COMMAND,
                      MAKEWPARAM(r->listKind == 1 ? ID_CMD_DOC_SHARE : ID_CMD_DOC_WEBSHARE, 1), 0);
      Invalidate();
      break;
    case ID_DOC_NEWLINK:
      if (!m_pLinkDlg) {
        m_pLinkDlg = new CDlgWebLink(this);
        if (!m_pLinkDlg->Create(IDD_WEB_LINK, this)) {
          delete m_pLinkDlg;
          m_pLinkDlg = nullptr;
          break;
        }
      }
      if (r && r->itemType == 1 && r->listKind == 0 && m_pMgr) {
        m_pLinkDlg->SetOwnerWnd(m_hWnd);
        m_pLinkDlg->ShowWindow(SW_SHOW);
        m_pLinkDlg->CenterWindow();
        m_pLinkDlg->SetForegroundWindow();
      }
      break;
    case ID_DOC_CUT:
      if (m_hCurrent && !IsRoot(m_hCurrent)) m_hCut = m_hCurrent;
      break;
    case ID_DOC_PASTE: {
      DocItemRecord* cut = RecordOf(m_hCut);
      if (!r || !cut || !m_pMgr) break;
      if (cut->listKind != r->listKind) break;  // across the two lists: nothing, the cut item stays
      m_pMgr->MoveItem(cut->id, cut->parentId, r->id, cut->listKind);
      m_hCut = nullptr;
      break;
    }
    case ID_DOC_DELETE: DeleteSelected(); break;
    case ID_DOC_RENAME:
      if (m_hCurrent && !IsRoot(m_hCurrent)) SendMessage(TVM_EDITLABEL, 0, LPARAM(m_hCurrent));
      break;
    case ID_DOC_REFRESH: RefreshLists(); break;
  }
}

// ---- clicks, keys, label editing, links ----------------------------------------------------------

void CDocShareTree::OnClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  if (!m_bRight) return;
  CPoint pt(::GetMessagePos());
  DWORD pos = ::GetMessagePos();
  pt = CPoint(short(LOWORD(pos)), short(HIWORD(pos)));
  ScreenToClient(&pt);
  UINT flags = 0;
  HTREEITEM hit = HitTest(pt, &flags);
  m_hCurrent = (flags & TVHT_ONITEM) ? hit : nullptr;
}

void CDocShareTree::OnDblClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  if (!m_bRight) return;
  HTREEITEM sel = GetSelectedItem();
  if (sel && !ItemHasChildren(sel)) OpenItem(sel);
}

BOOL CDocShareTree::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_hWnd) {
    HTREEITEM sel = GetSelectedItem();
    if (sel && !ItemHasChildren(sel)) OpenItem(sel);
    return TRUE;
  }
  return CTreeCtrl::PreTranslateMessage(pMsg);
}

void CDocShareTree::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = FALSE;  // the text changes when the rename result comes back
  auto* di = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
  if (!m_bRight || !di->item.pszText || !m_pMgr) return;
  DocItemRecord* r = RecordOf(di->item.hItem);
  if (!r || IsRoot(di->item.hItem)) return;
  std::string name = CutWhole(di->item.pszText, 255);
  if (!name.empty()) m_pMgr->RenameItem(r->id, name.c_str(), r->listKind);
}

LRESULT CDocShareTree::OnAddLink(WPARAM, LPARAM) {
  DocItemRecord* r = RecordOf(m_hCurrent);
  if (r && m_pMgr && m_pLinkDlg) {
    std::string address = CutWhole(m_pLinkDlg->GetAddress(), 256);
    if (!address.empty()) m_pMgr->SendFileInfo(2, r->id, 2, address.c_str(), address.c_str(), address.c_str());
  }
  return 1;
}

// ---- drag and drop -----------------------------------------------------------------------------

BOOL CDocShareTree::BeginDragItem(HTREEITEM hItem) {
  DocItemRecord* r = RecordOf(hItem);
  if (!m_bRight || !r || r->itemType != 2 || IsRoot(hItem)) return FALSE;
  m_hDrag = hItem;
  return TRUE;
}

void CDocShareTree::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  UINT flags = 0;
  HTREEITEM hit = HitTest(CPoint(nm->ptDrag), &flags);
  if (!(flags & TVHT_ONITEM) || hit != nm->itemNew.hItem || !BeginDragItem(hit)) return;
  HIMAGELIST img = HIMAGELIST(SendMessage(TVM_CREATEDRAGIMAGE, 0, LPARAM(hit)));
  if (img) {
    m_pDragImage = new CImageList;
    m_pDragImage->Attach(img);
    ImageList_BeginDrag(img, 0, 0, 0);
    POINT screen = nm->ptDrag;
    ClientToScreen(&screen);
    ImageList_DragEnter(nullptr, screen.x, screen.y);
  }
  SetCapture();
}

void CDocShareTree::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_hDrag && m_pDragImage) {
    CPoint screen = point;
    ClientToScreen(&screen);
    ImageList_DragMove(screen.x, screen.y);
    UINT flags = 0;
    HTREEITEM hit = HitTest(point, &flags);
    DocItemRecord* r = (flags & TVHT_ONITEM) ? RecordOf(hit) : nullptr;
    m_hDropTarget = r && r->itemType == 1 ? hit : nullptr;
    SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, LPARAM(m_hDropTarget));
  }
  CTreeCtrl::OnMouseMove(nFlags, point);
}

void CDocShareTree::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_hDrag) {
    if (GetCapture() == this) ReleaseCapture();
    if (m_pDragImage) {
      ImageList_DragLeave(nullptr);
      ImageList_EndDrag();
      m_pDragImage->DeleteImageList();
      delete m_pDragImage;
      m_pDragImage = nullptr;
    }
    SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    m_hDropTarget = nullptr;
    UINT flags = 0;
    HTREEITEM hit = HitTest(point, &flags);
    DropOn((flags & TVHT_ONITEM) ? hit : nullptr);
  }
  CTreeCtrl::OnLButtonUp(nFlags, point);
}

void CDocShareTree::DropOn(HTREEITEM hTarget) {
  DocItemRecord* drag = RecordOf(m_hDrag);
  DocItemRecord* target = RecordOf(hTarget);
  HTREEITEM dragItem = m_hDrag;
  m_hDrag = nullptr;
  if (!drag || !target || !m_pMgr || target->itemType != 1 || GetParentItem(dragItem) == hTarget) return;
  if (target->listKind != drag->listKind) return;  // a document stays in its own list
  m_pMgr->MoveItem(drag->id, drag->parentId, target->id, target->listKind);
}
