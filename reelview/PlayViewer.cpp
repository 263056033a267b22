#include "PlayViewer.h"

#include "ReelResources.h"
#include "XEStream.h"
#include "critsec.h"
#include "platform_test.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Unattended with VELMORA_PLAYED_FRAMES: the frame numbers a virtual camera
// drew into the pictures played, read from each decoded picture.
class FrameTally : public IVideoFrameSink {
 public:
  void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
    const int n = len == w * h * 4 ? PlatformTest_CameraFrameNumber(p, 0, 32, w, h) : -1;
    CMutexScope g(m_mu);
    m_pictures++;
    if (n <= 0) return;
    m_read++;
    if (n <= m_last) m_backwards++;
    m_last = n;
  }
  void Print() {
    CMutexScope g(m_mu);
    printf("pictures %d read %d backwards %d last %d\n", m_pictures, m_read, m_backwards, m_last);
  }

 private:
  CStdMutex m_mu;
  int m_pictures GUARDED_BY(m_mu) = 0;
  int m_read GUARDED_BY(m_mu) = 0;
  int m_backwards GUARDED_BY(m_mu) = 0;
  int m_last GUARDED_BY(m_mu) = 0;
};

bool PlayedFramesCounted() {
  const char* v = getenv("VELMORA_PLAYED_FRAMES");
  return v && *v;
}

FrameTally& PlayedFrames() {
  static FrameTally* t = new FrameTally;  // the decoder threads may outlive the viewer
  return *t;
}

void PrintPlayedFrames() {
  if (PlayedFramesCounted()) PlayedFrames().Print();
}

namespace {

IMediaPlayControl* RealCreatePlayControl() { return OrvMedia_CreateMediaPlayControl(); }
void RealDestroyPlayControl(IMediaPlayControl* p) { OrvMedia_DestroyMediaPlayControl(p); }
const ReelPlayerFactory kRealPlayers = {&RealCreatePlayControl, &RealDestroyPlayControl, &XEPlayBack_Create,
                                        &XEPlayBack_Destroy,    &XEPlayBack_PlayData,    &XEPlayBack_AdjustPlayArea,
                                        &Zel_CreateScreenPlay,  &Zel_DestroyScreenPlay};

// The screen picture's background.
const COLORREF kScreenBack = RGB(162, 179, 223);
const ReelPlayerFactory* g_pPlayers = &kRealPlayers;

// The presenter's reference size when the state carries none yet.
const WORD kDefaultRefWidth = 800, kDefaultRefHeight = 600;

}  // namespace

void SetReelPlayerFactory(const ReelPlayerFactory* pFactory) { g_pPlayers = pFactory ? pFactory : &kRealPlayers; }

BEGIN_MESSAGE_MAP(CPlayViewer, CDialog)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_MOVE()
ON_MESSAGE(WM_HELP, OnHelp)
END_MESSAGE_MAP()

CPlayViewer::CPlayViewer(CWnd* pParent)
    : CDialog(IDD_PLAY_VIEWER, pParent), m_screenWnd(nullptr), m_mediaWnd(nullptr), m_cmdPool(kCommandBuffers, 1000) {
  RegisterReelResources();
  SetWord(m_layout, kRefWidth, kDefaultRefWidth);
  SetWord(m_layout, kRefHeight, kDefaultRefHeight);
  SetWord(m_pending, kRefWidth, kDefaultRefWidth);
  SetWord(m_pending, kRefHeight, kDefaultRefHeight);
}

CPlayViewer::~CPlayViewer() {
  for (CDlgPlayVideo*& w : m_pVideoWnd) {
    delete w;
    w = nullptr;
  }
}

const ReelPlayerFactory& CPlayViewer::Players() const { return *g_pPlayers; }

WORD CPlayViewer::Word(const PLAY_LAYOUT_STATE& s, int off) { return WORD(s.bytes[off] | s.bytes[off + 1] << 8); }

