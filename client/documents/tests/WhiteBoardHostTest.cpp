// The whiteboard page against a recording whiteboard library (what each
// relay hands on, the keys it lets through, the frame's place) and, once,
// against the real library and the data server's double (the login record).
#include <algorithm>
#include <memory>

#include "DataServerDouble.h"
#include "DlgDocPanel.h"
#include "DlgWhiteBoard.h"
#include "DocShareTree.h"
#include "SharingTestSupport.h"
#include "../../slatepad/IDataCtr.h"

using namespace sharingtest;

namespace {

struct Calls {
  std::vector<std::string> log;
  HWND initParent = nullptr;
  ST_WB_LOGIN_INFO login = {};
  std::string loginHost;
  BYTE folder[16] = {};
  BOOL docFlag = -1;
  RECT moved = {};
  void Add(const std::string& s) { log.push_back(s); }
};
Calls* g_calls = nullptr;

class FakeFrame : public IWBFrame {
 public:
  HWND GetHwnd() override { return nullptr; }
  void GetWindowRect(RECT* rc) override { *rc = g_calls->moved; }
  void MoveWindow(const RECT* rc) override { g_calls->moved = *rc; }
  void Show(BOOL show) override { g_calls->Add(show ? "Show" : "Hide"); }
  void SetOperateRight(BOOL r) override { g_calls->Add(r ? "Right 1" : "Right 0"); }
  void OnKeyDown(UINT key) override { g_calls->Add("Key " + std::to_string(key)); }
  void SetPointerMode(BOOL on) override { g_calls->Add(on ? "Pointer 1" : "Pointer 0"); }
  void NewWhiteBoard() override { g_calls->Add("NewWhiteBoard"); }
  BOOL ShareFile(const char* path, const BYTE* folder, BOOL flag) override {
    return Took("ShareFile", path, folder, flag);
  }
  BOOL ConvertFile(const char* path, const BYTE* folder, BOOL flag) override {
    return Took("ConvertFile", path, folder, flag);
  }

 private:
  BOOL Took(const char* what, const char* path, const BYTE* folder, BOOL flag) {
    g_calls->Add(std::string(what) + " " + path);
    memcpy(g_calls->folder, folder, 16);
    g_calls->docFlag = flag;
    return TRUE;
  }
};

class FakeDataCtr final : public IDataCtr {
 public:
  FakeFrame frame;
  BOOL Login(const ST_WB_LOGIN_INFO* li) override {
    g_calls->login = *li;
    g_calls->loginHost = li->szHost;
    g_calls->Add("Login");
    return TRUE;
  }
  void Logout() override { g_calls->Add("Logout"); }
  BOOL SetFont(const LOGFONT*) override { return TRUE; }
  int SetLanguageFile(const char* path) override {
    g_calls->Add(std::string("Lang ") + path);
    return 1;
  }
  void SetEventSink(IWBEventSink* sink) override { g_calls->Add(sink ? "Sink" : "Sink NULL"); }
  IWBFrame* GetWBFrame() override { return &frame; }
  IFileTrsMgr* GetFileTrsMgr() override { return reinterpret_cast<IFileTrsMgr*>(this); }
};

bool g_initFails = false;
IDataCtr* FakeInit(HWND parent) {
  g_calls->initParent = parent;
  g_calls->Add("Init");
  return g_initFails ? nullptr : new FakeDataCtr;
}
int FakeDestroy(IDataCtr* dc) {
  g_calls->Add("Destroy");
  delete static_cast<FakeDataCtr*>(dc);
  return 1;
}

class FakePanel : public IDocPanel {
 public:
  BYTE id[16] = {};
  bool has = false;
  CWnd* GetWnd() override { return nullptr; }
  void SetNotifySink(IDocTreeNotify*) override {}
  void SetFileTrsMgr(IFileTrsMgr*) override {}
  void SetOperateRight(BOOL, BOOL) override {}
  void RefreshLists() override {}
  void ShareFile(const char*) override {}
  void SetLangTexts() override {}
  const BYTE* GetSelectedDocId() override { return has ? id : nullptr; }
};

struct NoSink : IWBEventSink {
  void OnWBEvent(int, int) override {}
};

class WhiteBoardHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    g_calls = &calls;
    g_initFails = false;
    g_strLangFile = LangFile("English.ini").c_str();
    CDlgWhiteBoard::SetLibraryForTest(FakeInit, FakeDestroy);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
  }
  void TearDown() override {
    dlg.reset();
    main.DestroyWindow();
    PlatformTest_RunUntilIdle();
    CDlgWhiteBoard::SetLibraryForTest(nullptr, nullptr);
    g_strLangFile = "";
    g_calls = nullptr;
  }
  void Make() {
    dlg = std::make_unique<CDlgWhiteBoard>(&main);
    ASSERT_TRUE(dlg->CreatePanel(&main));
  }
  Calls calls;
  CWnd main;
  std::unique_ptr<CDlgWhiteBoard> dlg;
};

