// The whiteboard's strip controls in one window, with English or Chinese
// board names: the board strip as the whiteboard shows it, the same strip
// with its optional styles, the close-button strip, and buttons to add, remove, select and rename
// boards, the skinned strip and a row of skinned push buttons. Used by the
// slatepad-controls program and the picture tests, both from the program
// folder (the skinned controls read "Skins\..." from the working folder).
#pragma once

#include "CustomTabCtrl.h"
#include "SkinPushButton.h"
#include "TarnixTabCtrl.h"
#include "ZelETabCtrl.h"

namespace slatedemo {

struct DemoTexts {
    const char* title;
    const char* board;  // stem of the board names
    const char *add, *remove, *next, *rename, *renamed;
    const char* tools[3];  // radio-like tool buttons
    const char *plainButton, *cutCaption;
    BYTE charset;
    const char* face;
};
extern const DemoTexts kEnglish;
extern const DemoTexts kChinese;
// "en" or "zh" (any case); NULL for anything else.
const DemoTexts* DemoTextsFor(const char* lang);

enum {
    IDC_ADD = 100, IDC_REMOVE, IDC_NEXT, IDC_RENAME, IDC_TOOL0 = 110, IDC_PUSH0 = 120, IDC_PLAIN = 50000,
    IDC_STYLED = 50001, IDC_CLOSESTRIP = 50002, IDC_SKINNED = 50003
};

class CStripDemoWnd : public CWnd {
public:
    explicit CStripDemoWnd(const DemoTexts& texts) : m_t(texts) {}
    BOOL Make(int x, int y);
    void AddBoard(bool plainToo = true);
    void RemoveBoard();
    void NextBoard();
    void RenameBoard();

    CCustomTabCtrl m_plain, m_styled;
    ZelETabCtrl m_closeStrip;
    TarnixTabCtrl m_skinned;
    CButton m_buttons[4];
    CSkinPushButton m_tools[3];   // radio-like, one group
    CSkinPushButton m_pushes[3];  // plain, disabled, with a caption cut short

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    const DemoTexts& m_t;
    CFont m_font;
    int m_nextKey = 1;
};

}  // namespace slatedemo
