// velmora-sign: signs an installer for the updater.
//   velmora-sign --keygen SECRETFILE   writes a new secret key (owner-only)
//                                      and prints the public key for
//                                      [Update] TrustedKey
//   velmora-sign SECRETFILE IN OUT [VERSION]
//                                      writes IN signed to OUT, with the
//                                      installer's version (dotted decimal;
//                                      without it the updater takes the
//                                      installer for an older release)
#include "InstallerSign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {
int Usage() {
  fprintf(stderr, "usage: velmora-sign --keygen SECRETFILE\n       velmora-sign SECRETFILE IN OUT [VERSION]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "--keygen")) {
    std::string pub, sec;
    if (!MakeInstallerKeyPair(&pub, &sec)) return 1;
    int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write(fd, sec.data(), sec.size()) == ssize_t(sec.size()) && write(fd, "\n", 1) == 1;
    if (fd >= 0) close(fd);
    sodium_memzero(sec.data(), sec.size());
    if (!ok) {
      fprintf(stderr, "velmora-sign: cannot write %s\n", argv[2]);
      return 1;
    }
    printf("%s\n", pub.c_str());
    return 0;
  }
  if (argc != 4 && argc != 5) return Usage();
  const std::string version = argc == 5 ? argv[4] : "";
  bool valid = false;
  CompareVersions(version, "0", &valid);
  if (argc == 5 && (!valid || version.size() >= kInstallerVersionBytes)) {
    fprintf(stderr, "velmora-sign: %s is not a version (dotted decimal, at most %zu characters)\n", argv[4],
            kInstallerVersionBytes - 1);
    return 2;
  }
  std::string hex;
  {
    std::ifstream f(argv[1]);
    std::getline(f, hex);
  }
  uint8_t sk[64];
  bool keyOk = HexToBytes(hex, sk, sizeof sk);
  sodium_memzero(hex.data(), hex.size());
  if (!keyOk) {
    fprintf(stderr, "velmora-sign: %s holds no secret key\n", argv[1]);
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    fprintf(stderr, "velmora-sign: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<uint8_t> payload((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> signedBytes = SignInstaller(payload, sk, version);
  sodium_memzero(sk, sizeof sk);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(signedBytes.data()), std::streamsize(signedBytes.size()));
  if (!out) {
    fprintf(stderr, "velmora-sign: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