TEST_F(WhiteBoardHostTest, RelaysReachTheLibraryOnlyOnceItExists) {
  CDlgWhiteBoard early(&main);
  NoSink sink;
  EXPECT_EQ(early.Login("127.0.0.1", 5000, 1, 2, 3), 0);  // before initialisation
  early.SetEventSink(&sink);
  early.ShareFile("/tmp/a.jpg", TRUE);
  early.Logout();
  EXPECT_TRUE(calls.log.empty());

  Make();
  EXPECT_EQ(calls.initParent, dlg->m_hWnd);
  const std::vector<std::string> started = {"Init", "Lang " + std::string((const char*)g_strLangFile), "Show"};
  EXPECT_EQ(calls.log, started);
  calls.log.clear();

  dlg->SetEventSink(&sink);
  EXPECT_EQ(dlg->Login("10.1.2.3", 5012, 77, 9, 0xABCD), 1);
  EXPECT_EQ(calls.login.dwUserId, 9u);
  EXPECT_EQ(calls.login.dwMeetingId, 77u);
  EXPECT_EQ(calls.login.wPort, 5012);
  EXPECT_EQ(calls.loginHost, "10.1.2.3");
  EXPECT_STREQ(calls.login.szName1, "DEvidev");
  EXPECT_STREQ(calls.login.szName2, "DEvidev");
  dlg->SetOperateRight(TRUE);
  dlg->SetPointerMode(FALSE);
  dlg->OnKeyDown(0x22);
  dlg->NewWhiteBoard();
  dlg->Logout();
  const std::vector<std::string> relayed = {"Sink",   "Login",         "Right 1", "Pointer 0",
                                            "Key 34", "NewWhiteBoard", "Logout"};
  EXPECT_EQ(calls.log, relayed);
  EXPECT_EQ(dlg->GetFileManager(), reinterpret_cast<IFileTrsMgr*>(dlg->GetDataCtr()));

  calls.log.clear();
  dlg->DestroyWindow();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"Sink NULL", "Destroy"}));
  EXPECT_EQ(dlg->GetDataCtr(), nullptr);
  EXPECT_EQ(dlg->GetFileManager(), nullptr);
  EXPECT_EQ(dlg->Login("10.1.2.3", 5012, 77, 9, 0), 0);
}

TEST_F(WhiteBoardHostTest, APageLetGoWithItsWindowOpenHandsTheLibraryObjectBack) {
  Make();
  calls.log.clear();
  dlg.reset();
  EXPECT_EQ(calls.log, (std::vector<std::string>{"Sink NULL", "Destroy"}));
}

TEST_F(WhiteBoardHostTest, NoLibraryObjectLeavesAnEmptyPage) {
  g_initFails = true;
  Make();
  calls.log.clear();
  EXPECT_EQ(dlg->Login("10.1.2.3", 5012, 77, 9, 0), 0);
  dlg->ShareFile("/tmp/a.jpg", TRUE);
  dlg->NewWhiteBoard();
  dlg->DestroyWindow();
  EXPECT_TRUE(calls.log.empty());
}

