// The screen-broadcast area (172): window templates, registered once per process.
#pragma once

void RegisterScreenResources();
