#include "UserMenus.h"

#include "AppGlobals.h"
#include "ConfSession.h"
#include "PromptDlg.h"
#include "RoomHost.h"

CUserMenus::CUserMenus() { BuildMenus(); }

void CUserMenus::BuildMenus() {
  m_menuAttendee.CreatePopupMenu();
  m_menuChairOne.CreatePopupMenu();
  m_menuChairMulti.CreatePopupMenu();
  m_menuBroadcast.CreatePopupMenu();
  m_menuRoom.DestroyMenu();
  static const char* const kRecv[4] = {"CTRLS_MENU_RV1", "CTRLS_MENU_RV2", "CTRLS_MENU_RV3", "CTRLS_MENU_RV4"};
  static const char* const kBc[4] = {"CTRLS_CHAIR_BCVIDEO1", "CTRLS_CHAIR_BCVIDEO2", "CTRLS_CHAIR_BCVIDEO3",
                                     "CTRLS_CHAIR_BCVIDEO4"};
  for (int i = 0; i < 4; ++i) m_menuAttendee.AppendODMenu(LoadLangText(kRecv[i]), MF_ENABLED, ID_TREE_RECV1 + i);
  for (int i = 0; i < 4; ++i) m_menuBroadcast.AppendODMenu(LoadLangText(kBc[i]), MF_ENABLED, ID_TREE_BC1 + i);

  BCMenu& one = m_menuChairOne;
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_REMOTESET"), MF_ENABLED, ID_TREE_REMOTESET);
  one.AppendSeparator();
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARDLSPEEK"), MF_ENABLED, ID_TREE_SPEAK);
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARDLEADING"), MF_ENABLED, ID_TREE_LEADING);
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARDSCREEN"), MF_ENABLED, ID_TREE_GRANTSCREEN);
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_REQUESTCONTROL"), MF_ENABLED, ID_TREE_REQUESTCONTROL);
  one.AppendSeparator();
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_RECEIVEVIDEO"), MF_ENABLED, ID_TREE_RECVVIDEO);
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_BCVIDEO"), MF_ENABLED, ID_TREE_BCVIDEO);
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARD_AUDIO_VIDEO"), MF_ENABLED, ID_TREE_AUDIO_VIDEO);
  one.AppendSeparator();
  one.AppendODMenu(LoadLangText("CTRLS_CHAIR_KICKUSER"), MF_ENABLED, ID_TREE_KICK);

  BCMenu& multi = m_menuChairMulti;
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_REMOTESET"), MF_ENABLED, ID_TREE_REMOTESET);
  multi.AppendSeparator();
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARDLSPEEK"), MF_ENABLED, ID_TREE_SPEAK);
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARDLEADING"), MF_ENABLED, ID_TREE_LEADING);
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARDSCREEN"), MF_ENABLED, ID_TREE_GRANTSCREEN);
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_REQUESTCONTROL"), MF_ENABLED, ID_TREE_REQUESTCONTROL);
  multi.AppendSeparator();
  for (int i = 0; i < 4; ++i) multi.AppendODMenu(LoadLangText(kRecv[i]), MF_ENABLED, ID_TREE_RECV1 + i);
  multi.AppendSeparator();
  multi.AppendODPopup(LoadLangText("CTRLS_CHAIR_BCVIDEO"), &m_menuBroadcast);
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_AWARD_AUDIO_VIDEO"), MF_ENABLED, ID_TREE_AUDIO_VIDEO);
  multi.AppendSeparator();
  multi.AppendODMenu(LoadLangText("CTRLS_CHAIR_KICKUSER"), MF_ENABLED, ID_TREE_KICK);
}

BOOL CUserMenus::MeasureMenuItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS || lpMIS->CtlType != ODT_MENU) return FALSE;
  UINT id = lpMIS->itemID;
  if ((m_menuBroadcast.m_hMenu && id == (UINT)(UINT_PTR)m_menuBroadcast.m_hMenu) ||
      (m_menuRoom.m_hMenu && id == (UINT)(UINT_PTR)m_menuRoom.m_hMenu)) {
    lpMIS->itemHeight = 22;
    return TRUE;
  }
  BCMenu::MeasureItem(lpMIS);
  return TRUE;
}

