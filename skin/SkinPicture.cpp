#include "SkinPicture.h"

#include <vector>

CSkinPicture::~CSkinPicture() {
  if (m_pPicture) m_pPicture->Release();
}

BOOL CSkinPicture::Load(LPCTSTR lpszFileName) {
  if (!lpszFileName) return FALSE;
  CString path;
  if (strchr(lpszFileName, ':') || lpszFileName[0] == '/') {
    path = lpszFileName;
  } else {
    char module[4096] = {}, drive[_MAX_DRIVE] = {}, dir[4096] = {};
    ::GetModuleFileName(NULL, module, sizeof module);
    _splitpath(module, drive, dir, NULL, NULL);
    path.Format("%s%sskins\\%s", drive, dir, lpszFileName);
  }
  if (m_pPicture) {
    m_pPicture->Release();
    m_pPicture = NULL;
  }
  int n = ::MultiByteToWideChar(CP_ACP, 0, path, -1, NULL, 0);
  if (n <= 0) return FALSE;
  std::vector<WCHAR> wide(n);
  ::MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
  if (FAILED(::OleLoadPicturePath(wide.data(), NULL, 0, 0, IID_IPicture, (LPVOID*)&m_pPicture))) m_pPicture = NULL;
  return m_pPicture != NULL;
}

void CSkinPicture::Render(CDC* pDC, const CRect& rect) {
  if (!m_pPicture) {
    pDC->FillSolidRect(&rect, RGB(0, 0, 0));
    return;
  }
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  m_pPicture->get_Width(&width);
  m_pPicture->get_Height(&height);
  m_pPicture->Render(pDC->m_hDC, rect.left, rect.top, rect.Width(), rect.Height(), 0, height, width, -height, NULL);
}
