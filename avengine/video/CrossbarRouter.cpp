#include "CrossbarRouter.h"

#include <cstring>
#include <new>

namespace {

struct TypeName {
  LONG type;
  const char* name;
};
const TypeName kTypeNames[] = {
    {PhysConn_Video_Tuner, "Video Tuner"},
    {PhysConn_Video_Composite, "Video Composite"},
    {PhysConn_Video_SVideo, "Video SVideo"},
    {PhysConn_Video_RGB, "Video RGB"},
    {PhysConn_Video_YRYBY, "Video YRYBY"},
    {PhysConn_Video_SerialDigital, "Video SerialDigital"},
    {PhysConn_Video_ParallelDigital, "Video ParallelDigital"},
    {PhysConn_Video_SCSI, "Video SCSI"},
    {PhysConn_Video_AUX, "Video AUX"},
    {PhysConn_Video_1394, "Video 1394"},
    {PhysConn_Video_USB, "Video USB"},
    {PhysConn_Video_VideoDecoder, "Video Decoder"},
    {PhysConn_Video_VideoEncoder, "Video Encoder"},
    {PhysConn_Audio_Tuner, "Audio Tuner"},
    {PhysConn_Audio_Line, "Audio Line"},
    {PhysConn_Audio_Mic, "Audio Mic"},
    {PhysConn_Audio_AESDigital, "Audio AESDigital"},
    {PhysConn_Audio_SPDIFDigital, "Audio SPDIFDigital"},
    {PhysConn_Audio_SCSI, "Audio SCSI"},
    {PhysConn_Audio_AUX, "Audio AUX"},
    {PhysConn_Audio_1394, "Audio 1394"},
    {PhysConn_Audio_USB, "Audio USB"},
    {PhysConn_Audio_AudioDecoder, "Audio Decoder"},
};

// Position of a pin among its filter's pins, and the filter's input count.
bool PinPosition(IBaseFilter* f, IPin* pin, int* position, int* inputs) {
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return false;
  *position = -1;
  *inputs = 0;
  IPin* p = nullptr;
  for (int i = 0; e->Next(1, &p, nullptr) == S_OK; i++) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_INPUT) ++*inputs;
    if (p == pin) *position = i;
    p->Release();
  }
  e->Release();
  return *position >= 0;
}

IPin* PinAt(IBaseFilter* f, int index) {
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return nullptr;
  IPin* p = nullptr;
  if (e->Skip(ULONG(index)) != S_OK || e->Next(1, &p, nullptr) != S_OK) p = nullptr;
  e->Release();
  return p;
}

}  // namespace

const char* CCrossbarRouter::StringFromPinType(LONG type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  return "Unknown";
}

CCrossbarRouter::CCrossbarRouter(IPin* pStartingInputPin, HRESULT* phr) : m_pRoutingList(nullptr), m_nCurrentInput(-1) {
  HRESULT hr = S_OK;
  m_pRoutingList = new (std::nothrow) std::vector<std::vector<ROUTING_RECORD>>;
  if (!m_pRoutingList) {
    hr = E_OUTOFMEMORY;
  } else {
    m_path.assign(kMaxDepth, ROUTING_RECORD{});
    BuildRoutingList(pStartingInputPin, 0);
  }
  if (phr) *phr = hr;
}

CCrossbarRouter::~CCrossbarRouter() {
  if (!m_pRoutingList) return;
  for (auto& route : *m_pRoutingList)
    for (ROUTING_RECORD& hop : route)
      if (hop.pXbar) hop.pXbar->Release();
  delete m_pRoutingList;
}

