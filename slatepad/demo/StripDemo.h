// The whiteboard's strip controls in one window, with English or Chinese
// board names: the board strip as the whiteboard shows it, the same strip
// with its optional styles, the close-button strip, and buttons to add, remove, select and rename
// boards. Used by the slatepad-controls program and the picture tests.
#pragma once

#include "CustomTabCtrl.h"
#include "ZelETabCtrl.h"

namespace slatedemo {

struct DemoTexts {
    const char* title;
    const char* board;  // stem of the board names
    const char *add, *remove, *next, *rename, *renamed;
    BYTE charset;
    const char* face;
};
extern const DemoTexts kEnglish;
extern const DemoTexts kChinese;
// "en" or "zh" (any case); NULL for anything else.
const DemoTexts* DemoTextsFor(const char* lang);

enum { IDC_ADD = 100, IDC_REMOVE, IDC_NEXT, IDC_RENAME, IDC_PLAIN = 50000, IDC_STYLED = 50001, IDC_CLOSESTRIP = 50002 };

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
    CButton m_buttons[4];

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    const DemoTexts& m_t;
    CFont m_font;
    int m_nextKey = 1;
};

}  // namespace slatedemo
