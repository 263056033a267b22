#include "InstallerSign.h"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

const char kInstallerMarker[kInstallerMarkerBytes + 1] = "VELSIGN1";
const char kInstallerMarkerVersioned[kInstallerMarkerBytes + 1] = "VELSIGN2";

namespace {
bool SodiumReady() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}
}  // namespace

const char* InstallerCheckName(InstallerCheck c) {
  switch (c) {
    case InstallerCheck::Good: return "good";
    case InstallerCheck::NoKey: return "no trusted key";
    case InstallerCheck::NoFile: return "cannot be read";
    case InstallerCheck::Short: return "too short";
    case InstallerCheck::NoMarker: return "not signed";
    case InstallerCheck::BadSignature: return "bad signature";
  }
  return "?";
}

bool HexToBytes(const std::string& hex, uint8_t* out, size_t n) {
  if (hex.size() != 2 * n) return false;
  size_t got = 0;
  return sodium_hex2bin(out, n, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == n;
}

InstallerCheck VerifyInstallerBytes(const uint8_t* data, size_t size, const std::string& keyHex, size_t* payloadSize,
                                    std::string* version) {
  uint8_t key[crypto_sign_PUBLICKEYBYTES];
  static_assert(crypto_sign_BYTES == kInstallerSignatureBytes);
  if (!SodiumReady() || !HexToBytes(keyHex, key, sizeof key)) return InstallerCheck::NoKey;
  const size_t tail = kInstallerSignatureBytes + kInstallerMarkerBytes;
  if (!data || size <= tail) return InstallerCheck::Short;
  const uint8_t* marker = data + size - kInstallerMarkerBytes;
  const bool versioned = memcmp(marker, kInstallerMarkerVersioned, kInstallerMarkerBytes) == 0;
  if (!versioned && memcmp(marker, kInstallerMarker, kInstallerMarkerBytes) != 0) return InstallerCheck::NoMarker;
  if (versioned && size <= tail + kInstallerVersionBytes) return InstallerCheck::Short;
  const size_t n = size - tail;  // what the signature covers
  if (crypto_sign_verify_detached(data + n, data, n, key) != 0) return InstallerCheck::BadSignature;
  const size_t payload = versioned ? n - kInstallerVersionBytes : n;
  if (payloadSize) *payloadSize = payload;
  if (version) {
    version->clear();
    if (versioned) {
      const char* v = reinterpret_cast<const char*>(data + payload);
      version->assign(v, strnlen(v, kInstallerVersionBytes));
    }
  }
  return InstallerCheck::Good;
}

InstallerCheck VerifyInstallerFile(const std::string& path, const std::string& keyHex, size_t* payloadSize,
                                   std::string* version) {
  uint8_t key[crypto_sign_PUBLICKEYBYTES];
  if (!SodiumReady() || !HexToBytes(keyHex, key, sizeof key)) return InstallerCheck::NoKey;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return InstallerCheck::NoFile;
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return InstallerCheck::NoFile;
  }
  // Checked where it lies (the page cache the download just filled), not
  // copied into a buffer of its own first.
  const size_t size = size_t(st.st_size);
  if (size == 0) {
    close(fd);
    return VerifyInstallerBytes(nullptr, 0, keyHex, payloadSize, version);
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return InstallerCheck::NoFile;
  const InstallerCheck r = VerifyInstallerBytes(static_cast<const uint8_t*>(map), size, keyHex, payloadSize, version);
  munmap(map, size);
  return r;
}

std::vector<uint8_t> SignInstaller(const std::vector<uint8_t>& payload, const uint8_t secretKey[64],
                                   const std::string& version) {
  std::vector<uint8_t> out(payload);
  if (!SodiumReady() || version.size() >= kInstallerVersionBytes) return {};
  if (!version.empty()) {
    out.insert(out.end(), version.begin(), version.end());
    out.resize(payload.size() + kInstallerVersionBytes, 0);
  }
  uint8_t sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, out.data(), out.size(), secretKey);
  out.insert(out.end(), sig, sig + sizeof sig);
  const char* marker = version.empty() ? kInstallerMarker : kInstallerMarkerVersioned;
  out.insert(out.end(), marker, marker + kInstallerMarkerBytes);
  return out;
}

namespace {
// "5.9.0.1" as its numbers; false unless digits separated by single dots.
bool VersionParts(const std::string& text, std::vector<unsigned long>* parts) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    parts->push_back(std::stoul(part));
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}
}  // namespace

int CompareVersions(const std::string& a, const std::string& b, bool* valid) {
  std::vector<unsigned long> pa, pb;
  const bool ok = VersionParts(a, &pa) && VersionParts(b, &pb);
  if (valid) *valid = ok;
  if (!ok) return 0;
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const unsigned long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool MakeInstallerKeyPair(std::string* publicHex, std::string* secretHex) {
  if (!SodiumReady()) return false;
  uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  char pkHex[2 * sizeof pk + 1], skHex[2 * sizeof sk + 1];
  sodium_bin2hex(pkHex, sizeof pkHex, pk, sizeof pk);
  sodium_bin2hex(skHex, sizeof skHex, sk, sizeof sk);
  *publicHex = pkHex;
  *secretHex = skHex;
  sodium_memzero(sk, sizeof sk);
  sodium_memzero(skHex, sizeof skHex);
  return true;
}