HRESULT CCrossbarRouter::BuildRoutingList(IPin* pInput, int depth) {
  HRESULT end = depth > 0 ? S_FALSE : E_FAIL;
  if (!pInput) return E_POINTER;
  IPin* pOut = nullptr;
  if (FAILED(pInput->ConnectedTo(&pOut)) || !pOut) return end;
  PIN_INFO info{};
  if (FAILED(pOut->QueryPinInfo(&info)) || !info.pFilter) {
    pOut->Release();
    return end;
  }
  IBaseFilter* f = info.pFilter;
  IAMCrossbar* xbar = nullptr;
  if (FAILED(f->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&xbar)))) {
    f->Release();
    pOut->Release();
    return end;
  }
  // The chain goes on behind this crossbar: beyond the bound it is not followed.
  if (depth >= kMaxDepth) {
    xbar->Release();
    f->Release();
    pOut->Release();
    return E_FAIL;
  }
  LONG outputs = 0, inputs = 0;
  int position = -1, inputPins = 0;
  LONG outRelated = -1, outType = 0;
  bool ok = SUCCEEDED(xbar->get_PinCounts(&outputs, &inputs)) && PinPosition(f, pOut, &position, &inputPins);
  LONG outIndex = position - inputPins;
  if (ok) ok = SUCCEEDED(xbar->get_CrossbarPinInfo(FALSE, outIndex, &outRelated, &outType));
  for (LONG in = 0; ok && in < inputs; in++) {
    LONG inRelated = -1, inType = 0;
    if (FAILED(xbar->get_CrossbarPinInfo(TRUE, in, &inRelated, &inType))) continue;
    if (inType >= PhysConn_Audio_Tuner) continue;
    if (xbar->CanRoute(outIndex, in) != S_OK) continue;
    IPin* pIn = PinAt(f, int(in));
    if (!pIn) continue;
    ROUTING_RECORD& hop = m_path[size_t(depth)];
    hop = ROUTING_RECORD{};
    hop.VideoInputIndex = in;
    hop.VideoOutputIndex = outIndex;
    hop.AudioInputIndex = inRelated;
    hop.AudioOutputIndex = outRelated;
    hop.pXbar = xbar;
    hop.InputPhysicalType = inType;
    hop.OutputPhysicalType = outType;
    hop.Depth = depth;
    if (BuildRoutingList(pIn, depth + 1) == S_FALSE) SaveRoute(depth);
    pIn->Release();
  }
  xbar->Release();
  f->Release();
  pOut->Release();
  return S_OK;
}

void CCrossbarRouter::SaveRoute(int depth) {
  std::vector<ROUTING_RECORD> route;
  for (int d = depth; d >= 0; d--) {
    ROUTING_RECORD hop = m_path[size_t(d)];
    hop.pXbar->AddRef();
    route.push_back(hop);
  }
  for (size_t i = 0; i < route.size(); i++) {
    route[i].pLeft = i ? &route[i - 1] : nullptr;
    route[i].pRight = i + 1 < route.size() ? &route[i + 1] : nullptr;
  }
  m_pRoutingList->push_back(std::move(route));
  // The links point into the stored array.
  auto& stored = m_pRoutingList->back();
  for (size_t i = 0; i < stored.size(); i++) {
    stored[i].pLeft = i ? &stored[i - 1] : nullptr;
    stored[i].pRight = i + 1 < stored.size() ? &stored[i + 1] : nullptr;
  }
}

HRESULT CCrossbarRouter::GetInputCount(int* pCount) {
  if (!pCount) return E_POINTER;
  *pCount = m_pRoutingList ? int(m_pRoutingList->size()) : 0;
  return S_OK;
}

HRESULT CCrossbarRouter::GetInputType(int nInput, int* pType) {
  if (!pType) return E_POINTER;
  if (!m_pRoutingList || nInput < 0 || size_t(nInput) >= m_pRoutingList->size()) return E_FAIL;
  *pType = int((*m_pRoutingList)[size_t(nInput)].front().InputPhysicalType);
  return S_OK;
}

HRESULT CCrossbarRouter::GetInputName(int nInput, char* pName, int nSize) {
  if (!m_pRoutingList || nInput < 0 || size_t(nInput) >= m_pRoutingList->size() || !pName || nSize <= 0)
    return E_FAIL;
  const char* name = StringFromPinType((*m_pRoutingList)[size_t(nInput)].front().InputPhysicalType);
  size_t n = std::min(std::strlen(name), size_t(nSize - 1));
  std::memcpy(pName, name, n);
  pName[n] = '\0';
  return S_OK;
}

HRESULT CCrossbarRouter::SetInputIndex(int nInput) {
  if (!m_pRoutingList) return E_POINTER;
  if (nInput < 0 || size_t(nInput) >= m_pRoutingList->size()) return E_FAIL;
  HRESULT hr = E_FAIL;
  for (ROUTING_RECORD& hop : (*m_pRoutingList)[size_t(nInput)]) {
    hr = hop.pXbar->Route(hop.VideoOutputIndex, hop.VideoInputIndex);
    if (hop.AudioOutputIndex != -1 && hop.AudioInputIndex != -1)
      hop.pXbar->Route(hop.AudioOutputIndex, hop.AudioInputIndex);
  }
  m_nCurrentInput = nInput;
  return hr;
}
