/*
 * Drives a reporter that keeps message boxes from stacking, using a fake box that can raise
 * further messages while it is open. A message that arrives during an open box is held back and
 * counted under its title, and is told in a follow-up once the box has closed. The tests script
 * such arrivals through whileOpen, then check the recorded messages, their order and their counts,
 * and that the nesting depth stayed at one.
 */
#include "core/notification_reporter.h"
#include "tests/support/recording_reporter.h"

#include <functional>
#include <gtest/gtest.h>

namespace orvant {
namespace {

// Stands for a message box: while a message is "open", `whileOpen` runs, as the
// notifications that a modal box's event loop lets through would.
class OpenBoxReporter : public test::RecordingReporter
{
public:
    void information(const QString& title, const QString& text) override
    {
        // Recorded before hold(), so the count passed to whileOpen includes the box now open: the
        // first box reports shown == 1.
        RecordingReporter::information(title, text);
        hold();
    }
    void warning(const QString& title, const QString& text) override
    {
        RecordingReporter::warning(title, text);
        hold();
    }

    std::function<void(std::size_t shown)> whileOpen;
    // Highest number of boxes open at once. It reaches 2 as soon as a message raised from
    // whileOpen is shown straight away instead of being held back.
    int deepest = 0;

private:
    void hold()
    {
        // The depth stays raised while the callback runs, so a box opened from inside it is
        // counted as nested.
        ++m_depth;
        deepest = std::max(deepest, m_depth);
        if (whileOpen)
            whileOpen(messages.size());
        --m_depth;
    }

    int m_depth = 0;
};

class NotificationReporterTest : public ::testing::Test
{
protected:
    // Declared before m_reporter, which is constructed from it; members are built in declaration
    // order.
    OpenBoxReporter m_boxes;
    NotificationReporter m_reporter{m_boxes};
};

TEST_F(NotificationReporterTest, RepeatsWhileOpenAreCountedAndToldOnceAfter)
{
    // The shown == 1 test ends the chain: without it the follow-up box would raise four more
    // warnings and so call for yet another follow-up. The four repeats give "4 more", told with
    // the text of the latest, error 5.
    m_boxes.whileOpen = [this](std::size_t shown) {
        if (shown == 1)
            for (int i = 2; i <= 5; ++i)
                m_reporter.warning(QStringLiteral("A"), QStringLiteral("error %1").arg(i));
    };
    m_reporter.warning(QStringLiteral("A"), QStringLiteral("error 1"));
    EXPECT_EQ(m_boxes.deepest, 1);
    ASSERT_EQ(m_boxes.messages.size(), 2U);
    EXPECT_EQ(m_boxes.messages[0].text, QStringLiteral("error 1"));
    EXPECT_TRUE(m_boxes.messages[1].text.startsWith(QStringLiteral("error 5\r\n\r\n4 more ")))
        << m_boxes.messages[1].text.toStdString();

    m_reporter.warning(QStringLiteral("A"), QStringLiteral("error 6"));
    ASSERT_EQ(m_boxes.messages.size(), 3U);
    EXPECT_EQ(m_boxes.messages[2].text, QStringLiteral("error 6")) << "nothing left counted";
}

// Errors that go on while the follow-up is open are told in one more, never inside it.
TEST_F(NotificationReporterTest, RepeatsDuringTheFollowUpGetTheirOwnFollowUp)
{
    // Boxes 1 and 2 each raise three repeats and box 3 raises none, which makes three messages in
    // all.
    m_boxes.whileOpen = [this](std::size_t shown) {
        if (shown <= 2)
            for (int i = 0; i < 3; ++i)
                m_reporter.warning(QStringLiteral("A"), QStringLiteral("again"));
    };
    m_reporter.warning(QStringLiteral("A"), QStringLiteral("first"));
    EXPECT_EQ(m_boxes.deepest, 1);
    ASSERT_EQ(m_boxes.messages.size(), 3U);
    EXPECT_TRUE(m_boxes.messages[1].text.contains(QStringLiteral("3 more")));
    EXPECT_TRUE(m_boxes.messages[2].text.contains(QStringLiteral("3 more")));
}

// Six items failing at once still make one box at a time, each told once.
TEST_F(NotificationReporterTest, OtherTitlesWaitTheirTurnAndCountTheirOwnRepeats)
{
    m_boxes.whileOpen = [this](std::size_t shown) {
        if (shown != 1)
            return;
        // Waiting titles are told in the order they first arrived: B, A, C. B had no box yet, so b
        // 1 is its first message and b 2 and b 3 are the "2 more". A has already been shown, so a
        // 2 itself counts as "1 more".
        m_reporter.warning(QStringLiteral("B"), QStringLiteral("b 1"));
        m_reporter.warning(QStringLiteral("A"), QStringLiteral("a 2"));
        m_reporter.warning(QStringLiteral("B"), QStringLiteral("b 2"));
        m_reporter.warning(QStringLiteral("B"), QStringLiteral("b 3"));
        m_reporter.information(QStringLiteral("C"), QStringLiteral("c 1"));
    };
    m_reporter.warning(QStringLiteral("A"), QStringLiteral("a 1"));
    EXPECT_EQ(m_boxes.deepest, 1);
    ASSERT_EQ(m_boxes.messages.size(), 4U);
    const struct
    {
        const char* title;
        const char* textStart;
        bool warning;
    } expected[] = {{"A", "a 1", true},
                    {"B", "b 3\r\n\r\n2 more ", true},
                    {"A", "a 2\r\n\r\n1 more ", true},
                    {"C", "c 1", false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_boxes.messages[i].title, QLatin1String(expected[i].title)) << i;
        EXPECT_TRUE(m_boxes.messages[i].text.startsWith(QLatin1String(expected[i].textStart)))
            << i << ": " << m_boxes.messages[i].text.toStdString();
        EXPECT_EQ(m_boxes.messages[i].warning, expected[i].warning) << i;
    }
    // The startsWith check above would also accept a count appended to the text, so this one
    // compares it whole.
    EXPECT_EQ(m_boxes.messages[3].text, QStringLiteral("c 1")) << "one message, nothing counted";
}

} // namespace
} // namespace orvant
