// The conference's shared documents as one tree with two roots: the web
// documents and the whiteboard documents. The tree asks the whiteboard
// library's file manager for every change and changes itself only when the
// answer comes back through its IFileTrsSink. The library calls the sink on
// its command thread: each call copies its arguments and posts them to the
// tree's window, so the items, their records and the current, cut and drag
// items are touched on the user-interface thread only.
//
//   CDocShareTree* tree = new CDocShareTree(nullptr, &host);
//   tree->Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_EDITLABELS, rc, pPanel, 0);
//   tree->SetFileTrsMgr(mgr);  mgr->SetSink(tree);
//   tree->RefreshLists();
#pragma once

#include <atomic>
#include <string>
#include <memory>
#include <vector>

#include "BCMenu.h"
#include "afxcmn.h"
#include "../../slatepad/IDataCtr.h"
#include "critsec.h"

class IDocTreeNotify;
class CDlgWebLink;

// Commands of the tree's context menu (menu 233).
#define ID_DOC_BROWSE 32808
#define ID_DOC_NEWFOLDER 32802
#define ID_DOC_NEWFILE 32803
#define ID_DOC_NEWLINK 107
#define ID_DOC_CUT 32811
#define ID_DOC_PASTE 32818
#define ID_DOC_DELETE 32804
#define ID_DOC_RENAME 32806
#define ID_DOC_REFRESH 32810
// From the link dialog: the typed address is to be added.
#define WM_DOC_ADDLINK (WM_USER + 200)
// Main-window commands the tree asks for.
#define ID_CMD_DOC_SHARE 32853
#define ID_CMD_DOC_WEBSHARE 32888
#define WM_SHOW_WHITEBOARD (WM_USER + 7770)
#define ID_CP_COBROWSE 1141
#define ID_CP_WEBAREA 1198

// What the tree needs of the main window.
class IDocTreeHost {
 public:
  virtual ~IDocTreeHost() = default;
  // The main window (owner of prompt boxes, receiver of 32853/32888 and 7770).
  virtual HWND MainWnd() = 0;
  // TRUE while the document area shows the shared web browser.
  virtual BOOL WebAreaShown() = 0;
  // A command to the control panel (1141, 1198).
  virtual void ControlPanelCommand(UINT id) = 0;
  // Opens an address in the shared web browser.
  virtual void OpenWebUrl(const char* url) = 0;
};

// One item's record.
struct DocItemRecord {
  BYTE listKind = 0;  // 1 whiteboard documents, 0 web documents
  BYTE itemType = 0;  // 1 folder, 2 file
  BYTE id[16] = {};
  BYTE parentId[16] = {};
  DWORD password = 0;
  BYTE attribute = 0;  // web documents: 2 = an external link whose name is its address
  WORD pageWidth = 0, pageHeight = 0, pageCount = 0, extra = 0;
  std::string name, location;
};

// One entry of a document list as it arrives (49 bytes + name + location).
struct ST_DOC_LIST_ITEM {
  DocItemRecord record;
};
#define DOC_LIST_ENTRY_HEAD 49
// Parses the entries of a list reply, stopping at the first that does not lie
// wholly inside the data; kinds other than 1 become 0.
std::vector<ST_DOC_LIST_ITEM> ParseDocList(const BYTE* data, int length);

// An address is a web document's location when it is a host with an optional
// port: no "/", "@", blanks or control characters, not empty.
bool IsDocLocation(const std::string& location);
// The address a web document opens: the name of an external link (only when
// it is an http or https address), else http://location/GUID/temp_ppt.htm
// (only for a sound location). Empty: not to be opened.
std::string DocWebAddress(const DocItemRecord& r);

class CDocShareTree : public CTreeCtrl, public IFileTrsSink {
 public:
  CDocShareTree(IFileTrsMgr* pMgr, IDocTreeHost* pHost);
  ~CDocShareTree() override;

  void SetFileTrsMgr(IFileTrsMgr* pMgr) { m_pMgr = pMgr; }
  void SetNotify(IDocTreeNotify* pNotify) { m_pNotify = pNotify; }
  void SetOperateRight(BOOL bRight, BOOL bRefresh);
  BOOL GetOperateRight() const { return m_bRight; }
  void RefreshLists();
  void SetLangTexts();
  void ShareDocument(const char* szPath);
  // The current item's id when it is a folder, else the root id (16 zeros).
  const BYTE* GetSelectedDocId();
  void DeleteSelected();
  void OpenItem(HTREEITEM hItem);

