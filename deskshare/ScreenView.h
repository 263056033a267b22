// A child window showing a decoded screen, shown 1:1 or scaled down to fit its
// client area, centred on a background colour. Pieces may arrive on any thread; the
// window is created, placed, painted and destroyed on its owner's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "ScreenCodec.h"
#include "ScreenInput.h"
#include "critsec.h"
#include "windows.h"

namespace deskshare {

class ScreenView {
 public:
  ~ScreenView();
  // A child of parent filling its client area.
  bool Create(HWND parent, COLORREF back);
  // Moves into parent at rc (client coordinates); an empty rc fills the
  // parent's client area.
  void Place(HWND parent, const RECT& rc);
  void Show(int cmd);
  void Destroy();
  HWND Hwnd() const { return m_hwnd; }
  // Draws one piece (any thread); a bad piece is dropped with a log line.
  bool Apply(uint32_t flags, const uint8_t* p, size_t n);
  // Nothing drawn until the next refresh.
  void Reset();
  // The view's mouse and keys in the picture's coordinates, handed to fn
  // on the owner's thread; empty: none.
  void SetInputSink(std::function<void(const InputEvent&)> fn);
  // A copy of the decoded screen (empty before the first refresh).
  void Picture(std::vector<uint32_t>& px, int& width, int& height);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc, const RECT& client);
  void Input(UINT msg, WPARAM wp, LPARAM lp);

  std::atomic<HWND> m_hwnd{nullptr};
  COLORREF m_back = 0;
  CStdMutex m_mu;
  ScreenDecoder m_dec GUARDED_BY(m_mu);
  unsigned m_dropped GUARDED_BY(m_mu) = 0;
  CStdMutex m_placeMu;                 // the three below; taken inside m_mu, or alone
  RECT m_pic GUARDED_BY(m_placeMu){};  // where the picture was last drawn
  int m_picW GUARDED_BY(m_placeMu) = 0;
  int m_picH GUARDED_BY(m_placeMu) = 0;
  CStdMutex m_inputMu;
  std::function<void(const InputEvent&)> m_input GUARDED_BY(m_inputMu);
};

}  // namespace deskshare
