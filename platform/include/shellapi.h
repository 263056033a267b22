// Shell tray icons: a stand-in that records what the program asks for and
// shows nothing (the state is readable through platform_test.h).
#pragma once

#include "windows.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
#define NIIF_NONE 0x00000000
#define NIIF_INFO 0x00000001
#define NIIF_WARNING 0x00000002
#define NIIF_ERROR 0x00000003

typedef struct _NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
} NOTIFYICONDATAA, NOTIFYICONDATA, *PNOTIFYICONDATAA, *PNOTIFYICONDATA;

BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);

// Files dropped on a window (from the screen's file drops): a window that
// accepts files (or the nearest such parent of the window under the drop)
// gets WM_DROPFILES with an HDROP, which it reads and frees.
void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Otherwise the length of the
// file's path (ANSI code page) without its NUL; with a buffer, as much of it
// as fits (NUL-terminated).
UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
#define DragQueryFile DragQueryFileA
BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT pt);
void WINAPI DragFinish(HDROP drop);
#define Shell_NotifyIcon Shell_NotifyIconA

// ShellExecute: the verb "print" hands the file to the user's default
// printer's companion program (the driver path of the printer's driver in
// the per-user printer table, a program in the program folder), started
// from an argument vector {companion, file} in its own process group. No
// other verb is served here. Above 32 when started; SE_ERR_NOASSOC when
// there is no default printer or companion, SE_ERR_FNF when the file is missing.
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);
#define ShellExecute ShellExecuteA
