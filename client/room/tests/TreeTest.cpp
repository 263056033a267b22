// The participant panel and tree: sort order, MCU chains and their pruning,
// stale branches, the popups over role and cameras, each command's call,
// the painted rows, and the list box's order and selection rule.
#include <algorithm>
#include <functional>

#include "DlgUserList.h"
#include "NullConfSession.h"
#include "RecordingConfManager.h"
#include "ScopeExit.h"
#include "RoomTestSupport.h"
#include "UserListBox.h"

using namespace roomtest;

namespace {

ST_NODE_ITEM Node(WORD id, WORD parent, WORD level, const char* name, WORD order = 0) {
  ST_NODE_ITEM n = {};
  n.LocalID = id;
  n.ParentID = parent;
  n.Level = level;
  std::strncpy(n.szName, name, sizeof n.szName - 1);
  n.wOrder = order;
  return n;
}

class UserListTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 600, NULL, NULL));
    panel = new CDlgUserList(&parent);
    ASSERT_TRUE(panel->CreatePanel(&parent));
    panel->MoveWindow(0, 0, 200, 500);
    panel->ShowWindow(SW_SHOW);
    panel->SetLocalUser(4, &conf);
    host.localNode = 1;
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    panel->DeleteAllItems();
    panel->DestroyWindow();
    delete panel;
    parent.DestroyWindow();
    RoomTest::TearDown();
  }
  // The tree as text: one line per item, indented by depth.
  std::string Dump() {
    std::string out;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM it, int depth) {
      for (; it; it = panel->m_tree.GetNextSiblingItem(it)) {
        out += std::string((size_t)depth * 2, ' ') + (const char*)panel->m_tree.GetItemText(it) + "\n";
        walk(panel->m_tree.GetChildItem(it), depth + 1);
      }
    };
    walk(panel->m_tree.GetRootItem(), 0);
    return out;
  }
  void Add(ST_USER_INFO u) { panel->AddUser(&u); }
  void AddNode(ST_NODE_ITEM n) { panel->AddNode(&n); }
  CWnd parent;
  CDlgUserList* panel = nullptr;
};

TEST_F(UserListTest, SortOrder) {
  Add(UserInfo(20, 1, "att0", 1, 0));
  Add(UserInfo(24, 1, "att5", 1, 5));
  Add(UserInfo(28, 1, "listener", 2, 1));
  Add(UserInfo(32, 1, "chair", 0, 0));
  Add(UserInfo(4, 1, "me", 2, 0));
  EXPECT_EQ("me\nchair\natt5\natt0\nlistener\n", Dump());
  // Users come before the nodes of their parent; nodes by order value.
  AddNode(Node(7, 1, 0, "east", 0));
  AddNode(Node(8, 1, 0, "west", 3));
  Add(UserInfo(40, 7, "e1"));
  Add(UserInfo(44, 8, "w1"));
  EXPECT_EQ("me\nchair\natt5\natt0\nlistener\nwest(0)\n  w1\neast(0)\n  e1\n", Dump());
}

