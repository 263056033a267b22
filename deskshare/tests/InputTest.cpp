// Input to a shared screen, alone: the input message's checks, the mapping
// into the capture area, and who the sender admits.
#include <gtest/gtest.h>

#include <vector>

#include "ScreenInput.h"

using namespace deskshare;

namespace {

std::vector<uint8_t> Bytes(const InputEvent& e) {
  std::vector<uint8_t> v;
  EncodeInput(e, v);
  return v;
}

TEST(ScreenInput, MessagesAreCheckedBeforeUse) {
  InputEvent click{kButtonDown, 1, -3, 700, 0, 0};
  std::vector<uint8_t> good = Bytes(click);
  ASSERT_EQ(good.size(), kInputSize);
  InputEvent back;
  ASSERT_TRUE(DecodeInput(good.data(), good.size(), &back));
  EXPECT_EQ(back.kind, kButtonDown);
  EXPECT_EQ(back.button, 1);
  EXPECT_EQ(back.x, -3);
  EXPECT_EQ(back.y, 700);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"a key", Bytes({kKeyUp, 0, 0, 0, 0, 'A'}), true},
      {"a wheel", Bytes({kWheel, 0, 5, 5, -120, 0}), true},
      {"short", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"long",
       [&] {
         auto v = good;
         v.push_back(0);
         return v;
       }(),
       false},
      {"empty", {}, false},
      {"kind 0", Bytes({0, 0, 0, 0, 0, 0}), false},
      {"kind 7", Bytes({7, 0, 0, 0, 0, 0}), false},
      {"button 3", Bytes({kButtonUp, 3, 0, 0, 0, 0}), false},
      {"key code 0", Bytes({kKeyDown, 0, 0, 0, 0, 0}), false},
      {"key code 255", Bytes({kKeyDown, 0, 0, 0, 0, 255}), false},
  };
  for (const Case& c : cases) {
    InputEvent e;
    EXPECT_EQ(DecodeInput(c.bytes.data(), c.bytes.size(), &e), c.ok) << c.what;
  }
}

TEST(ScreenInput, PositionsLandInsideTheCaptureArea) {
  struct Case {
    int x, y, wantX, wantY;
  } cases[] = {
      {0, 0, 100, 50}, {10, 20, 110, 70}, {-5, -1, 100, 50}, {300, 20, 259, 70}, {10, 32767, 110, 169},
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    MapToCapture(c.x, c.y, 100, 50, 260, 170, &x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
  }
}

TEST(ScreenInput, TheSenderAdmitsOnlyThePeerOrTheGranted) {
  InputGate gate;
  struct Step {
    const char* what;
    void (*act)(InputGate&);
    std::vector<bool> admitted;  // viewers 2, 3, 4
  } steps[] = {
      {"not sending, peer named", [](InputGate& g) { g.SetControlPeer(2); }, {false, false, false}},
      {"assistance",
       [](InputGate& g) {
         g.Begin(true);
         g.SetControlPeer(2);
       },
       {true, false, false}},
      {"a grant does not count in assistance", [](InputGate& g) { g.Allow(3, true); }, {true, false, false}},
      {"stopped", [](InputGate& g) { g.End(); }, {false, false, false}},
      {"a broadcast: no grants", [](InputGate& g) { g.Begin(false); }, {false, false, false}},
      {"3 granted", [](InputGate& g) { g.Allow(3, true); }, {false, true, false}},
      {"the peer does not count in a broadcast", [](InputGate& g) { g.SetControlPeer(2); }, {false, true, false}},
      {"4 granted, 3 withdrawn",
       [](InputGate& g) {
         g.Allow(4, true);
         g.Allow(3, false);
       },
       {false, false, true}},
      {"stopped: grants forgotten",
       [](InputGate& g) {
         g.End();
         g.Begin(false);
       },
       {false, false, false}},
  };
  for (const Step& s : steps) {
    s.act(gate);
    std::vector<bool> got;
    for (uint16_t v : {2, 3, 4}) got.push_back(gate.Admit(v));
    EXPECT_EQ(got, s.admitted) << s.what;
  }
  // A refusal is reported once per viewer per send.
  bool first = false;
  gate.Admit(2, &first);
  EXPECT_FALSE(first);  // refused above already
  gate.Begin(false);
  gate.Admit(2, &first);
  EXPECT_TRUE(first);
  gate.Admit(2, &first);
  EXPECT_FALSE(first);
  EXPECT_FALSE(gate.Admit(0));
}

}  // namespace
