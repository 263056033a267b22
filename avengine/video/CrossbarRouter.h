// The routes from a card's physical video connectors through its crossbars
// to the capture filter, and switching between them.
#pragma once

#include <vector>

#include "dshow.h"

// One hop of a route: a video input-to-output connection on one crossbar.
struct ROUTING_RECORD {
  ROUTING_RECORD* pLeft = nullptr;
  ROUTING_RECORD* pRight = nullptr;
  LONG VideoInputIndex = 0;
  LONG VideoOutputIndex = 0;
  LONG AudioInputIndex = -1;
  LONG AudioOutputIndex = -1;
  IAMCrossbar* pXbar = nullptr;
  LONG InputPhysicalType = 0;
  LONG OutputPhysicalType = 0;
  LONG Depth = 0;
};

class CCrossbarRouter {
 public:
  // Deepest chain of crossbars followed: crossbars wired in a loop end there.
  static constexpr int kMaxDepth = 8;

  CCrossbarRouter(IPin* pStartingInputPin, HRESULT* phr);
  ~CCrossbarRouter();
  CCrossbarRouter(const CCrossbarRouter&) = delete;
  CCrossbarRouter& operator=(const CCrossbarRouter&) = delete;

  HRESULT GetInputCount(int* pCount);
  HRESULT GetInputType(int nInput, int* pType);
  HRESULT GetInputName(int nInput, char* pName, int nSize);
  HRESULT SetInputIndex(int nInput);

  // Text of a physical connector type ("Video Composite", ..., "Unknown").
  static const char* StringFromPinType(LONG type);

 private:
  HRESULT BuildRoutingList(IPin* pStartingInputPin, int depth);
  void SaveRoute(int depth);

  std::vector<ROUTING_RECORD> m_path;                 // hops being explored, capture side first
  std::vector<std::vector<ROUTING_RECORD>>* m_pRoutingList;  // "RoutingList"; each route connector side first
  int m_nCurrentInput;
};
