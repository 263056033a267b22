#include "DeviceResources.h"

#include "DlgAudio.h"
#include "DlgDevice.h"
#include "DlgSettings.h"
#include "commctrl.h"
#include "restable.h"

namespace {

#define COUNT(a) (int)(sizeof a / sizeof a[0])

// The panel's code places its controls in pixels.
const DLGITEMDEF kAudioItems[] = {
    {TRACKBAR_CLASS, "", IDC_AUDIO_MICSLIDER, TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 0, 16, 0, 47, 10},
    {PROGRESS_CLASS, "", IDC_AUDIO_MICLEVEL, 0, 0, 18, 12, 43, 5},
    {TRACKBAR_CLASS, "", IDC_AUDIO_SPKSLIDER, TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 0, 83, 0, 47, 10},
    {PROGRESS_CLASS, "", IDC_AUDIO_SPKLEVEL, 0, 0, 85, 12, 43, 5},
    {"Button", "Mic", IDC_AUDIO_MICMUTE, BS_OWNERDRAW | WS_TABSTOP, 0, 3, 3, 14, 14},
    {"Button", "Spe", IDC_AUDIO_SPKMUTE, BS_OWNERDRAW | WS_TABSTOP, 0, 68, 3, 14, 14},
};
const DLGDEF kAudio = {WS_CHILD | DS_SETFONT, 0, 0, 0, 129, 61, "", "宋体", 10, kAudioItems, COUNT(kAudioItems),
                       nullptr};

const DLGITEMDEF kAVSettingItems[] = {
    {WC_TABCONTROL, "", IDC_SET_TAB, WS_TABSTOP, 0, 4, 4, 296, 166},
    {"Button", "恢复默认", IDC_SET_DEFAULTS, BS_OWNERDRAW | WS_TABSTOP, 0, 8, 176, 60, 15},
    {"Button", "应用", IDC_SET_APPLY, BS_OWNERDRAW | WS_TABSTOP, 0, 190, 176, 40, 15},
    {"Button", "取消", IDCANCEL, BS_OWNERDRAW | WS_TABSTOP, 0, 244, 176, 40, 15},
};
const DLGDEF kAVSetting = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 304, 195, "音视频设置", "宋体", 9,
                           kAVSettingItems, COUNT(kAVSettingItems), nullptr};

const DLGITEMDEF kSysSettingItems[] = {
    {WC_TABCONTROL, "", IDC_SET_TAB, WS_TABSTOP, 0, 4, 4, 404, 224},
    {"Button", "确定", IDC_SET_APPLY, BS_OWNERDRAW | WS_TABSTOP, 0, 300, 234, 40, 15},
    {"Button", "取消", IDC_SET_SYSCANCEL, BS_OWNERDRAW | WS_TABSTOP, 0, 354, 234, 40, 15},
};
const DLGDEF kSysSetting = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 412, 255, "系统设置", "宋体", 9,
                            kSysSettingItems, COUNT(kSysSettingItems), nullptr};

// The option page; its own OK, Cancel and close buttons stay hidden (the
// host's buttons stand for them).
const DLGITEMDEF kOptionItems[] = {
    {"Static", "录制文件保存路径：", 1109, SS_LEFT, 0, 10, 12, 120, 10},
    {"Edit", "", IDC_OPT_RECORDPATH, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 0, 10, 24, 300, 13},
    {"Button", "浏览...", IDC_OPT_BROWSERECORD, BS_OWNERDRAW | WS_TABSTOP, 0, 318, 23, 46, 15},
    {"Static", "接收文件保存路径：", 1162, SS_LEFT, 0, 10, 46, 120, 10},
    {"Edit", "", IDC_OPT_RECEIVEPATH, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 0, 10, 58, 300, 13},
    {"Button", "浏览...", IDC_OPT_BROWSERECEIVE, BS_OWNERDRAW | WS_TABSTOP, 0, 318, 57, 46, 15},
    {"Button", "视频轮巡包含本地视频", IDC_OPT_USELVCYCLE, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10, 82, 200, 12},
    {"Static", "轮巡间隔：", 1158, SS_LEFT, 0, 10, 101, 70, 10},
    {"Edit", "", IDC_OPT_INTERVAL, ES_NUMBER | WS_BORDER | WS_TABSTOP, 0, 82, 99, 40, 13},
    {"Static", "秒（5-500）", 1180, SS_LEFT, 0, 128, 101, 80, 10},
    {"Static", "被请出后重新进入时间：", 1163, SS_LEFT, 0, 10, 122, 110, 10},
    {"Edit", "", IDC_OPT_REENTRY, ES_NUMBER | WS_BORDER | WS_TABSTOP, 0, 122, 120, 40, 13},
    {"Button", "自动显示聊天窗口", IDC_OPT_AUTOCHAT, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10, 142, 170, 12},
    {"Button", "自动录制会议", IDC_OPT_AUTORECORD, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 190, 142, 170, 12},
    {"Button", "登录后显示自由模式视图", IDC_OPT_FREEVIEW, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10, 158, 170, 12},
    {"Button", "视频窗口可以拖动", IDC_OPT_DRAGVIDEO, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 190, 158, 170, 12},
    {"Static", "系统设置", 1117, SS_LEFT, 0, 10, 0, 100, 10},
    {"Button", "确定", IDOK, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "取消", IDCANCEL, BS_OWNERDRAW, 0, 0, 0, 0, 0},
    {"Button", "", IDC_OPT_CLOSE, BS_OWNERDRAW, 0, 0, 0, 0, 0},
};
const DLGDEF kOption = {WS_CHILD | DS_SETFONT, 0, 0, 0, 396, 196, "", "宋体", 9, kOptionItems, COUNT(kOptionItems),
                        nullptr};


