// The page objects a web view reaches: the document and its windows. They
// take an error handler (window.onerror) and keep it; scripts never run, so
// it is never called.
#pragma once

#include "oleauto.h"

typedef IDispatch* LPDISPATCH;

struct IHTMLWindow2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_parent(IHTMLWindow2** p) = 0;
  // The handler is kept (a reference held) until the page goes.
  virtual HRESULT STDMETHODCALLTYPE put_onerror(IDispatch* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_onerror(IDispatch** handler) = 0;
};

struct IHTMLDocument2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2** p) = 0;
};

// {332C4425-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLDocument2 = {0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
// {332C4427-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLWindow2 = {0x332C4427, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