void CUserMenus::PrepareAttendeeMenu(const ST_USER_ITEM* u) {
  for (int i = 0; i < 4; ++i) {
    UINT id = ID_TREE_RECV1 + i;
    if (i < u->bVideoDevicesCount) {
      m_menuAttendee.EnableMenuItem(id, MF_BYCOMMAND | (TestBit(u->bHasVideo, i) ? MF_ENABLED : MF_GRAYED));
      m_menuAttendee.CheckMenuItem(id, MF_BYCOMMAND | (TestBit(u->bVideoRecv, i) ? MF_CHECKED : MF_UNCHECKED));
    } else {
      m_menuAttendee.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
      m_menuAttendee.CheckMenuItem(id, MF_BYCOMMAND | MF_UNCHECKED);
    }
  }
}

BOOL CUserMenus::ConfirmKick() {
  IRoomHost* host = GetRoomHost();
  CPromptDlg dlg(LoadLangText("CTRLS_MES6"), LoadLangText("CTRLS_MES5"), 0, 1, host ? host->GetMainDlg() : nullptr);
  return dlg.DoModal() == IDOK;
}

void CUserMenus::ShowSelectedMenu(CPoint screen, BOOL bListBoxKick) {
  BYTE localType = m_pLocalEntry ? m_pLocalEntry->bUserType : 1;
  BYTE localStatus = m_pLocalEntry ? m_pLocalEntry->bLeadingStatus : 0;
  BOOL chair = localType == 0;
  if (!m_dwSelectedUser) return;
  BuildMenus();
  IRoomHost* host = GetRoomHost();
  ST_USER_ITEM* u = SelectedUser();
  BOOL self = m_dwSelectedUser == m_wLocalUserID;
  if (!chair && localStatus != 2) {
    if (!u || u->bVideoDevicesCount < 2) return;
    if (!self && !(host && host->CanRecvVideo())) return;
    PrepareAttendeeMenu(u);
    TrackMenu(&m_menuAttendee, screen);
    return;
  }
  if (!u) return;
  BCMenu* menu;
  if (u->bVideoDevicesCount <= 1) {
    menu = &m_menuChairOne;
    menu->CheckMenuItem(ID_TREE_SPEAK, MF_BYCOMMAND | (u->bSpeakStatus == 2 ? MF_CHECKED : MF_UNCHECKED));
    if (!u->bHasAudio) menu->EnableMenuItem(ID_TREE_SPEAK, MF_BYCOMMAND | MF_GRAYED);
    if (!u->bHasVideo) {
      menu->EnableMenuItem(ID_TREE_RECVVIDEO, MF_BYCOMMAND | MF_GRAYED);
      menu->EnableMenuItem(ID_TREE_BCVIDEO, MF_BYCOMMAND | MF_GRAYED);
    }
    menu->CheckMenuItem(ID_TREE_LEADING, MF_BYCOMMAND | (u->bLeadingStatus == 2 ? MF_CHECKED : MF_UNCHECKED));
    menu->CheckMenuItem(ID_TREE_BCVIDEO, MF_BYCOMMAND | (u->bVideoBroadcast == 1 ? MF_CHECKED : MF_UNCHECKED));
    menu->CheckMenuItem(ID_TREE_RECVVIDEO, MF_BYCOMMAND | (u->bVideoRecv == 1 ? MF_CHECKED : MF_UNCHECKED));
    if (!chair || self || (!bListBoxKick && u->bAttribute)) menu->EnableMenuItem(ID_TREE_KICK, MF_BYCOMMAND | MF_GRAYED);
  } else {
    menu = &m_menuChairMulti;
    menu->CheckMenuItem(ID_TREE_SPEAK, MF_BYCOMMAND | (u->bSpeakStatus == 2 ? MF_CHECKED : MF_UNCHECKED));
    for (int i = 0; i < 4; ++i) {
      UINT recv = ID_TREE_RECV1 + i, bc = ID_TREE_BC1 + i;
      if (i < u->bVideoDevicesCount) {
        UINT en = MF_BYCOMMAND | (TestBit(u->bHasVideo, i) ? MF_ENABLED : MF_GRAYED);
        menu->EnableMenuItem(recv, en);
        m_menuBroadcast.EnableMenuItem(bc, en);
        menu->CheckMenuItem(recv, MF_BYCOMMAND | (TestBit(u->bVideoRecv, i) ? MF_CHECKED : MF_UNCHECKED));
        m_menuBroadcast.CheckMenuItem(bc, MF_BYCOMMAND | (TestBit(u->bVideoBroadcast, i) ? MF_CHECKED : MF_UNCHECKED));
      } else {
        menu->EnableMenuItem(recv, MF_BYCOMMAND | MF_GRAYED);
        menu->CheckMenuItem(recv, MF_BYCOMMAND | MF_UNCHECKED);
        m_menuBroadcast.EnableMenuItem(bc, MF_BYCOMMAND | MF_GRAYED);
        m_menuBroadcast.CheckMenuItem(bc, MF_BYCOMMAND | MF_UNCHECKED);
      }
    }
    menu->CheckMenuItem(ID_TREE_LEADING, MF_BYCOMMAND | (u->bLeadingStatus == 2 ? MF_CHECKED : MF_UNCHECKED));
    if (!chair || self) menu->EnableMenuItem(ID_TREE_KICK, MF_BYCOMMAND | MF_GRAYED);
  }
  // Another participant's device settings need the right the receiving side checks too.
  if (!(host && host->CheckRight(RIGHT_REMOTE_DEVICE)))
    menu->EnableMenuItem(ID_TREE_REMOTESET, MF_BYCOMMAND | MF_GRAYED);
  if (host && host->IsScreenBroadcasting() == 1 && localStatus == 2 && !self)
    menu->CheckMenuItem(ID_TREE_GRANTSCREEN,
                        MF_BYCOMMAND | (IsControlGranted(u->wUserID) ? MF_CHECKED : MF_UNCHECKED));
  else
    menu->RemoveMenu(ID_TREE_GRANTSCREEN, MF_BYCOMMAND);
  if (!chair || (host && host->IsRemoteControlActive()) || self)
    menu->RemoveMenu(ID_TREE_REQUESTCONTROL, MF_BYCOMMAND);
  if (chair && !self && host && host->HasRoomPresets()) {
    m_menuRoom.CreatePopupMenu();
    int n = host->GetRoomPresetCount();
    for (int i = 0; i < n && i < 10; ++i)
      m_menuRoom.AppendODMenu(host->GetRoomPresetName(i), MF_ENABLED, ID_TREE_ROOM0 + i);
    menu->AppendODPopup(LoadLangText("CTRLS_TRANSFERROOMTO"), &m_menuRoom);
  }
  TrackMenu(menu, screen);
}

