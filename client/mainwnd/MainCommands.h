// The main window's menu commands: their ids, the state each entry of the
// control panel's popups takes when a popup opens, and the popups' entries
// in order. The main dialog routes every id to one handler
// (MnFrmCommands.cpp); the control panel builds its popups from the tables
// here. User-interface thread.
#pragma once

#include "afxwin.h"

#include <vector>

class GDlgMain;

#define ID_CMD_OPTION 32776
#define ID_CMD_EXIT 32777
#define ID_CMD_ABOUT 32778
#define ID_CMD_SPEAK 32779
#define ID_CMD_PRESENT 32780
#define ID_CMD_KICK 32784
#define ID_CMD_SCREEN 32851
#define ID_CMD_SHARE_DOC 32853
#define ID_CMD_RECORD 32856
#define ID_CMD_SYSSETTING 32857
#define ID_CMD_BANNER 32858
#define ID_CMD_LANG_ENGLISH 32860
#define ID_CMD_LANG_SCHINESE 32861
#define ID_CMD_LANG_TCHINESE 32862
#define ID_CMD_OPEN_RECORDS 32863
#define ID_CMD_RECORD_LIST 32864
#define ID_CMD_MEDIA 32866
#define ID_CMD_FILE_SEND 32873
#define ID_CMD_EXT_VIDEO 32875
#define ID_CMD_EXT_WB 32876
#define ID_CMD_EXT_SCREEN 32877
#define ID_CMD_EXT_MEDIA 32878
#define ID_CMD_EXT_VIDEO_AUTO 32879
#define ID_CMD_OPEN_RECEIVED 32880
#define ID_CMD_HOMEPAGE 32887
#define ID_CMD_SHARE_WEB 32888
#define ID_CMD_LANG_JAPANESE 32889
#define ID_CMD_LOCK 32912
#define ID_CMD_CHAIR 32913
#define ID_CMD_SILENCE 32921
#define ID_CMD_ROOM_PRESETS 32922
#define ID_CMD_ALLOW_RECORD 32928
#define ID_CMD_ALLOW_CYCLE 32929
#define ID_CMD_ALLOW_FILES 32930
#define ID_CMD_ALLOW_CHAT 32931
#define ID_CMD_SPEAKER_MUTE 32934
#define ID_CMD_MIC_MUTE 32935
#define ID_CMD_NEW_WB 32936
#define ID_CMD_WB_SHARE 32937
#define ID_CMD_WB_LIST 32938
#define ID_CMD_MODE_FREE 32939
#define ID_CMD_MODE_CHAIR 32940
#define ID_CMD_SYNC_NONE 32941
#define ID_CMD_SYNC_LAYOUT 32942
#define ID_CMD_SYNC_VIDEOS 32943
#define ID_CMD_CHAIR_APPLY 32944
#define ID_CMD_TERMINAL 32977
// The conference recorder reached its file size limit.
#define WM_RECORD_SIZE_LIMIT (WM_USER + 1005)

// The state a popup entry takes: grayed, checked and the language key of
// its caption.
struct MenuEntryState {
    BOOL bGrayed = FALSE;
    BOOL bChecked = FALSE;
    const char* szKey = nullptr;
};

// One entry of a control-panel popup: a command with its caption key, a
// separator (id 0), or the language submenu (id 1, its four entries follow
// up to the entry with id 2).
struct PopupEntry {
    UINT id;
    const char* szKey;
};
enum { POPUP_SEPARATOR = 0, POPUP_SUBMENU_BEGIN = 1, POPUP_SUBMENU_END = 2 };

// The entries of the popup of control-panel button 1108 to 1112 or 1176 to
// 1178; empty for any other button.
const std::vector<PopupEntry>& ControlPanelPopup(int nButton);
// The buttons that have a popup, in their order on the panel.
const std::vector<int>& ControlPanelPopupButtons();

// Builds the popup of a button with captions in the current language and
// each entry's state from the main dialog; NULL for a button without one.
HMENU BuildControlPanelPopup(GDlgMain* pDlg, int nButton);

// The language names of the four language commands (NULL for other ids).
const char* LanguageOfCommand(UINT id);

// Opening a folder in the file manager: OpenFolderInFileManager and
// SetFolderLauncher, beside the web launcher.
#include "UrlLaunch.h"
