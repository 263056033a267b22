// The whiteboard's dialog controls in one window, with English or Chinese
// texts: a rounded group box holding the colour palette button, the colour
// swatch and the flat combo; a list box and a multi-line edit wrapped in
// skin scroll frames; a board-like area where the pointer dot follows the
// mouse; and buttons that open the prompt box (each button set, and a
// countdown) and the icon picker. Used by slatepad-controls (--page
// dialogs) and the picture tests.
#pragma once

#include "ColorPaletteButton.h"
#include "IconPicker.h"
#include "PointerDot.h"
#include "PromptDlg.h"
#include "RoundGroupBox.h"
#include "SkinComboBox.h"
#include "SkinScrollBarFrame.h"

namespace slatedemo {

struct DialogTexts {
    const char* title;
    const char* group;
    const char* board;
    const char* prompts[4];  // OK, OK and Cancel, Yes and No, countdown
    const char* icons;
    const char* promptTitle;
    const char* promptText;
    const char* listItem;  // stem of the list's rows
    const char* editText;
    const char* combo[3];
    const char* lang;  // the language file's name under Lng
    BYTE charset;
    const char* face;
};
extern const DialogTexts kDialogEnglish;
extern const DialogTexts kDialogChinese;

enum {
    IDC_PALETTE = 2069, IDC_SWATCH = 300, IDC_COMBO, IDC_LIST, IDC_EDIT, IDC_BOARD, IDC_GROUP = 123,
    IDC_PROMPT0 = 310, IDC_ICONS = 320
};

class CDialogDemoWnd : public CWnd {
public:
    // The texts are UTF-8 source; the window takes them in the code page.
    explicit CDialogDemoWnd(const DialogTexts& texts);
    ~CDialogDemoWnd() override;
    BOOL Make(int x, int y);
    // Runs the prompt box of a button set (3: OK and Cancel with a countdown
    // of 3 seconds); the answer.
    INT_PTR RunPrompt(int which);
    // The window as the screen shows it (with the palette open and a prompt
    // box over it when asked), saved as a PNG.
    BOOL SaveShot(const char* path, BOOL withPopups);
    // The prompt box made without its modal loop, for pictures.
    CPromptDlg* OpenPromptForPicture(int which);

    CRoundGroupBox m_group;
    CColorPaletteButton m_palette;
    CColorPickCtrl m_swatch;
    CSkinComboBox m_combo;
    CListBox m_list;
    CEdit m_edit;
    CStatic m_board;
    CPointerDot m_dot;
    CButton m_buttons[5];
    CIconPicker m_picker;
    HBITMAP m_hSkin = NULL;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DialogTexts m_t;
    CFont m_font;
};

}  // namespace slatedemo
