#include "CameraPad.h"
#include "SkinDialog.h"

#include "RoomHost.h"
#include "RoomResources.h"
#include "VideoWnd.h"

namespace {

const UINT kButtons[7] = {IDC_CAM_UP, IDC_CAM_RIGHT, IDC_CAM_ZOOMOUT, IDC_CAM_LEFT,
                          IDC_CAM_ZOOMIN, IDC_CAM_DOWN, IDC_CAM_CLOSE};

// Each button's pictures: hover/pressed, normal (white is transparent).
struct PadPictures {
  UINT id;
  const char *hot, *normal;
};
const PadPictures kPictures[7] = {
    {IDC_CAM_LEFT, "skins\\ZelAudio\\Zel_8.bmp", "skins\\ZelAudio\\Zel_7.bmp"},
    {IDC_CAM_RIGHT, "skins\\ZelAudio\\Zel_12.bmp", "skins\\ZelAudio\\Zel_11.bmp"},
    {IDC_CAM_UP, "skins\\ZelAudio\\Zel_14.bmp", "skins\\ZelAudio\\Zel_13.bmp"},
    {IDC_CAM_DOWN, "skins\\ZelAudio\\Zel_4.bmp", "skins\\ZelAudio\\Zel_3.bmp"},
    {IDC_CAM_ZOOMOUT, "skins\\ZelAudio\\Zel_6.bmp", "skins\\ZelAudio\\Zel_5.bmp"},
    {IDC_CAM_ZOOMIN, "skins\\ZelAudio\\Zel_10.bmp", "skins\\ZelAudio\\Zel_9.bmp"},
    {IDC_CAM_CLOSE, "skins\\ZelAudio\\Zel_2.bmp", "skins\\ZelAudio\\Zel_1.bmp"},
};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgCameraControl, CDialog)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgCameraControl::CDlgCameraControl(CWnd* pParent) : CDialog(IDD_DLG_CAMERAPAD, pParent) {}

CDlgCameraControl::~CDlgCameraControl() = default;

BOOL CDlgCameraControl::Create(UINT nIDTemplate, CWnd* pParent) {
  RegisterRoomResources();
  return CDialog::Create(nIDTemplate, pParent);
}

BOOL CDlgCameraControl::OnInitDialog() {
  CDialog::OnInitDialog();
  m_brush.CreateSolidBrush(RGB(237, 237, 237));
  for (int i = 0; i < 7; ++i) {
    m_buttons[i].SubclassDlgItem(kButtons[i], this);
    for (const PadPictures& p : kPictures)
      if (p.id == kButtons[i])
        m_buttons[i].SetBitmaps(LoadSkinBitmap(p.hot), RGB(255, 255, 255), LoadSkinBitmap(p.normal),
                                RGB(255, 255, 255));
  }
  return TRUE;
}

HBRUSH CDlgCameraControl::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_DLG) return (HBRUSH)m_brush.GetSafeHandle();
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

int CDlgCameraControl::CommandOf(UINT nID) {
  switch (nID) {
    case IDC_CAM_LEFT: return 1;
    case IDC_CAM_RIGHT: return 2;
    case IDC_CAM_UP: return 3;
    case IDC_CAM_DOWN: return 4;
    case IDC_CAM_ZOOMOUT: return 5;
    case IDC_CAM_ZOOMIN: return 6;
    default: return -1;
  }
}

void CDlgCameraControl::Send(WORD wTarget, int nCommand) {
  if (IRoomHost* host = GetRoomHost()) host->SendCameraCommand(wTarget, nCommand);
}

void CDlgCameraControl::SetTarget(WORD wMediaID, XDlgBase* pOwner) {
  if (m_nCommand >= 0 && wMediaID != m_wTarget) Send(m_wTarget, 0);
  m_wTarget = wMediaID;
  m_pOwner = pOwner;
}

void CDlgCameraControl::Shutdown() {
  if (m_nCommand < 0) return;
  if (m_hWnd) KillTimer(CAMERAPAD_TIMER);
  m_nCommand = -1;
  Send(m_wTarget, 0);
}

BOOL CDlgCameraControl::PreTranslateMessage(MSG* pMsg) {
  bool mine = pMsg->hwnd == m_hWnd || ::GetParent(pMsg->hwnd) == m_hWnd;
  if (mine && pMsg->message == WM_LBUTTONDOWN) {
    int command = CommandOf((UINT)::GetDlgCtrlID(pMsg->hwnd));
    if (pMsg->hwnd != m_hWnd && command > 0) {
      m_nCommand = command;
      SetTimer(CAMERAPAD_TIMER, 100, nullptr);
      Send(m_wTarget, command);
    }
  } else if (mine && pMsg->message == WM_LBUTTONUP) {
    if (m_nCommand >= 0) KillTimer(CAMERAPAD_TIMER);
    m_nCommand = -1;
    Send(m_wTarget, 0);
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgCameraControl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == CAMERAPAD_TIMER && m_nCommand >= 0) {
    Send(m_wTarget, m_nCommand);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}

BOOL CDlgCameraControl::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_CAM_CLOSE && HIWORD(wParam) == BN_CLICKED) {
    // Posted: the video window destroys the pad after this handler returns.
    if (CWnd* parent = GetParent()) ::PostMessage(parent->m_hWnd, WM_CAMERAPAD_CLOSE, (WPARAM)m_pOwner, 0);
    return TRUE;
  }
  if (CommandOf(LOWORD(wParam)) > 0) return TRUE;  // the mouse steers; clicks do nothing more
  return CDialog::OnCommand(wParam, lParam);
}
