// The observers the main program hands to the streaming library.
#pragma once

#include "windows.h"

// Connection status: 1 login refused (server's error), 2 logged in, 3
// connection broken, 4 logged in again after a reconnect, 5 reconnecting
// (error 2), 6 reconnecting given up. Called on the command thread.
class IXEStreamStatusSink {
 public:
  virtual void OnStatus(int nCode, int nError) = 0;

 protected:
  ~IXEStreamStatusSink() = default;
};

// Recorder input: kind 1 a stream header, kind 0 one piece of a frame.
class IXEStreamDataSink {
 public:
  virtual void OnData(int nKind, const BYTE* pData, int nLen) = 0;

 protected:
  ~IXEStreamDataSink() = default;
};
