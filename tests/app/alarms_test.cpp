// Alarm limits set in their dialog on the real window against a real server: the alarm
// shows at the value, in the info panel, in the log and as a desktop notification, through
// a notification service of the test's own on the private bus.
#include "app/alarm_notifier.h"
#include "app/dialogs/alarm_limits_dialog.h"
#include "controls/bargraph/bar_graph.h"
#include "dde/widgets/linked_label.h"
#include "tests/app/config_dialog_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QVariantMap>

namespace orvant::test {

// Stands for the desktop's notification service: records what it is sent.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received
    {
        uint replaces;
        QString summary;
        QString body;
    };

    bool registerOn(QDBusConnection bus)
    {
        m_bus = bus;
        return bus.registerObject(QLatin1String(AlarmNotifier::kPath), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QLatin1String(AlarmNotifier::kService));
    }
    ~FakeNotifications() override
    {
        m_bus.unregisterService(QLatin1String(AlarmNotifier::kService));
        m_bus.unregisterObject(QLatin1String(AlarmNotifier::kPath));
    }

    std::vector<Received> received;

public slots:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int)
    {
        received.push_back({replaces, summary, body});
        return uint(received.size()) + 100;
    }

private:
    QDBusConnection m_bus{QString()};
};

namespace {

class AlarmsTest : public ConfigDialogTest
{
protected:
    // Waits until the window shows `text` for slot 1, then ticks once.
    void tickWith(const QString& text)
    {
        m_server->set(QStringLiteral("A"), text);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ui().valueLabels.at(1)->text() == text; }, kWaitMs));
        tick();
    }
};

TEST_F(AlarmsTest, LimitFromTheDialogRaisesAnAlarmShownAtTheValueInTheLogAndOnTheDesktop)
{
    FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(QDBusConnection::sessionBus()));
    tickOnlyByHand();
    open(QStringLiteral("A B"));
    ASSERT_TRUE(runCommand(ui().menus.alarmLimitsAction, [](QDialog* d) {
        auto* dialog = qobject_cast<AlarmLimitsDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->edit(1, AlarmLimitsDialog::HighColumn)->setText(QStringLiteral("50"));
        dialog->edit(1, AlarmLimitsDialog::DeadbandColumn)->setText(QStringLiteral("5"));
        child<QPushButton>(d, QStringLiteral("okButton"))->click();
    }));
    EXPECT_EQ(m_window->state().slot(1).alarmLimits.high, 50.0);
    EXPECT_EQ(ui().chart->chartLayout().limitLines.size(), 1U) << "the limit is drawn";
    AlarmIndicators& shown = m_window->alarmIndicators();

    tickWith(QStringLiteral("60"));
    EXPECT_EQ(shown.wordShown(1), QStringLiteral("ALARM"));
    EXPECT_TRUE(shown.wordShown(2).isEmpty());
    EXPECT_TRUE(ui().infoBar->highlight()) << "slot 1 is selected";
    EXPECT_NE(ui().infoBar->highlight()->rgb(), QColor(Qt::red).rgb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.received.empty(); }, kWaitMs));
    EXPECT_TRUE(desktop.received[0].body.contains(QStringLiteral("A is beyond its alarm limit 50")))
        << desktop.received[0].body.toStdString();

    AlarmLogWindow& log = m_window->showAlarmLog();
    QTableWidget* table = log.table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, AlarmLogWindow::EndColumn)->text(), QStringLiteral("active"));
    EXPECT_EQ(table->item(0, AlarmLogWindow::LimitColumn)->text(), QStringLiteral("High 50"));
    tickWith(QStringLiteral("75"));
    tickWith(QStringLiteral("47")); // back inside, but not by more than the deadband
    log.refresh();
    EXPECT_EQ(table->item(0, AlarmLogWindow::WorstColumn)->text(), QStringLiteral("75"));
    log.acknowledgeAllButton()->click();
    EXPECT_EQ(table->item(0, AlarmLogWindow::AckColumn)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(0, AlarmLogWindow::EndColumn)->text(), QStringLiteral("active"))
        << "acknowledged and still active";
    EXPECT_EQ(shown.wordShown(1), QStringLiteral("ALARM"));

    tickWith(QStringLiteral("44"));
    EXPECT_NE(table->item(0, AlarmLogWindow::EndColumn)->text(), QStringLiteral("active"));
    EXPECT_TRUE(shown.wordShown(1).isEmpty());
    EXPECT_FALSE(ui().infoBar->highlight());
    EXPECT_EQ(desktop.received.size(), 1U);
}

