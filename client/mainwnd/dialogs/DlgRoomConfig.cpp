#include "DlgRoomConfig.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "MnFrm.h"
#include "RelayRecords.h"
#include "SkinWindow.h"
#include "restable.h"

#include <cstring>

namespace {

void SkinButtonFaces(CImageButton& b, const char* hover, const char* normal)
{
    b.SetBitmaps(LoadSkinBitmap(hover), RGB(255, 0, 0), LoadSkinBitmap(normal), RGB(255, 0, 0));
}

void SkinButtonLook(CImageButton& b)
{
    b.SetTransparent(TRUE);
    if (g_fontUI.m_hObject)
        b.SetFont(&g_fontUI);
}

void SkinButton(CImageButton& b, const char* hover, const char* normal)
{
    SkinButtonFaces(b, hover, normal);
    SkinButtonLook(b);
}

// The six ini keys and column headings, in column order.
const char* const kKeys[6] = {"RoomName%d", "RoomIP%d", "RoomID%d", "UserName%d", "UserPassw%d", "PromptMsg%d"};
const char* const kHeadings[6] = {"CTRLS_RTCONFERNAME",  "CTRLS_RTCONFERIP",    "CTRLS_RTCONFERID",
                                  "CTRLS_RTCONFERUSER",  "CTRLS_RTCONFERPASSW", "CTRLS_RTCONFERPROMPT"};
const int kWidths[6] = {75, 68, 67, 60, 45, 60};
// Edit limits: each value fits its record field with its zero.
const int kLimits[6] = {63, 255, 63, 63, 63, 255};
const int kLabelIds[6] = {2017, 2018, 2024, 2025, 2021, 2026};
const char* const kMasked = "***";

const DLGITEMDEF kConfigItems[] = {
    {"Static", "", IDC_ROOM_TITLE, SS_LEFT, 0, 7, 7, 133, 14},
    {WC_LISTVIEW, "", IDC_ROOM_LIST, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 7, 24, 253, 153},
    {"Button", "Add", IDC_ROOM_ADD, BS_PUSHBUTTON | WS_TABSTOP, 0, 73, 183, 37, 15},
    {"Button", "Edit", IDC_ROOM_EDIT, BS_PUSHBUTTON | WS_TABSTOP, 0, 113, 183, 37, 15},
    {"Button", "Delete", IDC_ROOM_DELETE, BS_PUSHBUTTON | WS_TABSTOP, 0, 153, 183, 37, 15},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 220, 183, 37, 15},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON, 0, 180, 183, 37, 15},  // hidden
    {"Button", "", IDC_ROOM_CLOSE, BS_PUSHBUTTON, 0, 245, 3, 13, 13},
};
const DLGDEF kConfig = {WS_POPUP | DS_SETFONT, 0, 0, 0, 267, 200, "", "宋体", 9, kConfigItems,
                        int(sizeof kConfigItems / sizeof kConfigItems[0]), nullptr};

const DLGITEMDEF kEditItems[] = {
    {"Static", "", IDC_ROOM_TITLE, SS_LEFT, 0, 7, 3, 100, 13},
    {"Static", "", 2017, SS_RIGHT, 0, 0, 23, 67, 13},
    {"Static", "", 2018, SS_RIGHT, 0, 0, 40, 67, 13},
    {"Static", "", 2024, SS_RIGHT, 0, 0, 57, 67, 13},
    {"Static", "", 2025, SS_RIGHT, 0, 0, 73, 67, 13},
    {"Static", "", 2021, SS_RIGHT, 0, 0, 90, 67, 13},
    {"Static", "", 2026, SS_RIGHT, 0, 0, 107, 67, 13},
    {"Edit", "", 1059, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 73, 23, 113, 13},
    {"Edit", "", 1060, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 73, 40, 113, 13},
    {"Edit", "", 1061, ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, 0, 73, 57, 113, 13},
    {"Edit", "", 1062, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 73, 73, 113, 13},
    {"Edit", "", 1063, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 0, 73, 90, 113, 13},
    {"Edit", "", 1064, ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP, 0, 73, 107, 113, 27},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 117, 137, 37, 13},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 137, 37, 13},
    {"Button", "", IDC_ROOM_CLOSE, BS_PUSHBUTTON, 0, 187, 3, 13, 13},
};
const DLGDEF kEdit = {WS_POPUP | DS_SETFONT, 0, 0, 0, 207, 153, "", "宋体", 9, kEditItems,
                      int(sizeof kEditItems / sizeof kEditItems[0]), nullptr};

