// What a real server says about its items, in the real window: the unit beside the value
// and in the info panel, readings at a cursor with the live value's decimals, the first
// scale of a new connection from the display range, and the CSV export's column headers.
#include "app/export_commands.h"
#include "app/main_window.h"
#include "controls/chart/lumo_chart.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "dde/widgets/linked_label.h"
#include "recording/archive.h"
#include "tests/app/window_fixture.h"

#include <QDateTime>
#include <QTest>
#include <gtest/gtest.h>

namespace orvant {
namespace {

constexpr int kWait = 10000;
const QString kUnitGap = QString(QChar(0x00A0));

class ItemInfoWindowTest : public test::WindowFixture
{
protected:
    // `serve` takes --info among its item words.
    void openOn(const QStringList& items, const QString& linked)
    {
        tickOnlyByHand();
        serve("Info", items);
        open(m_serverName + QStringLiteral(" PID1 ") + linked);
    }

    dde::LinkedLabel* label(int slot) { return ui().valueLabels.at(slot); }

    bool waitForText(int slot, const QString& text)
    {
        return QTest::qWaitFor([&] { return label(slot)->text() == text; }, kWait);
    }

    bool waitForUnit(int slot, const QString& unit)
    {
        return QTest::qWaitFor([&] { return m_window->recording().itemInfo(slot).unit == unit; },
                               kWait);
    }

    qint64 tickWith(int slot, const QString& item, const QString& value)
    {
        m_server->set(item, value);
        EXPECT_TRUE(waitForText(slot, value));
        QTest::qWait(5); // ticks a few milliseconds apart, each with its own time
        tick();
        return m_window->recording().history(slot).newest().timeMs;
    }
};

TEST_F(ItemInfoWindowTest, TheUnitStandsBesideTheServersTextAndInTheInfoPanel)
{
    openOn({QStringLiteral("PID1.PV=21.50"), QStringLiteral("PID1.SP=5"), QStringLiteral("--info"),
            QStringLiteral("PID1.PV:unit=\u00B0C"), QStringLiteral("--info"),
            QStringLiteral("PID1.PV:description=Outlet temperature")},
           QStringLiteral("PID1.PV PID1.SP"));
    ASSERT_TRUE(waitForUnit(1, QStringLiteral("\u00B0C")));
    EXPECT_EQ(label(1)->text(), QStringLiteral("21.50")) << "the server's text as it came";
    EXPECT_EQ(label(1)->shownText(), QStringLiteral("21.50"));
    EXPECT_EQ(label(1)->paintedText(),
              QStringLiteral("21.50") + kUnitGap + QStringLiteral("\u00B0C"));
    EXPECT_EQ(label(1)->toolTip(), QStringLiteral("Outlet temperature"));
    EXPECT_EQ(label(2)->paintedText(), QStringLiteral("5")) << "a server that says nothing";
    ASSERT_EQ(m_window->state().selectedVariable, 1);
    EXPECT_EQ(ui().infoNameLabel->text(), QStringLiteral("PV [\u00B0C]"));

    // A value without a number stands alone.
    m_server->set(QStringLiteral("PID1.PV"), QStringLiteral("N/A"));
    ASSERT_TRUE(waitForText(1, QStringLiteral("N/A")));
    QTest::qWait(1);
    EXPECT_EQ(label(1)->paintedText(), QStringLiteral("N/A"));

    const QByteArray csv = m_window->exports().csvText();
    EXPECT_TRUE(csv.startsWith(QStringLiteral("time,PID1.PV [\u00B0C],PID1.SP\n").toUtf8()))
        << csv.left(80).toStdString();
}

// Numbers the window writes itself read as the live value does: "2.00" live is "2.00" at a
// cursor, not "2"; the item's decimals, where the server gives them, win.
TEST_F(ItemInfoWindowTest, DecimalsAtACursorAreTheLiveLabels)
{
    openOn({QStringLiteral("PID1.PV=1.00"), QStringLiteral("PID1.SP=1.00"),
            QStringLiteral("--info"), QStringLiteral("PID1.SP:decimals=1"),
            QStringLiteral("--info"), QStringLiteral("PID1.SP:unit=bar")},
           QStringLiteral("PID1.PV PID1.SP"));
    ASSERT_TRUE(waitForUnit(2, QStringLiteral("bar")));
    const qint64 first = tickWith(1, QStringLiteral("PID1.PV"), QStringLiteral("2.00"));
    m_server->set(QStringLiteral("PID1.SP"), QStringLiteral("3.30"));
    const qint64 second = tickWith(1, QStringLiteral("PID1.PV"), QStringLiteral("2.50"));
    ASSERT_TRUE(waitForText(2, QStringLiteral("3.30")));
    const QString live = label(1)->shownText();

    ui().chart->setCursor(0, first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label(1)->shownText() != live; }, kWait));
    EXPECT_EQ(label(1)->shownText(), QStringLiteral("2.00"));
    EXPECT_EQ(label(2)->shownText(), QStringLiteral("1.0")) << "the item's decimals";
    EXPECT_EQ(label(2)->paintedText(), QStringLiteral("1.0") + kUnitGap + QStringLiteral("bar"));

