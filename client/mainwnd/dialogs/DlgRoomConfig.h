// The room-transfer presets (dialog 390) and the dialog that adds, edits or
// sends one (dialog 391). At most ten presets: name, server, room id, user
// name, password, prompt, kept in [RoomConfig] of the main ini, read once
// when the dialog is created and written back when it is destroyed. The
// list shows the password column masked; the password stays in the
// owner-only main ini.
#pragma once

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxcmn.h"
#include "afxwin.h"
#include "SharingPanels.h"

#include <array>
#include <vector>

#define IDD_ROOM_CONFIG 390
#define IDD_ROOM_EDIT 391
#define IDC_ROOM_ADD 1108
#define IDC_ROOM_EDIT 1109
#define IDC_ROOM_DELETE 1110
#define IDC_ROOM_LIST 1116
#define IDC_ROOM_CLOSE 1118
#define IDC_ROOM_TITLE 2033
#define ROOM_PRESETS_MAX 10

struct ST_TRANSFER_CONF;

// One preset's six texts: name, server, room id, user name, password, prompt.
using RoomPreset = std::array<CString, 6>;
// The transfer record of a preset, each text cut to its field with its zero.
void FillTransferRecord(const RoomPreset& preset, ST_TRANSFER_CONF* pRecord);

class CDlgRoomEdit : public CDialog {
public:
    CDlgRoomEdit(CWnd* pParent = nullptr);
    ~CDlgRoomEdit() override;

    CEdit m_edits[6];  // 1064, 1063, 1062, 1061, 1060, 1059
    CImageButton m_btnOK, m_btnCancel, m_btnClose;
    RoomPreset m_strings;  // name, server, room id, user name, password, prompt
    CTransparentStatic m_stcTitle, m_stcLabels[6];
    HBITMAP m_hBackground = nullptr;
    int m_nMode = -1;  // 1 add, 2 edit, 3 transfer
    int m_nTargetUser = 0;
    int m_bShown = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};

class CDlgRoomConfig : public CDialog, public IRoomConfig {
public:
    CDlgRoomConfig(CWnd* pParent = nullptr);
    ~CDlgRoomConfig() override;

    CWnd* GetWnd() override { return this; }
    BOOL HasPresets() override { return !m_presets.empty(); }
    int GetPresetCount() override { return int(m_presets.size()); }
    CString GetPresetName(int nRow) override;
    void TransferUser(WORD wUserID, int nRow) override;
    void LoadTexts() override;

    void LoadPresets();
    void SavePresets();
    void AddPreset(const ST_TRANSFER_CONF* pRecord);
    void UpdatePreset(const ST_TRANSFER_CONF* pRecord);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    // The selected row with the highest index, -1 when none.
    int SelectedRow() const;

    CImageButton m_btnEdit, m_btnClose, m_btnCancel, m_btnOK, m_btnDelete, m_btnAdd;
    CListCtrl m_list;
    CTransparentStatic m_stcTitle;
    HBITMAP m_hBackground = nullptr;
    std::vector<RoomPreset> m_presets;
    // The buttons' faces and the background, loaded at the first show.
    void LoadSkins();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override { ShowWindow(SW_HIDE); }
    void OnCancel() override { ShowWindow(SW_HIDE); }
    afx_msg void OnCloseButton() { ShowWindow(SW_HIDE); }
    afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void ShowRow(int nRow);
    bool m_bSkinsLoaded = false;
};

void RegisterRoomConfigResources();
