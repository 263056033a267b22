// The shared-document tree over a recording file manager: lists into
// items, the addresses web documents open, the context menu's states, what
// cut and paste, drag and drop, rename and delete ask the manager for, the
// empty results' notices, sink calls from another thread; and the panel
// and link dialog around it.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "DlgDocPanel.h"
#include "DlgDocShare.h"
#include "DlgWebLink.h"
#include "DocShareTree.h"
#include "PromptDlg.h"
#include "SharingTestSupport.h"

using namespace sharingtest;

namespace {

struct RecordingMgr : IFileTrsMgr {
  std::vector<std::string> calls;
  IFileTrsSink* sink = nullptr;
  ST_DOC_OPEN_INFO opened = {};
  std::string openedName;
  static std::string Hex(const BYTE* id) { return id ? std::to_string(id[0]) : "NULL"; }
  int SetSink(IFileTrsSink* s) override {
    sink = s;
    return 1;
  }
  int ShareDocument(const BYTE f[16], const char* path, BYTE flag) override {
    calls.push_back("Share " + Hex(f) + " " + path + " " + std::to_string(flag));
    return 1;
  }
  int SendFileInfo(BYTE kind, const BYTE id[16], BYTE attr, const char* name, const char*, const char*) override {
    calls.push_back("Link " + std::to_string(kind) + " " + Hex(id) + " " + std::to_string(attr) + " " + name);
    return 1;
  }
  int RenameItem(const BYTE id[16], const char* n, BYTE k) override {
    calls.push_back("Rename " + Hex(id) + " " + n + " " + std::to_string(k));
    return 1;
  }
  int DeleteItem(const BYTE id[16], BYTE k) override {
    calls.push_back("Delete " + Hex(id) + " " + std::to_string(k));
    return 1;
  }
  int MoveItem(const BYTE id[16], const BYTE o[16], const BYTE n[16], BYTE k) override {
    calls.push_back("Move " + Hex(id) + " " + Hex(o) + " " + Hex(n) + " " + std::to_string(k));
    return 1;
  }
  int NewWBFolder(const BYTE p[16], const char* n) override {
    calls.push_back("NewWBFolder " + Hex(p) + " " + n);
    return 1;
  }
  int NewWebFolder(const BYTE p[16], const char* n) override {
    calls.push_back("NewWebFolder " + Hex(p) + " " + n);
    return 1;
  }
  int OpenDocument(const ST_DOC_OPEN_INFO* i) override {
    opened = *i;
    openedName = i->szName;
    calls.push_back("Open " + Hex(i->docId));
    return 1;
  }
  int RefreshList() override {
    calls.push_back("Refresh");
    return 1;
  }
};

struct FakeHost : IDocTreeHost {
  HWND main = nullptr;
  BOOL web = FALSE;
  std::vector<std::string> calls;
  HWND MainWnd() override { return main; }
  BOOL WebAreaShown() override { return web; }
  void ControlPanelCommand(UINT id) override { calls.push_back("CP " + std::to_string(id)); }
  void OpenWebUrl(const char* url) override { calls.push_back(std::string("Url ") + url); }
};

struct Notices : IDocTreeNotify {
  std::vector<int> codes;
  void OnDocTreeNotify(int code, LPARAM) override { codes.push_back(code); }
};

// One list entry; ids are 16 bytes of one value (0: the root).
std::vector<BYTE> Entry(BYTE kind, BYTE id, BYTE type, BYTE parent, const std::string& name,
                        const std::string& loc = "", BYTE attr = 0) {
  std::vector<BYTE> e(DOC_LIST_ENTRY_HEAD, 0);
  e[0] = kind;
  memset(&e[1], id, 16);
  e[17] = type;
  e[18] = 3;  // pages
  memset(&e[22], parent, 16);
  e[38] = attr;
  e[39] = 0x20, e[40] = 0x03;  // 800 wide
  e[41] = 0x58, e[42] = 0x02;  // 600 high
  e[43] = 0x11;                // password
  e[47] = BYTE(name.size());
  e[48] = BYTE(loc.size());
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), loc.begin(), loc.end());
  return e;
}
std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

