// A byte buffer that grows on demand and is recycled through XBufQueue.
#pragma once

#include "windows.h"

class XBuf {
 public:
  explicit XBuf(DWORD capacity = 0);
  virtual ~XBuf();
  XBuf(const XBuf&) = delete;
  XBuf& operator=(const XBuf&) = delete;

  BYTE* GetData() const { return m_pData; }
  DWORD GetLength() const { return m_dwLength; }
  DWORD GetCapacity() const { return m_dwCapacity; }
  void SetLength(DWORD n) { m_dwLength = n; }
  // Makes room for n bytes; the old contents are not kept when it grows.
  BOOL Reserve(DWORD n);
  BOOL SetData(const void* src, DWORD n);

 private:
  DWORD m_dwCapacity = 0;
  DWORD m_dwLength = 0;
  BYTE* m_pData = nullptr;
};
