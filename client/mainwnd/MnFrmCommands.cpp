// The main window's menu commands: one table of every id with the state
// of its control-panel popup entry and its handler, and the popups' entries
// in order.
#include "MainCommands.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DlgChairPassword.h"
#include "DlgMarquee.h"
#include "DlgRecordList.h"
#include "MainFrame.h"
#include "MnFrm.h"
#include "DlgDocShare.h"
#include "OrvApp.h"
#include "UrlLaunch.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

extern char** environ;

namespace {

// ---- the popups ---------------------------------------------------------------------

const std::vector<PopupEntry> kPopup1108 = {
    {ID_CMD_MIC_MUTE, "CTRLS_MENU_MICMUTE"},     {POPUP_SUBMENU_BEGIN, "CTRLS_MENU_LAN"},
    {ID_CMD_LANG_ENGLISH, "CTRLS_MENU_ENG"},     {ID_CMD_LANG_SCHINESE, "CTRLS_MENU_SCH"},
    {ID_CMD_LANG_TCHINESE, "CTRLS_MENU_TCH"},    {ID_CMD_LANG_JAPANESE, "CTRLS_MENU_JAP"},
    {POPUP_SUBMENU_END, nullptr},                {POPUP_SEPARATOR, nullptr},
    {ID_CMD_EXIT, "CTRLS_MENU_EXIT"},
};
const std::vector<PopupEntry> kPopup1109 = {
    {ID_CMD_SPEAK, "CTRLS_TOOLTIP_SPEAKER"},   {ID_CMD_FILE_SEND, "CTRLS_MENU_FILESEND"},
    {POPUP_SEPARATOR, nullptr},                {ID_CMD_RECORD, "CTRLS_MENU_RECORD"},
    {ID_CMD_RECORD_LIST, "CTRLS_MENU_OPENXP"}, {ID_CMD_OPEN_RECORDS, "CTRLS_MENU_OPENRD"},
    {POPUP_SEPARATOR, nullptr},                {ID_CMD_OPEN_RECEIVED, "CTRLS_MENU_OPENFLIEDIR"},
};
const std::vector<PopupEntry> kPopup1110 = {
    {ID_CMD_PRESENT, "CTRLS_TOOLTIP_PRE"}, {POPUP_SEPARATOR, nullptr},
    {ID_CMD_SCREEN, "CTRLS_MENU_STARTSCREEN"}, {ID_CMD_MEDIA, "CTRLS_MENU_STARTMEDIA"},
    {POPUP_SEPARATOR, nullptr},           {ID_CMD_NEW_WB, "CTRLS_MENU_NEWWB"},
    {ID_CMD_WB_SHARE, "CTRLS_MENU_WBSHARE"}, {ID_CMD_WB_LIST, "CTRLS_MENU_WBLIST"},
};
const std::vector<PopupEntry> kPopup1111 = {
    {ID_CMD_CHAIR, "CTRLS_MENU_CHAIR"},          {POPUP_SEPARATOR, nullptr},
    {ID_CMD_MODE_FREE, "CTRLS_MENU_MODEFREE"},   {ID_CMD_MODE_CHAIR, "CTRLS_MENU_MODECHAIR"},
    {POPUP_SEPARATOR, nullptr},                  {ID_CMD_BANNER, "CTRLS_MENU_HORSELAMP"},
    {ID_CMD_LOCK, "CTRLS_LOCKCONF"},             {ID_CMD_SILENCE, "CTRLS_MENU_SILENCE"},
    {POPUP_SEPARATOR, nullptr},                  {ID_CMD_ALLOW_RECORD, "CTRLS_MENU_RECORDALLOW"},
    {ID_CMD_ALLOW_FILES, "CTRLS_MENU_FILESALLOW"}, {ID_CMD_ALLOW_CHAT, "CTRLS_MENU_CHARPALLOW"},
    {ID_CMD_ALLOW_CYCLE, "CTRLS_MENU_VIDEOCALLOW"}, {ID_CMD_CHAIR_APPLY, "CTRLS_MENU_FORBIDBECHAIR"},
    {POPUP_SEPARATOR, nullptr},                  {ID_CMD_SYNC_NONE, "CTRLS_MENU_LAYOUTNOTSYN"},
    {ID_CMD_SYNC_VIDEOS, "CTRLS_MENU_LAYOUTAVSYN"}, {ID_FOLLOW_TOGGLE, "CTRLS_MENU_NOTSYNC"},
};
const std::vector<PopupEntry> kPopup1112 = {
    {32907, "CTRLS_MENU_TV"},  {32900, "CTRLS_MENU_1V"},  {32901, "CTRLS_MENU_4V"},
    {32902, "CTRLS_MENU_5V"},  {32903, "CTRLS_MENU_6V"},  {32904, "CTRLS_MENU_8V"},
    {32908, "CTRLS_MENU_9V"},  {32905, "CTRLS_MENU_10V"}, {32906, "CTRLS_MENU_13V"},
    {32909, "CTRLS_MENU_16V"}, {POPUP_SEPARATOR, nullptr}, {ID_MAIN_FULLSCREEN, "CTRLS_MENU_FULLMAIND"},
    {ID_PANELS_HIDDEN, "CTRLS_MENU_FULLSC"}, {POPUP_SEPARATOR, nullptr}, {ID_MAIN_DOC, "CTRLS_MENU_MAINDOC"},
    {ID_MAIN_VIDEO, "CTRLS_MENU_MAINVIDEO"}, {ID_MAIN_SCREEN, "CTRLS_MENU_SCREEN"},
    {ID_MAIN_MEDIA, "CTRLS_MENU_MEDIA"},     {ID_CHAT_TOGGLE, "CTRLS_MENU_CHATS"},
    {POPUP_SEPARATOR, nullptr},              {ID_CMD_EXT_VIDEO, "CTRLS_MULTI_VIDEO1"},
    {ID_CMD_EXT_VIDEO_AUTO, "CTRLS_MULTI_VIDEO_AUTO"}, {ID_CMD_EXT_WB, "CTRLS_MULTI_WB"},
    {ID_CMD_EXT_SCREEN, "CTRLS_MULTI_SCREEN"}, {ID_CMD_EXT_MEDIA, "CTRLS_MULTI_MEDIA"},
};
const std::vector<PopupEntry> kPopup1176 = {
    {ID_CMD_OPTION, "CTRLS_MENU_OPTION"},
    {ID_CMD_SYSSETTING, "CTRLS_MENU_RP"},
};
const std::vector<PopupEntry> kPopup1177 = {
    {ID_CMD_HOMEPAGE, "CTRLS_MENU_ABOUT_ONLINE"},
    {ID_CMD_ABOUT, "CTRLS_MENU_ABOUT"},
};
const std::vector<PopupEntry> kPopup1178 = {
    {ID_CMD_TERMINAL, "CTRLS_MENU_TERMINAL"},
};


// The language name ([ClientInfo] Language) of a language file.
CString LanguageNameOf(const CString& file)
{
    char name[256] = {};
    if (!file.IsEmpty())
        GetPrivateProfileString("ClientInfo", "Language", "", name, sizeof name, file);
    return name;
}

}  // namespace