    ui().chart->setCursor(1, second);
    EXPECT_EQ(ui().infoDifferenceLabel->text(),
              ResText(text::kCursorDifference).arg(QStringLiteral("0.50")));
    ui().selectNextButton->click();
    ASSERT_EQ(m_window->state().selectedVariable, 2);
    EXPECT_EQ(ui().infoDifferenceLabel->text(),
              ResText(text::kCursorDifference)
                  .arg(QStringLiteral("2.3") + kUnitGap + QStringLiteral("bar")));
}

// A cursor on a time the archive holds reads the unit and decimals the item had then, not
// today's: a run two hours ago recorded PV in degrees Fahrenheit with two decimals, then in
// kelvin without any (so the live text's places); today the server says degrees Celsius.
// A difference across the change of unit is no number; Esc brings today's unit back.
TEST_F(ItemInfoWindowTest, ACursorInTheArchiveReadsTheUnitAndDecimalsOfItsTime)
{
    openOn({QStringLiteral("PID1.PV=21.5"), QStringLiteral("--info"),
            QStringLiteral("PID1.PV:unit=\u00B0C")},
           QStringLiteral("PID1.PV"));
    ASSERT_TRUE(waitForUnit(1, QStringLiteral("\u00B0C")));
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - 2 * 3600 * 1000;
    const recording::SeriesKey pv{m_serverName, QStringLiteral("PID1"), QStringLiteral("PID1.PV")};
    const QString file = m_dir.filePath(QStringLiteral("recordings.sqlite"));
    {
        recording::Archive archive;
        ASSERT_TRUE(archive.open(file));
        ItemInfo fahrenheit;
        fahrenheit.unit = QStringLiteral("\u00B0F");
        fahrenheit.decimals = 2;
        ItemInfo kelvin;
        kelvin.unit = QStringLiteral("K");
        for (int i = 0; i < 10; ++i) {
            const qint64 t = t0 + i * 100;
            if (i == 0 || i == 5)
                archive.noteItemInfo(t, pv, i == 0 ? fahrenheit : kelvin);
            archive.append(t, {{pv, recording::Sample{t, recording::SampleKind::Value,
                                                      100.0 + i}}});
        }
        archive.flush();
    }
    m_window->archiveTo(file);
    ASSERT_NE(m_window->archiveRecorder(), nullptr);

    const struct
    {
        qint64 cursorMs;
        QString shown;
        QString unit;
    } cases[] = {
        {t0 + 200, QStringLiteral("102.00"), QStringLiteral("\u00B0F")},
        {t0 + 700, QStringLiteral("107.0"), QStringLiteral("K")},
        {t0 + 300, QStringLiteral("103.00"), QStringLiteral("\u00B0F")},
    };
    for (const auto& c : cases) {
        ui().chart->setCursor(0, c.cursorMs);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return label(1)->shownText() == c.shown && label(1)->unit() == c.unit; },
            kWait))
            << label(1)->paintedText().toStdString();
    }
    EXPECT_EQ(label(1)->paintedText(),
              QStringLiteral("103.00") + kUnitGap + QStringLiteral("\u00B0F"));

    const QString across = ResText(text::kCursorDifference).arg(ResText(text::kNoValueAtCursor));
    ui().chart->setCursor(1, t0 + 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().infoDifferenceLabel->text() == across; }, kWait))
        << ui().infoDifferenceLabel->text().toStdString();
    ui().chart->setCursor(1, t0 + 400);
    const QString within = ResText(text::kCursorDifference)
                               .arg(QStringLiteral("1.00") + kUnitGap + QStringLiteral("\u00B0F"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui().infoDifferenceLabel->text() == within; }, kWait))
        << ui().infoDifferenceLabel->text().toStdString();

    ui().chart->clearCursors();
    EXPECT_EQ(label(1)->paintedText(),
              QStringLiteral("21.5") + kUnitGap + QStringLiteral("\u00B0C"));
}

// The first scale of a new connection is the server's display range (symmetric under
// Bipolar); a variable without one keeps the rule from its first values.
TEST_F(ItemInfoWindowTest, WarmUpScaleIsTheServersDisplayRange)
{
    const struct
    {
        bool bipolar;
        float rangedMin, rangedMax;
        float plainMin, plainMax;
    } cases[] = {
        {false, -20.0F, 80.0F, 0.8F, 20.0F},
        {true, -80.0F, 80.0F, -20.0F, 20.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bipolar ? "bipolar" : "not bipolar");
        m_window.reset();
        openOn({QStringLiteral("A=4"), QStringLiteral("B=4"), QStringLiteral("--info"),
                QStringLiteral("A:low=-20"), QStringLiteral("--info"), QStringLiteral("A:high=80")},
               QStringLiteral("A B"));
        ui().bipolarBox->setChecked(c.bipolar);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_window->recording().itemInfo(1).high.has_value(); }, kWait));
        ASSERT_TRUE(waitForText(2, QStringLiteral("4")));
        tick(4);
        ASSERT_EQ(m_window->state().warmUpTicks, 4);
        EXPECT_FLOAT_EQ(ui().chart->GetMin(1), c.rangedMin);
        EXPECT_FLOAT_EQ(ui().chart->GetMax(1), c.rangedMax);
        EXPECT_FLOAT_EQ(ui().chart->GetMin(2), c.plainMin);
        EXPECT_FLOAT_EQ(ui().chart->GetMax(2), c.plainMax);
    }
}

} // namespace
} // namespace orvant
