// The external-link dialog (dialog 407): the user types an address that the
// document tree adds to the web list. Modeless, made once by the tree and
// hidden between uses; OK posts WM_USER+200 to the owner window.
#pragma once

#include <string>

#include "afxwin.h"

#define IDD_WEB_LINK 407
#define IDC_WL_ADDRESS 1196
#define WEB_LINK_MAX 256

class CDlgWebLink : public CDialog {
 public:
  explicit CDlgWebLink(CWnd* pParent = nullptr);
  void SetOwnerWnd(HWND hOwner) { m_hOwner = hOwner; }
  const char* GetAddress() const { return m_strAddress.c_str(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  HWND m_hOwner = nullptr;
  std::string m_strAddress;
};