const std::vector<PopupEntry>& ControlPanelPopup(int nButton)
{
    static const std::vector<PopupEntry> none;
    switch (nButton) {
    case 1108:
        return kPopup1108;
    case 1109:
        return kPopup1109;
    case 1110:
        return kPopup1110;
    case 1111:
        return kPopup1111;
    case 1112:
        return kPopup1112;
    case 1176:
        return kPopup1176;
    case 1177:
        return kPopup1177;
    case 1178:
        return kPopup1178;
    default:
        return none;
    }
}

const std::vector<int>& ControlPanelPopupButtons()
{
    static const std::vector<int> buttons = {1108, 1109, 1110, 1111, 1112, 1176, 1177, 1178};
    return buttons;
}

HMENU BuildControlPanelPopup(GDlgMain* pDlg, int nButton)
{
    const std::vector<PopupEntry>& entries = ControlPanelPopup(nButton);
    if (entries.empty())
        return nullptr;
    HMENU top = ::CreatePopupMenu();
    HMENU menu = top;
    for (const PopupEntry& e : entries) {
        if (e.id == POPUP_SEPARATOR) {
            ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        } else if (e.id == POPUP_SUBMENU_BEGIN) {
            menu = ::CreatePopupMenu();
            ::AppendMenu(top, MF_POPUP | MF_STRING, UINT_PTR(menu), LoadLangText(e.szKey));
        } else if (e.id == POPUP_SUBMENU_END) {
            menu = top;
        } else {
            MenuEntryState st = pDlg ? pDlg->GetMenuEntryState(e.id) : MenuEntryState{};
            UINT flags = MF_STRING | (st.bGrayed ? MF_GRAYED : 0) | (st.bChecked ? MF_CHECKED : 0);
            ::AppendMenu(menu, flags, e.id, LoadLangText(st.szKey ? st.szKey : e.szKey));
        }
    }
    return top;
}