// The device page (151): the page places its controls in pixels when it
// arranges itself, so the template only names them. The page's initialisation
// gives combos 1040 and 2030 their template items.
#define CB_LIST (CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP)
#define CHECK (BS_AUTOCHECKBOX | WS_TABSTOP)
const DLGITEMDEF kDeviceItems[] = {
    {"Static", "音视频设置", IDC_DEV_TITLE, SS_LEFT, 0, 0, 0, 10, 10},
    {"Static", "音频", IDC_DEV_AUDIOTITLE, SS_LEFT, 0, 0, 0, 10, 10},
    {"Static", "视频", IDC_DEV_VIDEOTITLE, SS_LEFT, 0, 0, 0, 10, 10},
    {"Static", "音频采集设备：", 2020, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_AUDIOCAP, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "音频采集格式：", 2017, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_AUDIOCODEC, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "音频播放设备：", 2018, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_AUDIOPLAY, CB_LIST, 0, 0, 0, 10, 80},
    {"Button", "", IDC_DEV_VAD, CHECK, 0, 0, 0, 10, 10},
    {"Static", "语音检测", 2019, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_AUTOVOLUME, CHECK, 0, 0, 0, 10, 10},
    {"Static", "自动音量", 2022, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_HIGHLOST, CHECK, 0, 0, 0, 10, 10},
    {"Static", "抗高丢包", 2023, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_AEC, CHECK, 0, 0, 0, 10, 10},
    {"Static", "回声消除", 2028, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_ANS, CHECK, 0, 0, 0, 10, 10},
    {"Static", "噪音抑制", 2031, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_AGC, CHECK, 0, 0, 0, 10, 10},
    {"Static", "自动增益", 2032, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_LOCALPLAY, CHECK, 0, 0, 0, 10, 10},
    {"Static", "本地回放", 2036, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_EXTNOISE, CHECK, 0, 0, 0, 10, 10},
    {"Static", "外接设备去噪", 2038, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_VOICEFIRST, CHECK, 0, 0, 0, 10, 10},
    {"Static", "网络差时语音优先", 2039, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_MODETCP, CHECK | WS_DISABLED, 0, 0, 0, 0, 0},
    {"Static", "", 2037, SS_LEFT, 0, 0, 0, 0, 0},
    {"Static", "采集设备：", 2024, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_CAMERA, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "视频输入：", 2026, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_INPUT, CB_LIST | WS_DISABLED, 0, 0, 0, 10, 80},
    {"Button", "视频属性", IDC_DEV_PROPERTY, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_EXTVIDEO, CHECK, 0, 0, 0, 10, 10},
    {"Static", "外部视频设备", 1193, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_SMOOTH, CHECK, 0, 0, 0, 10, 10},
    {"Static", "平滑显示", 1194, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDC_DEV_DEBLOCK, CHECK, 0, 0, 0, 10, 10},
    {"Static", "去块效应", 1195, SS_LEFT, 0, 0, 0, 10, 10},
    {"Static", "图像大小：", 2025, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_SIZE, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "帧率：", 1037, SS_LEFT, 0, 0, 0, 10, 10},
    {TRACKBAR_CLASS, "", IDC_DEV_FRAMESLIDER, TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_DEV_FRAMERATE, ES_NUMBER | ES_READONLY, 0, 0, 0, 10, 10},
    {UPDOWN_CLASS, "", IDC_DEV_FRAMESPIN, UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 0, 0, 0, 0},
    {"Edit", "", IDC_DEV_KEYFRAME, ES_NUMBER, 0, 0, 0, 0, 0},
    {UPDOWN_CLASS, "", IDC_DEV_KEYSPIN, UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 0, 0, 0, 0},
    {"Static", "视频编码：", 2029, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_ENCODER, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "压缩方式：", 1189, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_COMPRESSION, CB_LIST, 0, 0, 0, 10, 80},
    {"ComboBox", "", IDC_DEV_ENCODEMODE, CB_LIST | WS_DISABLED, 0, 0, 0, 0, 0},
    {"Static", "平均码率：", 1041, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_LEVEL, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "最大码率：", 1103, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_MAXRATE, CB_LIST, 0, 0, 0, 10, 80},
    {"ComboBox", "", IDC_DEV_NETWORK, CB_LIST, 0, 0, 0, 0, 0},
    {"Static", "云台端口：", 1106, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_PORT, CB_LIST, 0, 0, 0, 10, 80},
    {"Static", "云台协议：", 1105, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", IDC_DEV_PROTOCOL, CB_LIST, 0, 0, 0, 10, 80},
    {"ComboBox", "", IDC_DEV_PREFERRED, CB_LIST | WS_DISABLED, 0, 0, 0, 0, 0},
    {"Button", "恢复默认", IDC_DEV_DEFAULTS, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Button", "应用", IDC_DEV_APPLY, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Button", "取消", IDC_DEV_CANCEL, BS_OWNERDRAW | WS_TABSTOP, 0, 0, 0, 10, 10},
};
const DLGDEF kDevice = {WS_CHILD | DS_SETFONT, 0, 0, 0, 288, 150, "", "宋体", 9, kDeviceItems, COUNT(kDeviceItems),
                        nullptr};

}  // namespace

void RegisterDeviceResources() {
  static ResourceTable table;
  static const bool registered = [] {
    table.Dialog(IDD_DLG_AUDIO, kAudio)
        .Dialog(IDD_DLG_AVSETTING, kAVSetting)
        .Dialog(IDD_DLG_SYSSETTING, kSysSetting)
        .Dialog(IDD_DLG_OPTION, kOption)
        .Dialog(IDD_DLG_DEVICE, kDevice);
    return true;
  }();
  (void)registered;
}
