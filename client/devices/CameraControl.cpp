#include "CameraControl.h"

#include "AppGlobals.h"
#include "velprocaddress.h"

#include <cstring>

namespace {

const ST_CAMERA_PROTOCOL kProtocols[] = {
    {0, "SONY_EVI"}, {1, "SU_320"}, {2, "SU_301P"}, {3, "TAC"}, {4, "VIDEOTREC_PWT"}, {5, "PELCO_D"}, {6, "VC_C50i"},
};
const int kProtocolCount = int(sizeof kProtocols / sizeof kProtocols[0]);

struct FrameBytes {
  int len;
  BYTE b[9];
};

void Put(const FrameBytes& f, BYTE* out, int* len) {
  memcpy(out, f.b, f.len);
  *len = f.len;
}

HMODULE LoadCameraLibrary(const char* name) {
  // Only the program folder's copy: never a library found along a search path.
  return LoadLibraryA(ProgramDrivePath() + name);
}

template <class F> void Bind(HMODULE h, const char* name, F*& out) {
  out = h ? ProcAs<F*>(GetProcAddress(h, name)) : nullptr;
}

}  // namespace

// ---- serial heads with running flags ----------------------------------------------------------

CCameraSerial::~CCameraSerial() {
  m_comm.SetPortOpen(FALSE);
  m_comm.DestroyWindow();
}

BOOL CCameraSerial::CreateCommCtrl(CWnd* pParent) {
  return m_comm.Create("", WS_CHILD, CRect(0, 0, 10, 10), pParent ? pParent->GetSafeHwnd() : nullptr, 10000);
}

int CCameraSerial::SetComPort(int nPort) {
  if (nPort == m_nComPort || nPort <= 0 || nPort > 4) return 1;
  m_nComPort = nPort;
  // The control's errors change nothing here: the head is simply not reached.
  if (m_comm.GetPortOpen()) m_comm.SetPortOpen(FALSE);
  m_comm.SetCommPort(short(nPort));
  m_comm.SetInBufferSize(1024);
  m_comm.SetOutBufferSize(512);
  if (!m_comm.GetPortOpen()) m_comm.SetPortOpen(TRUE);
  m_comm.SetInputMode(1);
  m_comm.SetSettings("9600,n,8,1");
  m_comm.SetRThreshold(1);
  m_comm.SetInputLen(0);
  return 1;
}

void CCameraSerial::Send(const BYTE* p, int len) {
  if (len > 0) m_comm.SetOutput(p, len);
}

void CCameraSerial::SendSlot(Slot slot) {
  BYTE frame[16];
  int len = 0;
  Frame(slot, frame, &len);
  Send(frame, len);
}

int CCameraSerial::Move(Slot slot) {
  if (m_bMoveRunning) return 0;
  BeforeStart();
  m_bMoveRunning = 1;
  SendSlot(slot);
  return 1;
}

int CCameraSerial::Zoom(Slot slot) {
  if (m_bZoomRunning) return 0;
  BeforeStart();
  m_bZoomRunning = 1;
  SendSlot(slot);
  return 1;
}

void CCameraSerial::Stop() {
  if (m_bMoveRunning) SendSlot(SLOT_MOVESTOP);
  if (m_bZoomRunning) SendSlot(SLOT_ZOOMSTOP);
  m_bMoveRunning = m_bZoomRunning = 0;
}

void CCameraSonyEVI::Frame(Slot slot, BYTE* out, int* len) {
  // VISCA: zoom out sends tele (24), zoom in wide (34), as the heads expect.
  static const FrameBytes k[] = {
      {9, {0x81, 0x01, 0x06, 0x01, 0x09, 0x10, 0x01, 0x03, 0xFF}},
      {9, {0x81, 0x01, 0x06, 0x01, 0x09, 0x10, 0x02, 0x03, 0xFF}},
      {9, {0x81, 0x01, 0x06, 0x01, 0x03, 0x07, 0x03, 0x01, 0xFF}},
      {9, {0x81, 0x01, 0x06, 0x01, 0x03, 0x07, 0x03, 0x02, 0xFF}},
      {6, {0x81, 0x01, 0x04, 0x07, 0x24, 0xFF}},
      {6, {0x81, 0x01, 0x04, 0x07, 0x34, 0xFF}},
      {9, {0x81, 0x01, 0x06, 0x01, 0x10, 0x10, 0x03, 0x03, 0xFF}},
      {6, {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}},
  };
  Put(k[slot], out, len);
}

