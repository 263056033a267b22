// The library's objects behind its exports.
#pragma once

#include "deskshare.h"

namespace deskshare {
class ScreenView;
IRemoteControl* NewRemoteControl();
void DeleteRemoteControl(IRemoteControl* p);
IScreenRecorder* NewScreenRecorder();
void DeleteScreenRecorder(IScreenRecorder* p);
IScreenPlay* NewScreenPlay();
void DeleteScreenPlay(IScreenPlay* p);
}  // namespace deskshare