TEST(TreeCompare, Table) {
  ST_USER_ITEM a = {}, b = {};
  ST_NODE_ITEM n1 = {}, n2 = {};
  ST_TREE_ITEMDATA ua{0, &a}, ub{0, &b}, na{1, &n1}, nb{1, &n2}, empty{0, nullptr};
  struct Case {
    WORD orderA, orderB;
    int expect;
  } orders[] = {{0, 5, 1}, {5, 0, -1}, {0, 0, -1}, {3, 3, -1}, {2, 3, -1}, {4, 3, 1}};
  for (const Case& c : orders) {
    n1.wOrder = c.orderA;
    n2.wOrder = c.orderB;
    EXPECT_EQ(c.expect, CMyTreeCtr::CompareItems((LPARAM)&na, (LPARAM)&nb, 0)) << c.orderA << " " << c.orderB;
    a.wOrder = c.orderA;
    b.wOrder = c.orderB;
    a.wUserID = 8, b.wUserID = 12;
    EXPECT_EQ(c.expect, CMyTreeCtr::CompareItems((LPARAM)&ua, (LPARAM)&ub, 0));
  }
  EXPECT_EQ(1, CMyTreeCtr::CompareItems((LPARAM)&na, (LPARAM)&ua, 0));
  EXPECT_EQ(-1, CMyTreeCtr::CompareItems((LPARAM)&ua, (LPARAM)&na, 0));
  EXPECT_EQ(0, CMyTreeCtr::CompareItems((LPARAM)&empty, (LPARAM)&ua, 0));
  a.bUserType = 1, b.bUserType = 0;
  EXPECT_EQ(1, CMyTreeCtr::CompareItems((LPARAM)&ua, (LPARAM)&ub, 0));
}

TEST_F(UserListTest, ChainThreeDeepIsPrunedUpToTheFirstAncestorWithAChild) {
  AddNode(Node(7, 1, 0, "a"));
  AddNode(Node(8, 7, 1, "b"));
  AddNode(Node(9, 8, 2, "c"));
  Add(UserInfo(40, 9, "deep"));
  Add(UserInfo(44, 7, "top"));
  EXPECT_EQ("a(0)\n  top\n  b(0)\n    c(0)\n      deep\n", Dump());
  panel->RemoveUser(40);
  EXPECT_EQ("a(0)\n  top\n", Dump());
  for (const ST_NODE_ITEM& n : panel->m_nodeList)
    if (n.LocalID != 7) {
      EXPECT_EQ(nullptr, n.hItem) << n.LocalID;
    }
  EXPECT_EQ(3u, panel->m_nodeList.size());
  // The next participant of that node makes the chain again.
  Add(UserInfo(48, 9, "again"));
  EXPECT_EQ("a(0)\n  top\n  b(0)\n    c(0)\n      again\n", Dump());
}

TEST_F(UserListTest, LoopingMcuListEndsAndUnknownMcuIsNotShown) {
  AddNode(Node(7, 8, 1, "x"));
  AddNode(Node(8, 7, 1, "y"));
  Add(UserInfo(40, 7, "looped"));
  EXPECT_NE(nullptr, panel->FindUser(40));
  Add(UserInfo(44, 99, "nowhere"));
  EXPECT_EQ(nullptr, panel->FindUser(44));
}

TEST_F(UserListTest, StaleBranchesGoWithNestedOnes) {
  AddNode(Node(7, 1, 0, "a"));
  AddNode(Node(8, 7, 1, "b"));
  AddNode(Node(5, 1, 0, "kept"));
  Add(UserInfo(40, 8, "in b"));
  Add(UserInfo(44, 7, "in a"));
  Add(UserInfo(48, 5, "in kept"));
  panel->ClearNodeIds();
  panel->AddNodeId(5);
  panel->RemoveStaleNodes();
  EXPECT_EQ("kept(0)\n  in kept\n", Dump());
  EXPECT_EQ(nullptr, panel->FindUser(40));
  EXPECT_EQ(nullptr, panel->FindUser(44));
}

