// The events the libraries' threads post to the main window as
// WM_MAIN_EVENT (code, value): the observers only post, the main window
// handles each code on the user-interface thread (GMnFrm::OnServerEvent).
#pragma once

#include "windows.h"

#define WM_MAIN_EVENT (WM_USER + 256)

enum MainEvent : WPARAM {
  MAIN_EVENT_MEDIA_LOGIN = 0x3003,       // the media server's login result
  MAIN_EVENT_MEDIA_READY = 0x3004,       // the media link is up (value: 1 over UDP)
  MAIN_EVENT_START_SEND_AUDIO = 0x300F,  // value: succeeded
  MAIN_EVENT_START_SEND_VIDEO = 0x3010,
  MAIN_EVENT_STOP_SEND_AUDIO = 0x3012,
  MAIN_EVENT_STOP_SEND_VIDEO = 0x3013,
  MAIN_EVENT_DOC_TREE = 0x3020,    // value: the document tree's failure 1..5
  MAIN_EVENT_WHITEBOARD = 0x3021,  // value: the whiteboard's event (2 logged in)
  MAIN_EVENT_RC_CONNECT = 0x3030,  // the screen library's reports
  MAIN_EVENT_RC_NOTIFY = 0x3031,
  MAIN_EVENT_RC_STATE = 0x3032,
  MAIN_EVENT_RC_PEER_STATE = 0x3033,
  MAIN_EVENT_SEND_LAYOUT = 0x3050,  // the layout changed: relay it
};
