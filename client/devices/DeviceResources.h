// Templates of the device windows (165 microphone/speaker panel, 409 and
// 405 settings dialogs, 272 option page). Registered once, on first use.
#pragma once

void RegisterDeviceResources();