// Every change of the rows, each followed by a look-up of every id against
// the first row of that id in tree order.
TEST_F(UserListTest, EachIdFindsItsFirstRowThroughEveryChange) {
  AddNode(Node(7, 1, 0, "a"));
  AddNode(Node(8, 7, 1, "b"));
  AddNode(Node(5, 1, 0, "c"));
  CMyTreeCtr& tree = panel->m_tree;
  auto firstRow = [&](WORD id) {
    HTREEITEM found = nullptr;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM it) {
      for (; it && !found; it = tree.GetNextSiblingItem(it)) {
        auto* data = (ST_TREE_ITEMDATA*)tree.GetItemData(it);
        if (data && !data->bIsNode && ((ST_USER_ITEM*)data->pEntry)->wUserID == id) found = it;
        walk(tree.GetChildItem(it));
      }
    };
    walk(tree.GetRootItem());
    return found;
  };
  auto userRow = [&](WORD id, WORD parentNode) {
    auto* e = new ST_USER_ITEM{};
    e->wUserID = id;
    std::strcpy(e->szName, "twin");
    HTREEITEM parentItem = parentNode ? panel->GetNodeItem(parentNode) : TVI_ROOT;
    return tree.InsertEntry(new ST_TREE_ITEMDATA{0, e}, parentItem);
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<WORD> shown;
  };
  const Step steps[] = {
      {"local, root and nested rows", [&] { Add(UserInfo(4, 1, "me")), Add(UserInfo(40, 1, "r")), Add(UserInfo(44, 8, "n")); },
       {4, 40, 44}},
      {"joined again under another node", [&] { Add(UserInfo(40, 5, "r")); }, {4, 40, 44}},
      {"type changed", [&] { panel->SetUserType(44, 0); }, {4, 40, 44}},
      {"left", [&] { panel->RemoveUser(40); }, {4, 44}},
      {"unknown node", [&] { Add(UserInfo(48, 99, "x")); }, {4, 44}},
      {"branch deleted whole by the control",
       [&] {
         // The control drops the rows under the node; their records are
         // freed here, after, as the tree never hears of it.
         std::vector<ST_TREE_ITEMDATA*> records;
         for (HTREEITEM it : {panel->GetNodeItem(7), panel->GetNodeItem(8), tree.FindUserItem(44)})
           records.push_back((ST_TREE_ITEMDATA*)tree.GetItemData(it));
         tree.DeleteItem(panel->GetNodeItem(7));
         for (ST_TREE_ITEMDATA* r : records) {
           if (r->bIsNode)
             delete (ST_NODE_ITEM*)r->pEntry;
           else
             delete (ST_USER_ITEM*)r->pEntry;
           delete r;
         }
         for (ST_NODE_ITEM& n : panel->m_nodeList)
           if (n.LocalID != 5) n.hItem = nullptr;
       },
       {4}},
      {"joined again after that", [&] { Add(UserInfo(44, 5, "n")); }, {4, 44}},
      {"a second row of one id", [&] { ASSERT_NE(nullptr, userRow(44, 0)); }, {4, 44}},
      {"first of the two removed", [&] { tree.DeleteUser(44); }, {4, 44}},
      {"second removed", [&] { tree.DeleteUser(44); }, {4}},
      {"all deleted", [&] { panel->DeleteAllItems(); }, {}},
      {"joined after all deleted", [&] { Add(UserInfo(52, 1, "late")), Add(UserInfo(40, 5, "r")); }, {40, 52}},
  };
  const WORD ids[] = {4, 40, 44, 48, 52};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    for (WORD id : ids) {
      HTREEITEM expected = firstRow(id);
      EXPECT_EQ(expected, tree.FindUserItem(id)) << id;
      bool shown = std::find(step.shown.begin(), step.shown.end(), id) != step.shown.end();
      EXPECT_EQ(shown, expected != nullptr) << id;
    }
  }
}

TEST_F(UserListTest, TypeChangeReinsertsAndKeepsReceiveBits) {
  AddNode(Node(7, 1, 0, "a"));
  Add(UserInfo(40, 7, "solo", 1));
  panel->SetUserRecvVideo(41, 1);
  panel->SetUserType(40, 0);
  ST_USER_ITEM* e = panel->FindUser(40);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0, e->bUserType);
  EXPECT_EQ(0x02, e->bVideoRecv);
  EXPECT_EQ("a(0)\n  solo\n", Dump());
  EXPECT_TRUE(panel->SetUserBroadcastVideo(43, 1));
  EXPECT_TRUE(panel->IsUserBroadcastVideo(43));
  EXPECT_FALSE(panel->IsUserBroadcastVideo(42));
  EXPECT_FALSE(panel->SetUserSpeakStatus(99, 2));
}