void CutInto(char* field, size_t width, const CString& text)
{
    memset(field, 0, width);
    size_t n = size_t(text.GetLength());
    if (n > width - 1)
        n = width - 1;
    memcpy(field, (const char*)text, n);
}

}  // namespace

void RegisterRoomConfigResources()
{
    static ResourceTable table;
    static const bool done = [] {
        table.Dialog(IDD_ROOM_CONFIG, kConfig).Dialog(IDD_ROOM_EDIT, kEdit);
        return true;
    }();
    (void)done;
}

void FillTransferRecord(const RoomPreset& p, ST_TRANSFER_CONF* r)
{
    CutInto(r->RoomName, sizeof r->RoomName, p[0]);
    CutInto(r->RoomIP, sizeof r->RoomIP, p[1]);
    CutInto(r->RoomID, sizeof r->RoomID, p[2]);
    CutInto(r->UserName, sizeof r->UserName, p[3]);
    CutInto(r->UserPassw, sizeof r->UserPassw, p[4]);
    CutInto(r->PromptMsg, sizeof r->PromptMsg, p[5]);
}

static RoomPreset PresetOf(const ST_TRANSFER_CONF* r)
{
    auto text = [](const char* f, size_t w) { return CString(std::string(f, strnlen(f, w)).c_str()); };
    return {text(r->RoomName, sizeof r->RoomName),   text(r->RoomIP, sizeof r->RoomIP),
            text(r->RoomID, sizeof r->RoomID),       text(r->UserName, sizeof r->UserName),
            text(r->UserPassw, sizeof r->UserPassw), text(r->PromptMsg, sizeof r->PromptMsg)};
}

// ---- the edit dialog ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgRoomEdit, CDialog)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_COMMAND(IDC_ROOM_CLOSE, OnClose)
END_MESSAGE_MAP()

CDlgRoomEdit::CDlgRoomEdit(CWnd* pParent) : CDialog(IDD_ROOM_EDIT, pParent)
{
    RegisterRoomConfigResources();
}

CDlgRoomEdit::~CDlgRoomEdit()
{
    for (CString& s : m_strings)
        s.Empty();
    if (m_hBackground)
        ::DeleteObject(m_hBackground);
}

void CDlgRoomEdit::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 6; i++) {
        DDX_Control(pDX, 1064 - i, m_edits[i]);
        DDX_Text(pDX, 1059 + i, m_strings[size_t(i)]);
    }
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, IDC_ROOM_CLOSE, m_btnClose);
}

BOOL CDlgRoomEdit::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int i = 0; i < 6; i++)
        if (CWnd* e = GetDlgItem(1059 + i)) {
            e->SendMessage(EM_LIMITTEXT, WPARAM(kLimits[i]));
            if (g_fontUI.m_hObject)
                e->SetFont(&g_fontUI);
        }
    SkinButton(m_btnClose, "skins\\ZelBG\\closeOn.bmp", "skins\\ZelBG\\close.bmp");
    SkinButton(m_btnOK, "skins\\ZelBG\\Zel_NON.bmp", "skins\\ZelBG\\Zel_NM.bmp");
    SkinButton(m_btnCancel, "skins\\ZelBG\\Zel_NON.bmp", "skins\\ZelBG\\Zel_NM.bmp");
    m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_D.bmp");
    SetWindowPos(nullptr, 0, 0, 310, 230, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowRgn(::CreateRoundRectRgn(0, 0, 311, 231, 15, 15), TRUE);
    m_stcTitle.SubclassDlgItem(IDC_ROOM_TITLE, this);
    m_stcTitle.SetFontBold();
    m_stcTitle.SetAlignLeft();
    m_stcTitle.SetTextColor(RGB(0, 0, 0));
    for (int i = 0; i < 6; i++)
        m_stcLabels[i].SubclassDlgItem(kLabelIds[i], this);
    GetDlgItem(IDC_ROOM_TITLE)->MoveWindow(10, 5, 150, 20);
    for (int i = 0; i < 6; i++) {
        const int y = 35 + 25 * i;
        GetDlgItem(kLabelIds[i])->MoveWindow(0, y, 100, 20);
        GetDlgItem(1059 + i)->MoveWindow(110, y, 170, i == 5 ? 40 : 20);
    }
    m_btnClose.MoveWindow(280, 5, 20, 19);
    m_btnOK.MoveWindow(175, 205, 55, 19);
    m_btnCancel.MoveWindow(235, 205, 55, 19);
    m_stcTitle.SetWindowText(LoadLangText(m_nMode == 1   ? "CTRLS_RTADDTITLE1"
                                          : m_nMode == 2 ? "CTRLS_RTADDTITLE2"
                                                         : "CTRLS_RTADDTITLE3"));
    if (m_nMode != 1)
        UpdateData(FALSE);
    for (int i = 0; i < 6; i++)
        m_stcLabels[i].SetWindowText(LoadLangText(kHeadings[i]) + ":");
    m_btnOK.SetWindowText(LoadLangText("CTRLS_POPOK"));
    m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
    SetTimer(101, 10, nullptr);
    return TRUE;
}

