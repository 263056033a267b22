// One picture (BMP, JPEG, PNG, GIF: whatever the system picture loader
// reads), by default from the "skins" folder of the program's own folder,
// drawn stretched into a rectangle.
#pragma once

#include "afxwin.h"
#include "olectl.h"

class CSkinPicture {
 public:
  CSkinPicture() = default;
  virtual ~CSkinPicture();
  CSkinPicture(const CSkinPicture&) = delete;
  CSkinPicture& operator=(const CSkinPicture&) = delete;

  // A name with a colon (a drive) or a leading "/" is a full path; any other
  // name is looked up in "skins\" of the program's folder, whatever the
  // working folder. The picture held before is released first; FALSE when
  // nothing could be loaded (then no picture is held).
  BOOL Load(LPCTSTR lpszFileName);
  // The whole picture, upright and stretched to rect; black without one.
  void Render(CDC* pDC, const CRect& rect);

 private:
  IPicture* m_pPicture = NULL;
};