const char* LanguageOfCommand(UINT id)
{
    switch (id) {
    case ID_CMD_LANG_ENGLISH:
        return "English";
    case ID_CMD_LANG_SCHINESE:
        return "Simplified Chinese";
    case ID_CMD_LANG_TCHINESE:
        return "Traditional Chinese";
    case ID_CMD_LANG_JAPANESE:
        return "Japanese";
    default:
        return nullptr;
    }
}

// ---- the commands -------------------------------------------------------------------

namespace {
// A panel handed to the second-monitor window as the one window it shows.
class WindowAsVideo final : public IVideoWindow {
public:
    explicit WindowAsVideo(CWnd* pWnd) : m_pWnd(pWnd) {}
    CWnd* GetWnd() override { return m_pWnd; }
    void SetIndex(int) override {}
    int GetIndex() override { return -1; }
    WORD GetMediaID() override { return 0; }
    void SetMediaID(WORD) override {}
    void SetRecvParam(DWORD) override {}
    void SetVideoView(IVideoRemote*) override {}
    void OnRecVideoDataMsg(const char*) override {}
    void ReopenVideo(avengine::IMediaControl*) override {}
    void StopLocalRecord() override {}
    void ResetFullScreen() override {}
    void PostFullScreen(BOOL) override {}

private:
    CWnd* m_pWnd;
};

void ShowCentred(CWnd* pWnd, int nCmdShow)
{
    if (!pWnd || !pWnd->m_hWnd)
        return;
    pWnd->CenterWindow();
    pWnd->ShowWindow(nCmdShow);
}

// What the entries' states are made of, read when an entry is asked for.
struct MenuFacts {
    explicit MenuFacts(GMnFrm& frame)
        : f(frame), chair(f.m_pConfInfo && f.CConfSession::GetMyUserType() == 0), arrange(f.MayArrangeLayout()),
          ls(f.m_LayoutState), ext(f.GetExtDisplayMode())
    {
    }
    BYTE Setting(ConfSetting n) const { return f.m_pConfInfo ? f.CConfSession::GetConfSetting(n) : BYTE(0); }
    bool Right(ConfRight r) const { return f.m_pConfInfo && f.CConfSession::CheckRight(r); }