TEST_F(WhiteBoardHostTest, SharedFilesGoIntoTheSelectedFolderOrTheRoot) {
  Make();
  FakePanel panel;
  const BYTE zero[16] = {};
  struct Case {
    bool panelSet, selected, convert;
    BOOL save;
    const char* call;
    BOOL flag;
  } cases[] = {
      {false, false, false, TRUE, "ShareFile /d/a.jpg", 0},
      {true, false, false, FALSE, "ShareFile /d/a.jpg", 1},
      {true, true, false, TRUE, "ShareFile /d/a.jpg", 0},
      {true, true, true, FALSE, "ConvertFile /d/a.jpg", 1},
  };
  for (int i = 0; i < 16; ++i) panel.id[i] = BYTE(0xA0 + i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    calls.log.clear();
    memset(calls.folder, 0xEE, 16);
    panel.has = c.selected;
    dlg->SetDocPanel(c.panelSet ? &panel : nullptr);
    if (c.convert)
      dlg->ConvertFile("/d/a.jpg", c.save);
    else
      dlg->ShareFile("/d/a.jpg", c.save);
    EXPECT_EQ(calls.log, std::vector<std::string>{c.call});
    EXPECT_EQ(memcmp(calls.folder, c.selected ? panel.id : zero, 16), 0);
    EXPECT_EQ(calls.docFlag, c.flag);
  }
  dlg->SetDocPanel(nullptr);  // the panel goes first
}

TEST_F(WhiteBoardHostTest, FrameFillsThePageAndOnlyTheTextEntryTakesEnter) {
  Make();
  dlg->MoveWindow(10, 20, 500, 300);
  EXPECT_EQ(calls.moved.left, 0);
  EXPECT_EQ(calls.moved.top, 0);
  EXPECT_EQ(calls.moved.right, 500);
  EXPECT_EQ(calls.moved.bottom, 300);
  dlg->MoveWindow(0, 0, 321, 123);
  EXPECT_EQ(calls.moved.right, 321);
  EXPECT_EQ(calls.moved.bottom, 123);

  CWnd entry, other;
  ASSERT_TRUE(entry.Create("Edit", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), dlg.get(), IDC_WB_TEXT_ENTRY));
  ASSERT_TRUE(other.Create("Edit", "", WS_CHILD | WS_VISIBLE, CRect(0, 30, 50, 50), dlg.get(), 1000));
  struct Case {
    CWnd* target;
    WPARAM key;
    BOOL eaten;
  } cases[] = {
      {&entry, VK_RETURN, FALSE}, {&other, VK_RETURN, TRUE}, {dlg.get(), VK_RETURN, TRUE},
      {&entry, VK_ESCAPE, TRUE},  {&other, VK_ESCAPE, TRUE},
  };
  for (const Case& c : cases) {
    MSG m = {c.target->m_hWnd, WM_KEYDOWN, c.key, 0};
    EXPECT_EQ(dlg->PreTranslateMessage(&m), c.eaten) << c.key << " to " << ::GetDlgCtrlID(c.target->m_hWnd);
  }
}

// The real library logs in to the data server with the page's record.
TEST(WhiteBoardHostLibrary, LoginRecordCarriesMeetingAndUser) {
  PlatformTest_UseHeadlessDisplay();
  char oldDir[MAX_PATH] = {};
  ::GetCurrentDirectory(sizeof oldDir, oldDir);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile = LangFile("English.ini").c_str();
  datadouble::DataServerDouble dbl;
  uint16_t port = dbl.Start();
  ASSERT_NE(port, 0);
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
  {
    CDlgWhiteBoard dlg(&main);
    ASSERT_TRUE(dlg.CreatePanel(&main));
    ASSERT_NE(dlg.GetFrame(), nullptr) << "libslatepad.so not loaded";
    ASSERT_TRUE(dlg.Login("127.0.0.1", port, 4242, 17, 99));
    ASSERT_TRUE(dbl.WaitFor([&] { return dbl.CountFromClients(0x8108) == 1; }));
    std::vector<uint8_t> p = dbl.LastFromClient(0x8108);
    ASSERT_GE(p.size(), 22u);
    DWORD meeting, user;
    memcpy(&meeting, &p[10], 4);
    memcpy(&user, &p[14], 4);
    EXPECT_EQ(meeting, 4242u);
    EXPECT_EQ(user, 17u);
    dlg.Logout();
    ASSERT_TRUE(dbl.WaitFor([&] { return dbl.Connected() == 0; }));
    dlg.DestroyWindow();
  }
  main.DestroyWindow();
  PlatformTest_RunUntilIdle();
  ::SetCurrentDirectory(oldDir);
  g_strLangFile = "";
}

}  // namespace