DWORD CPlayViewer::Dword(const PLAY_LAYOUT_STATE& s, int off) {
  DWORD v;
  memcpy(&v, s.bytes + off, 4);
  return v;
}

void CPlayViewer::SetWord(PLAY_LAYOUT_STATE& s, int off, WORD v) {
  s.bytes[off] = BYTE(v);
  s.bytes[off + 1] = BYTE(v >> 8);
}

BOOL CPlayViewer::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < kWindows; ++i) {
    m_pVideoWnd[i] = new CDlgPlayVideo(this);
    m_pVideoWnd[i]->Create(IDD_PLAY_VIDEO, this);
    m_pVideoWnd[i]->SetIndex(i);
    m_pVideoWnd[i]->ShowWindow(SW_SHOW);
  }
  m_layout.bytes[kContent] = 2;
  m_screenWnd.Create(IDD_SCREEN_WND, this);
  m_screenWnd.MoveWindow(0, 0, 0, 0);
  m_screenWnd.ShowWindow(SW_SHOW);
  m_mediaWnd.Create(IDD_MEDIA_WND, this);
  m_mediaWnd.MoveWindow(0, 0, 0, 0);
  m_mediaWnd.ShowWindow(SW_SHOW);
  m_bInit = TRUE;
  SetLayout(0);
  SetTimer(kTimer, 20, nullptr);
  return TRUE;
}

BOOL CPlayViewer::DestroyWindow() {
  DestroyPlayers();
  for (CDlgPlayVideo*& w : m_pVideoWnd) {
    if (w) {
      w->DestroyWindow();
      delete w;
      w = nullptr;
    }
  }
  if (m_screenWnd.m_hWnd) m_screenWnd.DestroyWindow();
  if (m_mediaWnd.m_hWnd) m_mediaWnd.DestroyWindow();
  m_bInit = FALSE;
  return CDialog::DestroyWindow();
}

// ---- players ------------------------------------------------------------------------------------

int CPlayViewer::CreatePlayers(int nDevice) {
  DestroyPlayers();
  m_pPlayControl = Players().CreatePlayControl();
  if (m_pPlayControl) m_pPlayControl->Init(nDevice);
  if (Players().CreateScreenPlay && (m_pScreenPlay = Players().CreateScreenPlay()))
    m_pScreenPlay->Start(m_screenWnd.m_hWnd, kScreenBack);
  m_hMediaPlay = Players().CreateMediaPlay(m_mediaWnd.m_hWnd, 0);
  memset(&m_layout, 0, sizeof m_layout);
  memset(&m_pending, 0, sizeof m_pending);
  return 0;
}

void CPlayViewer::DestroyPlayers() {
  for (CDlgPlayVideo* w : m_pVideoWnd) {
    if (!w) continue;
    w->SetVideoRemote(nullptr);
    w->SetVideoId(0);
  }
  if (m_pPlayControl) {
    m_pPlayControl->Uninit();
    Players().DestroyPlayControl(m_pPlayControl);
    m_pPlayControl = nullptr;
  }
  if (m_pScreenPlay) {
    m_pScreenPlay->Stop();
    if (Players().DestroyScreenPlay) Players().DestroyScreenPlay(m_pScreenPlay);
    m_pScreenPlay = nullptr;
  }
  if (m_hMediaPlay) Players().DestroyMediaPlay(&m_hMediaPlay);
  m_hMediaPlay = nullptr;
}

void CPlayViewer::RepositionScreen() {
  if (!m_pScreenPlay || !m_bInit) return;
  CWnd* main = GetParent();
  if (main && main->IsIconic()) return;
  m_screenWnd.MoveWindow(&m_rc[3]);
  // The player's picture is a child of the screen window and fills it; an
  // empty area hides it.
  m_pScreenPlay->Place(m_screenWnd.m_hWnd, CRect(0, 0, m_rc[3].Width(), m_rc[3].Height()));
}