    GMnFrm& f;
    const BOOL chair;
    const BOOL arrange;
    const ST_LAYOUT_STATE& ls;
    const int ext;
};

// One command: the state of its popup entry (NULL: enabled, unchecked, the
// popup's caption) and its handler (NULL: a layout command, which the main
// dialog runs itself).
struct MainCommand {
    UINT id;
    void (*state)(const MenuFacts& m, UINT id, MenuEntryState& s);
    void (*run)(GMnFrm& f, UINT id);
};

// The layout entries while the second monitor shows the videos: all but
// the single layout grayed.
void LayoutEntryState(const MenuFacts& m, UINT id, MenuEntryState& s)
{
    s.bChecked = m.ls.bLayoutMode < 10 && UINT(ID_LAYOUT_FIRST + m.ls.bLayoutMode) == id;
    s.bGrayed = id != ID_LAYOUT_FIRST && (m.ext == 1 || m.ext == 3);
}
void ChairOnly(const MenuFacts& m, UINT, MenuEntryState& s)
{
    s.bGrayed = !m.chair;
}
// A language without a file in Lng cannot be chosen: its entry is grayed.
void LanguageState(const MenuFacts&, UINT id, MenuEntryState& s)
{
    s.bChecked = LanguageNameOf(g_strLangFile) == LanguageOfCommand(id);
    s.bGrayed = !HasLanguageFile(LanguageOfCommand(id));
}
void SwitchLanguageTo(GMnFrm& f, UINT id)
{
    f.SwitchLanguage(LanguageOfCommand(id));
}
void SecondMonitorState(const MenuFacts& m, UINT, MenuEntryState& s)
{
    s.bGrayed = !m.f.HasSecondMonitor();
}
void RunExtDisplay(GMnFrm& f, UINT id)
{
    f.ToggleExtDisplay(id);
}
void AllowState(const MenuFacts& m, UINT id, MenuEntryState& s)
{
    static const ConfSetting which[4] = {SETTING_RECORD, SETTING_VIDEO_CYCLE, SETTING_SEND_FILE, SETTING_PRIVATE_CHAT};
    s.bChecked = m.Setting(which[id - ID_CMD_ALLOW_RECORD]) != 0;
    s.bGrayed = !m.chair;
}
void ModeState(const MenuFacts& m, UINT id, MenuEntryState& s)
{
    s.bChecked = m.f.m_pConfInfo && m.f.m_pConfInfo->bConfMode == (id == ID_CMD_MODE_FREE ? 0 : 1);
    s.bGrayed = !m.chair;
}
void SyncState(const MenuFacts& m, UINT id, MenuEntryState& s)
{
    s.bChecked = m.Setting(SETTING_LAYOUT_SYNC) == (id == ID_CMD_SYNC_NONE ? 0 : 2);
    s.bGrayed = !m.chair;
}

const MainCommand kMainCommands[] = {
    {ID_LAYOUT_FIRST + 0, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 1, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 2, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 3, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 4, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 5, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 6, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 7, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 8, &LayoutEntryState, nullptr},
    {ID_LAYOUT_FIRST + 9, &LayoutEntryState, nullptr},
    {ID_MAIN_VIDEO,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bChecked = m.ls.bMainArea == AREA_VIDEO;
         s.bGrayed = !m.arrange || m.ls.bLayoutMode == LAYOUT_TRAINING;
     },
     nullptr},
    {ID_MAIN_DOC,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bChecked = m.ls.bMainArea == AREA_DOCUMENT;
         s.bGrayed = !m.arrange;
     },
     nullptr},
    {ID_MAIN_SCREEN,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bChecked = m.ls.bMainArea == AREA_SCREEN;
         s.bGrayed = !m.arrange || m.f.m_bScreenBroadcast == 0;
     },
     nullptr},
    {ID_MAIN_MEDIA,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bChecked = m.ls.bMainArea == AREA_MEDIA;
         s.bGrayed = !m.arrange || m.f.m_bMediaShare == 0;
     },
     nullptr},
    {ID_PANELS_HIDDEN, [](const MenuFacts& m, UINT, MenuEntryState& s) { s.bGrayed = !m.arrange; }, nullptr},
    {ID_CHAT_TOGGLE,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bChecked = m.ls.bChatShown == 0;
         s.bGrayed = !m.arrange;
     },
     nullptr},
    {ID_FOLLOW_TOGGLE,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.chair;
         s.bChecked = m.f.m_bNotFollowing != 0;
     },
     nullptr},
    {ID_MAIN_FULLSCREEN,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.arrange || (m.ls.bMainArea == AREA_VIDEO && m.f.GetMainVideoID() == 0);
     },
     nullptr},
    {ID_CMD_LANG_ENGLISH, &LanguageState, &SwitchLanguageTo},
    {ID_CMD_LANG_SCHINESE, &LanguageState, &SwitchLanguageTo},
    {ID_CMD_LANG_TCHINESE, &LanguageState, &SwitchLanguageTo},
    {ID_CMD_LANG_JAPANESE, &LanguageState, &SwitchLanguageTo},
    {ID_CMD_OPTION, nullptr,
     [](GMnFrm& f, UINT) {
         if (f.m_pDevicePage && f.m_pDevicePage->GetWnd()->m_hWnd)
             f.m_pDevicePage->ShowDeviceParam(f.GetMyUserID());
         if (f.m_pAVSetting)
             ShowCentred(f.m_pAVSetting->GetWnd(), SW_SHOW);
     }},
    {ID_CMD_EXIT, nullptr,
     [](GMnFrm& f, UINT) {
         if (CWnd* main = AfxGetMainWnd())
             main->PostMessage(WM_CLOSE);
         else if (CWnd* frame = f.GetParent())
             frame->PostMessage(WM_CLOSE);
     }},
    {ID_CMD_ABOUT, nullptr,
     [](GMnFrm&, UINT) {
         if (auto* app = dynamic_cast<COrvApp*>(AfxGetApp()))
             app->OnAppAbout();
     }},
    {ID_CMD_SPEAK,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.f.m_bHasAudio;
         s.szKey = m.f.CConfSession::GetMySpeakStatus() == 0 ? "CTRLS_TOOLTIP_SPEAKER" : "CTRLS_TOOLTIP_UNSPEAKER";
     },
     [](GMnFrm& f, UINT) { f.RequestSpeek(); }},
    {ID_CMD_PRESENT,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.szKey = m.f.GetMyLeadingStatus() == 0 ? "CTRLS_TOOLTIP_PRE" : "CTRLS_TOOLTIP_UNPRE";
     },
     [](GMnFrm& f, UINT) { f.ObtainLeading(); }},
    {ID_CMD_KICK, nullptr, [](GMnFrm& f, UINT) { f.KickSelectedUser(); }},
    {ID_CMD_SCREEN,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.Right(RIGHT_SCREEN_BROADCAST);
         s.szKey = m.f.m_bScreenBroadcast == 1 ? "CTRLS_MENU_STOPSCREEN" : "CTRLS_MENU_STARTSCREEN";
     },
     [](GMnFrm& f, UINT) { f.ToggleScreenBroadcast(); }},
    {ID_CMD_RECORD,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.Right(RIGHT_RECORD);
         s.szKey = m.f.m_pConfRecorder ? "CTRLS_MENU_UNRECORD" : "CTRLS_MENU_RECORD";
     },
     [](GMnFrm& f, UINT) {
         if (f.m_pConfRecorder)
             f.StopRecordConf();
         else
             f.StartRecordConf();
     }},
    {ID_CMD_SYSSETTING, nullptr,
     [](GMnFrm& f, UINT) {
         if (f.m_pSysSetting)
             ShowCentred(f.m_pSysSetting->GetWnd(), SW_SHOW);
     }},
    {ID_CMD_BANNER, &ChairOnly, [](GMnFrm& f, UINT) { f.EditBannerText(); }},
    {ID_CMD_OPEN_RECORDS, nullptr, [](GMnFrm&, UINT) { OpenFolderInFileManager(g_strRecordPath); }},
    {ID_CMD_OPEN_RECEIVED, nullptr, [](GMnFrm&, UINT) { OpenFolderInFileManager(g_strReceivePath); }},
    {ID_CMD_MEDIA,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.Right(RIGHT_MEDIA_SHARE);
         s.szKey = m.f.m_bMediaShare == 1 ? "CTRLS_MENU_STOPMEDIA" : "CTRLS_MENU_STARTMEDIA";
     },
     [](GMnFrm& f, UINT) { f.ToggleMediaShare(); }},
    {ID_CMD_FILE_SEND, nullptr,
     [](GMnFrm& f, UINT) {
         if (f.m_pFileTransfer)
             ShowCentred(f.m_pFileTransfer->GetWnd(), SW_SHOW);
     }},
    {ID_CMD_EXT_VIDEO, &SecondMonitorState, &RunExtDisplay},
    {ID_CMD_EXT_VIDEO_AUTO, &SecondMonitorState, &RunExtDisplay},
    {ID_CMD_EXT_WB, &SecondMonitorState, &RunExtDisplay},
    {ID_CMD_EXT_SCREEN, &SecondMonitorState, &RunExtDisplay},
    {ID_CMD_EXT_MEDIA, &SecondMonitorState, &RunExtDisplay},
    {ID_CMD_HOMEPAGE, nullptr,
     [](GMnFrm&, UINT) {
         char page[512] = {};
         GetPrivateProfileString("ClientInfo", "HomePage", "", page, sizeof page, g_strMainIni);
         if (page[0]) {
             // A bare host name is taken as a web address.
             std::string url = strstr(page, "://") ? page : std::string("http://") + page;
             if (!OpenUrlInBrowser(url.c_str()))
                 WriteLog("The browser was not started for %s\n", url.c_str());
         }
     }},
    {ID_CMD_RECORD_LIST, nullptr,
     [](GMnFrm& f, UINT) {
         CDlgRecordList dlg(&f);
         dlg.DoModal();
     }},
    {ID_CMD_SHARE_DOC, nullptr, [](GMnFrm& f, UINT) { f.ShareDocument(FALSE); }},
    {ID_CMD_SHARE_WEB, nullptr, [](GMnFrm& f, UINT) { f.ShareDocument(TRUE); }},
    {ID_CMD_LOCK,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bGrayed = !m.chair;
         s.szKey = m.f.m_pConfInfo && m.f.CConfSession::IsConfLocked() ? "CTRLS_UNLOCKCONF" : "CTRLS_LOCKCONF";
     },
     [](GMnFrm& f, UINT) {
         if (f.CConfSession::IsConfLocked())
             f.UnlockConf();
         else
             f.LockConf();
     }},
    {ID_CMD_CHAIR,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         ST_USER_INFO me = {};
         if (m.f.m_pConfInfo)
             m.f.GetMyUserInfo(&me);
         s.bGrayed = me.bApplyChair == 1 || (m.Setting(SETTING_CHAIR_APPLY) == 0 && !m.chair);
         s.szKey = m.chair ? "CTRLS_MENU_UNCHAIR" : "CTRLS_MENU_CHAIR";
     },
     [](GMnFrm& f, UINT) { f.ApplyForChair(); }},
    {ID_CMD_SILENCE, &ChairOnly, [](GMnFrm& f, UINT) { f.WithdrawAllSpeakers(); }},
    {ID_CMD_ROOM_PRESETS, nullptr,
     [](GMnFrm& f, UINT) {
         if (f.m_pRoomConfig && f.m_pRoomConfig->GetWnd()->m_hWnd) {
             f.m_pRoomConfig->GetWnd()->CenterWindow(CWnd::GetDesktopWindow());
             f.m_pRoomConfig->GetWnd()->ShowWindow(SW_SHOW);
         }
     }},
    {ID_CMD_ALLOW_RECORD, &AllowState, [](GMnFrm& f, UINT) { f.SetConfSetting3(); }},
    {ID_CMD_ALLOW_CYCLE, &AllowState, [](GMnFrm& f, UINT) { f.SetConfSetting4(); }},
    {ID_CMD_ALLOW_FILES, &AllowState, [](GMnFrm& f, UINT) { f.SetConfSetting5(); }},
    {ID_CMD_ALLOW_CHAT, &AllowState, [](GMnFrm& f, UINT) { f.SetConfSetting6(); }},
    {ID_CMD_SPEAKER_MUTE, nullptr, [](GMnFrm& f, UINT) { f.ToggleSpeakerMute(); }},
    {ID_CMD_MIC_MUTE, nullptr, [](GMnFrm& f, UINT) { f.ToggleMicMute(); }},
    {ID_CMD_NEW_WB, [](const MenuFacts& m, UINT, MenuEntryState& s) { s.bGrayed = !m.Right(RIGHT_PRESENT); },
     [](GMnFrm& f, UINT) { f.NewWhiteBoardPage(); }},
    {ID_CMD_WB_SHARE, nullptr, [](GMnFrm& f, UINT) { f.ShareDocument(); }},
    {ID_CMD_WB_LIST, nullptr, [](GMnFrm& f, UINT) { f.ShowFileListTab(); }},
    {ID_CMD_MODE_FREE, &ModeState,
     [](GMnFrm& f, UINT) {
         f.ChangeConfMode(0);
         f.SetLayoutSyncMode(0);
     }},
    {ID_CMD_MODE_CHAIR, &ModeState,
     [](GMnFrm& f, UINT) {
         f.ChangeConfMode(1);
         f.SetLayoutSyncMode(2);
     }},
    {ID_CMD_SYNC_NONE, &SyncState, [](GMnFrm& f, UINT) { f.SetLayoutSyncMode(0); }},
    {ID_CMD_SYNC_LAYOUT, nullptr, [](GMnFrm& f, UINT) { f.SetLayoutSyncMode(1); }},
    {ID_CMD_SYNC_VIDEOS, &SyncState, [](GMnFrm& f, UINT) { f.SetLayoutSyncMode(2); }},
    {ID_CMD_CHAIR_APPLY,
     [](const MenuFacts& m, UINT, MenuEntryState& s) {
         s.bChecked = m.Setting(SETTING_CHAIR_APPLY) != 0;
         s.bGrayed = !m.chair;
     },
     [](GMnFrm& f, UINT) { f.ToggleChairApply(); }},
};

