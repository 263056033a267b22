// Security descriptors from their string form, for the folders a program
// makes (see sddl.h): the DACL's allow entries become the folder's
// permission bits, the owner's and everyone else's.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel_internal.h"
#include "sddl.h"

namespace {

constexpr uint32_t kMagic = 0x44534D56;  // what marks a descriptor made here

struct Descriptor {
  uint32_t magic;
  uint32_t mode;
};

// Permission bits (rwx) an access mask grants.
bool Rights(const std::string& r, unsigned* bits) {
  if (r.size() > 2 && r[0] == '0' && (r[1] == 'x' || r[1] == 'X')) {
    unsigned long v = strtoul(r.c_str() + 2, nullptr, 16);
    *bits = (v & 0x10000000 || v & 0x1F01FF) ? 7u : 0u;  // GENERIC_ALL or full file access
    return true;
  }
  *bits = 0;
  for (size_t i = 0; i < r.size(); i += 2) {
    std::string t = r.substr(i, 2);
    if (t == "GA" || t == "FA") *bits |= 7;
    else if (t == "GR" || t == "FR") *bits |= 4;
    else if (t == "GW" || t == "FW") *bits |= 2;
    else if (t == "GX" || t == "FX") *bits |= 1;
    else if (t == "RC" || t == "SD" || t == "WD" || t == "WO" || t == "CC" || t == "DC" || t == "LC" || t == "SW" ||
             t == "RP" || t == "WP" || t == "DT" || t == "LO" || t == "CR")
      continue;
    else
      return false;
  }
  return true;
}

}  // namespace

namespace velmora::kernel {

bool DescriptorMode(const void* sd, unsigned* mode) {
  const Descriptor* d = static_cast<const Descriptor*>(sd);
  if (!d || d->magic != kMagic) return false;
  *mode = d->mode;
  return true;
}

}  // namespace velmora::kernel

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                  PSECURITY_DESCRIPTOR* out, PULONG size) {
  if (!text || !out || revision != SDDL_REVISION_1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  std::string s;
  for (const char* p = text; *p; ++p)
    if (!isspace((unsigned char)*p)) s += *p;
  unsigned mode = 0777;  // without a DACL: the usual folder
  size_t d = s.find("D:");
  if (d != std::string::npos) {
    mode = 0;
    size_t i = d + 2;
    while (i < s.size() && s[i] != '(' && s[i] != ':') ++i;  // the DACL's flags (P, AI, AR)
    while (i < s.size() && s[i] == '(') {
      size_t end = s.find(')', i);
      if (end == std::string::npos) break;
      std::string ace = s.substr(i + 1, end - i - 1);
      i = end + 1;
      std::string f[6];
      size_t at = 0;
      for (int k = 0; k < 6; ++k) {
        size_t semi = ace.find(';', at);
        f[k] = ace.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        at = semi == std::string::npos ? ace.size() : semi + 1;
      }
      unsigned bits = 0;
      if (!Rights(f[2], &bits)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      if (f[0] != "A") continue;  // deny entries: nothing granted
      const std::string& sid = f[5];
      if (sid == "OW" || sid == "CO")
        mode |= bits << 6;
      else if (sid == "WD" || sid == "AU" || sid == "BU")
        mode |= bits << 6 | bits << 3 | bits;
      // Administrators and the system may anyway.
    }
  }
  Descriptor* desc = static_cast<Descriptor*>(LocalAlloc(LMEM_FIXED, sizeof(Descriptor)));
  if (!desc) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  desc->magic = kMagic;
  desc->mode = mode;
  *out = desc;
  if (size) *size = sizeof(Descriptor);
  return TRUE;
}
