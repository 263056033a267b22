// SDL2 reached through dlopen: the library is mapped only once an SDL
// screen or SDL sound device is asked for, never in a headless run (the
// tests, CI) nor in a program that uses neither. The functions the screen
// and the sound devices call, by their own names:
//
//   const SdlFunctions* sdl = SdlLib();
//   if (!sdl) ...;                         // no libSDL2 on this machine
//   sdl->SDL_InitSubSystem(SDL_INIT_VIDEO);
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

// clang-format off
#define VELMORA_SDL_FUNCTIONS(X)                                                                               \
  X(SDL_CloseAudioDevice) X(SDL_CreateColorCursor) X(SDL_CreateRGBSurfaceFrom) X(SDL_CreateRenderer)           \
  X(SDL_CreateSystemCursor) X(SDL_CreateTexture) X(SDL_CreateWindow) X(SDL_DestroyRenderer)                    \
  X(SDL_DestroyTexture) X(SDL_DestroyWindow) X(SDL_EventState) X(SDL_FreeCursor) X(SDL_FreeSurface)            \
  X(SDL_free) X(SDL_GetAudioDeviceName) X(SDL_GetDisplayBounds) X(SDL_GetDisplayUsableBounds) X(SDL_GetError)  \
  X(SDL_GetCurrentVideoDriver)                                                                                 \
  X(SDL_GetMouseState) X(SDL_GetWindowWMInfo) X(SDL_HasEvents) X(SDL_GetNumAudioDevices)                       \
  X(SDL_GetNumVideoDisplays) X(SDL_InitSubSystem) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice)               \
  X(SDL_PollEvent) X(SDL_Quit) X(SDL_QuitSubSystem) X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent)  \
  X(SDL_RenderReadPixels) X(SDL_SetCursor) X(SDL_SetHint) X(SDL_ShowWindow) X(SDL_UpdateTexture)               \
  X(SDL_WasInit)
// clang-format on

struct SdlFunctions {
#define VELMORA_SDL_MEMBER(f) decltype(&::f) f = nullptr;
  VELMORA_SDL_FUNCTIONS(VELMORA_SDL_MEMBER)
#undef VELMORA_SDL_MEMBER
};

// Loads libSDL2 on the first call; NULL, on every call, when it or one of
// the functions is missing.
inline const SdlFunctions* SdlLib() {
  static const SdlFunctions* const lib = []() -> const SdlFunctions* {
    void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static SdlFunctions f;
    bool ok = true;
#define VELMORA_SDL_LOAD(fn)                                          \
  f.fn = reinterpret_cast<decltype(&::fn)>(dlsym(h, #fn));           \
  ok = ok && f.fn != nullptr;
    VELMORA_SDL_FUNCTIONS(VELMORA_SDL_LOAD)
#undef VELMORA_SDL_LOAD
    return ok ? &f : nullptr;
  }();
  return lib;
}