int g_promptAnswer = IDOK;
std::vector<std::string> g_prompts;
int RecordPrompt(const CString& title, const CString& text, int, int mode, CWnd*) {
  g_prompts.push_back(std::string(title) + "|" + std::string(text) + "|" + std::to_string(mode));
  return g_promptAnswer;
}

class DocTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    g_prompts.clear();
    g_promptAnswer = IDOK;
    SetPromptBoxRunner(RecordPrompt);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
    host.main = main.m_hWnd;
    tree = std::make_unique<CDocShareTree>(&mgr, &host);
    ASSERT_TRUE(tree->Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_EDITLABELS, CRect(0, 0, 300, 400), &main, 0));
    tree->SetNotify(&notices);
  }
  void TearDown() override {
    tree.reset();
    main.DestroyWindow();
    PlatformTest_RunUntilIdle();
    SetPromptBoxRunner(nullptr);
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
  }
  void List(const std::vector<BYTE>& bytes) {
    tree->OnListResult(bytes.data(), int(bytes.size()));
    PlatformTest_RunUntilIdle();
  }
  std::vector<std::string> Names(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
      out.push_back((const char*)tree->GetItemText(c));
    return out;
  }
  HTREEITEM Item(BYTE id, BYTE kind) {
    BYTE full[16];
    memset(full, id, 16);
    return tree->FindItem(full, kind);
  }
  // A whiteboard list: folder 1 {file 2, folder 3 {file 4}}, file 5; a web list: folder 6 {link 7}, file 8.
  void Standard() {
    List(Cat({Entry(1, 1, 1, 0, "Decks"), Entry(1, 2, 2, 1, "Q1"), Entry(1, 3, 1, 1, "Old"), Entry(1, 4, 2, 3, "Q0"),
              Entry(1, 5, 2, 0, "Notes")}));
    List(Cat({Entry(0, 6, 1, 0, "Links"), Entry(0, 7, 2, 6, "http://example.org/a", "", 2),
              Entry(0, 8, 2, 0, "Report", "127.0.0.1:8080")}));
    mgr.calls.clear();
  }

  char m_oldDir[MAX_PATH] = {};
  CWnd main;
  RecordingMgr mgr;
  FakeHost host;
  Notices notices;
  std::unique_ptr<CDocShareTree> tree;
};

TEST_F(DocTreeTest, ListsBecomeItemsUnderTheirParents) {
  List(Cat({Entry(1, 1, 1, 0, "Folder"), Entry(1, 2, 2, 1, "Inside")}));
  EXPECT_EQ(Names(tree->WBRoot()), std::vector<std::string>{"Folder"});
  EXPECT_EQ(Names(Item(1, 1)), std::vector<std::string>{"Inside"});
  // The other order: the file's parent is not there yet.
  List(Cat({Entry(1, 2, 2, 1, "Inside"), Entry(1, 1, 1, 0, "Folder")}));
  EXPECT_EQ(Names(tree->WBRoot()), std::vector<std::string>{"Folder"});
  EXPECT_TRUE(Names(Item(1, 1)).empty());

  // Cut data: the entries before the first broken one stay.
  std::vector<BYTE> two = Cat({Entry(0, 6, 1, 0, "A"), Entry(0, 7, 1, 0, "B")});
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"whole", two, {"A", "B"}},
      {"strings past the end", std::vector<BYTE>(two.begin(), two.end() - 1), {"A"}},
      {"tail under 49 bytes", Cat({Entry(0, 6, 1, 0, "A"), std::vector<BYTE>(48, 0)}), {"A"}},
      {"head only", std::vector<BYTE>(two.begin(), two.begin() + 48), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List(c.bytes);
    EXPECT_EQ(Names(tree->WebRoot()), c.names);
  }
  // The whiteboard list was left alone by the web lists.
  EXPECT_EQ(Names(tree->WBRoot()), std::vector<std::string>{"Folder"});
  EXPECT_TRUE(notices.codes.empty());
}

