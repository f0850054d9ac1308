#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Disabled: only the ctest entry TestMain.EndsACaseThatOverrunsItsTimeOut runs it, with a
// time-out of one second, and expects the test main to end it there.
TEST(TestMain, DISABLED_OverrunsItsTimeOut)
{
    std::this_thread::sleep_for(std::chrono::seconds(30));
}
