// The participant panel (template 157): hosts the participant tree, turns
// participant records into entries and keeps the MCU node records under
// which the participants are grouped. UI thread only.
#pragma once

#include "MyTreeCtr.h"
#include "RoomPanels.h"
#include "threadcheck.h"

#include <vector>

#define IDD_DLG_USERLIST 157
#define IDC_USERLIST_BACK 1008
#define IDC_USERLIST_TREE 1167

class CDlgUserList : public CDialog, public IUserListPanel {
 public:
  explicit CDlgUserList(CWnd* pParent = nullptr);
  ~CDlgUserList() override;
  BOOL CreatePanel(CWnd* pParent);

  // IUserListPanel
  CWnd* GetWnd() override { return this; }
  void SetLocalUser(WORD wUserID, IConfControl* pConfControl) override;
  void AddUser(const ST_USER_INFO* pUser) override;
  void RemoveUser(WORD wUserID) override;
  void UpdateUser(const ST_USER_INFO* pUser) override;
  void SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                       BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex) override;
  int SetUserSpeakStatus(WORD wUserID, BYTE bStatus) override;
  int SetUserLeadStatus(WORD wUserID, BYTE bStatus) override;
  void SetUserType(WORD wUserID, BYTE bType) override;
  int SetUserBroadcastVideo(WORD wMediaID, BYTE bOn) override;
  int SetUserRecvVideo(WORD wMediaID, BYTE bOn) override;
  BOOL IsUserBroadcastVideo(WORD wMediaID) override;
  WORD GetSelectedUser(ST_USER_ITEM* pItem) override;
  ST_USER_ITEM* FindUser(WORD wUserID) override;
  void ClearScreenControlGrants() override;
  void AddNode(const ST_NODE_ITEM* pNode) override;
  BOOL HasNode(WORD wNodeID) override;
  void ClearNodeIds() override;
  void AddNodeId(WORD wNodeID) override;
  void RemoveStaleNodes() override;
  void DeleteAllItems() override;
  void ReloadTexts() override;

  // Node records and their items.
  HTREEITEM GetNodeItem(WORD wNodeID);
  ST_NODE_ITEM GetNode(WORD wNodeID);
  void CollectNodePath(WORD wNodeID);
  HTREEITEM InsertNodePath();
  void SetNodeItem(WORD wNodeID, HTREEITEM hItem);
  void RemoveEmptyNode(WORD wNodeID);
  void RemoveNodeIfEmpty(HTREEITEM hItem);
  BOOL IsNodeIdListed(WORD wNodeID);
  void DeleteNodeBranch(HTREEITEM hItem);
  void RemoveNodeRecord(HTREEITEM hItem);
  void OnSizeTree(int cx, int cy);

  std::vector<ST_NODE_ITEM> m_pathList;
  CMyTreeCtr m_tree;
  std::vector<ST_NODE_ITEM> m_nodeList;
  std::vector<WORD> m_nodeIds;
  // The panel is the user-interface thread's: the conference's threads
  // reach it through posted messages, never directly.
  CThreadChecker m_uiThread;
  WORD m_wLocalUserID GUARDED_BY(m_uiThread) = 0;
  int m_nLastWidth = 0, m_nLastHeight = 0;
  HBITMAP m_hBarBitmap = nullptr;
  HBITMAP m_hBackBitmap = nullptr;
  int m_bScrollAttached = 0;
  CSize m_szLastFrame;

 protected:
  // Places an entry as a new user item (root or under its node).
  void PlaceEntry(ST_USER_ITEM* pEntry) REQUIRES(m_uiThread);
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()
};
