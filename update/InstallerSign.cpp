#include "InstallerSign.h"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>

const char kInstallerMarker[kInstallerMarkerBytes + 1] = "VELSIGN1";

namespace {
bool SodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

const char* InstallerCheckName(InstallerCheck c)
{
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

bool HexToBytes(const std::string& hex, uint8_t* out, size_t n)
{
    if (hex.size() != 2 * n)
        return false;
    size_t got = 0;
    return sodium_hex2bin(out, n, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == n;
}

InstallerCheck VerifyInstallerBytes(const uint8_t* data, size_t size, const std::string& keyHex, size_t* payloadSize)
{
    uint8_t key[crypto_sign_PUBLICKEYBYTES];
    static_assert(crypto_sign_BYTES == kInstallerSignatureBytes);
    if (!SodiumReady() || !HexToBytes(keyHex, key, sizeof key))
        return InstallerCheck::NoKey;
    const size_t tail = kInstallerSignatureBytes + kInstallerMarkerBytes;
    if (!data || size <= tail)
        return InstallerCheck::Short;
    if (memcmp(data + size - kInstallerMarkerBytes, kInstallerMarker, kInstallerMarkerBytes) != 0)
        return InstallerCheck::NoMarker;
    const size_t n = size - tail;
    if (crypto_sign_verify_detached(data + n, data, n, key) != 0)
        return InstallerCheck::BadSignature;
    if (payloadSize)
        *payloadSize = n;
    return InstallerCheck::Good;
}

InstallerCheck VerifyInstallerFile(const std::string& path, const std::string& keyHex, size_t* payloadSize)
{
    uint8_t key[crypto_sign_PUBLICKEYBYTES];
    if (!SodiumReady() || !HexToBytes(keyHex, key, sizeof key))
        return InstallerCheck::NoKey;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return InstallerCheck::NoFile;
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
        return VerifyInstallerBytes(nullptr, 0, keyHex, payloadSize);
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return InstallerCheck::NoFile;
    const InstallerCheck r = VerifyInstallerBytes(static_cast<const uint8_t*>(map), size, keyHex, payloadSize);
    munmap(map, size);
    return r;
}

std::vector<uint8_t> SignInstaller(const std::vector<uint8_t>& payload, const uint8_t secretKey[64])
{
    std::vector<uint8_t> out(payload);
    if (!SodiumReady())
        return {};
    uint8_t sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, payload.data(), payload.size(), secretKey);
    out.insert(out.end(), sig, sig + sizeof sig);
    out.insert(out.end(), kInstallerMarker, kInstallerMarker + kInstallerMarkerBytes);
    return out;
}

bool MakeInstallerKeyPair(std::string* publicHex, std::string* secretHex)
{
    if (!SodiumReady())
        return false;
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
