// Internals shared by the class library's sources.
#pragma once
#include <unordered_map>

#include "afxwin.h"

// Temporary wrappers made by FromHandle on this thread, freed at idle.
struct AfxThreadMaps {
  ~AfxThreadMaps();
  void Free();
  std::unordered_map<HWND, CWnd*> wnds;
  std::unordered_map<HDC, CDC*> dcs;
  std::unordered_map<HGDIOBJ, CGdiObject*> gdis;
};
AfxThreadMaps& AfxGetThreadMaps();

// Runs a message through pWnd's WindowProc as the current message.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