void CDlgRoomEdit::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The owner is the preset dialog that opened this one.
    CWnd* owner = m_pParentWnd ? m_pParentWnd : GetParent();
    if (owner && (m_strings[0].IsEmpty() || m_strings[1].IsEmpty() || m_strings[2].IsEmpty())) {
        RunMainPrompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_RTADDTITLE4"), 0, 0, AfxGetMainWnd());
        return;
    }
    ST_TRANSFER_CONF rec;
    FillTransferRecord(m_strings, &rec);
    auto* presets = dynamic_cast<CDlgRoomConfig*>(owner);
    if (m_nMode == 1 && presets)
        presets->AddPreset(&rec);
    else if (m_nMode == 2 && presets)
        presets->UpdatePreset(&rec);
    else if (m_nMode == 3 && (m_nTargetUser & 0xFFFF) && g_pMainFrm && !g_pMainFrm->m_hasRelease)
        TransmitRecord(*g_pMainFrm, WORD(m_nTargetUser), rec);
    memset(&rec, 0, sizeof rec);
    EndDialog(IDOK);
}

void CDlgRoomEdit::OnClose()
{
    OnCancel();
}

void CDlgRoomEdit::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow)
        m_bShown = 1;
}

void CDlgRoomEdit::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == 101) {
        if (m_bShown) {
            KillTimer(101);
        } else {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            m_bShown = 1;
        }
    }
    CDialog::OnTimer(nIDEvent);
}

BOOL CDlgRoomEdit::OnEraseBkgnd(CDC* pDC)
{
    return BlitSkinBackground(pDC, m_hBackground);
}

LRESULT CDlgRoomEdit::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, CDialog::OnNcHitTest(point));
}

// ---- the preset dialog -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgRoomConfig, CDialog)
ON_BN_CLICKED(IDC_ROOM_ADD, OnAdd)
ON_BN_CLICKED(IDC_ROOM_EDIT, OnEdit)
ON_BN_CLICKED(IDC_ROOM_DELETE, OnDelete)
ON_BN_CLICKED(IDC_ROOM_CLOSE, OnCloseButton)
ON_NOTIFY(NM_CLICK, IDC_ROOM_LIST, OnClick)
ON_NOTIFY(NM_DBLCLK, IDC_ROOM_LIST, OnDblClk)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgRoomConfig::CDlgRoomConfig(CWnd* pParent) : CDialog(IDD_ROOM_CONFIG, pParent)
{
    RegisterRoomConfigResources();
}

CDlgRoomConfig::~CDlgRoomConfig()
{
    if (m_hBackground)
        ::DeleteObject(m_hBackground);
}

void CDlgRoomConfig::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ROOM_EDIT, m_btnEdit);
    DDX_Control(pDX, IDC_ROOM_CLOSE, m_btnClose);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_ROOM_LIST, m_list);
    DDX_Control(pDX, IDC_ROOM_DELETE, m_btnDelete);
    DDX_Control(pDX, IDC_ROOM_ADD, m_btnAdd);
}

