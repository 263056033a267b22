// The file transfer (387) and the receiver selection (388): window templates, registered once per process.
#pragma once

void RegisterFileResources();
