// The drawing settings the whiteboard frame owns and every board reads:
// colour, text font, pen, fill, zoom, the current tool, and where a board
// sends the view-data ops it builds. The boards hold its address for their
// whole life; only the frame writes it, on the user-interface thread.
#pragma once

#include "DrawObj.h"
#include "windows.h"

class CWBView;

// Receives each op a board built, under the send buffer's lock.
typedef void (*WBSendViewDataFn)(void* user, CWBView* view, const BYTE* op, int len);

// Tool codes of the frame's tool commands.
enum {
    WB_TOOL_NONE = 0,
    WB_TOOL_ERASE = 1,
    WB_TOOL_SELECT = 2,
    WB_TOOL_ICON = 3,
    WB_TOOL_LINE = 4,
    WB_TOOL_ARROW = 5,
    WB_TOOL_RECT = 6,
    WB_TOOL_RECTFILL = 7,
    WB_TOOL_ROUNDRECT = 8,
    WB_TOOL_ROUNDRECTFILL = 9,
    WB_TOOL_ELLIPSE = 10,
    WB_TOOL_ELLIPSEFILL = 11,
    WB_TOOL_TEXT = 12,
    WB_TOOL_POLY = 13,
    WB_TOOL_PEN = 14,
    WB_TOOL_PENCIL = 15,
};

struct WB_DRAW_CONTEXT {
    COLORREF clr = RGB(0, 0, 255);
    LOGFONT font = {};
    BYTE penWidth = 3;
    BYTE penStyle = 0;
    BYTE fillMode = 0;
    int zoomNum = 0;  // 0: fit the page to the window
    int zoomDen = 100;
    int tool = WB_TOOL_PENCIL;
    WBSendViewDataFn send = nullptr;
    void* sendUser = nullptr;
    CLockedBuffer sendBuffer;
    BOOL pointerMode = FALSE;
    // The palette's grid box: boards without a picture mark every 20 pixels.
    BOOL showGrid = FALSE;

    WB_DRAW_CONTEXT();
};

// The whiteboard's default text font (height -15, "宋体").
void WBDefaultFont(LOGFONT* lf);