// Many folders in one list, with ids that differ only in their last byte or
// only in their list, and a folder id given twice: every file goes under the
// folder of its own list that came last before it with that id.
TEST_F(DocTreeTest, ListEntriesFindTheirFoldersAmongMany) {
  auto idAt = [](std::vector<BYTE> e, BYTE last, BYTE parentLast) {
    e[16] = last;  // the id's last byte
    e[37] = parentLast;
    return e;
  };
  std::vector<BYTE> all;
  auto add = [&](const std::vector<BYTE>& e) { all.insert(all.end(), e.begin(), e.end()); };
  const int folders = 100;
  for (int f = 0; f < folders; ++f) {
    add(idAt(Entry(1, 9, 1, 0, "F" + std::to_string(f)), BYTE(f), 0));
    add(idAt(Entry(1, 5, 2, 9, "a" + std::to_string(f)), BYTE(f), BYTE(f)));
    add(idAt(Entry(0, 9, 1, 0, "W" + std::to_string(f)), BYTE(f), 0));
    add(idAt(Entry(1, 5, 2, 9, "b" + std::to_string(f)), BYTE(f), BYTE(f)));
    add(idAt(Entry(0, 5, 2, 9, "w" + std::to_string(f)), BYTE(f), BYTE(f)));
  }
  // Folder 7 of the whiteboard list again: what follows goes under the new one.
  add(idAt(Entry(1, 9, 1, 0, "F7 again"), 7, 0));
  add(idAt(Entry(1, 5, 2, 9, "c7"), 7, 7));
  List(all);
  std::vector<HTREEITEM> wb, web;
  for (HTREEITEM c = tree->GetChildItem(tree->WBRoot()); c; c = tree->GetNextSiblingItem(c)) wb.push_back(c);
  for (HTREEITEM c = tree->GetChildItem(tree->WebRoot()); c; c = tree->GetNextSiblingItem(c)) web.push_back(c);
  ASSERT_EQ(wb.size(), size_t(folders + 1));
  ASSERT_EQ(web.size(), size_t(folders));
  for (int f = 0; f < folders; ++f) {
    const std::string n = std::to_string(f);
    EXPECT_EQ(Names(wb[f]), (std::vector<std::string>{"a" + n, "b" + n})) << f;
    EXPECT_EQ(Names(web[f]), std::vector<std::string>{"w" + n}) << f;
  }
  EXPECT_EQ(Names(wb[folders]), std::vector<std::string>{"c7"});
}

TEST_F(DocTreeTest, WebDocumentsOpenOnlySoundAddresses) {
  DocItemRecord r;
  for (int i = 0; i < 16; ++i) r.id[i] = BYTE(i + 1);
  struct Case {
    BYTE attribute;
    const char* name;
    const char* location;
    const char* address;
  } cases[] = {
      {2, "https://example.org/x?y=1", "", "https://example.org/x?y=1"},
      {2, "HTTP://Example.org", "", "HTTP://Example.org"},
      {2, "javascript:alert(1)", "", ""},
      {2, "file:///etc/passwd", "", ""},
      {0, "Deck", "127.0.0.1:8080", "http://127.0.0.1:8080/04030201-0605-0807-090A-0B0C0D0E0F10/temp_ppt.htm"},
      {0, "Deck", "docs.example.org", "http://docs.example.org/04030201-0605-0807-090A-0B0C0D0E0F10/temp_ppt.htm"},
      {0, "Deck", "evil.org/x", ""},
      {0, "Deck", "user@host", ""},
      {0, "Deck", "host name", ""},
      {0, "Deck", "host\x01", ""},
      {0, "Deck", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.location);
    r.attribute = c.attribute;
    r.name = c.name;
    r.location = c.location;
    std::string got = DocWebAddress(r);
    // The GUID's letters may come in either case.
    EXPECT_EQ(strcasecmp(got.c_str(), c.address), 0) << got;
  }
}

