// Templates of the room views (103 status bar, 156 chat, 157 participants,
// 275 banner dialog) and the node icons 396/397 ("skins\res", drawn by
// resources/skingen). Registered once, on first use.
#pragma once

void RegisterRoomResources();
