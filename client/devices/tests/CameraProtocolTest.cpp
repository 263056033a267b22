// The pan/tilt/zoom heads over a pseudo-terminal mapped as COM1, and the
// library heads over stub libraries in the program folder.
#include "CameraControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ManualClock.h"
#include "PtyPair.h"
#include "velprocaddress.h"
#include "TestWait.h"
#include "platform_test.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// A fresh program folder whose Velmora.ini maps COM1 to the pty.
class HeadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    home = fs::temp_directory_path() / ("velmora-heads-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream(home / "Velmora.ini") << "[SerialPorts]\nCOM1=" << pty.SlavePath() << "\n";
    setenv("VELMORA_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_HOME");
    fs::remove_all(home);
  }
  std::unique_ptr<ICameraControl> Make(int row) {
    ICameraControl* p = CreateCameraControl(row, 0, nullptr);
    if (p) p->SetComPort(1);
    return std::unique_ptr<ICameraControl>(p);
  }
  Bytes Next(size_t n) { return pty.ReadExactly(n, 2000); }

  veltest::PtyPair pty;
  fs::path home;
};

Bytes B(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

TEST_F(HeadTest, EveryFrameOfTheFourFrameProtocols) {
  struct Row {
    int row;
    Bytes left, right, up, down, zoomOut, zoomIn, moveStop, zoomStop;
  };
  const Row rows[] = {
      {0, B({0x81, 1, 6, 1, 9, 0x10, 1, 3, 0xFF}), B({0x81, 1, 6, 1, 9, 0x10, 2, 3, 0xFF}),
       B({0x81, 1, 6, 1, 3, 7, 3, 1, 0xFF}), B({0x81, 1, 6, 1, 3, 7, 3, 2, 0xFF}), B({0x81, 1, 4, 7, 0x24, 0xFF}),
       B({0x81, 1, 4, 7, 0x34, 0xFF}), B({0x81, 1, 6, 1, 0x10, 0x10, 3, 3, 0xFF}), B({0x81, 1, 4, 7, 0, 0xFF})},
      {5, B({0xFF, 1, 0, 4, 0x20, 0, 0x25}), B({0xFF, 1, 0, 2, 0x20, 0, 0x23}), B({0xFF, 1, 0, 8, 0x10, 0x10, 0x29}),
       B({0xFF, 1, 0, 0x10, 0x10, 0x10, 0x31}), B({0xFF, 1, 0, 0x40, 0xA, 0xA, 0x55}),
       B({0xFF, 1, 0, 0x20, 0xA, 0xA, 0x35}), B({0xFF, 1, 0, 0, 0, 0, 1}), B({0xFF, 1, 0, 0, 0, 0, 1})},
      {4, B({0xFA, 3, 0, 0, 0x60, 0, 0x5D}), B({0xFA, 4, 0, 0, 0x60, 0, 0x5E}), B({0xFA, 1, 0, 0, 0x60, 0, 0x5B}),
       B({0xFA, 2, 0, 0, 0x60, 0, 0x5C}), B({0xFA, 0xC, 0, 0, 0x60, 0, 0x66}), B({0xFA, 0xB, 0, 0, 0x60, 0, 0x65}),
       B({0xFA, 1, 0, 0, 0, 0, 0x7B}), Bytes()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    auto head = Make(r.row);
    ASSERT_TRUE(head);
    using Fn = int (ICameraControl::*)();
    const std::pair<Fn, const Bytes*> moves[] = {{&ICameraControl::TurnLeft, &r.left},
                                                 {&ICameraControl::TurnRight, &r.right},
                                                 {&ICameraControl::TurnUp, &r.up},
                                                 {&ICameraControl::TurnDown, &r.down}};
    for (auto [fn, frame] : moves) {
      EXPECT_EQ(1, ((*head).*fn)());
      EXPECT_EQ(*frame, Next(frame->size()));
      head->Stop();
      EXPECT_EQ(r.moveStop, Next(r.moveStop.size()));
    }
    const std::pair<Fn, const Bytes*> zooms[] = {{&ICameraControl::ZoomOut, &r.zoomOut},
                                                 {&ICameraControl::ZoomIn, &r.zoomIn}};
    for (auto [fn, frame] : zooms) {
      EXPECT_EQ(1, ((*head).*fn)());
      EXPECT_EQ(*frame, Next(frame->size()));
      head->Stop();
      const Bytes& stop = r.row == 4 ? r.moveStop : r.zoomStop;  // the single stop frame
      EXPECT_EQ(stop, Next(stop.size()));
    }
    EXPECT_TRUE(pty.ReadAvailable().empty());
  }
}

TEST_F(HeadTest, RunningFlagsAndStops) {
  auto pelco = Make(5);
  EXPECT_EQ(1, pelco->TurnLeft());
  EXPECT_EQ(B({0xFF, 1, 0, 4, 0x20, 0, 0x25}), Next(7));
  EXPECT_EQ(0, pelco->TurnLeft());  // the pad's repeat: nothing sent
  EXPECT_EQ(0, pelco->TurnRight());
  EXPECT_EQ(1, pelco->ZoomIn());
  EXPECT_EQ(B({0xFF, 1, 0, 0x20, 0xA, 0xA, 0x35}), Next(7));
  pelco->Stop();  // both running: the stop frame twice
  EXPECT_EQ(B({0xFF, 1, 0, 0, 0, 0, 1, 0xFF, 1, 0, 0, 0, 0, 1}), Next(14));
  pelco->Stop();  // nothing running: nothing
  EXPECT_TRUE(pty.ReadAvailable(50).empty());
  pelco.reset();

  auto vcc = Make(6);
  vcc->Stop();  // not moving: only the end frame
  EXPECT_EQ(B({0xFF, 0x30, 0x30, 0, 0x90, 0x31, 0xEF}), Next(7));
  EXPECT_EQ(1, vcc->TurnUp());
  EXPECT_EQ(B({0xFF, 0x30, 0x30, 0, 0x90, 0x30, 0xEF, 0xFF, 0x30, 0x30, 0, 0xA0, 0x31, 0xEF, 0xFF, 0x30, 0x30, 0,
               0x53, 0x33, 0xEF}),
            Next(21));
  vcc->Stop();
  EXPECT_EQ(B({0xFF, 0x30, 0x30, 0, 0x53, 0x30, 0xEF, 0xFF, 0x30, 0x30, 0, 0x90, 0x31, 0xEF}), Next(14));
  vcc.reset();

  auto pwt = Make(4);
  pwt->Stop();  // the single stop frame whatever the flags
  EXPECT_EQ(B({0xFA, 1, 0, 0, 0, 0, 0x7B}), Next(7));
}

TEST_F(HeadTest, PortSettingsAndPortChanges) {
  auto sony = Make(0);
  termios t = pty.Attributes();
  EXPECT_EQ(B9600, cfgetospeed(&t));
  EXPECT_EQ(CS8, int(t.c_cflag & CSIZE));
  EXPECT_EQ(0u, t.c_cflag & (PARENB | CSTOPB));
  EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF));
  // Ports outside 1..4 and the port already open change nothing.
  for (int port : {0, 5, 1}) EXPECT_EQ(1, sony->SetComPort(port));
  EXPECT_EQ(1, sony->TurnLeft());
  EXPECT_EQ(9u, Next(9).size());
  sony.reset();

  auto tac = std::unique_ptr<ICameraControl>(CreateCameraControl(3, 0, nullptr));
  EXPECT_EQ(1, tac->SetComPort(1));
  t = pty.Attributes();
  EXPECT_EQ(B9600, cfgetospeed(&t));
  EXPECT_EQ(CS8, int(t.c_cflag & CSIZE));
  EXPECT_EQ(unsigned(IXON | IXOFF), t.c_iflag & (IXON | IXOFF));
  // Destruction sends Stop (one exchange): let it run out on the real clock.
  std::thread answer([&] { pty.ReadExactly(11, 2000); });
  tac.reset();
  answer.join();
}

