// The device-parameter fuzz body over records as the senders build them,
// each cut short, lengthened and with random bytes.
#include <gtest/gtest.h>

#include <random>

#include "../fuzz/DeviceParamFuzz.h"

TEST(DeviceParamFuzzRegression, RecordsCutAndSpoiledKeepThePageInItsBounds) {
  std::mt19937 rng(48);
  std::vector<std::vector<uint8_t>> inputs;
  for (int kind = 0; kind < 4; kind++)
    for (size_t len : {0u, 1u, 86u, 87u, 88u, 2848u, 2849u, 2850u}) {
      std::vector<uint8_t> b(len + 2);
      b[0] = uint8_t(kind);
      b[1] = 0;
      for (size_t i = 2; i < b.size(); i++) b[i] = uint8_t(rng());
      inputs.push_back(b);
      // The same with the fields in range: frame rates 15, counts 1.
      if (len >= 87) {
        for (int c = 0; c < 4; c++) {
          b[2 + 15 + 18 * c + 4] = 15;
          b[2 + 15 + 18 * c + 5] = 15;
        }
        b[2 + 12] = 1;
        b[2 + 14] = 0;
        inputs.push_back(b);
      }
    }
  for (int i = 0; i < 300; i++) {
    std::vector<uint8_t> b(2 + rng() % 3000);
    for (uint8_t& x : b) x = uint8_t(rng());
    inputs.push_back(b);
  }
  for (const auto& b : inputs) deviceparamfuzz::FuzzDeviceParam(b.data(), b.size());
  deviceparamfuzz::EndWorld();
}
