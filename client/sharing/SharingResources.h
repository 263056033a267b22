// The sharing windows' templates (387 file transfer, 388 receiver
// selection, 353 media sharing, 172 screen-broadcast area), registered once per process.
#pragma once

void RegisterSharingResources();