TEST_F(DocTreeTest, OpeningAskedOfTheManagerAndTheMainWindow) {
  Standard();
  tree->OpenItem(Item(2, 1));
  ASSERT_EQ(mgr.calls, std::vector<std::string>{"Open 2"});
  EXPECT_EQ(mgr.opened.dwPassword, 0x11u);
  EXPECT_EQ(mgr.opened.wPageCount, 3);
  EXPECT_EQ(mgr.opened.wPageWidth, 800);
  EXPECT_EQ(mgr.opened.wPageHeight, 600);
  EXPECT_EQ(mgr.openedName, "Q1");
  EXPECT_TRUE(host.calls.empty());
  MSG m;
  EXPECT_TRUE(::PeekMessage(&m, main.m_hWnd, WM_SHOW_WHITEBOARD, WM_SHOW_WHITEBOARD, PM_REMOVE));

  host.web = TRUE;  // the web browser is shown: its co-browse button first
  tree->OpenItem(Item(5, 1));
  EXPECT_EQ(host.calls, std::vector<std::string>{"CP 1141"});
  host.calls.clear();

  tree->OpenItem(Item(7, 0));
  tree->OpenItem(Item(8, 0));
  tree->OpenItem(Item(6, 0));  // a folder opens nothing
  ASSERT_EQ(host.calls.size(), 4u);
  EXPECT_EQ(host.calls[0], "CP 1198");
  EXPECT_EQ(host.calls[1], "Url http://example.org/a");
  EXPECT_EQ(host.calls[2], "CP 1198");
  EXPECT_EQ(host.calls[3].rfind("Url http://127.0.0.1:8080/08080808-", 0), 0u) << host.calls[3];
}

TEST_F(DocTreeTest, MenuGreysWhatDoesNotApply) {
  Standard();
  auto grayed = [&](HTREEITEM h) {
    std::string s;
    for (const auto& e : tree->MenuFor(h))
      if (e.id) s += e.grayed ? 'x' : '.';
    return s;
  };
  // Browse, New folder, New file, New link, Cut, Paste, Delete, Rename, Refresh.
  struct Case {
    const char* what;
    HTREEITEM item;
    const char* states;
  } cases[] = {
      {"file", Item(2, 1), ".xxx.x..."},
      {"empty whiteboard folder", Item(3, 1), "x..xxx..."},
      {"whiteboard folder with files", Item(1, 1), "x..xxxx.."},
      {"web folder", Item(6, 0), "x...xxx.."},
      {"web root", tree->WebRoot(), "x...xxxx."},
      {"whiteboard root", tree->WBRoot(), "x..xxxxx."},
      {"empty space", nullptr, "xxxxxxxx."},
  };
  // Q0 has no children: the empty folder is "Old" after deleting Q0 below.
  BYTE q0[16];
  memset(q0, 4, 16);
  tree->OnDeleteResult(q0, 1);
  PlatformTest_RunUntilIdle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grayed(c.item), c.states);
  }
  tree->SetCurrent(Item(5, 1));
  tree->SendMessage(WM_COMMAND, ID_DOC_CUT);
  EXPECT_EQ(grayed(Item(3, 1)), "x..xx....");  // paste offered once something is cut
}

TEST_F(DocTreeTest, CutPasteAndDropsAskOnlyForSoundMoves) {
  Standard();
  auto command = [&](HTREEITEM current, UINT id) {
    tree->SetCurrent(current);
    tree->SendMessage(WM_COMMAND, id);
  };
  command(Item(5, 1), ID_DOC_CUT);
  command(Item(6, 0), ID_DOC_PASTE);  // into the other list
  EXPECT_TRUE(mgr.calls.empty());
  EXPECT_EQ(tree->CutItem(), Item(5, 1));
  command(Item(3, 1), ID_DOC_PASTE);
  EXPECT_EQ(mgr.calls, std::vector<std::string>{"Move 5 0 3 1"});
  EXPECT_EQ(tree->CutItem(), nullptr);
  command(tree->WBRoot(), ID_DOC_CUT);  // a root is never cut
  EXPECT_EQ(tree->CutItem(), nullptr);
  mgr.calls.clear();

  struct Case {
    HTREEITEM drag, target;
    const char* sent;
  } cases[] = {
      {Item(2, 1), Item(1, 1), ""},              // its own parent
      {Item(2, 1), Item(5, 1), ""},              // a file
      {Item(2, 1), nullptr, ""},                 // empty space
      {Item(2, 1), Item(6, 0), ""},              // a folder of the other list
      {Item(2, 1), Item(3, 1), "Move 2 1 3 1"},  // another folder
      {Item(2, 1), tree->WBRoot(), "Move 2 1 0 1"},
      {Item(1, 1), Item(3, 1), ""},  // folders are not dragged
  };
  for (const Case& c : cases) {
    mgr.calls.clear();
    if (tree->BeginDragItem(c.drag)) tree->DropOn(c.target);
    EXPECT_EQ(mgr.calls.empty() ? "" : mgr.calls[0], c.sent);
    EXPECT_EQ(tree->DragItem(), nullptr);
  }
  // The tree changes when the answer comes: the file arrives in its new folder.
  BYTE f2[16], p1[16], p3[16];
  memset(f2, 2, 16), memset(p1, 1, 16), memset(p3, 3, 16);
  tree->OnMoveResult(f2, p1, p3, 1);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Names(Item(3, 1)), (std::vector<std::string>{"Q0", "Q1"}));
  EXPECT_TRUE(Names(Item(1, 1)) == std::vector<std::string>{"Old"});
}

