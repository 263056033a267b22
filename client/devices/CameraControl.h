// Pan/tilt/zoom heads: one interface, seven protocols, the protocol table
// and the factory.
// - Serial heads (SONY_EVI, TAC, VIDEOTREC_PWT, PELCO_D, VC_C50i) write
//   command frames to COM1..COM4 through a hidden CMSComm control.
//   SONY_EVI, VIDEOTREC_PWT, PELCO_D and VC_C50i send a movement or zoom
//   frame only on its first call until Stop (running flags); TAC sends a
//   frame on every call and waits up to 200 ms for an 11-byte reply.
// - Library heads (SU_320, SU_301P) call a camera library loaded by absolute
//   path from the program folder ("CDll.dll", "CDLL_301P.dll", i.e.
//   libCDll.so and libCDLL_301P.so); without it the object exists and does
//   nothing.
// Each object is used by one thread at a time.
#pragma once

#include "afxwin.h"
#include "mscomm.h"

class ICameraControl {
 public:
  virtual ~ICameraControl() = default;
  virtual int SetComPort(int nPort) = 0;
  virtual int TurnLeft() = 0;
  virtual int TurnRight() = 0;
  virtual int TurnUp() = 0;
  virtual int TurnDown() = 0;
  virtual int ZoomOut() = 0;
  virtual int ZoomIn() = 0;
  virtual void Stop() = 0;
};

class CCameraControl : public ICameraControl {
 public:
  int SetComPort(int) override { return 1; }
  int TurnLeft() override { return 1; }
  int TurnRight() override { return 1; }
  int TurnUp() override { return 1; }
  int TurnDown() override { return 1; }
  int ZoomOut() override { return 1; }
  int ZoomIn() override { return 1; }
  void Stop() override {}
  virtual BOOL CreateCommCtrl(CWnd*) { return 1; }
  virtual void SetCameraIndex(int) {}

 protected:
  int m_nComPort = -1;
};

// The four heads with running flags; frames differ per protocol.
class CCameraSerial : public CCameraControl {
 public:
  ~CCameraSerial() override;
  int SetComPort(int nPort) override;
  int TurnLeft() override { return Move(SLOT_LEFT); }
  int TurnRight() override { return Move(SLOT_RIGHT); }
  int TurnUp() override { return Move(SLOT_UP); }
  int TurnDown() override { return Move(SLOT_DOWN); }
  int ZoomOut() override { return Zoom(SLOT_ZOOMOUT); }
  int ZoomIn() override { return Zoom(SLOT_ZOOMIN); }
  void Stop() override;
  BOOL CreateCommCtrl(CWnd* pParent) override;

  enum Slot { SLOT_LEFT, SLOT_RIGHT, SLOT_UP, SLOT_DOWN, SLOT_ZOOMOUT, SLOT_ZOOMIN, SLOT_MOVESTOP, SLOT_ZOOMSTOP };

 protected:
  // The frame of a slot; an empty frame sends nothing.
  virtual void Frame(Slot slot, BYTE* out, int* len) = 0;
  virtual void BeforeStart() {}
  void Send(const BYTE* p, int len);
  void SendSlot(Slot slot);
  int Move(Slot slot);
  int Zoom(Slot slot);

  CMSComm m_comm;
  int m_bZoomRunning = 0;
  int m_bMoveRunning = 0;
};

class CCameraSonyEVI : public CCameraSerial {
 protected:
  void Frame(Slot slot, BYTE* out, int* len) override;
};

class CCameraVideotrecPWT : public CCameraSerial {
 public:
  void Stop() override;

 protected:
  void Frame(Slot slot, BYTE* out, int* len) override;
};

class CCameraPelcoD : public CCameraSerial {
 protected:
  void Frame(Slot slot, BYTE* out, int* len) override;
};

class CCameraVCC50i : public CCameraSerial {
 public:
  void Stop() override;
  void BeginControl();
  void EndControl();

 protected:
  void Frame(Slot slot, BYTE* out, int* len) override;
  void BeforeStart() override { BeginControl(); }
};

class CCameraTAC : public CCameraControl {
 public:
  ~CCameraTAC() override;
  int SetComPort(int nPort) override;
  int TurnLeft() override;
  int TurnRight() override;
  int TurnUp() override;
  int TurnDown() override;
  int ZoomOut() override;
  int ZoomIn() override;
  void Stop() override;
  BOOL CreateCommCtrl(CWnd* pParent) override;

  // The last reply (11 bytes; zero after a failed exchange).
  const BYTE* GetReply() const { return m_reply; }
  // One exchange of a frame with group, code and parameter bytes 5..8.
  int Exchange(BYTE group, BYTE code, const BYTE params[4]);

 private:
  BYTE m_frame[11] = {};
  BYTE m_reply[11] = {};
  int m_nReceived = 0;
  CMSComm m_comm;
};

class CCameraSU301P : public CCameraControl {
 public:
  CCameraSU301P();
  ~CCameraSU301P() override;
  int TurnLeft() override;
  int TurnRight() override;
  int TurnUp() override;
  int TurnDown() override;

 private:
  int Move(void (*pMove)());
  bool (*m_pOpenCam)(int) = nullptr;
  int (*m_pGetCamNum)() = nullptr;
  bool (*m_pGetCamName)(int, char*) = nullptr;
  bool (*m_pCloseCam)() = nullptr;
  void (*m_pMotoUp)() = nullptr;
  void (*m_pMotoDown)() = nullptr;
  void (*m_pMotoRight)() = nullptr;
  void (*m_pMotoLeft)() = nullptr;
  HMODULE m_hModule = nullptr;
};

class CCameraSU320 : public CCameraControl {
 public:
  CCameraSU320();
  ~CCameraSU320() override;
  void SetCameraIndex(int nIndex) override { m_nIndex = nIndex; }
  int TurnLeft() override { return Call(2); }
  int TurnRight() override { return Call(3); }
  int TurnUp() override { return Call(0); }
  int TurnDown() override { return Call(1); }

 private:
  int Call(int nOperation);
  void (*m_pControl)(int, int) = nullptr;
  HMODULE m_hModule = nullptr;
  int m_nIndex = 0;
};

struct ST_CAMERA_PROTOCOL {
  int type;
  char name[32];
};

int GetCameraProtocolCount();
// The name of a row with its NUL into buffer; 0 (nothing copied) for a row
// outside 0..6 or a buffer not longer than the name; else the name's length.
int GetCameraProtocolName(int nRow, char* buffer, unsigned int size);
// NULL for a row outside 0..6 or when the serial control cannot be made.
ICameraControl* CreateCameraControl(int nRow, int nCameraIndex, CWnd* pParent);
void DestroyCameraControl(ICameraControl** ppControl);
