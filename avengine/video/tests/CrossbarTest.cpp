// Crossbar input selection: routes through one and two crossbars, names,
// the default input, audio routes and crossbars wired in a loop.
#include "CaptureTestUtil.h"

using namespace captest;

namespace {

class Crossbar : public CaptureFixture {
 protected:
  // Starts a capture on a card with the given crossbars; the Route calls
  // made while starting are returned.
  std::vector<std::string> Start(CDSCapture& cap, std::vector<PlatformTestCrossbar> xbars, int input,
                                 std::vector<PlatformTestCrossbarLink> links = {}) {
    PlatformTestCamera cam = Camera("Card", {{kI420, 12, 320, 240}});
    cam.crossbars = std::move(xbars);
    cam.links = std::move(links);
    PlatformTest_CameraUseVirtual({cam});
    CAPTURE_PARAM p = Param(0, 320, 240, 30, input);
    EXPECT_TRUE(cap.StartCapture(&p));
    std::vector<std::string> routes;
    for (std::string& c : PlatformTest_CameraTakeCalls())
      if (c.rfind("Route", 0) == 0) routes.push_back(c);
    return routes;
  }
};

PlatformTestCrossbar TunerCompositeSVideo() {
  PlatformTestCrossbar x;
  // Tuner, composite (its audio is input 4), S-Video, audio tuner, audio line.
  x.inputs = {1, 2, 3, 4096, 4097};
  x.inputRelated = {3, 4, -1, 0, 1};
  x.outputs = {12, 4105};  // video decoder, audio decoder
  x.outputRelated = {1, 0};
  return x;
}

TEST_F(Crossbar, OneCrossbarInputsNamesAndDefault) {
  struct Case {
    int wanted;
    std::vector<std::string> routes;
  } cases[] = {
      {5, {"Route x=0 out=0 in=1 ok", "Route x=0 out=1 in=4 ok"}},   // beyond the count: composite
      {-1, {"Route x=0 out=0 in=1 ok", "Route x=0 out=1 in=4 ok"}},
      {0, {"Route x=0 out=0 in=0 ok", "Route x=0 out=1 in=3 ok"}},
      {2, {"Route x=0 out=0 in=2 ok"}},                               // S-Video has no audio
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    CDSCapture cap;
    EXPECT_EQ(c.routes, Start(cap, {TunerCompositeSVideo()}, c.wanted));
    ASSERT_EQ(3, cap.GetInputCount());
    char name[32];
    const char* names[] = {"Video Tuner", "Video Composite", "Video SVideo"};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(int(strlen(names[i])), cap.GetInputName(UINT(i), name, sizeof name));
      EXPECT_STREQ(names[i], name);
    }
  }
  CDSCapture cap;
  Start(cap, {TunerCompositeSVideo()}, 0);
  char name[32];
  EXPECT_EQ(5, cap.GetInputName(1, name, 6));
  EXPECT_STREQ("Video", name);
  EXPECT_EQ(0, cap.GetInputName(3, name, sizeof name));
  EXPECT_TRUE(cap.SetVideoInput(2));
  EXPECT_EQ((std::vector<std::string>{"Route x=0 out=0 in=2 ok"}), PlatformTest_CameraTakeCalls());
  EXPECT_FALSE(cap.SetVideoInput(3));
  EXPECT_TRUE(PlatformTest_CameraTakeCalls().empty());
  // Stopping drops the router.
  cap.StopCapture();
  EXPECT_EQ(0, cap.GetInputCount());
  EXPECT_FALSE(cap.SetVideoInput(0));
}

TEST_F(Crossbar, TwoChainedCrossbarsRouteConnectorSideFirst) {
  PlatformTestCrossbar nearCamera, connectors;
  nearCamera.inputs = {12};          // fed by the second crossbar
  connectors.inputs = {1, 2, 3};
  connectors.refused = {{0, 0}};     // the tuner cannot reach this output
  CDSCapture cap;
  EXPECT_EQ((std::vector<std::string>{"Route x=1 out=0 in=1 ok", "Route x=0 out=0 in=0 ok"}),
            Start(cap, {nearCamera, connectors}, -1));
  ASSERT_EQ(2, cap.GetInputCount());
  char name[32];
  cap.GetInputName(1, name, sizeof name);
  EXPECT_STREQ("Video SVideo", name);
  EXPECT_TRUE(cap.SetVideoInput(1));
  EXPECT_EQ((std::vector<std::string>{"Route x=1 out=0 in=2 ok", "Route x=0 out=0 in=0 ok"}),
            PlatformTest_CameraTakeCalls());
}

TEST_F(Crossbar, LoopOfCrossbarsEndsAtTheDepthBound) {
  PlatformTestCrossbar a, b;
  a.inputs = {2, 3};
  a.outputs = {12, 12};
  b.inputs = {2};
  // a.out0 feeds the camera, b.out0 feeds a.in0, a.out1 feeds b.in0: a loop.
  std::vector<PlatformTestCrossbarLink> links = {{0, 0, -1, 0}, {1, 0, 0, 0}, {0, 1, 1, 0}};
  CDSCapture cap;
  Start(cap, {a, b}, 0, links);
  // S-Video on a at every turn of the loop (depths 6, 4, 2, 0), composite
  // never ends a route.
  int n = cap.GetInputCount();
  EXPECT_EQ(CCrossbarRouter::kMaxDepth / 2, n);
  char name[32];
  for (int i = 0; i < n; i++) {
    cap.GetInputName(UINT(i), name, sizeof name);
    EXPECT_STREQ("Video SVideo", name) << i;
  }
}

TEST_F(Crossbar, CameraWithoutCrossbarHasNoInputs) {
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 320, 240}})});
  CDSCapture cap;
  CAPTURE_PARAM p = Param(0, 320, 240, 30, 1);
  ASSERT_TRUE(cap.StartCapture(&p));
  char name[32];
  EXPECT_EQ(0, cap.GetInputCount());
  EXPECT_EQ(0, cap.GetInputName(0, name, sizeof name));
  EXPECT_FALSE(cap.SetVideoInput(0));
}

}  // namespace
