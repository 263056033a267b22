// The program's keyboard and mouse hooks: one posted message per key press
// or mouse message to the window that installed them, nothing once removed.
#include <gtest/gtest.h>

#include "afxwin.h"
#include "KeyTrap.h"
#include "platform_test.h"

namespace {

class KeyTrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        static LPCTSTR cls = AfxRegisterWndClass(0);
        ASSERT_TRUE(target.CreateEx(0, cls, "target", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
        PlatformTest_RunUntilIdle();
        PlatformTest_RecordMessages(target.m_hWnd, TRUE);
    }
    void TearDown() override
    {
        PlatformTest_RecordMessages(target.m_hWnd, FALSE);
        KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
        KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
        target.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    std::vector<PlatformTest_Msg> Posted(UINT message)
    {
        PlatformTest_RunUntilIdle();
        std::vector<PlatformTest_Msg> out;
        for (const PlatformTest_Msg& m : PlatformTest_TakeMessages())
            if (m.message == message)
                out.push_back(m);
        return out;
    }
    CWnd target;
};

TEST_F(KeyTrapTest, KeyPressesArriveAsTwoAndTheKeyUntilRemoved)
{
    ASSERT_TRUE(KeyTrap_SetKeyboardHook(target.m_hWnd, TRUE, WM_USER + 9818, 0));
    PlatformTest_Key(VK_CONTROL, TRUE);
    PlatformTest_Key(VK_F2, TRUE);
    PlatformTest_Key(VK_F2, FALSE);
    PlatformTest_Key(VK_CONTROL, FALSE);
    auto got = Posted(WM_USER + 9818);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(2u, got[0].wParam);
    EXPECT_EQ(VK_CONTROL, got[0].lParam);
    EXPECT_EQ(VK_F2, got[1].lParam);
    ASSERT_TRUE(KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0));
    PlatformTest_Key(VK_F3, TRUE);
    PlatformTest_Key(VK_F3, FALSE);
    EXPECT_TRUE(Posted(WM_USER + 9818).empty());
}

TEST_F(KeyTrapTest, MouseMessagesArriveWithTheScreenPosition)
{
    ASSERT_TRUE(KeyTrap_SetMouseHook(target.m_hWnd, TRUE, 0x9C1A, 0));
    PlatformTest_MouseMove(300, 240);
    auto got = Posted(0x9C1A);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(WPARAM(WM_MOUSEMOVE), got[0].wParam);
    EXPECT_EQ(MAKELPARAM(300, 240), got[0].lParam);
    // A new installation replaces the old one: one message per move.
    ASSERT_TRUE(KeyTrap_SetMouseHook(target.m_hWnd, TRUE, 0x9C1A, 0));
    PlatformTest_MouseMove(310, 250);
    EXPECT_EQ(1u, Posted(0x9C1A).size());
    KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
    PlatformTest_MouseMove(320, 260);
    EXPECT_TRUE(Posted(0x9C1A).empty());
}

}  // namespace
