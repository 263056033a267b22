// The serial-communications control as the camera heads use it: a hidden
// control per head that opens port COMn, takes its line settings as text
// ("9600,n,8,1", read leniently so "9600, n , 8, 1" works too), writes byte
// blocks and reports and reads what arrived. Over termios.
//
// COM1..COM4 name device files through [SerialPorts] COM1=... of the main
// ini ("Velmora.ini" in the program folder); by default /dev/ttyS0../dev/ttyS3.
// The control raises no exceptions: each property that the control would
// raise an error for returns FALSE instead.
// One thread at a time per object.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

class CMSComm {
 public:
  CMSComm() = default;
  ~CMSComm();
  CMSComm(const CMSComm&) = delete;
  CMSComm& operator=(const CMSComm&) = delete;

  // The control's window (never visible): only marks the control usable.
  BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, HWND hParent, UINT nID);
  BOOL IsCreated() const { return m_bCreated; }
  void DestroyWindow();

  BOOL SetCommPort(short nPort);  // 1..16; not while open
  short GetCommPort() const { return m_nPort; }
  BOOL SetInBufferSize(short n);
  BOOL SetOutBufferSize(short n);
  BOOL SetPortOpen(BOOL bOpen);
  BOOL GetPortOpen() const { return m_fd >= 0; }
  BOOL SetInputMode(long nMode);  // 0 text, 1 binary
  BOOL SetSettings(LPCTSTR lpszSettings);
  BOOL SetRThreshold(short n);
  BOOL SetInputLen(short n);      // 0: Input returns everything received
  BOOL SetHandshaking(long n);    // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both
  // Output: the whole block, or FALSE when the port is not open or fails.
  BOOL SetOutput(const BYTE* pData, int nLen);
  // InBufferCount: bytes received and not read yet (0 when closed).
  short GetInBufferCount() const;
  // Input: up to InputLen bytes (all with 0) of what was received.
  std::vector<BYTE> GetInput();

  // The device file of port n as the main ini maps it.
  static std::string DevicePath(int nPort);

 private:
  BOOL ApplySettings();

  BOOL m_bCreated = FALSE;
  int m_fd = -1;
  short m_nPort = 1;
  short m_nInBuffer = 1024, m_nOutBuffer = 512;
  long m_nInputMode = 0;
  long m_nHandshaking = 0;
  short m_nInputLen = 0;
  short m_nRThreshold = 0;
  long m_nBaud = 9600;
  char m_cParity = 'n';
  int m_nDataBits = 8;
  int m_nStopBits = 1;
};