BOOL CDlgRoomConfig::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The skin bitmaps wait for the first show (LoadSkins): the dialog is made
    // hidden with the main window and most sessions never open it.
    for (CImageButton* b : {&m_btnClose, &m_btnOK, &m_btnCancel, &m_btnAdd, &m_btnDelete, &m_btnEdit})
        SkinButtonLook(*b);
    m_btnCancel.ShowWindow(SW_HIDE);
    SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowRgn(::CreateRoundRectRgn(0, 0, 401, 301, 15, 15), TRUE);
    m_stcTitle.SubclassDlgItem(IDC_ROOM_TITLE, this);
    m_stcTitle.SetFontBold();
    m_stcTitle.SetAlignLeft();
    m_stcTitle.SetTextColor(RGB(0, 0, 0));
    m_stcTitle.MoveWindow(11, 11, 200, 21);
    m_btnClose.MoveWindow(368, 5, 20, 20);
    m_list.MoveWindow(10, 36, 380, 230);
    m_btnAdd.MoveWindow(110, 275, 55, 22);
    m_btnEdit.MoveWindow(170, 275, 55, 22);
    m_btnDelete.MoveWindow(230, 275, 55, 22);
    m_btnOK.MoveWindow(330, 275, 55, 22);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 6; i++)
        m_list.InsertColumn(i, LoadLangText(kHeadings[i]), i == 0 ? LVCFMT_LEFT : LVCFMT_CENTER, kWidths[i]);
    LoadTexts();
    LoadPresets();
    return TRUE;
}

void CDlgRoomConfig::LoadTexts()
{
    if (!m_hWnd)
        return;
    m_stcTitle.SetWindowText(LoadLangText("CTRLS_RTTITLE"));
    m_btnAdd.SetWindowText(LoadLangText("CTRLS_RTADD"));
    m_btnEdit.SetWindowText(LoadLangText("CTRLS_RTEDIT"));
    m_btnDelete.SetWindowText(LoadLangText("CTRLS_RTDEL"));
    m_btnOK.SetWindowText(LoadLangText("CTRLS_HIDE"));
    m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
    for (int i = 0; i < 6; i++) {
        CString heading = LoadLangText(kHeadings[i]);
        LVCOLUMN col = {};
        col.mask = LVCF_TEXT;
        col.pszText = const_cast<char*>((const char*)heading);
        m_list.SetColumn(i, &col);
    }
}

void CDlgRoomConfig::ShowRow(int nRow)
{
    const RoomPreset& p = m_presets[size_t(nRow)];
    if (nRow >= m_list.GetItemCount())
        m_list.InsertItem(nRow, p[0]);
    m_list.SetItemText(nRow, 0, p[0]);
    for (int c = 1; c < 6; c++)
        m_list.SetItemText(nRow, c, c == 4 && !p[4].IsEmpty() ? CString(kMasked) : p[size_t(c)]);
}

void CDlgRoomConfig::LoadPresets()
{
    m_presets.clear();
    if (m_list.m_hWnd)
        m_list.DeleteAllItems();
    int count = int(GetPrivateProfileInt("RoomConfig", "RoomCount", 0, g_strMainIni));
    if (count <= 0)
        return;
    // The menus serve ten presets: more are not read.
    if (count > ROOM_PRESETS_MAX) {
        WriteLog("[RoomConfig] RoomCount %d: the first %d presets are read\n", count, ROOM_PRESETS_MAX);
        count = ROOM_PRESETS_MAX;
    }
    for (int i = 0; i < count; i++) {
        RoomPreset p;
        for (int c = 0; c < 6; c++) {
            char key[32], value[257] = {};
            snprintf(key, sizeof key, kKeys[c], i);
            GetPrivateProfileString("RoomConfig", key, "", value, sizeof value, g_strMainIni);
            p[size_t(c)] = value;
            memset(value, 0, sizeof value);
        }
        m_presets.push_back(p);
        if (m_list.m_hWnd)
            ShowRow(i);
    }
}

