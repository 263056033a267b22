// Headless screen: frames go nowhere; the window manager keeps the composed
// desktop, which tests read and dump.
#include "display.h"

#include <algorithm>

namespace veldisplay {

namespace {
class Headless : public Backend {
 public:
  Headless() = default;
  explicit Headless(std::vector<Box> displays) : displays_(std::move(displays)) {}
  const char* Name() const override { return "headless"; }
  bool Start(int width, int height, InputSink*, std::string*) override {
    sw_ = width, sh_ = height;
    if ((width <= 0 || height <= 0) && !displays_.empty()) {
      Box u = displays_[0];
      for (const Box& d : displays_)
        u = Box{std::min(u.left, d.left), std::min(u.top, d.top), std::max(u.right, d.right),
                std::max(u.bottom, d.bottom)};
      sw_ = u.right - u.left, sh_ = u.bottom - u.top;
    }
    return true;
  }
  void Size(int& width, int& height) const override { width = sw_, height = sh_; }
  std::vector<Box> Displays() const override { return displays_; }
  bool Live() const override { return false; }
  void Present(const uint32_t* pixels, int width, int height) override {
    last_.assign(pixels, pixels + (size_t)width * height);
    w_ = width, h_ = height;
  }
  bool Screenshot(std::vector<uint32_t>& pixels, int& width, int& height) override {
    pixels = last_;
    width = w_, height = h_;
    return true;
  }
  void Stop() override {}

 private:
  std::vector<Box> displays_;
  std::vector<uint32_t> last_;
  int w_ = 0, h_ = 0, sw_ = 0, sh_ = 0;
};
}  // namespace

std::unique_ptr<Backend> CreateHeadless() { return std::make_unique<Headless>(); }
std::unique_ptr<Backend> CreateHeadlessOver(std::vector<Box> displays) {
  return std::make_unique<Headless>(std::move(displays));
}

}  // namespace veldisplay
