// Headless screen: frames go nowhere; the window manager keeps the composed
// desktop, which tests read and dump.
#include "display.h"

namespace veldisplay {

namespace {
class Headless : public Backend {
 public:
  const char* Name() const override { return "headless"; }
  bool Start(int width, int height, InputSink*, std::string*) override {
    sw_ = width, sh_ = height;
    return true;
  }
  void Size(int& width, int& height) const override { width = sw_, height = sh_; }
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
  std::vector<uint32_t> last_;
  int w_ = 0, h_ = 0, sw_ = 0, sh_ = 0;
};
}  // namespace

std::unique_ptr<Backend> CreateHeadless() { return std::make_unique<Headless>(); }

}  // namespace veldisplay
