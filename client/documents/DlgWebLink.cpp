#include "DlgWebLink.h"

#include "AppGlobals.h"
#include "DocShareTree.h"
#include "DocumentResources.h"

CDlgWebLink::CDlgWebLink(CWnd* pParent) : CDialog(IDD_WEB_LINK, pParent) { RegisterDocumentResources(); }

BOOL CDlgWebLink::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_WEB_LINK);
  SendDlgItemMessage(IDC_WL_ADDRESS, EM_LIMITTEXT, WEB_LINK_MAX, 0);
  return TRUE;
}

void CDlgWebLink::OnOK() {
  char text[WEB_LINK_MAX + 1] = {};
  ::GetDlgItemText(m_hWnd, IDC_WL_ADDRESS, text, int(sizeof text));
  m_strAddress = text;
  if (m_hOwner) ::PostMessage(m_hOwner, WM_DOC_ADDLINK, 0, 0);
  ShowWindow(SW_HIDE);
}

void CDlgWebLink::OnCancel() { ShowWindow(SW_HIDE); }