  // IFileTrsSink (any thread: copied and posted)
  void OnItemInfo(const BYTE* itemId, DWORD password, BYTE itemType, const BYTE* parentId, BYTE attribute,
                  WORD pageCount, int pageWidth, int pageHeight, const char* name, const char* location,
                  BYTE listKind) override;
  void OnDeleteResult(const BYTE* itemId, BYTE listKind) override;
  void OnRenameResult(const BYTE* itemId, const char* newName, BYTE listKind) override;
  void OnMoveResult(const BYTE* itemId, const BYTE* oldParentId, const BYTE* newParentId, BYTE listKind) override;
  void OnListResult(const BYTE* data, int length) override;

  // The context menu's entries for an item (NULL: empty space), in order;
  // 0 is a separator.
  struct MenuEntry {
    UINT id;
    const char* key;
    BOOL grayed;
  };
  std::vector<MenuEntry> MenuFor(HTREEITEM hItem) const;
  // Drag and drop: a file starts a drag; a drop on a folder that is not its
  // parent moves it.
  BOOL BeginDragItem(HTREEITEM hItem);
  void DropOn(HTREEITEM hTarget);

  HTREEITEM WebRoot() const { return m_hWebRoot; }
  HTREEITEM WBRoot() const { return m_hWBRoot; }
  HTREEITEM Current() const { return m_hCurrent; }
  void SetCurrent(HTREEITEM h) { m_hCurrent = h; }
  HTREEITEM CutItem() const { return m_hCut; }
  HTREEITEM DragItem() const { return m_hDrag; }
  DocItemRecord* RecordOf(HTREEITEM h) const;
  HTREEITEM FindItem(const BYTE id[16], BYTE listKind) const;
  CDlgWebLink* LinkDialog() const { return m_pLinkDlg; }

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDblClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
  void OnRButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);
  LRESULT OnAddLink(WPARAM, LPARAM);
  LRESULT OnSinkCall(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  struct SinkCall;
  void Post(SinkCall* call);
  void Apply(SinkCall& c);
  void Command(UINT id);
  // parent: the parent's item when the caller knows it.
  HTREEITEM Insert(DocItemRecord&& r, BOOL expand, HTREEITEM parent = nullptr);
  struct RecordSlot;
  // Takes the record's place: kept by the new item, else freed.
  HTREEITEM Insert(RecordSlot* slot, BOOL expand, HTREEITEM parent);
  HTREEITEM FindBelow(HTREEITEM hParent, const BYTE id[16], bool foldersOnly) const;
  void DeleteBranch(HTREEITEM h);
  bool IsBelow(HTREEITEM h, HTREEITEM hTop) const;
  void ForgetItem(HTREEITEM h);
  void ClearBelow(HTREEITEM hRoot);
  void AddListResult(const BYTE* data, int length);
  void Notify(int code);
  bool IsRoot(HTREEITEM h) const { return h && (h == m_hWebRoot || h == m_hWBRoot); }
  HTREEITEM RootOf(BYTE listKind) const { return listKind == 1 ? m_hWBRoot : m_hWebRoot; }

  IFileTrsMgr* m_pMgr;
  IDocTreeHost* m_pHost;
  // The window sink calls are posted to; read on the library's thread.
  std::atomic<HWND> m_hPostTo{nullptr};
  IDocTreeNotify* m_pNotify = nullptr;
  BOOL m_bRight = TRUE;
  HTREEITEM m_hWebRoot = nullptr, m_hWBRoot = nullptr;
  // Every item's record, in places reused once an item's deletion notice
  // frees them; all go with the window.
  struct RecordSlot {
    DocItemRecord record;
    bool used = false;
    RecordSlot* nextFree = nullptr;
  };
  RecordSlot* TakeRecord();
  RecordSlot* NewRecord(DocItemRecord&& r);
  void FreeRecord(RecordSlot* slot);
  // Blocks of places, each twice the one before; the last is filled in order.
  std::vector<std::unique_ptr<RecordSlot[]>> m_recordBlocks;
  size_t m_lastBlockSize = 0, m_lastBlockUsed = 0;
  RecordSlot* m_freeRecord = nullptr;
  // The last list's bytes, kept for the next list's copy (the library's
  // thread fills it, the user-interface thread hands it back).
  CStdMutex m_spareLock;
  std::vector<BYTE> m_spareList GUARDED_BY(m_spareLock);
  HTREEITEM m_hCurrent = nullptr, m_hCut = nullptr, m_hDrag = nullptr, m_hDropTarget = nullptr;
  CImageList m_images;
  CImageList* m_pDragImage = nullptr;
  BCMenu m_menu;
  CDlgWebLink* m_pLinkDlg = nullptr;
  BYTE m_selectedId[16] = {};
  BOOL m_bTextColour = FALSE;
};