// The ring and the word of an alarm leave the value label as it was: its text and unit are
// drawn where and as they were, nothing lies over them, and the word stands whole in the
// frame's top edge, clear of the frame's title.
TEST_F(AlarmsTest, AlarmLeavesTheValueAndItsUnitInPlaceAndInSight)
{
    tickOnlyByHand();
    serve("CFG", {QStringLiteral("A=10"), QStringLiteral("B=20"), QStringLiteral("--info"),
                  QStringLiteral("A:unit=\u00B0C")});
    WindowFixture::open(m_serverName + QStringLiteral(" PID1 A B"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ui().valueLabels.at(1)->unit() == QStringLiteral("\u00B0C"); }, kWaitMs));
    tickWith(QStringLiteral("60.5"));
    dde::LinkedLabel* value = ui().valueLabels.at(1);
    QGroupBox* frame = ui().variableFrames.at(1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return value->shownText() == QStringLiteral("60.5"); }, kWaitMs));
    ASSERT_TRUE(value->paintedText().endsWith(QStringLiteral("\u00B0C")));
    const QRect labelArea = value->geometry();
    const QImage before = frame->grab().toImage().copy(labelArea);

    ASSERT_TRUE(runCommand(ui().menus.alarmLimitsAction, [](QDialog* d) {
        auto* dialog = qobject_cast<AlarmLimitsDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->edit(1, AlarmLimitsDialog::HighColumn)->setText(QStringLiteral("50"));
        child<QPushButton>(d, QStringLiteral("okButton"))->click();
    }));
    tick();
    ASSERT_EQ(m_window->alarmIndicators().wordShown(1), QStringLiteral("ALARM"));
    EXPECT_EQ(value->geometry(), labelArea);
    const QImage during = frame->grab().toImage();
    EXPECT_EQ(during.copy(labelArea), before) << "the value and its unit look as they did";
    ASSERT_TRUE(ui().infoBar->highlight());
    EXPECT_EQ(during.pixel(labelArea.left() - 1, labelArea.center().y()),
              ui().infoBar->highlight()->rgb())
        << "the alarm colour rings the label";

    auto* word = frame->findChild<QLabel*>(QStringLiteral("alarmWordLabels1"));
    ASSERT_TRUE(word);
    EXPECT_TRUE(frame->rect().contains(word->geometry())) << "the whole word is in sight";
    EXPECT_FALSE(word->geometry().intersects(labelArea));
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    ASSERT_FALSE(option.text.isEmpty());
    const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, frame);
    EXPECT_FALSE(word->geometry().intersects(title));

    // The window laid out anew: the word keeps to its frame's edge.
    m_window->resize(m_window->width() + 300, m_window->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->rect().contains(word->geometry()));
    EXPECT_FALSE(word->geometry().intersects(value->geometry()));
    EXPECT_EQ(word->geometry().right(), frame->width() - 1 - AlarmIndicators::kRingWidth);
}

// A window whose user sets no limits and whose server gives none: no lines, no marks, no
// words, nothing notified, the labels untouched.
TEST_F(AlarmsTest, WithoutLimitsNothingChanges)
{
    FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(QDBusConnection::sessionBus()));
    tickOnlyByHand();
    open(QStringLiteral("A B"));
    const QString style = ui().valueLabels.at(1)->styleSheet();
    tickWith(QStringLiteral("1e30"));
    EXPECT_TRUE(ui().chart->chartLayout().limitLines.empty());
    EXPECT_TRUE(m_window->alarms().book().entries().empty());
    EXPECT_TRUE(m_window->alarmIndicators().wordShown(1).isEmpty());
    EXPECT_EQ(ui().valueLabels.at(1)->styleSheet(), style);
    QTest::qWait(200);
    EXPECT_TRUE(desktop.received.empty());
}

AlarmEntry entry(qint64 id)
{
    AlarmEntry e;
    e.id = id;
    return e;
}

// Alarms that start within the quiet time are told as one, the newest, which replaces the
// one before; without a service nothing is sent and the window hears of it once.
TEST(AlarmNotifier, RateLimitedReplacingAndSaidOnceWithoutAService)
{
    int said = 0;
    {
        AlarmNotifier notifier(
            QDBusConnection::sessionBus(),
            [](const AlarmEntry& e) { return QString::number(e.id); },
            [&said](const QString&) { ++said; });
        QSignalSpy sent(&notifier, &AlarmNotifier::sent);
        notifier.alarmStarted(entry(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.serviceMissing(); }, kWaitMs));
        notifier.alarmStarted(entry(2));
        QTest::qWait(100);
        EXPECT_EQ(said, 1);
        EXPECT_EQ(sent.count(), 0);
    }

    FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(QDBusConnection::sessionBus()));
    AlarmNotifier notifier(
        QDBusConnection::sessionBus(), [](const AlarmEntry& e) { return QString::number(e.id); },
        [&said](const QString&) { ++said; });
    notifier.setQuietInterval(400);
    for (qint64 id = 1; id <= 3; ++id)
        notifier.alarmStarted(entry(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.received.size() == 2; }, kWaitMs));
    QTest::qWait(600);
    ASSERT_EQ(desktop.received.size(), 2U) << "three alarms in the quiet time: two notifications";
    EXPECT_EQ(desktop.received[0].body, QStringLiteral("1"));
    EXPECT_EQ(desktop.received[0].replaces, 0U);
    EXPECT_EQ(desktop.received[1].body, QStringLiteral("3")) << "the newest";
    EXPECT_EQ(desktop.received[1].replaces, 101U) << "replaces the one before";
    EXPECT_EQ(desktop.received[1].summary, QStringLiteral("Alarm log"));
    EXPECT_EQ(said, 1);
}

} // namespace
} // namespace orvant::test

#include "alarms_test.moc"
