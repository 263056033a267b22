// The module table: binds the entry points of the built-in MPEG-4 modules by
// name, counted per engine user. The modules are part of the engine; nothing
// is copied to or loaded from the file system.
#include "CodecModules.h"

#include <cstring>
#include "critsec.h"
#include <set>
#include <string>

#include "Mpeg4DecoderModule.h"
#include "XvidModules.h"

namespace {

CStdMutex g_lock;
CodecModuleTable g_CodecModules GUARDED_BY(g_lock);
std::set<std::string>& hidden() {
  static std::set<std::string> names;
  return names;
}

struct Entry {
  const char* name;
  void* fn;
};
struct Module {
  const char* name;
  Entry entries[5];
};

const Module kEncoder = {"encoder",
                         {{"video_enc_open", (void*)&xvid_video_enc_open},
                          {"video_enc_close", (void*)&xvid_video_enc_close},
                          {"video_enc_frame", (void*)&xvid_video_enc_frame},
                          {"video_enc_convert_bmp", (void*)&xvid_video_enc_convert_bmp},
                          {nullptr, nullptr}}};
const Module kDecoder = {"decoder",
                         {{"video_dec_open", (void*)&lavc_video_dec_open},
                          {"video_dec_close", (void*)&lavc_video_dec_close},
                          {"video_dec_frame", (void*)&lavc_video_dec_frame},
                          {"video_dec_convert_yuv", (void*)&xvid_video_dec_convert_yuv},
                          {"video_dec_set_pp", (void*)&lavc_video_dec_set_pp}}};

bool isHidden(const char* name) { return hidden().count(name) != 0; }

int hasEncoderLocked() REQUIRES(g_lock) {
  const CodecModuleTable& t = g_CodecModules;
  return t.video_enc_open && t.video_enc_close && t.video_enc_frame && t.video_enc_convert_bmp;
}

int hasDecoderLocked() REQUIRES(g_lock) {
  const CodecModuleTable& t = g_CodecModules;
  return t.video_dec_open && t.video_dec_close && t.video_dec_frame && t.video_dec_convert_yuv && t.video_dec_set_pp;
}

// Binds names in order; the first missing one ends the binding, leaving
// the later entry points NULL, as with a library missing an export.
template <size_t N>
int bind(const void* module, const char* const (&names)[N], void** const (&slots)[N]) {
  for (size_t i = 0; i < N; ++i) {
    void* fn = CodecModuleSymbol(module, names[i]);
    if (!fn) return 0;
    *slots[i] = fn;
  }
  return 1;
}

int loadEncoderLocked() REQUIRES(g_lock) {
  CodecModuleTable& t = g_CodecModules;
  if (t.hEncoder) return hasEncoderLocked();
  t.hEncoder = CodecModuleOpen("encoder");
  if (!t.hEncoder) return 0;
  static const char* const names[] = {"video_enc_open", "video_enc_close", "video_enc_frame",
                                      "video_enc_convert_bmp"};
  void** const slots[] = {(void**)&t.video_enc_open, (void**)&t.video_enc_close, (void**)&t.video_enc_frame,
                          (void**)&t.video_enc_convert_bmp};
  return bind(t.hEncoder, names, slots);
}

int loadDecoderLocked() REQUIRES(g_lock) {
  CodecModuleTable& t = g_CodecModules;
  if (t.hDecoder) return hasDecoderLocked();
  t.hDecoder = CodecModuleOpen("decoder");
  if (!t.hDecoder) return 0;
  static const char* const names[] = {"video_dec_open", "video_dec_close", "video_dec_frame",
                                      "video_dec_convert_yuv", "video_dec_set_pp"};
  void** const slots[] = {(void**)&t.video_dec_open, (void**)&t.video_dec_close, (void**)&t.video_dec_frame,
                          (void**)&t.video_dec_convert_yuv, (void**)&t.video_dec_set_pp};
  return bind(t.hDecoder, names, slots);
}

void freeEncoderLocked() REQUIRES(g_lock) {
  CodecModuleTable& t = g_CodecModules;
  t.hEncoder = nullptr;
  t.video_enc_open = t.video_enc_close = t.video_enc_frame = nullptr;
  t.video_enc_convert_bmp = nullptr;
}

void freeDecoderLocked() REQUIRES(g_lock) {
  CodecModuleTable& t = g_CodecModules;
  t.hDecoder = nullptr;
  t.video_dec_open = t.video_dec_close = t.video_dec_frame = nullptr;
  t.video_dec_convert_yuv = nullptr;
  t.video_dec_set_pp = nullptr;
}

}  // namespace

const void* CodecModuleOpen(const char* module) {
  if (!module || isHidden(module)) return nullptr;
  for (const Module* m : {&kEncoder, &kDecoder})
    if (std::strcmp(m->name, module) == 0) {
      xvid_modules_init();
      return m;
    }
  return nullptr;
}

void* CodecModuleSymbol(const void* module, const char* name) {
  if (!module || !name || isHidden(name)) return nullptr;
  for (const Entry& e : static_cast<const Module*>(module)->entries)
    if (e.name && std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}

void CodecModulesTest_Hide(const char* name) {
  CMutexScope g(g_lock);
  if (name)
    hidden().insert(name);
  else
    hidden().clear();
}

void* CodecModulesTest_Replace(const char* name, void* fn) {
  CMutexScope g(g_lock);
  CodecModuleTable& t = g_CodecModules;
  struct Slot {
    const char* name;
    void** slot;
  } slots[] = {{"video_enc_open", (void**)&t.video_enc_open},       {"video_enc_close", (void**)&t.video_enc_close},
               {"video_enc_frame", (void**)&t.video_enc_frame},     {"video_dec_open", (void**)&t.video_dec_open},
               {"video_dec_close", (void**)&t.video_dec_close},     {"video_dec_frame", (void**)&t.video_dec_frame}};
  for (const Slot& s : slots)
    if (name && std::strcmp(s.name, name) == 0) {
      void* old = *s.slot;
      *s.slot = fn;
      return old;
    }
  return nullptr;
}

int LoadCodecModules() {
  CMutexScope g(g_lock);
  ++g_CodecModules.nUsers;
  int enc = loadEncoderLocked();
  int dec = loadDecoderLocked();
  return enc && dec;
}

void UnloadCodecModules() {
  CMutexScope g(g_lock);
  if (g_CodecModules.nUsers == 0) return;
  if (--g_CodecModules.nUsers > 0) return;  // another user's codecs still run
  freeEncoderLocked();
  freeDecoderLocked();
}

int LoadEncoderModule() {
  CMutexScope g(g_lock);
  return loadEncoderLocked();
}

int LoadDecoderModule() {
  CMutexScope g(g_lock);
  return loadDecoderLocked();
}

void FreeEncoderModule() {
  CMutexScope g(g_lock);
  freeEncoderLocked();
}

void FreeDecoderModule() {
  CMutexScope g(g_lock);
  freeDecoderLocked();
}

int HasEncoderModule() {
  CMutexScope g(g_lock);
  return hasEncoderLocked();
}

int HasDecoderModule() {
  CMutexScope g(g_lock);
  return hasDecoderLocked();
}

CodecModuleTable CodecModules() {
  CMutexScope g(g_lock);
  return g_CodecModules;
}
