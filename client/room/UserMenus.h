// The popups and commands the participant tree and the participant list box
// share: the attendee menu, the one-camera and several-camera chair menus,
// the broadcast and room-transfer submenus, built from the language texts
// and prepared from the selected participant's entry and the local user's
// role; the commands act on the selected participant through the owner
// sink (IConfControl) and the main window (IRoomHost). UI thread only.
#pragma once

#include "BCMenu.h"
#include "RoomRecords.h"

#include <set>

class IConfControl;

// Command ids of the popups.
enum {
  ID_TREE_SPEAK = 32771,
  ID_TREE_BCVIDEO = 32772,
  ID_TREE_LEADING = 32773,
  ID_TREE_RECVVIDEO = 32774,
  ID_TREE_KICK = 32775,
  ID_TREE_AUDIO_VIDEO = 32801,
  ID_TREE_REMOTESET = 32828,
  ID_TREE_RECV1 = 32833,  // to 32836
  ID_TREE_BC1 = 32837,    // to 32840
  ID_TREE_GRANTSCREEN = 32868,
  ID_TREE_REQUESTCONTROL = 32869,
  ID_TREE_ROOM0 = 32923,  // to 32932
  ID_TREE_LAST = 32932,
};

class CUserMenus {
 public:
  CUserMenus();
  virtual ~CUserMenus() = default;

  void BuildMenus();
  void ClearControlGrants() { m_grants.clear(); }
  BOOL IsControlGranted(WORD wUserID) const { return m_grants.count(wUserID) != 0; }
  // Enables and checks the attendee menu's channels for a participant.
  void PrepareAttendeeMenu(const ST_USER_ITEM* pUser);
  // The chair's or attendee's popup for the selected participant at a
  // screen point; bListBoxKick: the list box greys 32775 without looking at
  // bAttribute.
  void ShowSelectedMenu(CPoint screen, BOOL bListBoxKick);
  // Runs a popup command on the selected participant.
  void OnMenuCommand(UINT nID);
  // The submenu entries measured 22 high; others go to BCMenu.
  BOOL MeasureMenuItem(LPMEASUREITEMSTRUCT lpMIS);

  // A participant's states as the main window reports them, redrawn; 0 when
  // the participant is not listed. The bits take a media id (user id plus
  // channel).
  int SetUserType(WORD wUserID, BYTE bType);
  int SetSpeakStatus(WORD wUserID, BYTE bStatus);
  int SetLeadStatus(WORD wUserID, BYTE bStatus);
  int SetBroadcastBit(WORD wMediaID, BOOL bOn);
  int SetRecvBit(WORD wMediaID, BOOL bOn);
  // The local participant's devices.
  void SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                       BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex);
  // Repaints a participant's row or line.
  virtual void RedrawUser(WORD wUserID) = 0;

  BCMenu m_menuChairOne;
  BCMenu m_menuChairMulti;
  BCMenu m_menuAttendee;
  BCMenu m_menuBroadcast;
  BCMenu m_menuRoom;
  IConfControl* m_pOwner = nullptr;
  ST_USER_ITEM* m_pLocalEntry = nullptr;
  WORD m_wLocalUserID = 0;
  DWORD m_dwSelectedUser = 0;
  std::set<WORD> m_grants;

 protected:
  virtual ST_USER_ITEM* LookUp(WORD wUserID) = 0;
  // Tracks a prepared popup (tests see which and read its items).
  virtual void TrackMenu(BCMenu* pMenu, CPoint screen) = 0;
  // The kick question; TRUE on OK.
  virtual BOOL ConfirmKick();
  ST_USER_ITEM* SelectedUser() { return m_dwSelectedUser ? LookUp((WORD)m_dwSelectedUser) : nullptr; }

 private:
  // Changes a listed participant's entry and redraws it; 0 when not listed.
  template <class Change>
  int ChangeUser(WORD wUserID, Change change);
};