const MainCommand* FindCommand(UINT id)
{
    for (const MainCommand& c : kMainCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}
}  // namespace

MenuEntryState GMnFrm::GetMenuEntryState(UINT id)
{
    MenuEntryState s;
    const MainCommand* c = FindCommand(id);
    if (c && c->state)
        c->state(MenuFacts(*this), id, s);
    return s;
}

BOOL GMnFrm::OnMainCommand(UINT id)
{
    // After the release nothing reaches the conference any more (a box
    // opened before it may still return).
    if (m_hasRelease) {
        WriteLog("GMnFrm: command %u after the release ignored\n", id);
        return TRUE;
    }
    const MainCommand* c = FindCommand(id);
    if (!c || !c->run)
        return FALSE;
    c->run(*this, id);
    return TRUE;
}

void GMnFrm::OnRecordSizeLimit()
{
    if (m_hasRelease)
        return;
    // Recording goes on in a new file.
    StopRecordConf();
    StartRecordConf();
}

void GMnFrm::KickSelectedUser()
{
    ST_USER_ITEM item = {};
    WORD id = GetSelectedUser(&item);
    if (id == 0)
        return;
    char name[65] = {};
    memcpy(name, reinterpret_cast<const BYTE*>(&item) + 6, 64);
    CString format = LoadLangText("CTRLS_MES15");
    CString text;
    if (FormatTakes(format, "s"))
        text.Format(format, name);
    else
        text = format + " " + name;
    if (RunMainPrompt(LoadLangText("CTRLS_MES6"), text, 0, 1, AfxGetMainWnd()) != IDOK)
        return;
    // The box ran its own loop: the conference may have ended meanwhile.
    if (m_hasRelease)
        return;
    KickUser(id, 5, "");
}