// ---- commands ----------------------------------------------------------------------

void CUserMenus::OnMenuCommand(UINT nID) {
  IRoomHost* host = GetRoomHost();
  ST_USER_ITEM* u = nullptr;
  switch (nID) {
    case ID_TREE_SPEAK:
      if ((u = SelectedUser()) && m_pOwner && u->bHasAudio) m_pOwner->AwardSpeek(u->wUserID, u->bSpeakStatus == 2 ? 0 : 2);
      return;
    case ID_TREE_LEADING:
      if ((u = SelectedUser()) && m_pOwner) m_pOwner->AwardLeading(u->wUserID, u->bLeadingStatus != 2 ? 1 : 0);
      return;
    case ID_TREE_BCVIDEO:
      if ((u = SelectedUser()) && m_pOwner && u->bHasVideo) m_pOwner->BroadcastVideo(u->wUserID, u->bVideoBroadcast == 0 ? 1 : 0);
      return;
    case ID_TREE_RECVVIDEO:
      if ((u = SelectedUser()) && m_pOwner && u->bHasVideo) m_pOwner->RecvVideo(u->wUserID, u->bVideoRecv == 0);
      return;
    case ID_TREE_AUDIO_VIDEO:
      if (!(u = SelectedUser()) || !m_pOwner) return;
      if (u->bVideoBroadcast != 1 && u->bHasVideo) m_pOwner->BroadcastVideo(u->wUserID, 1);
      if (u->bSpeakStatus != 2 && u->bHasAudio) m_pOwner->AwardSpeek(u->wUserID, 2);
      return;
    case ID_TREE_KICK: {
      if (!m_dwSelectedUser || !m_pOwner) return;
      WORD id = (WORD)m_dwSelectedUser;
      if (ConfirmKick() && m_pOwner) m_pOwner->KickUser(id, 5, LoadLangText("CTRLS_MES7"));
      return;
    }
    case ID_TREE_REMOTESET: {
      // Another participant's device settings: the right the receiver checks too.
      if (!host || !host->CheckRight(RIGHT_REMOTE_DEVICE)) return;
      IDevicePage* page = host->GetDeviceDlg();
      if (!page) return;
      page->ShowDeviceParam((WORD)m_dwSelectedUser);
      if (IAVSetting* av = host->GetAVSettingDlg()) {
        CWnd* w = av->GetWnd();
        if (w && w->m_hWnd) {
          w->CenterWindow();
          w->ShowWindow(SW_SHOW);
        }
      }
      return;
    }
    case ID_TREE_GRANTSCREEN: {
      if (!host) return;
      WORD id = (WORD)m_dwSelectedUser;
      BOOL grant = !IsControlGranted(id);
      host->SendGrantControl(id, grant ? 1 : 0);
      if (grant)
        m_grants.insert(id);
      else
        m_grants.erase(id);
      return;
    }
    case ID_TREE_REQUESTCONTROL:
      if ((u = SelectedUser()) && host) host->SendRequestControl(u->wUserID, host->IsRemoteControlActive() ? 0 : 1);
      return;
    default:
      break;
  }
  if (nID >= ID_TREE_RECV1 && nID < ID_TREE_RECV1 + 4) {
    int n = int(nID - ID_TREE_RECV1);
    if ((u = SelectedUser()) && m_pOwner && TestBit(u->bHasVideo, n))
      m_pOwner->RecvVideo(WORD(u->wUserID + n), !TestBit(u->bVideoRecv, n));
  } else if (nID >= ID_TREE_BC1 && nID < ID_TREE_BC1 + 4) {
    int n = int(nID - ID_TREE_BC1);
    if ((u = SelectedUser()) && m_pOwner && TestBit(u->bHasVideo, n))
      m_pOwner->BroadcastVideo(WORD(u->wUserID + n), TestBit(u->bVideoBroadcast, n) ? 0 : 1);
  } else if (nID >= ID_TREE_ROOM0 && nID <= ID_TREE_LAST) {
    if (m_dwSelectedUser && m_pOwner && host) host->TransferUserToRoom((WORD)m_dwSelectedUser, int(nID - ID_TREE_ROOM0));
  }
}

