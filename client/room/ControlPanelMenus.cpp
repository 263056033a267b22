// The control panel's nine popups: built anew from the language texts at
// each opening, then given the checks, greys and captions of that moment.
#include "ControlPanel.h"

#include "AppGlobals.h"

namespace {

struct Item {
  UINT id;  // 0: separator
  const char* key;
  bool spaces;  // two blanks after the text
};

CString Caption(const char* key, bool spaces) {
  CString s = LoadLangText(key);
  if (spaces) s += "  ";
  return s;
}

void Fill(BCMenu& menu, const Item* items, int count) {
  for (int i = 0; i < count; ++i) {
    if (items[i].id == 0)
      menu.AppendSeparator();
    else
      menu.AppendODMenu(Caption(items[i].key, items[i].spaces), MF_ENABLED, items[i].id);
  }
}

void Recreate(BCMenu& menu) {
  if (menu.m_hMenu) menu.DestroyMenu();
  menu.CreatePopupMenu();
}

void Enable(BCMenu& menu, UINT id, BOOL on) { menu.EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
void Check(BCMenu& menu, UINT id, BOOL on) { menu.CheckMenuItem(id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

#define COUNT(a) (int)(sizeof a / sizeof a[0])

const Item kRequest[] = {{32779, "CTRLS_TOOLTIP_SPEAKER", false}, {32873, "CTRLS_MENU_FILESEND", false},
                         {0, nullptr, false},
                         {32856, "CTRLS_MENU_RECORD", false},     {32864, "CTRLS_MENU_OPENXP", false},
                         {32863, "CTRLS_MENU_OPENRD", false},     {0, nullptr, false},
                         {32880, "CTRLS_MENU_OPENFLIEDIR", false}};
const Item kOperation[] = {{32780, "CTRLS_TOOLTIP_PRE", false},     {0, nullptr, false},
                           {32851, "CTRLS_MENU_STARTSCREEN", true}, {32866, "CTRLS_MENU_STARTMEDIA", true},
                           {0, nullptr, false},
                           {32936, "CTRLS_MENU_NEWWB", false},      {32937, "CTRLS_MENU_WBSHARE", false},
                           {32938, "CTRLS_MENU_WBLIST", false}};
const Item kLayout[] = {
    {32907, "CTRLS_MENU_TV", false},          {32900, "CTRLS_MENU_1V", false},
    {32901, "CTRLS_MENU_4V", false},          {32902, "CTRLS_MENU_5V", false},
    {32903, "CTRLS_MENU_6V", false},          {32904, "CTRLS_MENU_8V", false},
    {32908, "CTRLS_MENU_9V", false},          {32905, "CTRLS_MENU_10V", false},
    {32906, "CTRLS_MENU_13V", false},         {32909, "CTRLS_MENU_16V", false},
    {0, nullptr, false},
    {32924, "CTRLS_MENU_FULLMAIND", false},   {32910, "CTRLS_MENU_FULLSC", false},
    {0, nullptr, false},
    {32843, "CTRLS_MENU_MAINDOC", false},     {32842, "CTRLS_MENU_MAINVIDEO", false},
    {32844, "CTRLS_MENU_SCREEN", false},      {32845, "CTRLS_MENU_MEDIA", false},
    {32911, "CTRLS_MENU_CHATS", false},
    {0, nullptr, false},
    {32875, "CTRLS_MULTI_VIDEO1", false},     {32879, "CTRLS_MULTI_VIDEO_AUTO", false},
    {32876, "CTRLS_MULTI_WB", false},         {32877, "CTRLS_MULTI_SCREEN", false},
    {32878, "CTRLS_MULTI_MEDIA", false}};
// The layout entries' layout modes, in menu order.
const struct {
  UINT id;
  int mode;
} kLayoutModes[10] = {{32907, 7}, {32900, 0}, {32901, 1}, {32902, 2}, {32903, 3},
                      {32904, 4}, {32908, 8}, {32905, 5}, {32906, 6}, {32909, 9}};
const Item kConfSet[] = {{32776, "CTRLS_MENU_OPTION", false}, {32857, "CTRLS_MENU_RP", false}};
const Item kTerminal[] = {{32977, "CTRLS_MENU_TERMINAL", false}};
const Item kHelp[] = {{32887, "CTRLS_MENU_ABOUT_ONLINE", false}, {32778, "CTRLS_MENU_ABOUT", false}};
const Item kLanguages[] = {{32860, "CTRLS_MENU_ENG", false},
                           {32861, "CTRLS_MENU_SCH", true},
                           {32862, "CTRLS_MENU_TCH", true},
                           {32889, "CTRLS_MENU_JAP", true}};
const char* const kLanguageNames[4] = {"English", "Simplified Chinese", "Traditional Chinese", "Japanese"};

}  // namespace

BCMenu* CDlgControlPanel::GetPopup(Popup which) {
  if (m_staleMenus & (1u << which)) BuildPopup(which);
  switch (which) {
    case POPUP_SYSTEM: return &m_menuSystem;
    case POPUP_REQUEST: return &m_menuRequest;
    case POPUP_OPERATION: return &m_menuOperation;
    case POPUP_MANAGE: return &m_menuManage;
    case POPUP_LAYOUT: return &m_menuLayout;
    case POPUP_CONFSET: return &m_menuConfSet;
    case POPUP_HELP: return &m_menuHelp;
    case POPUP_TERMINAL: return &m_menuTerminal;
    case POPUP_LANGUAGE: return &m_menuLanguage;
  }
  return nullptr;
}

// Every popup is marked for building anew from the texts of the moment; each
// is built when it is next read, so that an opening builds only the popup it
// shows.
void CDlgControlPanel::BuildMenus() {
  m_uiThread.Check("CDlgControlPanel::BuildMenus");
  m_staleMenus = ~0u;
}

void CDlgControlPanel::BuildPopup(Popup which) {
  switch (which) {
    case POPUP_SYSTEM:
    case POPUP_LANGUAGE: {
      // The submenu goes before the popup holding it.
      if (m_menuSystem.m_hMenu) {
        if (m_menuLanguage.m_hMenu) m_menuLanguage.DestroyMenu();
        m_menuSystem.DestroyMenu();
      }
      m_menuSystem.CreatePopupMenu();
      Recreate(m_menuLanguage);
      m_menuSystem.AppendODMenu(LoadLangText("CTRLS_MENU_MICMUTE"), MF_ENABLED, 32935);
      m_menuSystem.AppendODPopup(Caption("CTRLS_MENU_LAN", true), &m_menuLanguage);
      CString language = CurrentLanguageName();
      // A language without a file in Lng cannot be chosen: grayed.
      for (int i = 0; i < 4; ++i)
        m_menuLanguage.AppendODMenu(Caption(kLanguages[i].key, kLanguages[i].spaces),
                                    (HasLanguageFile(kLanguageNames[i]) ? MF_ENABLED : MF_GRAYED) |
                                        (language == kLanguageNames[i] ? MF_CHECKED : MF_UNCHECKED),
                                    kLanguages[i].id);
      m_menuSystem.AppendSeparator();
      m_menuSystem.AppendODMenu(LoadLangText("CTRLS_MENU_EXIT"), MF_ENABLED, 32777);
      m_staleMenus &= ~(1u << POPUP_SYSTEM | 1u << POPUP_LANGUAGE);
      return;
    }
    case POPUP_REQUEST:
      Recreate(m_menuRequest);
      Fill(m_menuRequest, kRequest, COUNT(kRequest));
      break;
    case POPUP_OPERATION:
      Recreate(m_menuOperation);
      Fill(m_menuOperation, kOperation, COUNT(kOperation));
      break;
    case POPUP_MANAGE: {
      IRoomHost* host = GetRoomHost();
      BYTE type = host ? host->GetMyUserType() : 1;
      BOOL locked = host && host->IsConfLocked();
      Recreate(m_menuManage);
      const Item manage[] = {{32913, type != 0 ? "CTRLS_MENU_CHAIR" : "CTRLS_MENU_UNCHAIR", false},
                             {0, nullptr, false},
                             {32939, "CTRLS_MENU_MODEFREE", false},
                             {32940, "CTRLS_MENU_MODECHAIR", false},
                             {0, nullptr, false},
                             {32858, "CTRLS_MENU_HORSELAMP", false},
                             {32912, locked ? "CTRLS_UNLOCKCONF" : "CTRLS_LOCKCONF", locked != FALSE},
                             {32921, "CTRLS_MENU_SILENCE", false},
                             {0, nullptr, false},
                             {32928, "CTRLS_MENU_RECORDALLOW", false},
                             {32930, "CTRLS_MENU_FILESALLOW", false},
                             {32931, "CTRLS_MENU_CHARPALLOW", false},
                             {32929, "CTRLS_MENU_VIDEOCALLOW", false},
                             {32944, "CTRLS_MENU_FORBIDBECHAIR", false},
                             {0, nullptr, false},
                             {32941, "CTRLS_MENU_LAYOUTNOTSYN", false},
                             {32943, "CTRLS_MENU_LAYOUTAVSYN", false},
                             {32914, "CTRLS_MENU_NOTSYNC", false}};
      Fill(m_menuManage, manage, COUNT(manage));
      break;
    }
    case POPUP_LAYOUT:
      Recreate(m_menuLayout);
      Fill(m_menuLayout, kLayout, COUNT(kLayout));
      break;
    case POPUP_CONFSET:
      Recreate(m_menuConfSet);
      Fill(m_menuConfSet, kConfSet, COUNT(kConfSet));
      break;
    case POPUP_TERMINAL:
      Recreate(m_menuTerminal);
      Fill(m_menuTerminal, kTerminal, COUNT(kTerminal));
      break;
    case POPUP_HELP:
      Recreate(m_menuHelp);
      Fill(m_menuHelp, kHelp, COUNT(kHelp));
      break;
  }
  m_staleMenus &= ~(1u << which);
}

void CDlgControlPanel::PreparePopup(Popup which) {
  GetPopup(which);
  IRoomHost* host = GetRoomHost();
  if (!host) return;
  auto right = [&](ConfRight r) { return host->CheckRight(r); };
  BYTE type = host->GetMyUserType();
  switch (which) {
    case POPUP_REQUEST: {
      BCMenu& m = m_menuRequest;
      if (m_bSpeakEnabled)
        m.SetMenuText(32779, LoadLangText(host->GetMySpeakStatus() == 0 ? "CTRLS_TOOLTIP_SPEAKER"
                                                                        : "CTRLS_TOOLTIP_UNSPEAKER"));
      else
        Enable(m, 32779, FALSE);
      m.SetMenuText(32856, LoadLangText(host->IsRecording() ? "CTRLS_MENU_UNRECORD" : "CTRLS_MENU_RECORD"));
      Enable(m, 32856, right(RIGHT_RECORD));
      break;
    }
    case POPUP_OPERATION: {
      BCMenu& m = m_menuOperation;
      Enable(m, 32936, right(RIGHT_PRESENT));
      BOOL r15 = right(RIGHT_SCREEN_BROADCAST), r16 = right(RIGHT_MEDIA_SHARE);
      Enable(m, 32851, r15);
      if (r15 && host->IsScreenBroadcasting()) m.SetMenuText(32851, Caption("CTRLS_MENU_STOPSCREEN", true));
      Enable(m, 32866, r16);
      if (r16 && host->IsMediaSharing()) m.SetMenuText(32866, Caption("CTRLS_MENU_STOPMEDIA", true));
      m.SetMenuText(32780, LoadLangText(host->GetMyLeadingStatus() == 0 ? "CTRLS_TOOLTIP_PRE" : "CTRLS_TOOLTIP_UNPRE"));
      break;
    }
    case POPUP_MANAGE: {
      BCMenu& m = m_menuManage;
      CONFERENCE_INFO* info = host->GetConfInfo();
      if (info && info->bConfMode == 0) {
        Check(m, 32939, TRUE);
        Check(m, 32940, FALSE);
      } else if (info && info->bConfMode == 1) {
        Check(m, 32939, FALSE);
        Check(m, 32940, TRUE);
      }
      if (type == 0) {
        Enable(m, 32921, TRUE);
        m.SetMenuText(32912, LoadLangText(host->IsConfLocked() ? "CTRLS_UNLOCKCONF" : "CTRLS_LOCKCONF"));
      } else {
        for (UINT id : {32912u, 32921u, 32939u, 32940u}) Enable(m, id, FALSE);
      }
      Enable(m, 32858, type == 0);
      m.SetMenuText(32913, LoadLangText(type != 0 ? "CTRLS_MENU_CHAIR" : "CTRLS_MENU_UNCHAIR"));
      ST_USER_INFO me = {};
      if (IConfControl* conf = host->GetConfControl()) conf->GetMyUserInfo(&me);
      BYTE chairSetting = host->GetConfSetting(SETTING_CHAIR_APPLY);
      // bAttribute is byte 71 of the participant record.
      if (me.bApplyChair == 1 || (chairSetting == 0 && type != 0))
        Enable(m, 32913, FALSE);
      else
        Enable(m, 32913, TRUE);
      Enable(m, 32914, type == 0);
      Check(m, 32914, host->IsNotFollowing());
      const struct {
        UINT id;
        ConfSetting setting;
      } allow[4] = {{32928, SETTING_RECORD}, {32929, SETTING_VIDEO_CYCLE}, {32930, SETTING_SEND_FILE},
                    {32931, SETTING_PRIVATE_CHAT}};
      for (const auto& a : allow) {
        Check(m, a.id, host->GetConfSetting(a.setting) != 0);
        Enable(m, a.id, type == 0);
      }
      BYTE sync = host->GetConfSetting(SETTING_LAYOUT_SYNC);
      Check(m, 32944, chairSetting != 0);
      Check(m, 32941, sync == 0);
      Check(m, 32943, sync == 2);
      for (UINT id : {32944u, 32941u, 32943u}) Enable(m, id, type == 0);
      break;
    }
    case POPUP_LAYOUT: {
      BCMenu& m = m_menuLayout;
      int mode = host->GetLayoutMode();
      BOOL r9 = right(RIGHT_RECV_VIDEO);
      int ext = host->GetExtDisplayMode();
      for (const auto& l : kLayoutModes) {
        if (ext == 1 || ext == 3) {
          if (l.id == 32900) {
            Check(m, l.id, mode == 0);
            Enable(m, l.id, r9);
          } else {
            Enable(m, l.id, FALSE);
          }
        } else {
          Check(m, l.id, mode == l.mode);
          Enable(m, l.id, r9);
        }
      }
      Check(m, 32911, host->IsChatVisible());
      BOOL layoutOk = r9 && host->IsLayoutEnabled();
      Enable(m, 32911, layoutOk);
      Enable(m, 32910, layoutOk);
      BYTE area = host->GetMainAreaMode();
      Enable(m, 32924, r9 && !(area == 2 && host->GetMainVideoID() == 0));
      Check(m, 32842, area == 2);
      Check(m, 32843, area == 4);
      Check(m, 32844, area == 16);
      Check(m, 32845, area == 8);
      Enable(m, 32842, r9 && mode != 7);
      Enable(m, 32843, r9);
      // A participant who views a screen broadcast may show it in the main area.
      Enable(m, 32844, r9 && host->GetScreenBroadcastState() != 0);
      // A participant who receives a media file may show it in the main area too.
      Enable(m, 32845, r9 && host->GetMediaShareState() != 0);
      if (!host->HasSecondMonitor())
        for (UINT id : {32875u, 32879u, 32876u, 32877u, 32878u}) Enable(m, id, FALSE);
      break;
    }
    default: break;
  }
}

void CDlgControlPanel::OpenPopup(UINT nButton, Popup which) {
  CWnd* button = GetDlgItem((int)nButton);
  if (!button) return;
  CRect rc;
  button->GetWindowRect(&rc);
  BuildMenus();
  PreparePopup(which);
  TrackPopup(GetPopup(which), CPoint(rc.left, rc.bottom));
}

void CDlgControlPanel::TrackPopup(BCMenu* pMenu, CPoint pt) {
  if (pMenu && pMenu->m_hMenu) pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, pt.x, pt.y, this);
}

void CDlgControlPanel::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS) {
  if (lpMIS && lpMIS->CtlType == ODT_MENU) {
    HMENU sub = (HMENU)(UINT_PTR)lpMIS->itemID;
    if (m_menuLanguage.m_hMenu && ::IsMenu(sub) && sub == m_menuLanguage.m_hMenu) {
      lpMIS->itemHeight = 22;
      return;
    }
    BCMenu::MeasureItem(lpMIS);
    return;
  }
  CDialog::OnMeasureItem(nIDCtl, lpMIS);
}

void CDlgControlPanel::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
  if (lpDIS && lpDIS->CtlType == ODT_MENU) {
    BCMenu::DrawItem(lpDIS);
    return;
  }
  CDialog::OnDrawItem(nIDCtl, lpDIS);
}
