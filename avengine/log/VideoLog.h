// CVideoLog: the video engine's variant of CLog. No size cap; the text is
// written as formatted (a final "\n" stays "\n"); a file that cannot be
// opened writes "Error opening log file %s\n".
#pragma once

#include "Log.h"

class CVideoLog : public CLog {
 public:
  CVideoLog(int nFlags, int nLevel, const char* szPath, BOOL bAppend)
      : CLog(CLogOutput::CAP_NONE, false, "Error opening log file ", nFlags, nLevel, szPath, bAppend) {}
  int GetLevel() const { return m_nLevel; }
};