int CPlayViewer::WriteStream(WORD wStreamId, DWORD dwFlags, const BYTE* pData, WORD wLen) {
  switch (wStreamId) {
    case 2:
      if (!m_bMute && m_pPlayControl) m_pPlayControl->PlayAudioStrm(const_cast<BYTE*>(pData), wLen);
      break;
    case 3:
      if (m_pPlayControl) m_pPlayControl->PlayVideoStrm(const_cast<BYTE*>(pData), wLen);
      break;
    case 6: {
      // Waits for a free buffer; a stop of the pool drops the record.
      CPoolBuffer* b = m_cmdPool.GetFreeBuffer(INFINITE);
      if (!b) return 0;
      if (!b->Assign(pData, wLen)) {
        m_cmdPool.ReleaseBuffer(b);
        return 0;
      }
      m_cmdPool.QueueBuffer(b);
      ++m_nCommands;
      break;
    }
    case 7:
      if (m_hMediaPlay) Players().PlayMediaData(m_hMediaPlay, int(dwFlags & 1), pData, wLen);
      break;
    case 5:
      if (m_pScreenPlay) m_pScreenPlay->Play(dwFlags, pData, wLen);
      break;
    default:  // other streams are not the player's
      break;
  }
  return 0;
}

void CPlayViewer::DrainCommands() {
  while (CPoolBuffer* b = m_cmdPool.GetReadyBuffer(0)) {
    HandleSyncWinLayout(b->m_pData, b->m_nLen);
    m_cmdPool.ReleaseBuffer(b);
  }
}

void CPlayViewer::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kTimer) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  DrainCommands();
  if (m_bRepaint) {
    Invalidate(TRUE);
    m_bRepaint = FALSE;
  }
}

// ---- the layout state -----------------------------------------------------------------------------

void CPlayViewer::HandleSyncWinLayout(const BYTE* pData, int nLen) {
  if (!pData || nLen != int(sizeof(PLAY_LAYOUT_STATE))) return;
  PLAY_LAYOUT_STATE rec;
  memcpy(&rec, pData, sizeof rec);
  auto same = [&](int off, int n) { return memcmp(rec.bytes + off, m_layout.bytes + off, size_t(n)) == 0; };
  // The videos-hidden value at 56 takes part: a record that changes only
  // it must still hide the videos.
  if (same(kMode, 3) && same(kValue4, 4) && same(kAlone, 2) && same(kSplitBase, 2) && same(kSplitPos, 2) &&
      same(kIds, 2 * kWindows) && same(kSingle, 2) && same(kRefWidth, 4) && same(kHidden, 4))
    return;
  if (!same(kMode, 3) || !same(kAlone, 1) || !same(kRefWidth, 4)) {
    memcpy(m_layout.bytes + kRefWidth, rec.bytes + kRefWidth, 4);
    m_layout.bytes[kContent] = rec.bytes[kContent];
    m_layout.bytes[kAlone] = rec.bytes[kAlone];
    m_layout.bytes[kByte9] = rec.bytes[kByte9];
    SetLayout(rec.bytes[kMode]);
  }
  if (!same(kIds, 2 * kWindows)) {
    m_pending = rec;
    AssignWindows();
  }
  if (!same(kSplitPos, 2)) {
    memcpy(m_layout.bytes + kSplitBase, rec.bytes + kSplitBase, 4);
    Split();
  }
  if (!same(kHidden, 4)) {
    memcpy(m_layout.bytes + kHidden, rec.bytes + kHidden, 4);
    HideStep();
  }
  if (!same(kSingle, 2)) {
    memcpy(m_layout.bytes + kSingle, rec.bytes + kSingle, 2);
    memcpy(m_layout.bytes + kRefWidth, rec.bytes + kRefWidth, 4);
    WORD id = Word(m_layout, kSingle);
    if (id)
      ShowSingleVideo(id);
    else
      SetLayout(m_layout.bytes[kMode]);
  }
  m_layout = rec;
}