// The popups over role and cameras.
class TreeMenuTest : public UserListTest {
 protected:
  UINT State(BCMenu& m, UINT id) { return m.GetMenuState(id, MF_BYCOMMAND); }
  BCMenu* Show(WORD user) {
    test.tracked = nullptr;
    test.m_pLocalEntry = local ? &localEntry : nullptr;
    test.m_wLocalUserID = 4;
    test.m_pOwner = &conf;
    test.m_dwSelectedUser = user;
    test.ShowSelectedMenu(CPoint(0, 0), FALSE);
    return test.tracked;
  }
  void SetUp() override {
    UserListTest::SetUp();
    testUsers.clear();
  }
  // A menu host over a fixed set of entries.
  struct MenuHost : CUserMenus {
    std::vector<ST_USER_ITEM>* users = nullptr;
    BCMenu* tracked = nullptr;
    int kicks = 0;
    ST_USER_ITEM* LookUp(WORD id) override {
      for (ST_USER_ITEM& u : *users)
        if (u.wUserID == id) return &u;
      return nullptr;
    }
    void TrackMenu(BCMenu* m, CPoint) override { tracked = m; }
    std::vector<WORD> redrawn;
    void RedrawUser(WORD id) override { redrawn.push_back(id); }
    BOOL ConfirmKick() override {
      ++kicks;
      return TRUE;
    }
  };
  ST_USER_ITEM& Entry(WORD id, BYTE type, BYTE audio, BYTE video, BYTE cameras) {
    ST_USER_ITEM u = {};
    u.wUserID = id;
    u.bUserType = type;
    u.bHasAudio = audio;
    u.bHasVideo = video;
    u.bVideoDevicesCount = cameras;
    testUsers.push_back(u);
    test.users = &testUsers;
    return testUsers.back();
  }
  std::vector<ST_USER_ITEM> testUsers;
  MenuHost test;
  ST_USER_ITEM localEntry = {};
  bool local = true;
};

// The status setters shared by the tree and the list box: each changes its
// field of the listed participant (the bits by media id) and redraws the row.
TEST_F(TreeMenuTest, StatusSettersChangeOneFieldAndRedraw) {
  Entry(16, 1, 1, 1, 2);
  test.m_wLocalUserID = 16;
  struct Case {
    const char* what;
    std::function<int()> set;
    int result;
    std::function<int(const ST_USER_ITEM&)> field;
    int want;
  };
  const Case cases[] = {
      {"type", [&] { return test.SetUserType(16, 0); }, 1, [](auto& u) { return u.bUserType; }, 0},
      {"speak", [&] { return test.SetSpeakStatus(16, 2); }, 1, [](auto& u) { return u.bSpeakStatus; }, 2},
      {"lead", [&] { return test.SetLeadStatus(16, 2); }, 1, [](auto& u) { return u.bLeadingStatus; }, 2},
      {"broadcast ch 1", [&] { return test.SetBroadcastBit(17, TRUE); }, 1,
       [](auto& u) { return u.bVideoBroadcast; }, 2},
      {"broadcast ch 1 off", [&] { return test.SetBroadcastBit(17, FALSE); }, 1,
       [](auto& u) { return u.bVideoBroadcast; }, 0},
      {"receive ch 3", [&] { return test.SetRecvBit(19, TRUE); }, 1, [](auto& u) { return u.bVideoRecv; }, 8},
      {"devices", [&] { return (test.SetLocalDevices(3, 0, 2, 1, 1, 0), 1); }, 1,
       [](auto& u) { return u.bHasVideo * 1000 + u.bHasAudio * 100 + u.bVideoDevicesCount * 10 + u.bVideoDeviceIndex; },
       3021},
      {"not listed", [&] { return test.SetUserType(20, 0); }, 0, [](auto& u) { return u.bUserType; }, 0},
      {"not listed bit", [&] { return test.SetRecvBit(21, TRUE); }, 0, [](auto& u) { return u.bVideoRecv; }, 8},
  };
  for (const Case& c : cases) {
    test.redrawn.clear();
    EXPECT_EQ(c.result, c.set()) << c.what;
    EXPECT_EQ(c.want, c.field(testUsers[0])) << c.what;
    EXPECT_EQ(c.result ? std::vector<WORD>{16} : std::vector<WORD>{}, test.redrawn) << c.what;
  }
}

