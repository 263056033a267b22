// The data-conference object and the library's exports.
#include "DataCtr.h"
#include "DataServerDouble.h"
#include "SlateTestSupport.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <dlfcn.h>
#include <unistd.h>

using namespace slatetest;

namespace {

bool g_failFrame = false;
TestFrame* g_lastFrame = nullptr;

IWBFrameCore* MakeTestFrame()
{
    auto* f = new TestFrame;
    f->failCreate = g_failFrame;
    g_lastFrame = f;
    return f;
}

struct FactoryGuard {
    FactoryGuard()
    {
        WBPartsFactory f;
        f.makeFrame = &MakeTestFrame;
        SetWBPartsFactory(f);
    }
    ~FactoryGuard()
    {
        SetWBPartsFactory(WBPartsFactory());
        g_failFrame = false;
    }
};

TEST(DataCtr, ExportsByNameAndNullDestroy)
{
    // The product library in the program folder.
    std::string lib = std::string(VELMORA_BIN_DIR) + "/libslatepad.so";
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << lib << ": " << dlerror();
    auto destroy = reinterpret_cast<int (*)(IDataCtr*)>(dlsym(h, "DestroyOrvDataCtr"));
    ASSERT_NE(destroy, nullptr);
    EXPECT_NE(dlsym(h, "InitZelDataCtr"), nullptr);
    EXPECT_EQ(dlsym(h, "_ZN7CCmdMgr8DispatchEPKhi"), nullptr);  // nothing else is visible
    EXPECT_EQ(destroy(nullptr), 1);
    dlclose(h);
    EXPECT_EQ(DestroyOrvDataCtr(nullptr), 1);
}

TEST(DataCtr, FailingFrameLeavesNothingBehind)
{
    FactoryGuard guard;
    g_failFrame = true;
    EXPECT_EQ(InitZelDataCtr(nullptr), nullptr);
    g_failFrame = false;
    IDataCtr* dc = InitZelDataCtr(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(DestroyOrvDataCtr(dc), 1);
}

TEST(DataCtr, LoginArgumentsAndFont)
{
    FactoryGuard guard;
    IDataCtr* dc = InitZelDataCtr(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(dc->Login(nullptr));
    ST_WB_LOGIN_INFO li = {"DEvidev", "DEvidev", 1, 2, 0, "127.0.0.1", 0};
    EXPECT_FALSE(dc->Login(&li));  // port 0
    li.wPort = 5;
    li.szHost = nullptr;
    EXPECT_FALSE(dc->Login(&li));
    std::string longHost(260, 'h');
    li.szHost = longHost.c_str();
    EXPECT_FALSE(dc->Login(&li));  // refused, never cut
    EXPECT_TRUE(dc->SetFont(nullptr));
    LOGFONT lf = {};
    lf.lfHeight = -12;
    strcpy(lf.lfFaceName, "Tahoma");
    EXPECT_TRUE(dc->SetFont(&lf));
    EXPECT_NE(SlateGetUIFont(), nullptr);
    EXPECT_EQ(dc->SetLanguageFile("Lng\\English.ini"), 1);
    EXPECT_EQ(SlateGetLangFile(), "Lng\\English.ini");
    EXPECT_EQ(dc->GetWBFrame(), nullptr);
    DestroyOrvDataCtr(dc);
}

TEST(DataCtr, SinkSetBeforeLoginGetsTheFirstResult)
{
    FactoryGuard guard;
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    IDataCtr* dc = InitZelDataCtr(nullptr);
    ASSERT_NE(dc, nullptr);
    TestFrame* frame = g_lastFrame;
    RecordingSink sink;
    dc->SetEventSink(&sink);
    std::string host = "127.0.0.1";
    ST_WB_LOGIN_INFO li = {"DEvidev", "DEvidev", 7, 42, port, host.c_str(), 99};
    ASSERT_TRUE(dc->Login(&li));
    host = "garbage";  // the object keeps its own copy
    ASSERT_TRUE(PumpUntil([&] { return sink.Count() >= 1; }, 20000, frame));
    EXPECT_EQ(sink.Get()[0], std::make_pair(2, 0));
    EXPECT_EQ(frame->clears, 1);
    dc->Logout();
    ASSERT_TRUE(dbl.WaitFor([&] { return dbl.Connected() == 0; }));
    DestroyOrvDataCtr(dc);
}

// Lines written after the library's state is torn down (as a thread of the
// library still running while it unloads writes them) reach the data
// conference log and the debug log: both outlive every user.
TEST(DataCtr, LinesWrittenAfterTheUnloadStillReachBothLogs)
{
    const char* tmp = getenv("TMPDIR");
    std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/slatelog_XXXXXX";
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    ASSERT_EQ(0, system(("mkdir -p '" + home + "/log'").c_str()));
    ChildProcess p;
    p.TakeErrorsToo();
    ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/slatepad_late_line", {home}));
    const int st = p.Finish();
    const std::string debug = p.Output();
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << debug;
    std::ifstream in(home + "/log/ZelDataCtr.log", std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    EXPECT_NE(data.str().find("first line"), std::string::npos) << data.str();
    EXPECT_NE(data.str().find("late line"), std::string::npos) << data.str();
    EXPECT_NE(debug.find("first debug line"), std::string::npos) << debug;
    EXPECT_NE(debug.find("late debug line"), std::string::npos) << debug;
    (void)system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
