// Internals shared by the class library's sources.
#pragma once
#include <unordered_map>

#include "afxwin.h"

class CImageList;

// Temporary wrappers made by FromHandle on this thread, freed at idle.
struct AfxThreadMaps {
  ~AfxThreadMaps();
  void Free();
  std::unordered_map<HWND, CWnd*> wnds;
  std::unordered_multimap<HWND, CWnd*> typedWnds;  // FromHandleAs's, one per class
  std::unordered_map<HDC, CDC*> dcs;
  std::unordered_map<HGDIOBJ, CGdiObject*> gdis;
  std::unordered_map<HMENU, CMenu*> menus;
  std::unordered_map<HIMAGELIST, CImageList*> imageLists;
};
AfxThreadMaps& AfxGetThreadMaps();

// Runs the ON_UPDATE_COMMAND_UI handlers of pTarget for a menu about to open.
void AfxUpdateMenuPopup(CCmdTarget* pTarget, HMENU hPopup, BOOL bDisableIfNoHndler);

// Runs a message through pWnd's WindowProc as the current message.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// Attaches pWnd to the next window this thread creates (before its first
// message); Unhook answers FALSE when no window was created for it.
void AfxHookWindowCreate(CWnd* pWnd);
BOOL AfxUnhookWindowCreate();
