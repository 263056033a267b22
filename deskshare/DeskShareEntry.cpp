// libdeskshare.so's exports.
#include "DeskShareImpl.h"

DESKSHARE_API IRemoteControl* Zel_CreateRemoteControl(void) { return deskshare::NewRemoteControl(); }
DESKSHARE_API void Zel_DestroyRemoteControl(IRemoteControl* p) { deskshare::DeleteRemoteControl(p); }
DESKSHARE_API IScreenRecorder* Zel_CreateScreenRecorder(void) { return deskshare::NewScreenRecorder(); }
DESKSHARE_API void Zel_DestroyScreenRecorder(IScreenRecorder* p) { deskshare::DeleteScreenRecorder(p); }
DESKSHARE_API IScreenPlay* Zel_CreateScreenPlay(void) { return deskshare::NewScreenPlay(); }
DESKSHARE_API void Zel_DestroyScreenPlay(IScreenPlay* p) { deskshare::DeleteScreenPlay(p); }