void GMnFrm::ApplyForChair()
{
    if (m_pConfInfo && CConfSession::GetMyUserType() == 0) {
        AbandonChair();
        return;
    }
    CDlgChairPassword dlg(nullptr);
    INT_PTR result = RunMainDialog(dlg);
    if (result == IDOK && !m_hasRelease && m_pConfManager) {
        // The request's field takes all 32 bytes.
        char field[33] = {};
        strncpy(field, dlg.m_strPassword, 32);
        ObtainChair(field);
        memset(field, 0, sizeof field);
    }
    dlg.WipePassword();
}

void GMnFrm::EditBannerText()
{
    CDlgMarquee dlg(nullptr);
    dlg.m_strText = BannerText();
    if (RunMainDialog(dlg) != IDOK || m_hasRelease)
        return;
    BannerText() = dlg.m_strText;
    SetMarqueeText(BannerText(), BannerText().IsEmpty() ? 0 : 1);
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()))
        frame->SetBannerText(BannerText());
}

void GMnFrm::ToggleScreenBroadcast()
{
    if (!CConfSession::CheckRight(RIGHT_SCREEN_BROADCAST))
        return;
    if (m_bScreenBroadcast != 1 && GetExtDisplayMode() != 6) {
        ShowScreenArea();
        if (StartScreenBroadcast() && m_pControlPanel)
            m_pControlPanel->UpdateScreenButton();
    } else if (m_bScreenBroadcast == 1) {
        ShowDocumentArea();
        StopScreenBroadcast();
        if (m_pControlPanel)
            m_pControlPanel->UpdateScreenButton();
    }
}