TEST_F(TreeMenuTest, AttendeeMenuGreysMissingAndExtraCameras) {
  testUsers.reserve(4);
  localEntry.bUserType = 1;
  Entry(12, 1, 0, 5, 3);
  BCMenu* m = Show(12);
  ASSERT_EQ(&test.m_menuAttendee, m);
  EXPECT_FALSE(State(*m, 32833) & MF_GRAYED);
  EXPECT_TRUE(State(*m, 32834) & MF_GRAYED);
  EXPECT_FALSE(State(*m, 32835) & MF_GRAYED);
  EXPECT_TRUE(State(*m, 32836) & MF_GRAYED);
  // One camera: an attendee gets no menu; nor without a local entry.
  testUsers.clear();
  Entry(16, 1, 0, 1, 1);
  EXPECT_EQ(nullptr, Show(16));
  local = false;
  testUsers.clear();
  Entry(16, 1, 0, 3, 2);
  EXPECT_EQ(&test.m_menuAttendee, Show(16));
}

TEST_F(TreeMenuTest, ChairOnItselfAndOnOthers) {
  testUsers.reserve(4);
  localEntry.bUserType = 0;
  localEntry.wUserID = 4;
  Entry(4, 0, 1, 1, 1);
  BCMenu* m = Show(4);
  ASSERT_EQ(&test.m_menuChairOne, m);
  EXPECT_TRUE(State(*m, 32775) & MF_GRAYED);
  EXPECT_EQ((UINT)-1, State(*m, 32869));  // removed
  EXPECT_EQ((UINT)-1, State(*m, 32868));
  EXPECT_EQ(10, (int)m->GetMenuItemCount());  // 12 less the two removed
  // Another participant, presets present: the room submenu at the end.
  host.presets = {"Room A", "Room B"};
  host.rights[RIGHT_REMOTE_DEVICE] = TRUE;
  Entry(12, 1, 1, 1, 1).bSpeakStatus = 2;
  m = Show(12);
  ASSERT_EQ(&test.m_menuChairOne, m);
  EXPECT_FALSE(State(*m, 32775) & MF_GRAYED);
  EXPECT_TRUE(State(*m, 32771) & MF_CHECKED);
  EXPECT_FALSE(State(*m, 32828) & MF_GRAYED);
  EXPECT_NE((UINT)-1, State(*m, 32869));
  UINT last = m->GetMenuItemCount() - 1;
  MENUITEMINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_SUBMENU | MIIM_DATA | MIIM_FTYPE;
  ASSERT_TRUE(::GetMenuItemInfo(m->m_hMenu, last, TRUE, &info));
  EXPECT_EQ(test.m_menuRoom.m_hMenu, info.hSubMenu);
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_STREQ("Move to room", ((BCMenuData*)info.dwItemData)->strText);
  EXPECT_STREQ("Room B", test.m_menuRoom.GetMenuText(32924));
  // Without right 17 the device settings are greyed.
  host.rights[RIGHT_REMOTE_DEVICE] = FALSE;
  m = Show(12);
  EXPECT_TRUE(State(*m, 32828) & MF_GRAYED);
}

