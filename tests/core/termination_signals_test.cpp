#include "core/termination_signals.h"

#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace orvant {
namespace {

bool handledByDefault(int number)
{
    struct sigaction current = {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// The handler itself only wakes the event loop; the request arrives there, between other
// handlers, and the default action is back once the watcher ends.
TEST(TerminationSignals, ArriveThroughTheEventLoop)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        {
            TerminationSignals termination({SIGTERM, SIGINT, SIGHUP});
            int requests = 0;
            QObject::connect(&termination, &TerminationSignals::terminationRequested,
                             [&requests] { ++requests; });
            ASSERT_EQ(::raise(number), 0);
            EXPECT_EQ(requests, 0) << "not from inside the signal handler";
            EXPECT_TRUE(QTest::qWaitFor([&] { return requests > 0; }, 5000));
            QTest::qWait(20);
            EXPECT_EQ(requests, 1);
        }
        EXPECT_TRUE(handledByDefault(number));
    }
}

TEST(TerminationSignals, LeaveOtherSignalsAlone)
{
    TerminationSignals termination({SIGTERM});
    EXPECT_FALSE(handledByDefault(SIGTERM));
    EXPECT_TRUE(handledByDefault(SIGHUP));
}

} // namespace
} // namespace orvant