void CCameraPelcoD::Frame(Slot slot, BYTE* out, int* len) {
  static const FrameBytes k[] = {
      {7, {0xFF, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25}}, {7, {0xFF, 0x01, 0x00, 0x02, 0x20, 0x00, 0x23}},
      {7, {0xFF, 0x01, 0x00, 0x08, 0x10, 0x10, 0x29}}, {7, {0xFF, 0x01, 0x00, 0x10, 0x10, 0x10, 0x31}},
      {7, {0xFF, 0x01, 0x00, 0x40, 0x0A, 0x0A, 0x55}}, {7, {0xFF, 0x01, 0x00, 0x20, 0x0A, 0x0A, 0x35}},
      {7, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}}, {7, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
  Put(k[slot], out, len);
  int sum = 0;
  for (int i = 1; i <= 5; i++) sum += out[i];
  out[6] = BYTE(sum);
}

void CCameraVideotrecPWT::Frame(Slot slot, BYTE* out, int* len) {
  static const FrameBytes k[] = {
      {7, {0xFA, 0x03, 0x00, 0x00, 0x60, 0x00, 0x5D}}, {7, {0xFA, 0x04, 0x00, 0x00, 0x60, 0x00, 0x5E}},
      {7, {0xFA, 0x01, 0x00, 0x00, 0x60, 0x00, 0x5B}}, {7, {0xFA, 0x02, 0x00, 0x00, 0x60, 0x00, 0x5C}},
      {7, {0xFA, 0x0C, 0x00, 0x00, 0x60, 0x00, 0x66}}, {7, {0xFA, 0x0B, 0x00, 0x00, 0x60, 0x00, 0x65}},
      {7, {0xFA, 0x01, 0x00, 0x00, 0x00, 0x00, 0x7B}}, {0, {}},
  };
  Put(k[slot], out, len);
}

void CCameraVideotrecPWT::Stop() {
  SendSlot(SLOT_MOVESTOP);
  m_bMoveRunning = m_bZoomRunning = 0;
}

void CCameraVCC50i::Frame(Slot slot, BYTE* out, int* len) {
  static const BYTE cmd[] = {0x53, 0x53, 0x53, 0x53, 0xA2, 0xA2, 0x53, 0xA2};
  static const BYTE par[] = {0x32, 0x31, 0x33, 0x34, 0x32, 0x31, 0x30, 0x30};
  const BYTE f[7] = {0xFF, 0x30, 0x30, 0x00, cmd[slot], par[slot], 0xEF};
  memcpy(out, f, 7);
  *len = 7;
}

void CCameraVCC50i::BeginControl() {
  static const BYTE a[7] = {0xFF, 0x30, 0x30, 0x00, 0x90, 0x30, 0xEF};
  static const BYTE b[7] = {0xFF, 0x30, 0x30, 0x00, 0xA0, 0x31, 0xEF};
  Send(a, 7);
  m_comm.GetInput();
  Send(b, 7);
  m_comm.GetInput();
}

void CCameraVCC50i::EndControl() {
  static const BYTE e[7] = {0xFF, 0x30, 0x30, 0x00, 0x90, 0x31, 0xEF};
  Send(e, 7);
  m_comm.GetInput();
}

void CCameraVCC50i::Stop() {
  if (m_bMoveRunning) {
    SendSlot(SLOT_MOVESTOP);
    m_comm.GetInput();
  }
  if (m_bZoomRunning) {
    SendSlot(SLOT_ZOOMSTOP);
    m_comm.GetInput();
  }
  m_bMoveRunning = m_bZoomRunning = 0;
  EndControl();
}

// ---- TAC --------------------------------------------------------------------------------------

namespace {

void ChecksumDigits(const BYTE* p, BYTE* hi, BYTE* lo) {
  static const char kHex[] = "0123456789ABCDEF";
  int sum = 0;
  for (int i = 0; i < 9; i++) sum += p[i];
  *hi = BYTE(kHex[(sum >> 4) & 15]);
  *lo = BYTE(kHex[sum & 15]);
}

const BYTE kTacTurnLR[4] = {0x30, 0x30, 0x32, 0x00};
const BYTE kTacTurnUD[4] = {0x32, 0x00, 0x30, 0x30};
const BYTE kTacZoomOut[4] = {0x30, 0x32, 0x30, 0x30};
const BYTE kTacZoomIn[4] = {0x30, 0x34, 0x30, 0x30};
const BYTE kTacStop[4] = {0x30, 0x39, 0x30, 0x30};

}  // namespace

CCameraTAC::~CCameraTAC() {
  Stop();
  m_comm.SetPortOpen(FALSE);
  m_comm.DestroyWindow();
}

BOOL CCameraTAC::CreateCommCtrl(CWnd* pParent) {
  return m_comm.Create("", WS_CHILD, CRect(0, 0, 10, 10), pParent ? pParent->GetSafeHwnd() : nullptr, 99999);
}

int CCameraTAC::SetComPort(int nPort) {
  if (nPort == m_nComPort || nPort <= 0 || nPort > 4) return 1;
  m_nComPort = nPort;
  if (m_comm.GetPortOpen() && !m_comm.SetPortOpen(FALSE)) return 0;
  if (!m_comm.SetCommPort(short(nPort)) || !m_comm.SetInBufferSize(512) || !m_comm.SetOutBufferSize(512))
    return 0;
  if (!m_comm.GetPortOpen() && !m_comm.SetPortOpen(TRUE)) return 0;
  if (!m_comm.SetInputMode(1) || !m_comm.SetSettings("9600, n , 8, 1") || !m_comm.SetRThreshold(0) ||
      !m_comm.SetInputLen(0) || !m_comm.SetHandshaking(1))
    return 0;
  return 1;
}

int CCameraTAC::Exchange(BYTE group, BYTE code, const BYTE params[4]) {
  m_frame[0] = '*';
  m_frame[1] = m_frame[2] = '0';
  m_frame[3] = group;
  m_frame[4] = code;
  memcpy(m_frame + 5, params, 4);
  ChecksumDigits(m_frame, &m_frame[9], &m_frame[10]);
  if (!m_comm.IsCreated()) return 0;
  if (!m_comm.SetOutput(m_frame, 11)) return 0;
  Sleep(2);
  const DWORD start = GetTickCount();
  m_nReceived = m_comm.GetInBufferCount();
  while (m_nReceived < 11 && GetTickCount() - start < 200) {
    m_nReceived = m_comm.GetInBufferCount();
    if (m_nReceived >= 11) break;
    Sleep(2);
  }
  memset(m_reply, 0, sizeof m_reply);
  if (m_nReceived == 0) return 0;
  std::vector<BYTE> in = m_comm.GetInput();
  if (in.size() > 11) {
    memcpy(m_reply, in.data(), 11);  // a long reply is taken unchecked
    return 1;
  }
  memcpy(m_reply, in.data(), in.size());
  BYTE hi, lo;
  ChecksumDigits(m_reply, &hi, &lo);
  return m_reply[9] == hi && m_reply[10] == lo ? 1 : 0;
}

int CCameraTAC::TurnLeft() { return Exchange('6', 0x03, kTacTurnLR); }
int CCameraTAC::TurnRight() { return Exchange('6', 0x04, kTacTurnLR); }
int CCameraTAC::TurnUp() { return Exchange('6', 0x01, kTacTurnUD); }
int CCameraTAC::TurnDown() { return Exchange('6', 0x02, kTacTurnUD); }
int CCameraTAC::ZoomOut() { return Exchange('7', '5', kTacZoomOut); }
int CCameraTAC::ZoomIn() { return Exchange('7', '5', kTacZoomIn); }
void CCameraTAC::Stop() { Exchange('7', '5', kTacStop); }

// ---- library heads ----------------------------------------------------------------------------

CCameraSU301P::CCameraSU301P() {
  m_hModule = LoadCameraLibrary("CDLL_301P.dll");
  Bind(m_hModule, "OpenCam", m_pOpenCam);
  Bind(m_hModule, "CloseCam", m_pCloseCam);
  Bind(m_hModule, "GetCamNum", m_pGetCamNum);
  Bind(m_hModule, "GetCamName", m_pGetCamName);
  Bind(m_hModule, "MotoUp", m_pMotoUp);
  Bind(m_hModule, "MotoDown", m_pMotoDown);
  Bind(m_hModule, "MotoRight", m_pMotoRight);
  Bind(m_hModule, "MotoLeft", m_pMotoLeft);
}

CCameraSU301P::~CCameraSU301P() {
  if (m_hModule) FreeLibrary(m_hModule);
}

int CCameraSU301P::Move(void (*pMove)()) {
  if (!m_hModule) return 0;
  if (m_pGetCamNum) m_pGetCamNum();
  char name[512] = {};
  if (m_pGetCamName) m_pGetCamName(0, name);
  if (m_pOpenCam) m_pOpenCam(0);
  if (pMove) {
    pMove();
    return 1;
  }
  if (m_pCloseCam) m_pCloseCam();
  return 0;
}

int CCameraSU301P::TurnLeft() { return Move(m_pMotoLeft); }
int CCameraSU301P::TurnRight() { return Move(m_pMotoRight); }
int CCameraSU301P::TurnUp() { return Move(m_pMotoUp); }
int CCameraSU301P::TurnDown() { return Move(m_pMotoDown); }

CCameraSU320::CCameraSU320() {
  m_hModule = LoadCameraLibrary("CDll.dll");
  Bind(m_hModule, "ZX_Control", m_pControl);
}

CCameraSU320::~CCameraSU320() {
  if (m_hModule) FreeLibrary(m_hModule);
}

int CCameraSU320::Call(int nOperation) {
  if (!m_pControl) return 0;
  m_pControl(nOperation, m_nIndex);
  return 1;
}

// ---- table and factory ------------------------------------------------------------------------

int GetCameraProtocolCount() { return kProtocolCount; }

int GetCameraProtocolName(int nRow, char* buffer, unsigned int size) {
  if (nRow < 0 || nRow >= kProtocolCount || !buffer) return 0;
  const size_t len = strlen(kProtocols[nRow].name);
  if (len >= size) return 0;
  memcpy(buffer, kProtocols[nRow].name, len + 1);
  return int(len);
}

ICameraControl* CreateCameraControl(int nRow, int nCameraIndex, CWnd* pParent) {
  if (nRow < 0 || nRow >= kProtocolCount) return nullptr;
  CCameraControl* p = nullptr;
  switch (kProtocols[nRow].type) {
    case 0: p = new CCameraSonyEVI; break;
    case 1: p = new CCameraSU320; break;
    case 2: p = new CCameraSU301P; break;
    case 3: p = new CCameraTAC; break;
    case 4: p = new CCameraVideotrecPWT; break;
    case 5: p = new CCameraPelcoD; break;
    case 6: p = new CCameraVCC50i; break;
    default: return nullptr;
  }
  if (!p->CreateCommCtrl(pParent)) {
    delete p;
    return nullptr;
  }
  p->SetCameraIndex(nCameraIndex);
  return p;
}

void DestroyCameraControl(ICameraControl** ppControl) {
  if (!ppControl || !*ppControl) return;
  delete *ppControl;
  *ppControl = nullptr;
}
