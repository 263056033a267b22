#include "PromptDlg.h"

#include "SkinWindow.h"
#include "SlateModule.h"

BEGIN_MESSAGE_MAP(CPromptDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_ACTIVATE()
ON_BN_CLICKED(IDC_PROMPT_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

CPromptDlg::CPromptDlg(CString title, CString message, int seconds, int buttonSet, CWnd* parent)
    : CDialog(IDD_PROMPT_BOX, parent), m_nSeconds(seconds), m_nButtonSet(buttonSet), m_strTitle(title),
      m_strMessage(message)
{
    RegisterSlateResources();
}

void CPromptDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROMPT_CLOSE, m_btnClose);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CPromptDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadDlgLangText(m_hWnd, IDD_PROMPT_BOX);

    if (HBITMAP back = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_nBackId)))
        m_bmpBack.Attach(back);
    SetWindowPos(NULL, 0, 0, 260, 100, SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, 261, 101, 15, 15), TRUE);

    const struct {
        int id, x, y, w, h;
    } place[] = {{IDC_PROMPT_TITLE, 5, 5, 250, 21},
                 {IDC_PROMPT_MESSAGE, 6, 40, 250, 40},
                 {IDOK, 46, 74, 60, 22},
                 {IDCANCEL, 163, 74, 60, 22},
                 {IDC_PROMPT_CLOSE, 230, 5, 20, 20}};
    for (const auto& p : place)
        if (HWND item = ::GetDlgItem(m_hWnd, p.id))
            ::MoveWindow(item, p.x, p.y, p.w, p.h, TRUE);

    m_stcTitle.SubclassDlgItem(IDC_PROMPT_TITLE, this);
    m_stcTitle.SetFontBold();
    m_stcTitle.SetAlignLeft();
    m_stcTitle.SetTextColor(0);
    m_stcMessage.SubclassDlgItem(IDC_PROMPT_MESSAGE, this);
    m_stcMessage.SetWrapCentered();
    m_stcTitle.SetWindowText(m_strTitle);
    m_stcMessage.SetWindowText(m_strMessage);

    const COLORREF red = RGB(255, 0, 0);
    m_btnClose.SetBitmapResource(IDB_PROMPT_CLOSE_HOT, red, IDB_PROMPT_CLOSE, red);
    m_btnOK.SetBitmapResource(IDB_PROMPT_BUTTON_HOT, red, IDB_PROMPT_BUTTON, red);
    m_btnCancel.SetBitmapResource(IDB_PROMPT_BUTTON_HOT, red, IDB_PROMPT_BUTTON, red);
    for (CImageButton* b : {&m_btnCancel, &m_btnOK, &m_btnClose}) {
        b->SetTransparent(TRUE);
        if (HFONT ui = SlateGetUIFont())
            b->SendMessage(WM_SETFONT, (WPARAM)ui, TRUE);
    }
    // The close box lies inside the title's rectangle: on top, so that a
    // click there reaches it.
    ::SetWindowPos(m_btnClose.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    ::ReleaseCapture();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow();

    SetTimer(TIMER_SHOW, 10, NULL);
    if (m_nSeconds > 0)
        SetTimer(TIMER_COUNTDOWN, 1000, NULL);

    switch (m_nButtonSet) {
    case 0:
        m_btnOK.SetWindowText(LoadLangText("CTRLS_POPOK").c_str());
        m_btnOK.MoveWindow(100, 74, 55, 22);
        m_btnCancel.ShowWindow(SW_HIDE);
        break;
    case 1:
        m_btnOK.SetWindowText(LoadLangText("CTRLS_POPOK").c_str());
        m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL").c_str());
        break;
    case 2:
        m_btnOK.SetWindowText(LoadLangText("CTRLS_POPYES").c_str());
        m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPNO").c_str());
        break;
    }
    return TRUE;
}

void CPromptDlg::OnTimer(UINT_PTR id)
{
    if (id == TIMER_SHOW) {
        if (!m_bShown) {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            m_bShown = TRUE;
        } else {
            KillTimer(TIMER_SHOW);
        }
    } else if (id == TIMER_COUNTDOWN && m_nSeconds > 0) {
        if (--m_nSeconds == 0) {
            KillTimer(TIMER_COUNTDOWN);
            OnOK();
        }
    }
    Default();
}

void CPromptDlg::OnShowWindow(BOOL show, UINT)
{
    Default();
    if (show)
        m_bShown = TRUE;
}

void CPromptDlg::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}

BOOL CPromptDlg::OnEraseBkgnd(CDC* dc)
{
    return BlitSkinBackground(dc, (HBITMAP)m_bmpBack.GetSafeHandle());
}

LRESULT CPromptDlg::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, Default());
}

void CPromptDlg::OnCloseButton()
{
    OnCancel();
}