TEST(MsComm, SettingsReadLeniently) {
  CMSComm c;
  EXPECT_TRUE(c.SetSettings("9600,n,8,1"));
  EXPECT_TRUE(c.SetSettings("9600, n , 8, 1"));
  EXPECT_TRUE(c.SetSettings(" 19200 ,E,7,2 "));
  for (const char* bad : {"9600,n,8", "9601,n,8,1", "9600,x,8,1", "9600,n,9,1", "9600,n,8,3", "9600,n,8,1,1", ""})
    EXPECT_FALSE(c.SetSettings(bad)) << bad;
  EXPECT_FALSE(c.SetOutput((const BYTE*)"x", 1));  // not open
  EXPECT_EQ(0, c.GetInBufferCount());
}

// TAC exchanges on the manual clock: the test answers (or not) from the master.
TEST_F(HeadTest, TacRepliesOnTheManualClock) {
  veltest::ManualClockScope clock;
  auto tac = std::unique_ptr<ICameraControl>(CreateCameraControl(3, 0, nullptr));
  ASSERT_EQ(1, tac->SetComPort(1));
  const Bytes left = B({0x2A, 0x30, 0x30, 0x36, 0x03, 0x30, 0x30, 0x32, 0x00, 0x35, 0x35});
  Bytes bad = left;
  bad[10] = '0';
  Bytes twelve = bad;
  twelve.push_back(0);
  struct Case {
    const char* name;
    Bytes reply;  // empty: none
    int result;
  } const cases[] = {
      {"valid", left, 1},
      {"bad checksum", bad, 0},
      {"none", Bytes(), 0},
      {"12 bytes unchecked", twelve, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> result{-1};
    std::thread t([&] { result = tac->TurnLeft(); });
    EXPECT_EQ(left, Next(11));
    if (!c.reply.empty()) {
      ASSERT_TRUE(pty.Write(c.reply));
      // The reply is there before the clock moves.
      ASSERT_TRUE(veltest::WaitUntil([&] { return pty.SlaveInputCount() >= int(c.reply.size()); }, 5000));
    }
    // Move the clock until the exchange ends; without a reply it must end
    // once 200 ms have passed.
    int movedMs = 0;
    while (result < 0 && movedMs < 1000) {
      PlatformTest_WaitForTimedWaiters(1, 50);
      PlatformTest_AdvanceClock(2);
      movedMs += 2;
    }
    t.join();
    EXPECT_EQ(c.result, result.load());
    if (c.reply.empty()) {
      EXPECT_GE(movedMs, 200);
    }
  }
  std::thread answer([&] { pty.ReadExactly(11, 2000); });
  veltest::WhileClockMoves([&] { tac.reset(); });
  answer.join();
}

TEST(CameraProtocols, TableAndFactory) {
  EXPECT_EQ(7, GetCameraProtocolCount());
  char buf[32];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(0, GetCameraProtocolName(7, buf, sizeof buf));
  EXPECT_EQ(0, GetCameraProtocolName(-1, buf, sizeof buf));
  EXPECT_EQ(0, GetCameraProtocolName(5, buf, 7));  // "PELCO_D" is 7 long: no room for its NUL
  EXPECT_EQ('x', buf[0]);
  EXPECT_EQ(7, GetCameraProtocolName(5, buf, 8));
  EXPECT_STREQ("PELCO_D", buf);
  EXPECT_EQ(nullptr, CreateCameraControl(7, 0, nullptr));
  EXPECT_EQ(nullptr, CreateCameraControl(-1, 0, nullptr));
  ICameraControl* p = CreateCameraControl(0, 0, nullptr);
  ASSERT_NE(nullptr, p);
  DestroyCameraControl(&p);
  EXPECT_EQ(nullptr, p);
  DestroyCameraControl(&p);
  DestroyCameraControl(nullptr);
}

// The library heads: without their libraries they exist and do nothing;
// with the logging stubs in the program folder the calls come in order.
TEST(LibraryHeads, StubsSeeTheCallsInOrder) {
  fs::path home = fs::temp_directory_path() / ("velmora-libheads-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("VELMORA_HOME", home.c_str(), 1);
  for (int row : {1, 2}) {
    std::unique_ptr<ICameraControl> head(CreateCameraControl(row, 2, nullptr));
    ASSERT_TRUE(head);
    EXPECT_EQ(0, head->TurnLeft());
    EXPECT_EQ(1, head->ZoomIn());  // base behaviour
  }
  fs::copy_file(fs::path(VELMORA_TEST_BIN_DIR) / "libcamstub301p.so", home / "libCDLL_301P.so");
  fs::copy_file(fs::path(VELMORA_TEST_BIN_DIR) / "libcamstub320.so", home / "libCDll.so");
  std::string log301, log320;
  {
    std::unique_ptr<ICameraControl> su320(CreateCameraControl(1, 2, nullptr));
    std::unique_ptr<ICameraControl> su301(CreateCameraControl(2, 0, nullptr));
    EXPECT_EQ(1, su320->TurnLeft());
    EXPECT_EQ(1, su320->TurnRight());
    EXPECT_EQ(1, su320->TurnUp());
    EXPECT_EQ(1, su320->TurnDown());
    EXPECT_EQ(1, su301->TurnLeft());
    EXPECT_EQ(1, su301->TurnDown());
    su301->Stop();
    HMODULE a = LoadLibraryA((home / "CDLL_301P.dll").c_str());
    HMODULE b = LoadLibraryA((home / "CDll.dll").c_str());
    ASSERT_TRUE(a && b);
    log301 = ProcAs<const char* (*)()>(GetProcAddress(a, "StubCallLog"))();
    log320 = ProcAs<const char* (*)()>(GetProcAddress(b, "StubCallLog"))();
    FreeLibrary(a);
    FreeLibrary(b);
  }
  EXPECT_EQ("ZX_Control(2,2) ZX_Control(3,2) ZX_Control(0,2) ZX_Control(1,2) ", log320);
  EXPECT_EQ("GetCamNum GetCamName(0,512) OpenCam(0) MotoLeft GetCamNum GetCamName(0,512) OpenCam(0) MotoDown ",
            log301);
  unsetenv("VELMORA_HOME");
  fs::remove_all(home);
}

}  // namespace
