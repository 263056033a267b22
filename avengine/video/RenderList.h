// The local preview renderers of one capture pipeline, named by preview id;
// every captured frame is drawn into all of them.
#pragma once

#include <memory>
#include <vector>

#include "VideoRender.h"

class CRenderList {
public:
  struct Node {
    int id;
    std::unique_ptr<CVideoRenderRaw> render;
  };

  CRenderList();
  ~CRenderList();

  int Add(HWND hwnd);
  int Remove(int id);
  void Clear();
  // Whether a renderer of that id is in the list (no pointer to a node
  // leaves the lock: a concurrent Remove may destroy it).
  bool Has(int id);
  void SetFormat(const BITMAPINFOHEADER* format);
  void DrawAll(BYTE* frame, int len);
  int GetCount();

  BOOL SetPos(int id, const RECT* rc);
  BOOL Refresh(int id);
  BOOL Enable(int id, BOOL on);
  BOOL SetDrawText(int id, const char* text);
  BOOL SetLogo(int id, const char* path, int position);
  BOOL AddPicture(int id, const char* path, int x, int y);
  int AddText(int id, const char* text, int x, int y);
  int Snapshot(int id, const char* path);
  int SetFrameSink(int id, int cookie, IVideoFrameSink* sink);
  int GetFormat(int id, BITMAPINFOHEADER* out);

private:
  // Runs fn on the renderer of id under the list lock (list lock before the
  // renderer's lock, as DrawAll takes them), so that a concurrent Remove
  // cannot destroy it during the call. False when the id is unknown.
  template <class F>
  bool With(int id, F fn);

  BITMAPINFOHEADER m_format GUARDED_BY(m_lock){};
  int m_nextId GUARDED_BY(m_lock) = 1;
  CCritSection m_lock;
  std::vector<Node> m_nodes GUARDED_BY(m_lock);
  int m_count GUARDED_BY(m_lock) = 0;
};