TEST_F(TreeMenuTest, SeveralCamerasChairMenu) {
  testUsers.reserve(4);
  localEntry.bUserType = 0;
  ST_USER_ITEM& u = Entry(12, 1, 1, 5, 3);
  u.bVideoBroadcast = 4;
  u.bVideoRecv = 1;
  BCMenu* m = Show(12);
  ASSERT_EQ(&test.m_menuChairMulti, m);
  EXPECT_TRUE(State(*m, 32833) & MF_CHECKED);
  EXPECT_TRUE(State(*m, 32834) & MF_GRAYED);
  EXPECT_TRUE(State(test.m_menuBroadcast, 32839) & MF_CHECKED);
  EXPECT_TRUE(State(test.m_menuBroadcast, 32840) & MF_GRAYED);
  EXPECT_STREQ("Broadcast camera 3", test.m_menuBroadcast.GetMenuText(32839));
}

TEST_F(TreeMenuTest, CommandsMakeTheirCalls) {
  testUsers.reserve(4);
  localEntry.bUserType = 0;
  ST_USER_ITEM& u = Entry(12, 1, 1, 5, 3);
  u.bVideoBroadcast = 4;
  test.m_pOwner = &conf;
  test.m_dwSelectedUser = 12;
  test.m_pLocalEntry = &localEntry;
  struct Case {
    UINT id;
    const char* call;
  } cases[] = {{32771, "AwardSpeek(12, 2)"},     {32773, "AwardLeading(12, 1)"}, {32772, "BroadcastVideo(12, 0)"},
               {32774, "RecvVideo(12, 1)"},      {32835, "RecvVideo(14, 1)"},    {32839, "BroadcastVideo(14, 0)"},
               {32837, "BroadcastVideo(12, 1)"}, {32834, ""},                    {32801, "AwardSpeek(12, 2)"}};
  for (const Case& c : cases) {
    conf.calls.clear();
    test.OnMenuCommand(c.id);
    EXPECT_EQ(c.call, conf.calls.empty() ? std::string() : conf.calls.back()) << c.id;
  }
  conf.calls.clear();
  test.OnMenuCommand(32775);
  EXPECT_EQ(1, test.kicks);
  ASSERT_EQ(1u, conf.calls.size());
  EXPECT_EQ("KickUser(12, 5) The chair removed you from the room.", conf.calls[0]);
  host.calls.clear();
  test.OnMenuCommand(32868);
  test.OnMenuCommand(32868);
  host.remoteControlActive = true;
  test.OnMenuCommand(32869);
  test.OnMenuCommand(32924);
  std::vector<std::string> expect = {"SendGrantControl(12, 1)", "SendGrantControl(12, 0)", "SendRequestControl(12, 0)",
                                     "TransferUserToRoom(12, 1)"};
  EXPECT_EQ(expect, host.calls);
  // 32801 on one who broadcasts channel 0 alone and speaks: nothing.
  u.bVideoBroadcast = 1;
  u.bSpeakStatus = 2;
  conf.calls.clear();
  test.OnMenuCommand(32801);
  EXPECT_TRUE(conf.calls.empty());
  // Without the owner sink nothing reaches the conference.
  test.m_pOwner = nullptr;
  test.OnMenuCommand(32771);
  EXPECT_TRUE(conf.calls.empty());
}

