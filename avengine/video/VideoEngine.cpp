// Engine-wide functions and the render table of decode-and-render entries.
#include "VideoEngine.h"

#include "critsec.h"
#include <new>
#include <string>

#include "CodecModules.h"
#include "MediaLogPrint.h"
#include "VideoCodecFactory.h"
#include "VideoRenderDec.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

// Every decode id names one entry of this table; its lock serialises every
// call made on an entry, so a call never overlaps the entry's destruction.
class CRenderTable {
public:
  struct Entry {
    DWORD id = 0;
    BOOL enabled = TRUE;
    CVideoRenderDec dec;
    Entry* next = nullptr;
  };

  CRenderTable() { InitPostProcSettings(&m_settings); }
  // Entries left at unload are stopped and freed.
  ~CRenderTable() {
    for (Entry*& head : m_buckets)
      while (head) {
        Entry* e = head;
        head = e->next;
        delete e;
      }
  }

  int Create(HWND hwnd) {
    Entry* e = new (std::nothrow) Entry;
    if (!e) return 0;
    e->dec.EnablePostProc(m_defaultPostProc);
    e->dec.SetPostProcSettings(&m_settings);
    e->dec.Start(hwnd);
    CCritScope g(m_lock);
    e->id = m_nextId++;
    Entry** tail = &m_buckets[e->id % kBuckets];
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return (int)e->id;
  }

  // Unlinked under the lock, stopped and freed after it: the entry's thread
  // may be inside a frame sink that calls back into this table.
  void Destroy(DWORD id) {
    Entry* found = nullptr;
    {
      CCritScope g(m_lock);
      for (Entry** p = &m_buckets[id % kBuckets]; *p; p = &(*p)->next)
        if ((*p)->id == id) {
          found = *p;
          *p = found->next;
          break;
        }
    }
    if (!found) return;
    found->dec.Stop();
    delete found;
  }

  // Runs fn on the entry of id under the table lock; missing when absent.
  template <class F, class R>
  R With(DWORD id, R missing, F fn) {
    CCritScope g(m_lock);
    Entry* e = Find(id);
    if (!e) return missing;
    return fn(*e);
  }

private:
  static constexpr int kBuckets = 11;
  Entry* Find(DWORD id) {
    for (Entry* e = m_buckets[id % kBuckets]; e; e = e->next)
      if (e->id == id) return e;
    return nullptr;
  }

  DWORD m_defaultPostProc = 0;
  DWORD m_nextId = 1;
  CCritSection m_lock;
  Entry* m_buckets[kBuckets] = {};
  POSTPROC_SETTINGS m_settings{};
};

CRenderTable& Table() {
  static CRenderTable table;
  return table;
}

CStdMutex g_initLock;
int g_initCount GUARDED_BY(g_initLock) = 0;
bool g_logOpen GUARDED_BY(g_initLock) = false;

std::string ProgramFolderOf() {
  char exe[MAX_PATH] = {0};
  DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string path(exe, n < sizeof exe ? n : 0);
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---- engine-wide ----
// Counted: the media control and the local video both initialise; the log
// is opened once and the codec modules stay bound until the last user.
int DEvidevVInitialize() {
  CMutexScope g(g_initLock);
  ++g_initCount;
  if (!g_logOpen) {
    g_logOpen = true;
    std::string folder = ProgramFolderOf() + "log";
    CreateDirectoryA(folder.c_str(), nullptr);
    VideoLog().OpenFile((folder + "\\OrvV.log").c_str(), FALSE);
    VideoLogPrint(&VideoLog(), "print use version 2.7.1102.1100\n");
  }
  return LoadCodecModules();
}

int DEvidevVUninitialize() {
  CMutexScope g(g_initLock);
  if (g_initCount > 0) {
    --g_initCount;
    UnloadCodecModules();
  }
  return 1;
}

int DEvidevVGetEncoderName(int index, char* buf, int len) {
  if (len < 0) return 0;
  return GetEncoderName(index, buf, (unsigned)len);
}

// ---- decode-and-render entries ----
int DEvidevVDecCreate(HWND window) { return Table().Create(window); }

int DEvidevVDecDestroy(int id) {
  Table().Destroy((DWORD)id);
  return 1;
}

void DEvidevVDecWriteData(int id, BYTE* frame, int length) {
  if (length < 0) return;
  Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) {
    e.dec.WriteData(frame, (unsigned)length);
    return 0;
  });
}

int DEvidevVDecSetRenderPos(int id, RECT* rect) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) {
    e.dec.SetRenderPos(rect);
    return 1;
  });
}

void DEvidevVDecEnableRender(int id, BOOL enable) {
  Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) {
    if (e.enabled != enable) {
      e.enabled = enable;
      e.dec.EnableRender(enable);
    }
    return 0;
  });
}

void DEvidevVDecRefresh(int id) {
  Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) { return e.dec.Refresh(); });
}

void VIDEORenderEnablePostProc(DWORD id, BOOL enable) {
  Table().With(id, 0, [&](CRenderTable::Entry& e) {
    e.dec.EnablePostProc(enable);
    return 0;
  });
}

int DEvidevVDecSetLogo(int id, char* path, int position) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) { return e.dec.SetLogo(path, position); });
}

int DEvidevVDecAddPicture(int id, char* path, int x, int y) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) { return e.dec.AddPicture(path, x, y); });
}

int DEvidevVDecSetDrawText(int id, char* text) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) {
    e.dec.SetDrawText(text);
    return 1;
  });
}

void DEvidevVDecSetNotify(int id, HWND window, UINT message, WPARAM wParam) {
  Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) {
    e.dec.SetNotify(window, message, wParam);
    return 0;
  });
}

int DEvidevVDecSnapshot(int id, char* path) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) { return e.dec.Snapshot(path); });
}

int DEvidevVDecSetFrameSink(int id, int cookie, IVideoFrameSink* sink) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) { return e.dec.SetFrameSink(cookie, sink); });
}

int DEvidevVDecGetFormat(int id, BITMAPINFOHEADER* out) {
  return Table().With((DWORD)id, 0, [&](CRenderTable::Entry& e) { return e.dec.GetFormat(out); });
}

int VideoEngineTest_DecPostProc(int id) {
  return Table().With((DWORD)id, -1, [&](CRenderTable::Entry& e) { return e.dec.PostProcEnabled() ? 1 : 0; });
}

long VideoEngineTest_DecHandled(int id) {
  return Table().With((DWORD)id, -1L, [&](CRenderTable::Entry& e) { return e.dec.Handled(); });
}
