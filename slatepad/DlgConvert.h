// The conversion box (template 1016): a small topmost 330 x 120 box that
// counts the page pictures appearing in the converter's output folder,
// animates a waiting line, and lets the user hide it or cancel the
// conversion. Cancelling ends the converter's process group and deletes the
// plain files produced so far. The frame makes one and shows or hides it per
// conversion; user-interface thread only, apart from IsCancelled.
//
// The converter runs headless: there is no converter window to look for or
// hide, and no other program's window or process is ever touched.
#pragma once

#include "ImageButton.h"
#include "SlateResources.h"
#include "TransparentStatic.h"
#include "afxwin.h"

#include <atomic>
#include <string>

#define IDD_WB_CONVERT 1016
#define IDC_CONVERT_TITLE 1013
#define IDC_CONVERT_TEXT 1011
#define IDC_CONVERT_WAIT 1006
#define IDC_CONVERT_COUNT 1005
#define IDC_CONVERT_CANCEL 1007
#define IDC_CONVERT_HIDE 1008
#define IDC_CONVERT_CLOSE 1014
#define WB_CONVERT_TIMER 6797

class CDlgConvert : public CDialog {
public:
    CDlgConvert();
    ~CDlgConvert() override;

    // Made hidden, as a popup owned by parent.
    BOOL CreateBox(CWnd* parent);
    void ShowProgress(const char* outputFolder, BOOL show, const char* documentName, HANDLE converterProcess);
    void StopConversion();
    static int DeleteAllFile(const char* folder);
    int CountOutputFiles() const;
    void ResetState();
    void LoadTexts();
    BOOL IsCancelled() const { return m_bCancelled.load(); }
    BOOL DestroyWindow() override;

    // What the box shows (tests read them).
    int GetStep() const { return m_nStep; }
    std::string GetWaitText() const { return m_strWait; }
    std::string GetCountText() const { return m_strCount; }

    CTransparentStatic m_stcTitle, m_stcText, m_stcWait, m_stcCount;
    CImageButton m_btnCancel, m_btnHide, m_btnClose;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void OnHide();
    void SetCount(int n);
    std::string m_strFolder;
    char m_szDocName[260] = {};
    int m_nStep = 0;
    HANDLE m_hProcess = nullptr;
    std::atomic<BOOL> m_bCancelled{FALSE};
    std::string m_strWait, m_strCount;
    CBitmap m_bmpBack;
};

// A language text used as a format with one argument: only one conversion
// of the given kind ('d' or 's') is taken (an edited language file cannot
// make it read past its argument); otherwise the text and the argument.
std::string FormatLangOne(const std::string& fmt, char conv, const char* text, int number);