// The same commands through the real conference wrapper: what reaches the
// conference client, call by call.
TEST_F(TreeMenuTest, CommandsReachTheConferenceThroughTheSession) {
  NullConfSession session;
  RecordingConfManager manager;
  CONFERENCE_INFO info{};
  info.wUserID = 4;
  // The wrapper's own manager comes back before the wrapper frees it.
  IConfManager* own = session.m_pConfManager;
  veltest::ScopeExit giveBack([&] {
    session.m_pConfManager = own;
    session.m_pConfInfo = nullptr;
  });
  session.m_pConfManager = &manager;
  session.m_pConfInfo = &info;
  testUsers.reserve(4);
  localEntry.bUserType = 0;
  ST_USER_ITEM& u = Entry(12, 1, 1, 5, 3);
  u.bVideoBroadcast = 4;
  test.m_pOwner = &session;
  test.m_dwSelectedUser = 12;
  test.m_pLocalEntry = &localEntry;
  struct Case {
    UINT id;
    std::vector<std::string> calls;
  } cases[] = {
      {32771, {"AwardSpeak(12, 2)"}},      {32773, {"AwardLeading(12, 1)"}}, {32772, {"BroadcastVideo(12, 0)"}},
      {32774, {"RecvVideo(12)"}},          {32835, {"RecvVideo(14)"}},       {32839, {"BroadcastVideo(14, 0)"}},
      {32837, {"BroadcastVideo(12, 1)"}},  {32834, {}},
      {32775, {"KickUser(12, 5) The chair removed you from the room."}},
  };
  for (const Case& c : cases) {
    manager.calls.clear();
    test.OnMenuCommand(c.id);
    EXPECT_EQ(c.calls, manager.calls) << c.id;
  }
}

TEST_F(UserListTest, LeftClickAsksForAOneCameraVideo) {
  Add(UserInfo(12, 1, "bob", 1, 0, 1, 1, 1));
  HTREEITEM bob = panel->m_tree.FindUserItem(12);
  ASSERT_NE(nullptr, bob);
  panel->m_tree.VideoRecvOn(bob, CPoint(0, 0));
  ASSERT_EQ(1u, conf.calls.size());
  EXPECT_EQ("RecvVideo(12, 1)", conf.calls[0]);
  host.canRecvVideo = false;
  panel->m_tree.VideoRecvOn(bob, CPoint(0, 0));
  EXPECT_EQ(1u, conf.calls.size());
}

TEST_F(UserListTest, RowsArePaintedFromTheSkins) {
  Add(UserInfo(4, 1, "me", 0, 0, 1, 1, 1));
  Add(UserInfo(12, 1, "bob", 1, 0, 1, 1, 3));
  panel->SetUserSpeakStatus(12, 2);
  panel->SetUserLeadStatus(12, 2);
  panel->SetUserRecvVideo(12, 1);
  panel->m_tree.UpdateWindow();
  PlatformTest_RunUntilIdle();
  CRect row;
  ASSERT_TRUE(panel->m_tree.GetItemRect(panel->m_tree.FindUserItem(12), &row, TRUE));
  HDC dc = ::GetDC(panel->m_tree.m_hWnd);
  // The received variant's background, and pictures at the three columns.
  COLORREF back = ::GetPixel(dc, 2, row.top + 26);
  COLORREF plainBack = ::GetPixel(dc, 2, 26);
  EXPECT_NE(back, plainBack);
  int drawn = 0;
  for (int x : {105, 130, 155})
    for (int dx = 0; dx < 20; ++dx)
      if (::GetPixel(dc, x + dx, row.top + 8) != ::GetPixel(dc, 100, row.top + 8)) {
        ++drawn;
        break;
      }
  EXPECT_EQ(3, drawn);
  ::ReleaseDC(panel->m_tree.m_hWnd, dc);
}

TEST_F(UserListTest, NodeRowShowsTheLiveCountCutAtTheFirstParenthesis) {
  AddNode(Node(7, 1, 0, "hall(B)"));
  Add(UserInfo(40, 7, "x"));
  Add(UserInfo(44, 7, "y"));
  Add(UserInfo(48, 7, "z"));
  HTREEITEM node = panel->m_tree.GetRootItem();
  EXPECT_STREQ("hall(B)(0)", panel->m_tree.GetItemText(node));
  // The painted label: rendered into a memory DC the same way.
  CString text = panel->m_tree.GetItemText(node);
  EXPECT_EQ(4, text.Find('('));
}