TEST_F(DocTreeTest, RenameShowsTheOldNameUntilTheResultAndDeletePrompts) {
  Standard();
  HTREEITEM q1 = Item(2, 1);
  NMTVDISPINFO di = {};
  di.hdr.hwndFrom = tree->m_hWnd;
  di.hdr.code = TVN_ENDLABELEDIT;
  di.item.hItem = q1;
  char text[] = "Q1 final";
  di.item.pszText = text;
  LRESULT r = main.SendMessage(WM_NOTIFY, 0, LPARAM(&di));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(mgr.calls, std::vector<std::string>{"Rename 2 Q1 final 1"});
  EXPECT_EQ(std::string(tree->GetItemText(q1)), "Q1");
  BYTE id[16];
  memset(id, 2, 16);
  tree->OnRenameResult(id, "Q1 final", 1);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(std::string(tree->GetItemText(q1)), "Q1 final");
  mgr.calls.clear();

  g_promptAnswer = IDCANCEL;
  tree->SetCurrent(q1);
  tree->DeleteSelected();
  EXPECT_TRUE(mgr.calls.empty());
  g_promptAnswer = IDOK;
  tree->DeleteSelected();
  EXPECT_EQ(mgr.calls, std::vector<std::string>{"Delete 2 1"});
  tree->SetCurrent(tree->WBRoot());
  tree->DeleteSelected();
  tree->SetCurrent(nullptr);
  tree->DeleteSelected();
  ASSERT_EQ(g_prompts.size(), 4u);
  EXPECT_NE(g_prompts[0].find("Q1 final"), std::string::npos) << g_prompts[0];
  EXPECT_EQ(g_prompts[0].back(), '1');  // yes and no
  EXPECT_EQ(g_prompts[2],
            std::string(LoadLangText("CTRLS_PROMPT")) + "|" + std::string(LoadLangText("CTRLS_CHOOSEDEL")) + "|0");
  EXPECT_EQ(g_prompts[3], g_prompts[2]);
  EXPECT_EQ(mgr.calls.size(), 1u);

  tree->OnDeleteResult(id, 1);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Item(2, 1), nullptr);

  // A folder that goes takes the cut and the current item inside it along.
  tree->SetCurrent(Item(4, 1));
  tree->SendMessage(WM_COMMAND, ID_DOC_CUT);
  ASSERT_EQ(tree->CutItem(), Item(4, 1));
  tree->SetCurrent(Item(3, 1));
  memset(id, 1, 16);
  tree->OnDeleteResult(id, 1);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(Item(1, 1), nullptr);
  EXPECT_EQ(Item(3, 1), nullptr);
  EXPECT_EQ(tree->CutItem(), nullptr);
  EXPECT_EQ(tree->Current(), nullptr);
  EXPECT_EQ(Names(tree->WBRoot()), std::vector<std::string>{"Notes"});
}

