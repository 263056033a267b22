// Dialog classes of the class library: the common dialogs (file open and
// save, colour). The platform has no font dialog, so there is no
// CFontDialog.
#pragma once
#include "afxext.h"
#include "commdlg.h"

class CCommonDialog : public CDialog {
  DECLARE_DYNAMIC(CCommonDialog)
 public:
  explicit CCommonDialog(CWnd* pParentWnd) : CDialog((LPCTSTR)NULL, pParentWnd) {}

 protected:
  HWND OwnerWindow() const;
};

// File open (bOpenFileDialog) or save. The filter is MFC's
// "Text files (*.txt)|*.txt|All files (*.*)|*.*||" form.
class CFileDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = NULL, LPCTSTR lpszFileName = NULL,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = NULL,
                       CWnd* pParentWnd = NULL);
  INT_PTR DoModal() override;
  CString GetPathName() const { return m_szFileName; }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;

  OPENFILENAME m_ofn;

 protected:
  BOOL m_bOpenFileDialog;
  CString m_strFilter;  // the filter with NULs between its parts
  CString m_strDefExt;
  char m_szFileName[MAX_PATH] = {};
  char m_szFileTitle[MAX_PATH] = {};
};

// A colour choice. The result is the chosen colour after OK and the initial
// colour after Cancel.
class CColorDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CColorDialog)
 public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = NULL);
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }
  void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }
  static COLORREF* PASCAL GetSavedCustomColors();

  CHOOSECOLOR m_cc;
};