void GMnFrm::ToggleMediaShare()
{
    if (!CConfSession::CheckRight(RIGHT_MEDIA_SHARE))
        return;
    if (m_bMediaShare != 1) {
        if (StartMediaShare()) {
            ShowMediaArea();
            if (m_pControlPanel)
                m_pControlPanel->UpdateMediaButton();
        }
    } else {
        ShowDocumentArea();
        StopMediaShare();
        if (m_pControlPanel)
            m_pControlPanel->UpdateMediaButton();
    }
}

void GMnFrm::ToggleExtDisplay(UINT id)
{
    if (!m_pDualScreen)
        return;
    const int mode = id == ID_CMD_EXT_VIDEO         ? 1
                     : id == ID_CMD_EXT_VIDEO_AUTO ? 3
                     : id == ID_CMD_EXT_SCREEN     ? 6
                     : id == ID_CMD_EXT_MEDIA      ? 5
                                                   : 4;
    BYTE& area = m_LayoutState.bMainArea;
    const BOOL on = m_pDualScreen->GetMode() == mode;
    if (mode == 1 || mode == 3) {
        if (on) {
            m_pDualScreen->RestoreVideoWindows(TRUE);
            area = AREA_VIDEO;
            Relayout(FALSE);
        } else {
            m_pDualScreen->ShowVideoLayout(m_pVideoWnd, mode);
            if (area == AREA_VIDEO)
                area = AREA_DOCUMENT;
            LayoutSingle(TRUE);
        }
        if (m_pControlPanel)
            m_pControlPanel->UpdateButtonStates();
        return;
    }
    const BYTE own = mode == 6 ? AREA_SCREEN : mode == 5 ? AREA_MEDIA : AREA_DOCUMENT;
    if (on) {
        m_pDualScreen->RestoreVideoWindows(TRUE);
        if (mode == 4)
            area = AREA_DOCUMENT;
        else if (MayArrangeLayout() && (mode == 6 ? m_bScreenBroadcast : m_bMediaShare) != 0)
            area = own;
    } else {
        CWnd* wnd = mode == 6   ? (m_pAppShare ? m_pAppShare->GetWnd() : nullptr)
                    : mode == 5 ? (m_pMediaShare ? m_pMediaShare->GetWnd() : nullptr)
                                : (m_pWhiteBoard ? m_pWhiteBoard->GetWnd() : nullptr);
        // The second-monitor window asks the one window it shows for its
        // window only.
        WindowAsVideo shown(wnd);
        m_pDualScreen->ShowSingleVideo(wnd ? &shown : nullptr, mode);
        if (area == own)
            area = AREA_VIDEO;
    }
    Relayout(FALSE);
}