void CPlayViewer::ComputeMargins(int W, int H) {
  long long rw = Word(m_layout, kRefWidth), rh = Word(m_layout, kRefHeight);
  if (!rw || !rh) {
    rw = kDefaultRefWidth;
    rh = kDefaultRefHeight;
  }
  if (rh * W < rw * H) {
    m_nMarginY = int((H - W * rh / rw) / 2);
    m_nMarginX = 0;
  } else {
    m_nMarginX = int((W - H * rw / rh) / 2);
    m_nMarginY = 0;
  }
}

CRect CPlayViewer::PresentationArea() const {
  CRect rc;
  GetClientRect(&rc);
  rc.DeflateRect(m_nMarginX, m_nMarginY);
  return rc;
}

void CPlayViewer::SetLayout(BYTE nMode) {
  if (nMode > 10 || !m_hWnd) return;
  for (CRect& r : m_rc) r.SetRectEmpty();
  CRect client;
  GetClientRect(&client);
  const int W = client.Width(), H = client.Height();
  ComputeMargins(W, H);
  static const int kGrid[11] = {1, 2, 4, 3, 4, 4, 4, 4, 3, 4, 3};
  const int n = kGrid[nMode];
  const int w = (W - 2 * m_nMarginX) / n, h = (H - 2 * m_nMarginY) / n;
  const int bottom = H - m_nMarginY;
  auto block = [&](int c0, int r0, int c1, int r1) {
    return CRect(m_nMarginX + c0 * w, m_nMarginY + r0 * h, m_nMarginX + (c1 + 1) * w, m_nMarginY + (r1 + 1) * h);
  };
  int next = 5;
  auto cell = [&](int c, int r) { m_rc[next++] = block(c, r, c, r); };
  int num = 1, den = 4;
  switch (nMode) {
    case 0: m_rc[4] = block(0, 0, 0, 0); break;
    case 1:
      m_rc[4] = block(0, 0, 0, 0);
      cell(1, 0), cell(0, 1), cell(1, 1);
      break;
    case 2:
    case 7:
      m_rc[4] = block(0, 0, 2, 2);
      m_rc[4].bottom = bottom;
      for (int r = 0; r < 4; ++r) cell(3, r);
      break;
    case 3:
      m_rc[4] = block(0, 0, 1, 1);
      cell(2, 0), cell(2, 1), cell(2, 2), cell(1, 2), cell(0, 2);
      break;
    case 4:
      m_rc[4] = block(0, 0, 2, 2);
      cell(3, 0), cell(3, 1), cell(3, 2), cell(3, 3), cell(2, 3), cell(1, 3), cell(0, 3);
      break;
    case 5:
      m_rc[4] = block(0, 1, 1, 2);
      m_rc[next++] = block(2, 1, 3, 2);
      for (int c = 0; c < 4; ++c) cell(c, 0);
      for (int c = 0; c < 4; ++c) cell(c, 3);
      break;
    case 6:
      m_rc[4] = block(1, 1, 2, 2);
      for (int c = 0; c < 4; ++c) cell(c, 0);
      cell(0, 1), cell(0, 2), cell(3, 1), cell(3, 2);
      for (int c = 0; c < 4; ++c) cell(c, 3);
      break;
    case 8:
    case 9:
      m_rc[4] = block(0, 0, 0, 0);
      for (int c = 1; c < n; ++c) cell(c, 0);
      for (int r = 1; r < n; ++r)
        for (int c = 0; c < n; ++c) cell(c, r);
      break;
    case 10:
      m_rc[4] = block(0, 0, 1, 1);
      m_rc[4].bottom = bottom;
      cell(2, 0), cell(2, 1), cell(2, 2);
      num = 1, den = 3;
      break;
  }
  MoveAllWindows(num, den);
  m_layout.bytes[kMode] = nMode;
  m_bRepaint = TRUE;
}

