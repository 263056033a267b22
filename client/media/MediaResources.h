// The media-file sharing window (353) and its slider bitmaps: window templates, registered once per process.
#pragma once

void RegisterMediaResources();