void GMnFrm::SwitchLanguage(const char* szName)
{
    const CString current = LanguageNameOf(g_strLangFile);
    if (current == szName)
        return;
    if (!HasLanguageFile(szName)) {
        WriteLog("GMnFrm: no language file for %s, the language stays %s\n", szName, (const char*)current);
        return;
    }
    CString chosen = ChooseLanguage(szName);
    if (auto* app = dynamic_cast<COrvApp*>(AfxGetApp()))
        app->m_strLanguage = chosen;
    if (m_btnUserList.m_hWnd) {
        m_btnUserList.SetCaption(LoadLangText("CTRLS_USERLIST"), 12);
        m_btnUserList.Invalidate();
    }
    if (m_btnFileList.m_hWnd) {
        m_btnFileList.SetCaption(LoadLangText("CTRLS_FILELIST"), 12);
        m_btnFileList.Invalidate();
    }
    LoadDlgLangText(this, IDD_MAINDLG);
    ReloadAllTexts();
}

CString& GMnFrm::BannerText()
{
    static CString text;
    return text;
}

void GMnFrm::ShareDocument(BOOL bWeb)
{
    if (!m_pWhiteBoard || !m_pDocPanel)
        return;
    CDlgDocShare dlg(CheckRight(RIGHT_PRESENT) ? 1 : 0, nullptr);
    if (bWeb)
        dlg.m_bFilterChoice = FALSE;
    if (dlg.DoModal() != IDOK)
        return;
    const CString path = dlg.m_strPath;
    if (dlg.m_bOpenHere) {
        if (bWeb)
            m_pWhiteBoard->ConvertFile(path, dlg.m_bSaveToServer);
        else
            m_pWhiteBoard->ShareFile(path, dlg.m_bSaveToServer);
        ShowDocumentArea();
        return;
    }
    if (!bWeb)
        m_pDocPanel->ShareFile(path);
    OnTabFileList();
}