TEST_F(DocTreeTest, EmptyResultsBecomeNotices) {
  tree->OnItemInfo(nullptr, 0, 2, nullptr, 0, 0, 0, 0, "x", nullptr, 1);
  tree->OnDeleteResult(nullptr, 1);
  tree->OnRenameResult(nullptr, nullptr, 1);
  tree->OnMoveResult(nullptr, nullptr, nullptr, 1);
  tree->OnListResult(nullptr, 0);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(notices.codes, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(DocTreeTest, CommandsAskTheManagerAndTheMainWindow) {
  Standard();
  tree->SetCurrent(Item(1, 1));
  tree->SendMessage(WM_COMMAND, ID_DOC_NEWFOLDER);
  tree->SetCurrent(Item(6, 0));
  tree->SendMessage(WM_COMMAND, ID_DOC_NEWFOLDER);
  tree->SendMessage(WM_COMMAND, ID_DOC_NEWFILE);
  tree->SetCurrent(Item(1, 1));
  tree->SendMessage(WM_COMMAND, ID_DOC_NEWFILE);
  const std::string name = (const char*)LoadLangText("CTRLS_DOC_NEWTYPE");
  EXPECT_EQ(mgr.calls, (std::vector<std::string>{"NewWBFolder 1 " + name, "NewWebFolder 6 " + name}));
  MSG m;
  ASSERT_TRUE(::PeekMessage(&m, main.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, MAKEWPARAM(ID_CMD_DOC_WEBSHARE, 1));
  ASSERT_TRUE(::PeekMessage(&m, main.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, MAKEWPARAM(ID_CMD_DOC_SHARE, 1));
  mgr.calls.clear();

  // A link typed into the link dialog goes into the current web folder.
  tree->SetCurrent(Item(6, 0));
  tree->SendMessage(WM_COMMAND, ID_DOC_NEWLINK);
  CDlgWebLink* link = tree->LinkDialog();
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsWindowVisible());
  link->SetDlgItemText(IDC_WL_ADDRESS, "https://example.org/");
  link->SendMessage(WM_COMMAND, IDOK);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(mgr.calls, std::vector<std::string>{"Link 2 6 2 https://example.org/"});
  EXPECT_FALSE(link->IsWindowVisible());
  // Typing stops at 256 characters.
  link->SetDlgItemText(IDC_WL_ADDRESS, "");
  HWND edit = ::GetDlgItem(link->m_hWnd, IDC_WL_ADDRESS);
  for (int i = 0; i < 257; ++i) ::SendMessage(edit, WM_CHAR, 'a', 0);
  EXPECT_EQ(::GetWindowTextLength(edit), 256);

  mgr.calls.clear();
  tree->SendMessage(WM_COMMAND, ID_DOC_REFRESH);
  EXPECT_EQ(mgr.calls, std::vector<std::string>{"Refresh"});
  EXPECT_TRUE(Names(tree->WBRoot()).empty());
}

// The library calls the sink on its own thread while the user refreshes and
// the window goes: nothing waits on the other thread, nothing is lost or
// touched after it is freed.
TEST_F(DocTreeTest, SinkCallsFromAnotherThreadArePostedToTheTree) {
  std::vector<BYTE> list = Cat({Entry(1, 1, 1, 0, "Decks"), Entry(1, 2, 2, 1, "Q1")});
  std::atomic<int> allowed{200};
  std::atomic<int> sent{0};
  std::thread library([&] {
    BYTE id[16];
    memset(id, 2, 16);
    for (int i = 0; i < 300; ++i) {
      while (i >= allowed.load()) std::this_thread::yield();
      tree->OnListResult(list.data(), int(list.size()));
      tree->OnRenameResult(id, "Q1 renamed", 1);
      tree->OnDeleteResult(id, 1);
      tree->OnItemInfo(id, 1, 2, nullptr, 0, 1, 1, 1, "Again", "", 1);
      ++sent;
    }
  });
  // The user-interface thread refreshes and applies what came meanwhile.
  while (sent.load() < 200) {
    tree->RefreshLists();
    Pump();
  }
  Pump();
  // Logging out: the window goes; later calls are dropped.
  tree->DestroyWindow();
  allowed = 300;
  library.join();
  Pump();
  EXPECT_EQ(sent.load(), 300);
  EXPECT_TRUE(notices.codes.empty());
}

TEST(DocPanel, LaysOutOnceForOneSizeAndRelaysToTheTree) {
  PlatformTest_UseHeadlessDisplay();
  char oldDir[MAX_PATH] = {};
  ::GetCurrentDirectory(sizeof oldDir, oldDir);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile = LangFile("English.ini").c_str();
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
  FakeHost host;
  {
    CDlgDocPanel panel(&host, &main);
    EXPECT_EQ(panel.GetSelectedDocId(), nullptr);  // no tree yet
    ASSERT_TRUE(panel.CreatePanel(&main));
    ASSERT_NE(panel.GetTree(), nullptr);
    const int start = panel.LayoutCount();
    panel.MoveWindow(0, 0, 200, 300);
    panel.MoveWindow(0, 0, 200, 300);
    panel.SendMessage(WM_SIZE, 0, MAKELPARAM(200, 300));
    EXPECT_EQ(panel.LayoutCount(), start + 1);
    panel.MoveWindow(0, 0, 220, 320);
    EXPECT_EQ(panel.LayoutCount(), start + 2);
    RecordingMgr mgr;
    panel.SetFileTrsMgr(&mgr);
    EXPECT_EQ(mgr.sink, static_cast<IFileTrsSink*>(panel.GetTree()));
    panel.SetOperateRight(TRUE, TRUE);
    panel.SetOperateRight(FALSE, TRUE);
    panel.ShareFile("/d/minutes.txt");
    panel.ShareFile("");
    EXPECT_EQ(mgr.calls, (std::vector<std::string>{"Refresh", "Share 0 /d/minutes.txt 0"}));
    const BYTE zero[16] = {};
    EXPECT_EQ(memcmp(panel.GetSelectedDocId(), zero, 16), 0);
    panel.DestroyWindow();
  }
  main.DestroyWindow();
  PlatformTest_RunUntilIdle();
  ::SetCurrentDirectory(oldDir);
  g_strLangFile = "";
}

}  // namespace

namespace {

// A file of the given name in a folder of the test's own, made once: the
// dialog takes only a path that names a file.
std::string ShareableFile(const char* name) {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/velmora-docshare-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  const std::string path = folder + "/" + name;
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fputs("a document", f);
    fclose(f);
  }
  return path;
}

std::string g_browseFilters;
std::vector<std::string> g_sharePrompts;
BOOL FakeBrowse(HWND, const char* filters, char* path, int size) {
  g_browseFilters.assign(filters, strlen(filters));
  snprintf(path, size_t(size), "%s", ShareableFile("deck.ppt").c_str());
  return TRUE;
}
int FakePrompt(const CString&, const CString& text, int, int, CWnd*) {
  g_sharePrompts.push_back(std::string(text));
  return IDOK;
}

TEST(DocShareDialog, RightDecidesTheOptionsAndAPathThatNamesNoFileIsRefused) {
  PlatformTest_UseHeadlessDisplay();
  g_strLangFile = LangFile("English.ini").c_str();
  CDlgDocShare::SetBrowseForTest(FakeBrowse);
  SetPromptBoxRunner(FakePrompt);
  EXPECT_EQ(CDlgDocShare::Filters(FALSE).rfind(std::string("All Files(*.*)\0*.*\0All Supported Files", 38), 0), 0u);
  EXPECT_EQ(CDlgDocShare::Filters(TRUE).rfind("All Share Files", 0), 0u);
  struct Case {
    int right;
    BOOL web;
    BOOL openHere;
    BOOL optionEnabled;
  } cases[] = {{1, FALSE, TRUE, TRUE}, {0, FALSE, FALSE, FALSE}, {1, TRUE, TRUE, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    BOOL enabled = -1;
    DialogScript script({[&](HWND dlg) {
      enabled = ::IsWindowEnabled(::GetDlgItem(dlg, IDC_DS_OPENHERE));
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_DS_BROWSE, BN_CLICKED), 0);
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_DS_OK, BN_CLICKED), 0);
    }});
    CDlgDocShare dlg(c.right, nullptr);
    dlg.m_bFilterChoice = !c.web;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.m_strPath), ShareableFile("deck.ppt"));
    EXPECT_EQ(dlg.m_bOpenHere, c.openHere);
    EXPECT_TRUE(dlg.m_bSaveToServer);
    EXPECT_EQ(enabled, c.optionEnabled);
    EXPECT_EQ(g_browseFilters, c.web ? "All Files(*.*)" : "All Share Files");
  }
  // Refused, the dialog stays open with a word why: no path, a path that
  // names no file (typed relative to another folder), a folder.
  const std::string missing = ShareableFile("x") + "-gone/board-photo.jpg";
  struct Refusal {
    std::string path, told;
  } refusals[] = {{"", std::string(LoadLangText("CTRLS_WBOPENFILE"))},
                  {missing, "The file \"" + missing + "\" could not be opened"},
                  {"resources/demo/board-photo.jpg", "The file \"resources/demo/board-photo.jpg\" could not"},
                  {"/tmp", "The file \"/tmp\" could not be opened"}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.path);
    g_sharePrompts.clear();
    DialogScript refused({[&](HWND dlg) {
      ::SetDlgItemText(dlg, IDC_DS_PATH, r.path.c_str());
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_DS_OK, BN_CLICKED), 0);
      EXPECT_TRUE(::IsWindow(dlg));  // still open
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_DS_CANCEL, BN_CLICKED), 0);
    }});
    CDlgDocShare dlg(1, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(g_sharePrompts.size(), 1u);
    EXPECT_EQ(g_sharePrompts[0].rfind(r.told, 0), 0u) << g_sharePrompts[0];
  }
  CDlgDocShare::SetBrowseForTest(nullptr);
  SetPromptBoxRunner(nullptr);
  PlatformTest_RunUntilIdle();
  g_strLangFile = "";
}