void CDlgRoomConfig::SavePresets()
{
    // An emptied list is saved too, so that deleted presets stay deleted.
    char number[16];
    snprintf(number, sizeof number, "%d", int(m_presets.size()));
    WritePrivateProfileString("RoomConfig", "RoomCount", number, g_strMainIni);
    for (size_t i = 0; i < m_presets.size(); i++)
        for (int c = 0; c < 6; c++) {
            char key[32];
            snprintf(key, sizeof key, kKeys[c], int(i));
            WritePrivateProfileString("RoomConfig", key, m_presets[i][size_t(c)], g_strMainIni);
        }
}

CString CDlgRoomConfig::GetPresetName(int nRow)
{
    if (nRow < 0 || nRow >= int(m_presets.size()))
        return CString();
    return m_presets[size_t(nRow)][0].Left(64);
}

int CDlgRoomConfig::SelectedRow() const
{
    if (!m_list.m_hWnd)
        return -1;
    int row = -1;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        row = i;
    return row;
}

void CDlgRoomConfig::AddPreset(const ST_TRANSFER_CONF* pRecord)
{
    if (!pRecord || m_presets.size() >= ROOM_PRESETS_MAX)
        return;
    m_presets.push_back(PresetOf(pRecord));
    if (m_list.m_hWnd)
        ShowRow(int(m_presets.size()) - 1);
}

void CDlgRoomConfig::UpdatePreset(const ST_TRANSFER_CONF* pRecord)
{
    const int row = SelectedRow();
    if (!pRecord || row < 0 || row >= int(m_presets.size()))
        return;
    m_presets[size_t(row)] = PresetOf(pRecord);
    ShowRow(row);
}

void CDlgRoomConfig::OnAdd()
{
    CDlgRoomEdit dlg(this);
    dlg.m_nMode = 1;
    RunMainDialog(dlg);
}

void CDlgRoomConfig::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0 || row >= int(m_presets.size()))
        return;
    CDlgRoomEdit dlg(this);
    dlg.m_nMode = 2;
    dlg.m_strings = m_presets[size_t(row)];
    RunMainDialog(dlg);
}

void CDlgRoomConfig::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0 || row >= int(m_presets.size()))
        return;
    m_presets.erase(m_presets.begin() + row);
    m_list.DeleteItem(row);
}

void CDlgRoomConfig::TransferUser(WORD wUserID, int nRow)
{
    if (nRow < 0 || nRow >= int(m_presets.size()))
        return;
    CDlgRoomEdit dlg(this);
    dlg.m_nMode = 3;
    dlg.m_nTargetUser = wUserID;
    dlg.m_strings = m_presets[size_t(nRow)];
    if (dlg.m_strings[3].IsEmpty() && g_pMainFrm && g_pMainFrm->m_pUserList) {
        char name[256] = {};
        g_pMainFrm->m_pUserList->GetUserName(WORD(wUserID & ~3), name, sizeof name);
        dlg.m_strings[3] = name;
    }
    RunMainDialog(dlg);
}

void CDlgRoomConfig::OnClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
}

void CDlgRoomConfig::OnDblClk(NMHDR*, LRESULT* pResult)
{
    OnEdit();
    *pResult = 0;
}

void CDlgRoomConfig::OnDestroy()
{
    SavePresets();
    CDialog::OnDestroy();
}

void CDlgRoomConfig::LoadSkins()
{
    if (m_bSkinsLoaded)
        return;
    m_bSkinsLoaded = true;
    SkinButtonFaces(m_btnClose, "skins\\ZelBG\\closeOn.bmp", "skins\\ZelBG\\close.bmp");
    for (CImageButton* b : {&m_btnOK, &m_btnCancel, &m_btnAdd, &m_btnDelete, &m_btnEdit})
        SkinButtonFaces(*b, "skins\\ZelBG\\Zel_NON.bmp", "skins\\ZelBG\\Zel_NM.bmp");
    m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_R.bmp");
}

void CDlgRoomConfig::OnShowWindow(BOOL bShow, UINT nStatus)
{
    if (bShow)
        LoadSkins();
    CDialog::OnShowWindow(bShow, nStatus);
}

BOOL CDlgRoomConfig::OnEraseBkgnd(CDC* pDC)
{
    LoadSkins();  // shown without a show message
    return BlitSkinBackground(pDC, m_hBackground);
}

LRESULT CDlgRoomConfig::OnNcHitTest(CPoint point)
{
    return DragByBody(this, point, CDialog::OnNcHitTest(point));
}
