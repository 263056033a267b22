// The box in which a board's text tool takes the text of a new text object:
// a bordered multi-line edit in the object's font and colour that starts one
// character wide and grows as the user types or pastes, so that it just
// holds the text.
#pragma once

#include "NoticeTip.h"
#include "afxwin.h"

#include <string>

class CWBTextEdit : public CEdit {
public:
    CWBTextEdit();
    ~CWBTextEdit() override;

    // What the box takes: 256 bytes of text in the code page.
    enum { kLimit = 256 };
    // A visible edit on (x, y, x + 1, y + 1), its text limited to kLimit.
    BOOL Create(const POINT* at, CWnd* parent, UINT id);
    void SetTextColor(COLORREF clr);
    void SetBkColor(COLORREF clr);
    void SetFont(const LOGFONT* lf);
    const LOGFONT& GetLogFont() const { return m_lf; }
    COLORREF GetTextColor() const { return m_clrText; }

    // Lines of the text; the longest line's length (in characters, line
    // breaks included) goes to *longest.
    int CountLines(int* longest);
    void Resize();
    void Grow(int extra);
    // The notice at the box that a paste did not fit whole.
    const CNoticeTip& Notice() const { return m_tip; }

protected:
    // Width and height of "A" in the edit's font.
    virtual CSize GetCharCell();
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg LRESULT OnPaste(WPARAM, LPARAM);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ApplyFont();
    void SizeTo(int w, int h);
    std::string Text() const;
    // The clipboard's text in the code page; FALSE when it cannot be opened.
    BOOL ClipboardText(std::string* text);
    void TellCut(int leftOut);

    COLORREF m_clrText = 0;
    COLORREF m_clrBack = RGB(255, 255, 255);
    LOGFONT m_lf = {};
    HFONT m_hFont = nullptr;
    HBRUSH m_hBrush = nullptr;
    int m_nLongest = 0;
    int m_nLines = 0;
    UINT m_nLastChar = 0;
    CNoticeTip m_tip;
};
