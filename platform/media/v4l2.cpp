// V4L2 capture nodes as cameras.
#include "dshow_internal.h"
#include "platform_test.h"

namespace velmora::dshow {
std::vector<CameraEntry> V4l2Cameras() { return {}; }
}  // namespace velmora::dshow

void PlatformTest_V4l2UseOps(const PlatformTestV4l2Ops*) {}