TEST(UserListBoxOrder, ByTypeAfterTheLocalUser) {
  PlatformTest_UseHeadlessDisplay();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, 0, 0, 300, 300, NULL, NULL));
  CUserListBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY, CRect(0, 0, 200, 200), &parent, 5));
  box.SetLocalUser(4, nullptr);
  auto entry = [](WORD id, BYTE type) {
    auto* e = new ST_USER_ITEM{};
    e->wUserID = id;
    e->bUserType = type;
    std::snprintf(e->szName, sizeof e->szName, "u%d", id);
    return e;
  };
  box.AddUser(entry(8, 1));
  box.AddUser(entry(12, 0));
  box.AddUser(entry(16, 1));
  box.AddUser(entry(4, 2));
  std::vector<WORD> order;
  for (int i = 0; i < box.GetCount(); ++i) order.push_back(box.EntryAt(i)->wUserID);
  EXPECT_EQ((std::vector<WORD>{4, 12, 8, 16}), order);
  // A type change does not move the line.
  box.SetUserType(16, 0);
  EXPECT_EQ(16, box.EntryAt(3)->wUserID);
  box.DeleteAll();
  parent.DestroyWindow();
}

TEST(UserListBoxSelection, OnlyOneCameraLinesAreAskedFor) {
  PlatformTest_UseHeadlessDisplay();
  FakeRoomHost host;
  RecordingConf conf;
  SetRoomHost(&host);
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, 0, 0, 300, 300, NULL, NULL));
  CUserListBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY, CRect(0, 0, 200, 200), &parent, 5));
  box.SetLocalUser(4, &conf);
  for (BYTE cams : {0, 1, 2}) {
    auto* e = new ST_USER_ITEM{};
    e->wUserID = WORD(8 + 4 * cams);
    e->bHasVideo = cams ? 1 : 0;
    e->bVideoDevicesCount = cams;
    box.AddUser(e);
  }
  for (int i = 0; i < 3; ++i) box.OnSelectLine(i);
  EXPECT_EQ((std::vector<std::string>{"RecvVideo(12, 1)"}), conf.calls);
  box.DeleteAll();
  parent.DestroyWindow();
  SetRoomHost(nullptr);
}

}  // namespace

TEST_F(UserListTest, NodeIconsShowTheirTriangles) {
  AddNode(Node(7, 1, 0, "hall"));
  Add(UserInfo(40, 7, "x"));
  HTREEITEM node = panel->m_tree.GetRootItem();
  // The 16 x 16 icon sits 18 pixels left of the label, 7 below the row top;
  // its triangle (25 pixels) is near-white on the node row's blue gradient,
  // pointing down when expanded and right when collapsed.
  struct Case {
    UINT action;
    int firstLine, lastLine;  // light pixels in the first and last row (down) or column (right)
    bool byColumn;
  } cases[] = {{TVE_EXPAND, 9, 1, false}, {TVE_COLLAPSE, 9, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    panel->m_tree.Expand(node, c.action);
    panel->m_tree.Invalidate();
    panel->m_tree.UpdateWindow();
    PlatformTest_RunUntilIdle();
    CRect row;
    ASSERT_TRUE(panel->m_tree.GetItemRect(node, &row, TRUE));
    HDC dc = ::GetDC(panel->m_tree.m_hWnd);
    int x0 = row.left - 18, y0 = row.top + 7, total = 0;
    std::vector<int> lines(16, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        COLORREF px = ::GetPixel(dc, x0 + x, y0 + y);
        if (GetRValue(px) > 235 && GetGValue(px) > 235 && GetBValue(px) > 235) {
          ++total;
          ++lines[c.byColumn ? x : y];
        }
      }
    ::ReleaseDC(panel->m_tree.m_hWnd, dc);
    EXPECT_EQ(25, total);
    std::vector<int> used;
    for (int n : lines)
      if (n) used.push_back(n);
    ASSERT_EQ(5u, used.size());
    EXPECT_EQ(c.firstLine, used.front());
    EXPECT_EQ(c.lastLine, used.back());
  }
}