void CPlayViewer::PlaceMedia(const CRect& rc) {
  m_mediaWnd.MoveWindow(&rc);
  if (m_hMediaPlay) Players().AdjustPlayArea(m_hMediaPlay);
}

void CPlayViewer::MoveAllWindows(int num, int den) {
  const BYTE content = m_layout.bytes[kContent];
  const BOOL alone = m_layout.bytes[kAlone] == 1;
  const CRect main = m_rc[4];
  CRect contentRc = main;
  const BOOL shown = content == 2 || content == 8;
  if (!shown) {
    m_rc[3] = main;
  } else if (alone) {
    m_rc[3].SetRectEmpty();
  } else {
    contentRc.bottom = main.top + main.Height() * (den - num) / den;
    m_rc[3] = CRect(main.left, contentRc.bottom + 2, main.right, main.bottom);
  }
  if (content == 2) m_pVideoWnd[0]->MoveWindow(&contentRc);
  PlaceMedia(content == 8 ? contentRc : CRect(0, 0, 0, 0));
  RepositionScreen();
  const int first = content == 2 ? 1 : 0;
  for (int k = 0; k < kWindows; ++k) {
    if (k < first) continue;
    const int slot = 5 + k - first;
    const CRect rc = slot < kRects ? m_rc[slot] : CRect(0, 0, 0, 0);
    if (rc.IsRectEmpty())
      m_pVideoWnd[k]->MoveWindow(0, 0, 0, 0);
    else
      m_pVideoWnd[k]->MoveWindow(&rc);
  }
}

int CPlayViewer::FindWindowShowing(WORD wId) const {
  for (int i = 0; i < kWindows; ++i)
    if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetVideoId() == wId) return i;
  return -1;
}

CRect CPlayViewer::PlaceOf(CWnd* pWnd) const {
  CRect rc;
  pWnd->GetWindowRect(&rc);
  ScreenToClient(&rc);
  return rc;
}

void CPlayViewer::SwapWindows(int i, int j) {
  if (i == j) return;
  CDlgPlayVideo* a = m_pVideoWnd[i];
  CDlgPlayVideo* b = m_pVideoWnd[j];
  const CRect ra = PlaceOf(a), rb = PlaceOf(b);
  a->MoveWindow(&rb);
  b->MoveWindow(&ra);
  m_pVideoWnd[i] = b;
  m_pVideoWnd[j] = a;
  b->SetIndex(i);
  a->SetIndex(j);
  const WORD idI = Id(m_layout, i);
  SetId(m_layout, i, Id(m_layout, j));
  SetId(m_layout, j, idI);
  a->Invalidate(TRUE);
  b->Invalidate(TRUE);
}

void CPlayViewer::AssignWindows() {
  for (int i = 0; i < kWindows; ++i) {
    const WORD wNew = Id(m_pending, i), wOld = Id(m_layout, i);
    if (wNew == wOld) continue;
    if (wNew) {
      int j = FindWindowShowing(wNew);
      if (j < 0) {
        if (wOld) VideoRecv(wOld, FALSE);
        VideoRecv(wNew, TRUE);
        j = FindWindowShowing(wNew);
      }
      if (j >= 0) SwapWindows(i, j);
    } else {
      int k = -1;
      for (int p = 0; p < kWindows && k < 0; ++p)
        if (Id(m_pending, p) == wOld) k = p;
      if (k < 0)
        VideoRecv(wOld, FALSE);
      else
        SwapWindows(i, k);
    }
    SetId(m_layout, i, wNew);
  }
  for (int i = 0; i < kWindows; ++i)
    if (Id(m_layout, i) == 0 && m_pVideoWnd[i]->GetVideoId()) VideoRecv(m_pVideoWnd[i]->GetVideoId(), FALSE);
}

