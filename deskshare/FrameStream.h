// Pictures pushed to us by the desktop (a screen-cast stream), behind a
// small interface: the PipeWire binding is one side of it, the tests'
// hand-fed stream the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace deskshare {

// Byte order of one 4-byte pixel in memory; the fourth byte is ignored.
enum class PixelOrder { kBGRx, kRGBx };

// One picture, valid during the call only: rows of stride bytes, top down.
struct StreamFrame {
  const uint8_t* data = nullptr;
  size_t size = 0;  // bytes readable from data
  int width = 0, height = 0, stride = 0;
  PixelOrder order = PixelOrder::kBGRx;
};

// Called on the stream's own thread.
class FrameReceiver {
 public:
  virtual void OnFrame(const StreamFrame& f) = 0;
  // The stream ended (the desktop stopped the cast, or the link broke).
  virtual void OnEnd() = 0;

 protected:
  ~FrameReceiver() = default;
};

// A running stream; destroying it stops it, and no call reaches the
// receiver afterwards.
class FrameStream {
 public:
  virtual ~FrameStream() = default;
};

// Opens the stream of node on the remote behind fd (the stream takes fd).
// NULL with the reason when it cannot start.
using FrameStreamFactory =
    std::function<std::unique_ptr<FrameStream>(int fd, uint32_t node, FrameReceiver* rx, std::string* error)>;

// The PipeWire binding.
std::unique_ptr<FrameStream> OpenPipeWireStream(int fd, uint32_t node, FrameReceiver* rx, std::string* error);

}  // namespace deskshare