// Runs the dialog's messages until pred holds (or 10 s pass).
bool PumpDialogUntil(const std::function<bool()>& pred) {
  const DWORD end = ::GetTickCount() + 10000;
  while (!pred()) {
    if (int(end - ::GetTickCount()) <= 0) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
  }
  return true;
}

// A click through the window layer's input on the middle of a control.
void ClickControl(HWND dlg, int id) {
  RECT r = {};
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  PlatformTest_Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The share dialog used as a user uses it, by mouse and keyboard: a path
// typed into the field is taken, and the browse button opens the file box.
TEST(DocShareDialog, ATypedPathAndTheBrowseButtonWorkByMouse) {
  PlatformTest_UseHeadlessDisplay();
  g_strLangFile = LangFile("English.ini").c_str();
  CDlgDocShare::SetBrowseForTest(FakeBrowse);
  SetPromptBoxRunner(FakePrompt);
  struct Case {
    const char* what;
    std::string typed;  // empty: the browse button instead
    std::string want;
  } cases[] = {{"typed", ShareableFile("typed.jpg"), ShareableFile("typed.jpg")},
               {"browsed", "", ShareableFile("deck.ppt")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sharePrompts.clear();
    g_browseFilters.clear();
    DialogScript script({[&](HWND dlg) {
      ASSERT_TRUE(PumpDialogUntil([&] { return ::IsWindowVisible(dlg) != FALSE; }));
      if (!c.typed.empty()) {
        ClickControl(dlg, IDC_DS_PATH);
        PlatformTest_TypeText(c.typed.c_str());
      } else {
        ClickControl(dlg, IDC_DS_BROWSE);
        EXPECT_TRUE(PumpDialogUntil([&] { return !g_browseFilters.empty(); })) << "no file box";
      }
      PumpDialogUntil([] { return true; });
      ClickControl(dlg, IDC_DS_OK);
      // A refusal leaves the dialog open: it is cancelled then.
      PumpDialogUntil([&] { return !g_sharePrompts.empty() || !::IsWindowVisible(dlg); });
      if (!g_sharePrompts.empty()) PostClick(dlg, IDC_DS_CANCEL);
    }});
    CDlgDocShare dlg(1, nullptr);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.m_strPath), c.want);
    EXPECT_TRUE(g_sharePrompts.empty());
  }
  CDlgDocShare::SetBrowseForTest(nullptr);
  SetPromptBoxRunner(nullptr);
  PlatformTest_RunUntilIdle();
  g_strLangFile = "";
}

}  // namespace
