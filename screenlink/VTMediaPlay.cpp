#include "VTMediaPlay.h"

#include "Log.h"

#define VTLOG(...)                                    \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

BOOL CVTMediaPlay::OpenMedia(VTMediaState* pState) {
  if (!pState) return FALSE;
  VTLOG("CVTMediaPlay::OpenMedia() 1\n");
  VTLOG("No Audio Or Error \n");
  VTLOG("No Video Or Error \n");
  return FALSE;
}

BOOL CVTMediaPlay::Control(VTMediaState*, DWORD) { return FALSE; }

BOOL CVTMediaPlay::CloseMedia(VTMediaState* pState) { return pState && pState->pHolder ? TRUE : FALSE; }
