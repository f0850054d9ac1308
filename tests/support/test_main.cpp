#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// ctest runs many cases in one process, so it can no longer time one case out: this ends
// the process, naming the case, when one runs longer than ORVANT_TEST_CASE_TIMEOUT seconds.
class CaseTimeout : public ::testing::EmptyTestEventListener
{
public:
    explicit CaseTimeout(std::chrono::seconds limit)
        : m_limit(limit)
        , m_thread([this] { watch(); })
    {
    }

    ~CaseTimeout() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_case = std::string(info.test_suite_name()) + '.' + info.name();
            m_deadline = std::chrono::steady_clock::now() + m_limit;
            m_running = true;
        }
        m_changed.notify_all();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (!m_running) {
                m_changed.wait(lock);
            } else if (!m_changed.wait_until(lock, m_deadline, [this] { return m_stopping || !m_running; })) {
                std::fprintf(stderr, "%s: still running after %lld s, the time allowed for a case\n",
                             m_case.c_str(), static_cast<long long>(m_limit.count()));
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_case;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread; // last: it reads the members above
};

} // namespace

// One main for every test binary: a real QApplication on the offscreen platform
// (unless the caller chose another, e.g. xcb under xvfb-run) at a fixed 96 dpi,
// so twip-to-pixel figures are the same on every machine, and with ORVANT_BIN_DIR
// naming the build's programs for tests that start servers.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("ORVANT_BIN_DIR"))
        qputenv("ORVANT_BIN_DIR", ORVANT_TEST_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("ORVANT_SOURCE_DIR"))
        qputenv("ORVANT_SOURCE_DIR", ORVANT_TEST_SOURCE_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    const int limit = qEnvironmentVariableIntValue("ORVANT_TEST_CASE_TIMEOUT");
    std::unique_ptr<CaseTimeout> timeout;
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (limit > 0) {
        timeout = std::make_unique<CaseTimeout>(std::chrono::seconds(limit));
        listeners.Append(timeout.get());
    }
    const int result = RUN_ALL_TESTS();
    if (timeout)
        listeners.Release(timeout.get());
    return result;
}
