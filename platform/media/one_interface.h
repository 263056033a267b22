// Reference counting and QueryInterface for the media objects that expose
// a single interface besides IUnknown. Not used outside platform/media.
#pragma once

#include <atomic>

#include "unknwn.h"

namespace velmora::media {

// An object with one interface besides IUnknown, deleted with its last reference.
template <class Iface, const IID& Iid>
class OneInterfaceObject : public Iface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == Iid) {
      *ppv = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace velmora::media