namespace {

struct LoginSink : IWBEventSink {
  std::atomic<int> accepted{0};
  void OnWBEvent(int event, int) override {
    if (event == WB_EVENT_LOGIN_OK) ++accepted;
  }
};

// The whiteboard page's file manager feeds the document panel's tree: the
// lists the data server keeps arrive as items.
TEST(WhiteBoardHostLibrary, TheDocumentPanelShowsTheServersLists) {
  PlatformTest_UseHeadlessDisplay();
  char oldDir[MAX_PATH] = {};
  ::GetCurrentDirectory(sizeof oldDir, oldDir);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile = LangFile("English.ini").c_str();
  auto entry = [](BYTE kind, BYTE id, BYTE type, BYTE parent, const std::string& name) {
    std::vector<uint8_t> e(DOC_LIST_ENTRY_HEAD + name.size(), 0);
    e[0] = kind;
    memset(&e[1], id, 16);
    e[17] = type;
    memset(&e[22], parent, 16);
    e[47] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), e.begin() + DOC_LIST_ENTRY_HEAD);
    return e;
  };
  std::vector<uint8_t> wb = entry(1, 1, 1, 0, "Decks"), q1 = entry(1, 2, 2, 1, "Q1");
  wb.insert(wb.end(), q1.begin(), q1.end());
  datadouble::DataServerDouble dbl;
  dbl.SetList(1, wb);
  dbl.SetList(0, entry(0, 3, 2, 0, "Plan"));
  uint16_t port = dbl.Start();
  ASSERT_NE(port, 0);
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, NULL, NULL));
  {
    CDlgWhiteBoard board(&main);
    CDlgDocPanel panel(nullptr, &main);
    ASSERT_TRUE(board.CreatePanel(&main));
    ASSERT_TRUE(panel.CreatePanel(&main));
    ASSERT_NE(board.GetFileManager(), nullptr) << "libslatepad.so not loaded";
    LoginSink sink;
    board.SetEventSink(&sink);
    board.SetDocPanel(&panel);
    panel.SetFileTrsMgr(board.GetFileManager());
    ASSERT_TRUE(board.Login("127.0.0.1", port, 7, 3, 0));
    auto pump = [] { sharingtest::Pump(); };
    ASSERT_TRUE(veltest::WaitPumping([&] { return sink.accepted.load() > 0; }, veltest::kWaitMs, pump));
    panel.RefreshLists();
    CDocShareTree* tree = panel.GetTree();
    auto names = [&](HTREEITEM parent) {
      std::string all;
      for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
        all += std::string(tree->GetItemText(c)) + ";";
      return all;
    };
    ASSERT_TRUE(veltest::WaitPumping([&] { return names(tree->WebRoot()) == "Plan;"; }, veltest::kWaitMs, pump));
    EXPECT_EQ(names(tree->WBRoot()), "Decks;");
    EXPECT_EQ(names(tree->GetChildItem(tree->WBRoot())), "Q1;");
    // A folder selected in the tree is where shared files go.
    tree->SetCurrent(tree->GetChildItem(tree->WBRoot()));
    EXPECT_EQ(panel.GetSelectedDocId()[0], 1);
    board.Logout();
    ASSERT_TRUE(dbl.WaitFor([&] { return dbl.Connected() == 0; }));
    panel.SetFileTrsMgr(nullptr);
    board.DestroyWindow();
    panel.DestroyWindow();
  }
  main.DestroyWindow();
  PlatformTest_RunUntilIdle();
  ::SetCurrentDirectory(oldDir);
  g_strLangFile = "";
}

}  // namespace
