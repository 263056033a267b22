#include "DlgChairPassword.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "MainResources.h"
#include "MnFrm.h"
#include "SkinWindow.h"

#include <cstring>

namespace {
void WipeString(CString& s)
{
    if (!s.IsEmpty()) {
        char* p = s.GetBuffer(s.GetLength());
        volatile char* v = p;
        for (int i = 0; i < s.GetLength(); i++)
            v[i] = 0;
        s.ReleaseBuffer(0);
    }
    s.Empty();
}
}  // namespace

BEGIN_MESSAGE_MAP(CDlgChairPassword, CDialog)
ON_COMMAND(IDC_CHAIR_PASSWORD_CLOSE, OnCloseButton)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgChairPassword::CDlgChairPassword(CWnd* pParent) : CDialog(IDD_CHAIR_PASSWORD, pParent)
{
    RegisterMainResources();
}

CDlgChairPassword::~CDlgChairPassword()
{
    WipePassword();
    if (m_hBackground)
        ::DeleteObject(m_hBackground);
}

void CDlgChairPassword::WipePassword()
{
    WipeString(m_strPassword);
    if (m_hWnd)
        if (CWnd* edit = GetDlgItem(IDC_CHAIR_PASSWORD_EDIT))
            edit->SetWindowText("");
}

void CDlgChairPassword::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CHAIR_PASSWORD_EDIT, m_strPassword);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_CHAIR_PASSWORD_CLOSE, m_btnClose);
}

BOOL CDlgChairPassword::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadDlgLangText(this, IDD_CHAIR_PASSWORD);
    if (CWnd* edit = GetDlgItem(IDC_CHAIR_PASSWORD_EDIT); edit && g_fontUI.m_hObject)
        edit->SendMessage(WM_SETFONT, WPARAM(g_fontUI.m_hObject), TRUE);
    m_stcLabel.SubclassDlgItem(IDC_CHAIR_PASSWORD_LABEL, this);
    m_stcTitle.SubclassDlgItem(IDC_CHAIR_PASSWORD_TITLE, this);
    m_stcTitle.SetFontBold();
    m_stcTitle.SetAlignLeft();
    m_stcTitle.SetTextColor(RGB(0, 0, 0));

    m_btnClose.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp"), RGB(255, 0, 0),
                          LoadSkinBitmap("skins\\ZelBG\\close.bmp"), RGB(255, 0, 0));
    m_btnOK.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), RGB(255, 0, 0),
                       LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"), RGB(255, 0, 0));
    m_btnCancel.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), RGB(255, 0, 0),
                           LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"), RGB(255, 0, 0));
    for (CImageButton* b : {&m_btnClose, &m_btnOK, &m_btnCancel}) {
        b->SetTransparent(TRUE);
        if (g_fontUI.m_hObject)
            b->SetFont(&g_fontUI);
    }
    m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_PWD.bmp");

    SetWindowPos(nullptr, 0, 0, 333, 113, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowRgn(::CreateRoundRectRgn(0, 0, 334, 114, 15, 15), TRUE);
    static const struct {
        int id, x, y, w, h;
    } places[] = {
        {IDC_CHAIR_PASSWORD_TITLE, 6, 8, 105, 21}, {IDC_CHAIR_PASSWORD_LABEL, 2, 51, 140, 21},
        {IDC_CHAIR_PASSWORD_EDIT, 145, 47, 150, 21}, {IDOK, 190, 88, 55, 22},
        {IDCANCEL, 260, 88, 55, 22},               {IDC_CHAIR_PASSWORD_CLOSE, 306, 5, 20, 20},
    };
    for (const auto& p : places)
        if (CWnd* w = GetDlgItem(p.id))
            w->MoveWindow(p.x, p.y, p.w, p.h, TRUE);
    SetTimer(CHAIR_PASSWORD_SHOW_TIMER, 10, nullptr);
    return TRUE;
}

void CDlgChairPassword::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == CHAIR_PASSWORD_SHOW_TIMER) {
        if (m_bShown) {
            KillTimer(CHAIR_PASSWORD_SHOW_TIMER);
        } else {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            m_bShown = TRUE;
        }
    }
    CDialog::OnTimer(nIDEvent);
}

void CDlgChairPassword::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow)
        m_bShown = TRUE;
}

void CDlgChairPassword::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const char* key = m_strPassword.IsEmpty()                          ? "CTRLS_MES19"
                      : m_strPassword.GetLength() > CHAIR_PASSWORD_MAX ? "CTRLS_MES20"
                                                                       : nullptr;
    if (key) {
        RunMainPrompt(LoadLangText("CTRLS_Zel"), LoadLangText(key), 0, 0, AfxGetMainWnd());
        return;
    }
    CDialog::OnOK();
}

void CDlgChairPassword::OnCloseButton()
{
    CDialog::OnCancel();
}

void CDlgChairPassword::OnDestroy()
{
    // The edit's copy goes with the window; the caller wipes its own.
    if (CWnd* edit = GetDlgItem(IDC_CHAIR_PASSWORD_EDIT))
        edit->SetWindowText("");
    CDialog::OnDestroy();
}

LRESULT CDlgChairPassword::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, CDialog::OnNcHitTest(point));
}

BOOL CDlgChairPassword::OnEraseBkgnd(CDC* pDC)
{
    return BlitSkinBackground(pDC, m_hBackground);
}
