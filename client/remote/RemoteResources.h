// The remote assistance windows: the controller's view (286), the stop button and the toolbar: window templates,
// registered once per process.
#pragma once

void RegisterRemoteResources();
