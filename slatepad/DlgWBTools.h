// The whiteboard's two thin child dialogs: the tool palette down the
// frame's left side (dialog 543) and the page bar along its top (dialog
// 545). Every button becomes one command or message to the frame, which
// keeps the state and acts.
#pragma once

#include "ColorPaletteButton.h"
#include "SkinPushButton.h"
#include "ThreeSliceBitmap.h"
#include "WBStylePickers.h"
#include "afxwin.h"

#define IDD_WB_TOOLS 543
#define IDD_WB_PAGEBAR 545
#define WB_TOOL_BUTTONS 15
#define IDC_WB_ZOOMCOMBO 2068
#define IDC_WB_COLOR 2069
#define IDC_WB_FONT 2070
#define IDC_WB_GRID 2116
#define IDC_WB_CAPTURE 2135
#define IDC_WB_TOOLNEW 2139
#define IDC_WB_TOOLOPEN 2140
#define IDC_WB_PENWIDTH 1025
#define IDC_WB_LINESTYLE 1026
#define IDC_WB_FILLSTYLE 1027
#define IDC_WB_ZOOMIN 1022
#define IDC_WB_ZOOMOUT 1023
#define IDC_WB_PAGECOMBO 1024
#define IDC_WB_PAGEEDIT 2067
#define IDC_WB_PAGELABEL 1014

// The palette's tool buttons: control, command, skin file.
struct WB_TOOL_BUTTON {
    UINT id;
    UINT cmd;
    const char* skin;
};
extern const WB_TOOL_BUTTON g_wbToolButtons[WB_TOOL_BUTTONS];

class CDlgWBTools : public CDialog {
public:
    CDlgWBTools();
    using CDialog::Create;  // the base class's Create stays callable beside this one
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_WB_TOOLS, parent); }
    void EnableTools(BOOL enable);
    // The frame's language texts: the tips of every button.
    void SetTips();
    // The tool buttons take the states target's command handlers give
    // their commands (enabled, checked).
    void UpdateToolStates(CCmdTarget* target);

    CSkinPushButton m_tools[WB_TOOL_BUTTONS];
    CSkinPushButton m_btnNew, m_btnOpen, m_btnFont, m_btnCapture, m_btnGrid;
    CColorPaletteButton m_btnColor;
    CComboBox m_cbZoom;
    CPenWidthCombo m_cbWidth;
    CLineStyleCombo m_cbStyle;
    CFillStyleCombo m_cbFill;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    CSkinPushButton* Button(UINT id);
    CThreeSliceBitmap m_bg;
};

class CDlgPageBar : public CDialog {
public:
    CDlgPageBar();
    using CDialog::Create;  // the base class's Create stays callable beside this one
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_WB_PAGEBAR, parent); }
    void EnablePageBar(BOOL enable);
    void SetTips();
    int GetZoomId() const { return m_nZoomId; }
    // The zoom id after one click in or out from id.
    static int ZoomInFrom(int id);
    static int ZoomOutFrom(int id);

    CSkinPushButton m_btnNew, m_btnOpen, m_btnSave, m_btnPrev, m_btnNext, m_btnOpenFile, m_btnGoto, m_btn2091;
    CSkinPushButton m_btnZoomIn, m_btnZoomOut;
    CEdit m_edPage;
    CComboBox m_cbPage;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    CThreeSliceBitmap m_bg;
    int m_nZoomId = 5900;
};

// Registers the two dialog templates (once).
void RegisterWBToolTemplates();
