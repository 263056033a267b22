#include "RoomResources.h"

#include "DlgChat.h"
#include "DlgMarquee.h"
#include "DlgStatusBar.h"
#include "DlgUserList.h"
#include "CameraPad.h"
#include "ControlPanel.h"
#include "DualScreen.h"
#include "LayoutPanel.h"
#include "VideoWnd.h"
#include "commctrl.h"
#include "restable.h"
#include "richedit.h"

namespace {

#define COUNT(a) (int)(sizeof a / sizeof a[0])

const DLGITEMDEF kUserListItems[] = {
    {"Static", "", IDC_USERLIST_BACK, SS_LEFT, 0, 0, 0, 85, 248},
    {WC_TREEVIEW, "", IDC_USERLIST_TREE, TVS_HASBUTTONS | TVS_LINESATROOT | WS_TABSTOP, 0, 0, 0, 85, 248},
};
const DLGDEF kUserList = {WS_CHILD | DS_SETFONT, 0, 0, 0, 85, 248, "", "宋体", 9, kUserListItems,
                          COUNT(kUserListItems), nullptr};

const DLGITEMDEF kChatItems[] = {
    {RICHEDIT_CLASS, "", IDC_CHAT_CHATPANE, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 0, 2, 2, 196,
     80},
    {RICHEDIT_CLASS, "", IDC_CHAT_SYSPANE, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 0, 200, 2, 98,
     80},
    {"ComboBox", "", IDC_CHAT_RECIPIENT, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 2, 86, 60, 80},
    {"Static", "", IDC_CHAT_COLOR, SS_NOTIFY, 0, 64, 86, 14, 13},
    // The input before the disabled rich edit behind it: first is on top,
    // so clicks reach the input.
    {RICHEDIT_CLASS, "", IDC_CHAT_INPUT, ES_AUTOHSCROLL | WS_TABSTOP, 0, 82, 87, 166, 11},
    {RICHEDIT_CLASS, "", IDC_CHAT_INPUTBACK, WS_DISABLED, 0, 80, 86, 170, 13},
    {"Button", "Send", IDC_CHAT_SEND, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 258, 86, 37, 14},
    {"Button", "", IDC_CHAT_SYSTAB, BS_OWNERDRAW, 0, 0, 0, 40, 12},
    {"Button", "", IDC_CHAT_CHATTAB, BS_OWNERDRAW, 0, 42, 0, 40, 12},
};
const DLGDEF kChat = {WS_CHILD | DS_SETFONT | WS_CLIPCHILDREN, 0, 0, 0, 300, 104, "", "宋体", 9, kChatItems,
                      COUNT(kChatItems), nullptr};

const DLGITEMDEF kStatusItems[] = {
    {"Static", "", IDC_STATUS_CONFNAME, SS_LEFT, 0, 21, 3, 105, 11},
    {"Static", "", IDC_STATUS_MODE, SS_LEFT, 0, 126, 3, 70, 11},
    {"Static", "", IDC_STATUS_USER, SS_LEFT, 0, 231, 3, 70, 11},
    {"Static", "", IDC_STATUS_COUNT, SS_LEFT, 0, 336, 3, 70, 11},
    {"Static", "", IDC_STATUS_TIME, SS_LEFT, 0, 406, 3, 70, 11},
    {"Button", "", 1108, BS_PUSHBUTTON, 0, 15, 5, 5, 5},
    {"Button", "", 1109, BS_PUSHBUTTON, 0, 120, 5, 5, 5},
    {"Button", "", 1110, BS_PUSHBUTTON, 0, 225, 5, 5, 5},
    {"Button", "", 1111, BS_PUSHBUTTON, 0, 330, 5, 5, 5},
    {"Button", "", 1112, BS_PUSHBUTTON, 0, 400, 5, 5, 5},
};
const DLGDEF kStatus = {WS_CHILD | DS_SETFONT, 0, 0, 0, 712, 20, "", "宋体", 9, kStatusItems, COUNT(kStatusItems),
                        nullptr};

const DLGITEMDEF kMarqueeItems[] = {
    {"Edit", "", IDC_MARQUEE_EDIT, ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP, 0, 4, 20, 220, 27},
    {"Button", "发送", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 46, 52, 36, 14},
    {"Button", "清除", IDC_MARQUEE_CLEAR, BS_PUSHBUTTON | WS_TABSTOP, 0, 92, 52, 36, 14},
    {"Button", "取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 142, 52, 36, 14},
    {"Button", "", IDC_MARQUEE_CLOSE, BS_PUSHBUTTON, 0, 204, 3, 13, 13},
    {"Static", "跑马灯信息：", IDC_MARQUEE_LABEL, SS_LEFT, 0, 11, 21, 107, 14},
    {"Static", "跑马灯设置", IDC_MARQUEE_TITLE, SS_LEFT, 0, 7, 4, 106, 14},
};
const DLGDEF kMarquee = {WS_POPUP | DS_SETFONT, 0, 0, 0, 228, 98, "", "宋体", 9, kMarqueeItems,
                         COUNT(kMarqueeItems), nullptr};

const DLGDEF kVideo = {WS_CHILD | DS_SETFONT | WS_CLIPCHILDREN, 0, 0, 0, 200, 190, "", "宋体", 9, nullptr, 0, nullptr};

const DLGITEMDEF kCameraPadItems[] = {
    {"Button", "", IDC_CAM_LEFT, BS_OWNERDRAW, 0, 4, 1, 10, 10},
    {"Button", "", IDC_CAM_RIGHT, BS_OWNERDRAW, 0, 16, 1, 10, 10},
    {"Button", "", IDC_CAM_UP, BS_OWNERDRAW, 0, 28, 1, 10, 10},
    {"Button", "", IDC_CAM_DOWN, BS_OWNERDRAW, 0, 40, 1, 10, 10},
    {"Button", "", IDC_CAM_ZOOMOUT, BS_OWNERDRAW, 0, 52, 1, 10, 10},
    {"Button", "", IDC_CAM_ZOOMIN, BS_OWNERDRAW, 0, 64, 1, 10, 10},
    {"Button", "", IDC_CAM_CLOSE, BS_OWNERDRAW, 0, 76, 1, 10, 10},
};
const DLGDEF kCameraPad = {WS_CHILD | WS_BORDER | DS_SETFONT, 0, 0, 0, 140, 25, "", "宋体", 9, kCameraPadItems,
                           COUNT(kCameraPadItems), nullptr};

// The layout popup: its buttons take their bitmaps' size; the code places
// them per page. 32842 is never shown.
const DLGITEMDEF kLayoutPanelItems[] = {
    {"Static", "", IDC_LAYOUT_LABEL, SS_CENTER | SS_CENTERIMAGE, 0, 0, 0, 30, 14},
    {PROGRESS_CLASS, "", IDC_LAYOUT_LEVEL, WS_BORDER, 0, 30, 0, 120, 14},
    {"Button", "", 32842, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 0, 57, 39},
    {"Button", "", 32843, BS_OWNERDRAW | WS_TABSTOP, 0, 12, 9, 57, 39},
    {"Button", "", 32844, BS_OWNERDRAW | WS_TABSTOP, 0, 69, 9, 57, 39},
    {"Button", "", 32845, BS_OWNERDRAW | WS_TABSTOP, 0, 126, 9, 57, 39},
    {"Button", "", 32900, BS_OWNERDRAW | WS_TABSTOP, 0, 12, 9, 57, 39},
    {"Button", "", 32901, BS_OWNERDRAW | WS_TABSTOP, 0, 69, 9, 57, 39},
    {"Button", "", 32902, BS_OWNERDRAW | WS_TABSTOP, 0, 126, 9, 57, 39},
    {"Button", "", 32903, BS_OWNERDRAW | WS_TABSTOP, 0, 183, 9, 57, 39},
    {"Button", "", 32904, BS_OWNERDRAW | WS_TABSTOP, 0, 12, 53, 57, 39},
    {"Button", "", 32905, BS_OWNERDRAW | WS_TABSTOP, 0, 69, 53, 57, 39},
    {"Button", "", 32906, BS_OWNERDRAW | WS_TABSTOP, 0, 126, 53, 57, 39},
    {"Button", "", 32907, BS_OWNERDRAW | WS_TABSTOP, 0, 183, 53, 57, 39},
    {"Button", "", 32908, BS_OWNERDRAW | WS_TABSTOP, 0, 12, 97, 57, 39},
    {"Button", "", 32909, BS_OWNERDRAW | WS_TABSTOP, 0, 69, 97, 57, 39},
    {"Button", "", 32910, BS_OWNERDRAW | WS_TABSTOP, 0, 126, 97, 57, 39},
    {"Button", "", 32911, BS_OWNERDRAW | WS_TABSTOP, 0, 183, 97, 57, 39},
    {"Button", "", 32912, BS_OWNERDRAW | WS_TABSTOP, 0, 12, 9, 57, 39},
    {"Button", "", 32913, BS_OWNERDRAW | WS_TABSTOP, 0, 69, 9, 57, 39},
    {"Button", "", 32914, BS_OWNERDRAW | WS_TABSTOP, 0, 12, 53, 57, 39},
    {"Button", "", 32915, BS_OWNERDRAW | WS_TABSTOP, 0, 69, 53, 57, 39},
};
const DLGDEF kLayoutPanel = {WS_POPUP | DS_SETFONT, WS_EX_TOOLWINDOW, 0, 0, 252, 144, "", "宋体", 9, kLayoutPanelItems,
                             COUNT(kLayoutPanelItems), nullptr};

const DLGDEF kDualScreen = {WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT, WS_EX_TOOLWINDOW, 0, 0, 320, 240, "", "宋体", 9,
                            nullptr, 0, nullptr};


// The control panel: the code places the two button rows in pixels; the
// buttons without an object draw nothing and take no room.
const DLGITEMDEF kControlPanelItems[] = {
    {"Button", "", IDC_CP_SYSTEM, BS_OWNERDRAW, 0, 10, 0, 33, 14},
    {"Button", "", IDC_CP_REQUEST, BS_OWNERDRAW, 0, 50, 0, 33, 14},
    {"Button", "", IDC_CP_OPERATION, BS_OWNERDRAW, 0, 90, 0, 33, 14},
    {"Button", "", IDC_CP_MANAGE, BS_OWNERDRAW, 0, 130, 0, 33, 14},
    {"Button", "", IDC_CP_LAYOUT, BS_OWNERDRAW, 0, 170, 0, 53, 14},
    {"Button", "", IDC_CP_CONFSET, BS_OWNERDRAW, 0, 230, 0, 53, 14},
    {"Button", "", IDC_CP_HELP, BS_OWNERDRAW, 0, 290, 0, 53, 14},
    {"Button", "", IDC_CP_TERMINAL, BS_OWNERDRAW, 0, 350, 0, 53, 14},
    {"Button", "我要发言", IDC_CP_SPEAK, BS_OWNERDRAW | WS_TABSTOP, 0, 10, 20, 58, 25},
    {"Button", "我来主讲", IDC_CP_LEAD, BS_OWNERDRAW | WS_TABSTOP, 0, 70, 20, 58, 25},
    {"Button", "上传文件", IDC_CP_UPLOAD, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "共享文档", IDC_CP_SHAREDOC, BS_OWNERDRAW | WS_TABSTOP, 0, 130, 20, 58, 25},
    {"Button", "共享程序", IDC_CP_SHARESCREEN, BS_OWNERDRAW | WS_TABSTOP, 0, 190, 20, 58, 25},
    {"Button", "共享媒体", IDC_CP_SHAREMEDIA, BS_OWNERDRAW | WS_TABSTOP, 0, 250, 20, 58, 25},
    {"Button", "协同浏览", IDC_CP_COBROWSE, BS_OWNERDRAW | WS_TABSTOP, 0, 310, 20, 58, 25},
    {"Button", "会议模式", IDC_CP_CONFMODE, BS_OWNERDRAW | WS_TABSTOP, 0, 370, 20, 58, 25},
    {"Button", "全屏", IDC_CP_FULLSCREEN, BS_OWNERDRAW | WS_TABSTOP, 0, 430, 20, 58, 25},
    {"Button", "隐藏聊天", IDC_CP_CHAT, BS_OWNERDRAW | WS_TABSTOP, 0, 490, 20, 58, 25},
    {"Button", "显示视频", IDC_CP_SHOWVIDEO, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "布局", IDC_CP_LAYOUTPOPUP, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "显示数据", IDC_CP_DATAPOPUP, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "会议录制", IDC_CP_RECORD, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "只切换到协同浏览", IDC_CP_COBROWSEONLY, BS_PUSHBUTTON, 0, 0, 0, 0, 0},
};
const DLGDEF kControlPanel = {WS_CHILD | DS_SETFONT, 0, 0, 0, 260, 149, "", "宋体", 10, kControlPanelItems,
                              COUNT(kControlPanelItems), nullptr};

}  // namespace

void RegisterRoomResources() {
  static ResourceTable table;
  static const bool registered = [] {
    table.Dialog(IDD_DLG_USERLIST, kUserList)
        .Dialog(IDD_DLG_CHAT, kChat)
        .Dialog(IDD_DLG_STATUSBAR, kStatus)
        .Dialog(IDD_DLG_MARQUEE, kMarquee)
        .Dialog(IDD_DLG_VIDEO, kVideo)
        .Dialog(IDD_DLG_CAMERAPAD, kCameraPad)
        .Dialog(IDD_DLG_LAYOUTPANEL, kLayoutPanel)
        .Dialog(IDD_DLG_CONTROLPANEL, kControlPanel)
        .Dialog(IDD_DLG_DUALSCREEN, kDualScreen)
        .IconFile(IDI_NODE_EXPANDED, "skins\\res\\396.ico")
        .IconFile(IDI_NODE_COLLAPSED, "skins\\res\\397.ico");
    return true;
  }();
  (void)registered;
}