void CPlayViewer::VideoRecv(WORD wVideoId, BOOL bShow) {
  if (!wVideoId) return;
  if (bShow) {
    int j = FindWindowShowing(wVideoId);
    if (j < 0) j = FindWindowShowing(0);
    if (j < 0) return;
    CDlgPlayVideo* w = m_pVideoWnd[j];
    w->SetVideoId(wVideoId);
    SetId(m_layout, j, wVideoId);
    if (m_pPlayControl) {
      ST_PLAY_VIDEO_PARAM param = {wVideoId, WPARAM(this), w->m_hWnd, WM_PLAY_FIRSTFRAME};
      m_pPlayControl->StartRecvVideo(param);
      IVideoRemote* remote = m_pPlayControl->GetVideoRemote(wVideoId);
      w->SetVideoRemote(remote);
      if (remote && PlayedFramesCounted()) remote->SetFrameSink(wVideoId, &PlayedFrames());
    }
    return;
  }
  const int j = FindWindowShowing(wVideoId);
  if (j < 0) return;
  CDlgPlayVideo* w = m_pVideoWnd[j];
  w->SetVideoRemote(nullptr);
  if (m_pPlayControl) m_pPlayControl->StopRecvVideo(wVideoId);
  w->SetVideoId(0);
  SetId(m_layout, j, 0);
}

void CPlayViewer::Split() {
  if (m_layout.bytes[kAlone] == 1) return;
  CRect client;
  GetClientRect(&client);
  const int H = client.Height();
  const int base = Word(m_layout, kSplitBase) ? Word(m_layout, kSplitBase) : 768;
  const int edge = Word(m_layout, kSplitPos) * H / base;
  const BYTE content = m_layout.bytes[kContent];
  if (content == 2 || content == 8) {
    CWnd* w = content == 2 ? static_cast<CWnd*>(m_pVideoWnd[0]) : &m_mediaWnd;
    CRect rc = PlaceOf(w);
    rc.bottom = edge - 1;
    w->MoveWindow(&rc);
    if (content == 8 && m_hMediaPlay) Players().AdjustPlayArea(m_hMediaPlay);
  }
  Invalidate(TRUE);
  m_rc[3].top = edge;
  RepositionScreen();
}

void CPlayViewer::HideStep() {
  if (Dword(m_layout, kHidden) != 0) {
    for (CDlgPlayVideo* w : m_pVideoWnd) w->MoveWindow(0, 0, 0, 0);
    if (m_pScreenPlay && m_layout.bytes[kContent] != 16) m_rc[3].SetRectEmpty();
  }
  RepositionScreen();
}

void CPlayViewer::ShowSingleVideo(WORD wId) {
  CRect client;
  GetClientRect(&client);
  ComputeMargins(client.Width(), client.Height());
  const CRect area = PresentationArea();
  int j = FindWindowShowing(wId);
  if (j < 0) j = FindWindowShowing(0);
  for (int i = 0; i < kWindows; ++i) {
    if (i == j) {
      m_pVideoWnd[i]->MoveWindow(&area);
      m_pVideoWnd[i]->ShowWindow(SW_SHOW);
    } else {
      m_pVideoWnd[i]->MoveWindow(0, 0, 0, 0);
    }
  }
  if (m_pScreenPlay) {
    m_rc[3].SetRectEmpty();
    RepositionScreen();
  }
}

// ---- sizes and moves ----------------------------------------------------------------------------------

void CPlayViewer::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_bInit && cx > 0 && cy > 0) SetLayout(m_layout.bytes[kMode]);
}

void CPlayViewer::OnMove(int x, int y) {
  CDialog::OnMove(x, y);
  RepositionScreen();
  CWnd* main = GetParent();
  if (m_hMediaPlay && m_bInit && !(main && main->IsIconic())) Players().AdjustPlayArea(m_hMediaPlay);
}

LRESULT CPlayViewer::OnHelp(WPARAM, LPARAM) { return TRUE; }
