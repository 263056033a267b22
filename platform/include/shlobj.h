// Folder choice of the shell: SHBrowseForFolder over the dialog manager. The
// item list it returns is the chosen folder's path; free it with ILFree.
#pragma once

#include "windows.h"

typedef struct _ITEMIDLIST ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH bytes: the chosen folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, BROWSEINFO, *LPBROWSEINFOA, *LPBROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_DONTGOBELOWDOMAIN 0x0002
#define BIF_EDITBOX 0x0010
#define BIF_NEWDIALOGSTYLE 0x0040
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSELECTIONA (WM_USER + 102)

// The folder dialog's list of sub-folders and its path text.
#define IDC_BROWSE_LIST 0x3741
#define IDC_BROWSE_PATH 0x3742

LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi);
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path);  // path: MAX_PATH bytes
void WINAPI ILFree(LPITEMIDLIST pidl);
#define SHBrowseForFolder SHBrowseForFolderA
#define SHGetPathFromIDList SHGetPathFromIDListA
