#include "RenderList.h"

#include <new>

CRenderList::CRenderList() = default;

CRenderList::~CRenderList() { Clear(); }

int CRenderList::Add(HWND hwnd) {
  std::unique_ptr<CVideoRenderRaw> r(new (std::nothrow) CVideoRenderRaw);
  if (!r) return 0;
  BITMAPINFOHEADER f;
  {
    CCritScope g(m_lock);
    f = m_format;
  }
  r->StartRender(hwnd, &f);
  CCritScope g(m_lock);
  int id = m_nextId++;
  m_nodes.push_back({id, std::move(r)});
  ++m_count;
  return id;
}

int CRenderList::Remove(int id) {
  CCritScope g(m_lock);
  for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
    if (it->id == id) {
      it->render->StopRender();
      m_nodes.erase(it);
      --m_count;
      break;
    }
  return 1;
}

void CRenderList::Clear() {
  CCritScope g(m_lock);
  for (auto& n : m_nodes) n.render->StopRender();
  m_nodes.clear();
  m_count = 0;
}

bool CRenderList::Has(int id) {
  CCritScope g(m_lock);
  for (const auto& n : m_nodes)
    if (n.id == id) return true;
  return false;
}

void CRenderList::SetFormat(const BITMAPINFOHEADER* format) {
  if (!format) return;
  CCritScope g(m_lock);
  for (auto& n : m_nodes) n.render->RestartRender(format);
  m_format = *format;
}

void CRenderList::DrawAll(BYTE* frame, int len) {
  CCritScope g(m_lock);
  for (auto& n : m_nodes) n.render->WriteData(frame, len);
}

int CRenderList::GetCount() {
  CCritScope g(m_lock);
  return m_count;
}

template <class F>
bool CRenderList::With(int id, F fn) {
  CCritScope g(m_lock);
  for (auto& n : m_nodes)
    if (n.id == id) {
      fn(*n.render);
      return true;
    }
  return false;
}

BOOL CRenderList::SetPos(int id, const RECT* rc) {
  return With(id, [&](CVideoRenderRaw& r) { r.SetRenderPos(rc); });
}
BOOL CRenderList::Refresh(int id) {
  return With(id, [&](CVideoRenderRaw& r) { r.Refresh(); });
}
BOOL CRenderList::Enable(int id, BOOL on) {
  return With(id, [&](CVideoRenderRaw& r) { r.EnableRender(on); });
}
BOOL CRenderList::SetDrawText(int id, const char* text) {
  return With(id, [&](CVideoRenderRaw& r) { r.SetDrawText(text); });
}
BOOL CRenderList::SetLogo(int id, const char* path, int position) {
  return With(id, [&](CVideoRenderRaw& r) { r.SetLogo(path, position); });
}
BOOL CRenderList::AddPicture(int id, const char* path, int x, int y) {
  return With(id, [&](CVideoRenderRaw& r) { r.AddPicture(path, x, y); });
}
int CRenderList::AddText(int id, const char* text, int x, int y) {
  // The renderer's AddText reports nothing; a found id gives 1.
  return With(id, [&](CVideoRenderRaw& r) { r.AddText(text, x, y); }) ? 1 : 0;
}
int CRenderList::Snapshot(int id, const char* path) {
  int result = 0;
  With(id, [&](CVideoRenderRaw& r) { result = r.Snapshot(path); });
  return result;
}
int CRenderList::SetFrameSink(int id, int cookie, IVideoFrameSink* sink) {
  int result = 0;
  With(id, [&](CVideoRenderRaw& r) { result = r.SetFrameSink(cookie, sink); });
  return result;
}
int CRenderList::GetFormat(int id, BITMAPINFOHEADER* out) {
  int result = 0;
  With(id, [&](CVideoRenderRaw& r) { result = r.GetFormat(out); });
  return result;
}
