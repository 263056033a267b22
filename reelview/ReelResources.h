// The record player's resources: its dialog templates and icon, registered
// once as tables.
#pragma once

#define IDD_REELVIEW_MAIN 160
#define IDD_PLAY_VIEWER 129
#define IDD_PLAY_VIDEO 109
#define IDD_MEDIA_WND 171
#define IDD_SCREEN_WND 172
#define IDR_REELVIEW_ICON 128

void RegisterReelResources();
