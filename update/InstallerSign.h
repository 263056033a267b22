// Signed installers: the served file is the installer's bytes, a 64-byte
// Ed25519 signature over those bytes and the 8-byte marker "VELSIGN1"; or,
// with the installer's version, the installer's bytes, its version (dotted
// decimal text in 32 bytes, zero-filled), a signature over both and the
// marker "VELSIGN2", so that the version cannot be changed either.
// The updater runs only a file that verifies against the trusted public key
// ([Update] TrustedKey of the main ini, 64 hex digits); without a key
// nothing runs.
//
//   std::string error;
//   if (VerifyInstallerFile(path, key, &payloadSize) == InstallerCheck::Good)
//       truncate(path, payloadSize);   // what runs is exactly what was signed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kInstallerSignatureBytes = 64;
constexpr size_t kInstallerMarkerBytes = 8;
constexpr size_t kInstallerVersionBytes = 32;
extern const char kInstallerMarker[kInstallerMarkerBytes + 1];
extern const char kInstallerMarkerVersioned[kInstallerMarkerBytes + 1];

enum class InstallerCheck {
  Good,
  NoKey,        // no trusted key, or not 64 hex digits
  NoFile,       // cannot be read
  Short,        // shorter than signature and marker (or nothing before them)
  NoMarker,     // not a signed file
  BadSignature  // signed, but not by the trusted key or altered since
};
const char* InstallerCheckName(InstallerCheck c);

// Checks bytes in memory; payloadSize gets the length of the installer's
// bytes, version its signed version ("" when it carries none).
InstallerCheck VerifyInstallerBytes(const uint8_t* data, size_t size, const std::string& keyHex,
                                    size_t* payloadSize = nullptr, std::string* version = nullptr);
// Reads and checks a file (a local path).
InstallerCheck VerifyInstallerFile(const std::string& path, const std::string& keyHex, size_t* payloadSize = nullptr,
                                   std::string* version = nullptr);

// The signed form of payload with a 64-byte secret key (libsodium's form),
// with the installer's version when one is given (at most 31 characters;
// empty when it is longer).
std::vector<uint8_t> SignInstaller(const std::vector<uint8_t>& payload, const uint8_t secretKey[64],
                                   const std::string& version = {});
// Dotted decimal versions ("5.9.0.1"; missing parts are 0) compared: below
// 0, 0 or above 0 as a is older than, the same as or newer than b. FALSE in
// *valid (when given) unless both are such versions.
int CompareVersions(const std::string& a, const std::string& b, bool* valid = nullptr);
// A new key pair: the public key's and the secret key's hex text.
bool MakeInstallerKeyPair(std::string* publicHex, std::string* secretHex);
// Hex text to bytes; false unless exactly n bytes' worth of hex digits.
bool HexToBytes(const std::string& hex, uint8_t* out, size_t n);