// ---- states ---------------------------------------------------------------------

template <class Change>
int CUserMenus::ChangeUser(WORD wUserID, Change change) {
  ST_USER_ITEM* u = LookUp(wUserID);
  if (!u) return 0;
  change(*u);
  RedrawUser(wUserID);
  return 1;
}

int CUserMenus::SetUserType(WORD wUserID, BYTE bType) {
  return ChangeUser(wUserID, [&](ST_USER_ITEM& u) { u.bUserType = bType; });
}

int CUserMenus::SetSpeakStatus(WORD wUserID, BYTE bStatus) {
  return ChangeUser(wUserID, [&](ST_USER_ITEM& u) { u.bSpeakStatus = bStatus; });
}

int CUserMenus::SetLeadStatus(WORD wUserID, BYTE bStatus) {
  return ChangeUser(wUserID, [&](ST_USER_ITEM& u) { u.bLeadingStatus = bStatus; });
}

int CUserMenus::SetBroadcastBit(WORD wMediaID, BOOL bOn) {
  return ChangeUser(MediaUserID(wMediaID),
                    [&](ST_USER_ITEM& u) { SetBit(u.bVideoBroadcast, MediaChannel(wMediaID), bOn); });
}

int CUserMenus::SetRecvBit(WORD wMediaID, BOOL bOn) {
  return ChangeUser(MediaUserID(wMediaID), [&](ST_USER_ITEM& u) { SetBit(u.bVideoRecv, MediaChannel(wMediaID), bOn); });
}

void CUserMenus::SetLocalDevices(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                                 BYTE, BYTE) {
  ChangeUser(m_wLocalUserID, [&](ST_USER_ITEM& u) {
    u.bHasVideo = bHasVideo;
    u.bHasAudio = bHasAudio;
    u.bVideoDevicesCount = bVideoDevicesCount;
    u.bVideoDeviceIndex = bVideoDeviceIndex;
  });
}
