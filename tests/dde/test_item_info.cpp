// What servers say about their items (ItemInfo): the bounds a client holds an answer to,
// and the call through real servers on the private bus: `orvant-dde serve --info`, the demo
// and a server from before the call.
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "dde/transport/item_info_wire.h"
#include "dde/transport/protocol.h"
#include "tests/dde/server_process.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace orvant {
// Failures show what was said.
inline void PrintTo(const ItemInfo& info, std::ostream* os)
{
    // One lambda serves the integer and the floating-point fields by converting to double; an
    // unset field prints as "-", which keeps it apart from a real 0.
    const auto number = [](const auto& v) { return v ? std::to_string(double(*v)) : "-"; };
    *os << "{unit \"" << info.unit.toStdString() << "\", " << number(info.low) << ".."
        << number(info.high) << ", decimals " << number(info.decimals) << ", \""
        << info.description.toStdString() << "\", alarms " << number(info.alarmLow) << "/"
        << number(info.alarmHigh) << "}";
}
} // namespace orvant

namespace {

using orvant::ItemInfo;
using orvant::dde::DdeLink;
using orvant::dde::LinkHub;
using orvant::test::ChildProcess;
using orvant::test::kWaitMs;
using orvant::test::waitForServer;

// The expected answer of both the wire test and the serve test, so the --info options there must
// spell out the same values. alarmLow stays unset on purpose: a missing field has to survive the
// trip as missing.
ItemInfo temperature()
{
    ItemInfo info;
    info.unit = QStringLiteral("\u00B0C");
    info.low = 0.0;
    info.high = 100.0;
    info.decimals = 1;
    info.description = QStringLiteral("Outlet temperature");
    info.alarmHigh = 70.0;
    return info;
}

// An empty `expected` means that the answer is discarded and nothing is reported as known.
struct WireCase
{
    const char* what;
    QVariantMap wire;
    ItemInfo expected;
};

// `count` includes the valid "unit" key, hence the loop from 1: withKeys(32) holds "unit" and
// extra1 to extra31.
QVariantMap withKeys(int count)
{
    QVariantMap wire{{QStringLiteral("unit"), QStringLiteral("m")}};
    for (int i = 1; i < count; ++i)
        wire.insert(QStringLiteral("extra%1").arg(i), i);
    return wire;
}

ItemInfo unitOnly(const QString& unit)
{
    ItemInfo info;
    info.unit = unit;
    return info;
}

TEST(ItemInfoWire, AnswersAreHeldToTheirBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ItemInfo range;
    range.low = -5.0;
    range.high = 5.0;
    ItemInfo decimals;
    decimals.decimals = 15;
    // Limits are tested on both sides: 32 and 33 keys, 32 and 33 characters of unit, 15 and 16
    // decimals. What breaks a bound is dropped, not clipped or converted, and too many keys
    // discard even the valid unit among them. The two ends of a range stand or fall together, so a
    // low of 5 without a high leaves no range. Whole numbers are accepted for a range, but text is
    // not accepted for decimals.
    const WireCase cases[] = {
        {"a full answer", orvant::dde::itemInfoToWire(temperature()), temperature()},
        {"nothing known", {}, {}},
        {"keys of another server are passed over", withKeys(32), unitOnly("m")},
        {"too many keys say nothing", withKeys(33), {}},
        {"a unit at its length", {{"unit", QString(32, u'u')}}, unitOnly(QString(32, u'u'))},
        {"a unit over its length", {{"unit", QString(33, u'u')}}, {}},
        {"a description over its length", {{"description", QString(256, u'd')}}, {}},
        {"a unit that is no text", {{"unit", 5}}, {}},
        {"whole numbers for a range", {{"low", -5}, {"high", 5}}, range},
        {"a range in wrong order", {{"low", 5.0}, {"high", -5.0}}, {}},
        {"half a range", {{"low", 5.0}}, {}},
        {"a range end that is not finite", {{"low", nan}, {"high", 5.0}}, {}},
        {"decimals at the most", {{"decimals", 15}}, decimals},
        {"decimals over the most", {{"decimals", 16}}, {}},
        {"negative decimals", {{"decimals", -1}}, {}},
        {"decimals as text", {{"decimals", QStringLiteral("2")}}, {}},
        {"a limit that is not finite",
         {{"alarm_high", std::numeric_limits<double>::infinity()}},
         {}},
        {"a variant in the variant",
         {{"unit", QVariant::fromValue(QDBusVariant(QStringLiteral("bar")))}},
         unitOnly("bar")},
    };
    for (const WireCase& c : cases)
        EXPECT_EQ(orvant::dde::itemInfoFromWire(c.wire), c.expected) << c.what;
}

// A link that asks, and the answers it got.
struct AskingLink
{
    AskingLink(LinkHub& hub, const QString& server, const QString& topic, const QString& item)
        : link(hub)
    {
        // The question goes out when the link opens, so this flag and the connection below are set
        // up while the link is still closed and no answer can be missed.
        link.setAsksItemInfo(true);
        link.setLinkTopic(server + u'|' + topic);
        link.setLinkItem(item);
        // The lambda keeps `this`, so the object has to stay where it was built for as long as the
        // link lives.
        QObject::connect(&link, &DdeLink::itemInfoArrived,
                         [this](const ItemInfo& info) { answers.push_back(info); });
    }

    // Hands out the oldest answer and removes it, so a second call waits for a new one and an
    // empty `answers` means that nothing more came.
    ItemInfo waitForAnswer()
    {
        // A time-out returns a marker unit, because an empty ItemInfo is a valid answer (FLOW
        // below expects one) and would hide the failure.
        if (!QTest::qWaitFor([this] { return !answers.empty(); }, kWaitMs))
            return unitOnly(QStringLiteral("(no answer)"));
        const ItemInfo first = answers.front();
        answers.erase(answers.begin());
        return first;
    }

    DdeLink link;
    std::vector<ItemInfo> answers;
};

TEST(ItemInfoCall, ServeAnswersWhatItsOptionsDeclare)
{
    const QString server = orvant::test::uniqueName(QStringLiteral("InfoServe"));
    ChildProcess serve;
    // Each --info adds one field to one item, and the six for TEMP together make up temperature().
    // One is written as a single --info=... argument to cover that form too. LEVEL has information
    // but no start value, FLOW a start value but no information.
    ASSERT_TRUE(serve.start(
        QStringLiteral("orvant-dde"),
        {QStringLiteral("serve"), QStringLiteral("--info"), QStringLiteral("TEMP:unit=\u00B0C"),
         QStringLiteral("--info=TEMP:low=0"), QStringLiteral("--info"),
         QStringLiteral("TEMP:high=100"), QStringLiteral("--info"),
         QStringLiteral("TEMP:decimals=1"), QStringLiteral("--info"),
         QStringLiteral("TEMP:description=Outlet temperature"), QStringLiteral("--info"),
         QStringLiteral("TEMP:alarm_high=70"), QStringLiteral("--info"),
         QStringLiteral("LEVEL:unit=m"), server, QStringLiteral("Line1"), QStringLiteral("TEMP=20"),
         QStringLiteral("FLOW=3")}));
    ASSERT_TRUE(waitForServer(server));
    LinkHub hub;

    // Topic and item are written in another case than the server declared, so the information must
    // be found regardless of case, just as the value is.
    AskingLink temp(hub, server, QStringLiteral("line1"), QStringLiteral("temp"));
    ASSERT_TRUE(temp.link.setLinkMode(orvant::dde::LinkAutomatic).ok());
    EXPECT_EQ(temp.waitForAnswer(), temperature());
    // An item declared only by its information is served, empty.
    AskingLink level(hub, server, QStringLiteral("Line1"), QStringLiteral("LEVEL"));
    ASSERT_TRUE(level.link.setLinkMode(orvant::dde::LinkAutomatic).ok());
    EXPECT_EQ(level.waitForAnswer(), unitOnly(QStringLiteral("m")));
    // One the server knows nothing about answers empty.
    AskingLink flow(hub, server, QStringLiteral("Line1"), QStringLiteral("FLOW"));
    ASSERT_TRUE(flow.link.setLinkMode(orvant::dde::LinkAutomatic).ok());
    EXPECT_EQ(flow.waitForAnswer(), ItemInfo{});

    // Each opening of a hot link asks once; a link that stays open asks no more.
    ASSERT_TRUE(temp.link.setLinkMode(orvant::dde::LinkNone).ok());
    // Closing and opening again must bring a fresh answer, which the next line takes out of the
    // list.
    ASSERT_TRUE(temp.link.setLinkMode(orvant::dde::LinkAutomatic).ok());
    EXPECT_EQ(temp.waitForAnswer(), temperature());
    QString value;
    // A full round trip to the same server gives a surplus ItemInfo answer time to arrive before
    // the list is checked; processEvents then delivers what is still queued.
    ASSERT_TRUE(
        hub.request(server + QStringLiteral("|Line1"), QStringLiteral("TEMP"), &value).ok());
    QCoreApplication::processEvents();
    EXPECT_TRUE(temp.answers.empty());

    // The documented dbus-send call reads it too.
    const orvant::test::CommandResult sent = orvant::test::runProgram(
        QStringLiteral("/usr/bin/dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
         QStringLiteral("--dest=") + orvant::dde::busNameForServer(server),
         QStringLiteral("/org/orvant/dde"), QStringLiteral("org.orvant.dde.Server1.ItemInfo"),
         QStringLiteral("string:Line1"), QStringLiteral("string:TEMP")});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    // dbus-send prints strings in quotes and puts the type before a number, so the key shows as
    // "unit" and the alarm limit of 70 as double 70.
    EXPECT_TRUE(sent.out.contains(QStringLiteral("\"unit\""))) << sent.out.toStdString();
    EXPECT_TRUE(sent.out.contains(QStringLiteral("double 70"))) << sent.out.toStdString();
}

TEST(ItemInfoCall, ServeRefusesADeclarationItCannotRead)
{
    const QString server = orvant::test::uniqueName(QStringLiteral("InfoBad"));
    // Each declaration fails in its own way: no colon, an unknown key, a number that is text,
    // decimals above 15, and no item before the colon.
    for (const char* declaration :
         {"TEMP=unit", "TEMP:colour=red", "TEMP:low=cold", "TEMP:decimals=99", ":unit=m"}) {
        const orvant::test::CommandResult result =
            orvant::test::runProgram(QStringLiteral("orvant-dde"),
                                     {QStringLiteral("serve"), QStringLiteral("--info"),
                                      QLatin1String(declaration), server, QStringLiteral("Line1")});
        // serve has to give up at once instead of running without the bad declaration, and its
        // error output must quote the text so that the user can find it among many options.
        EXPECT_EQ(result.exitCode, 2) << declaration;
        EXPECT_TRUE(result.err.contains(QLatin1String(declaration))) << result.err.toStdString();
    }
}

TEST(ItemInfoCall, DemoDescribesItsLoop)
{
    const QString server = orvant::test::uniqueName(QStringLiteral("InfoDemo"));
    ChildProcess demo;
    ASSERT_TRUE(demo.start(QStringLiteral("orvant-dde"),
                           {QStringLiteral("demo"), QStringLiteral("--service"), server}));
    ASSERT_TRUE(waitForServer(server));
    LinkHub hub;
    ItemInfo pv;
    pv.unit = QStringLiteral("\u00B0C");
    pv.low = 0.0;
    pv.high = 100.0;
    pv.decimals = 1;
    pv.description = QStringLiteral("Process value");
    pv.alarmHigh = 70.0;
    // The set point shares everything with the process value except its description and the alarm,
    // so the copied alarm limit has to be cleared.
    ItemInfo sp = pv;
    sp.description = QStringLiteral("Set point");
    sp.alarmHigh.reset();
    // Decimals stay unset here, so the demo must leave them out rather than send 0.
    ItemInfo out;
    out.unit = QStringLiteral("%");
    out.low = 0.0;
    out.high = 100.0;
    out.description = QStringLiteral("Controller output");
    const std::pair<const char*, ItemInfo> expected[] = {
        {"PID1.PV", pv}, {"PID1.SP", sp}, {"PID1.OUT", out}};
    for (const auto& [item, info] : expected) {
        AskingLink link(hub, server, QStringLiteral("PID1"), QLatin1String(item));
        ASSERT_TRUE(link.link.setLinkMode(orvant::dde::LinkAutomatic).ok()) << item;
        EXPECT_EQ(link.waitForAnswer(), info) << item;
    }
}

// The Python server of the protocol notes has no ItemInfo: its links work as before, the
// unanswered call says nothing, and the server is not held as not answering.
TEST(ItemInfoCall, AServerWithoutTheCallIsNotHeldAgainst)
{
    // The script is cut out of the documentation itself, so the published sample is what runs here
    // and breaking it fails this test.
    QFile doc(QStringLiteral(ORVANT_DOCS_DIR "/dde-protocol.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("```python\n"));
    // The opening mark "```python\n" is 10 characters long. The search for the closing mark starts
    // behind it, or it would find the opening one again.
    const qsizetype end = text.indexOf(QStringLiteral("```"), start + 10);
    ASSERT_GE(start, 0);
    const QString server = orvant::test::uniqueName(QStringLiteral("OldPy"));
    // With the block opening at 100 and closing at 500, this takes the 390 characters from 110 on.
    // The sample's fixed bus name is replaced so that waitForServer finds it under this test's own
    // name.
    const QString code = text.mid(start + 10, end - start - 10)
                             .replace(QStringLiteral("org.orvant.dde.mydata"),
                                      orvant::dde::busNameForServer(server));
    // Guards the premise: should the sample ever gain the call, this test would no longer cover a
    // server without it.
    ASSERT_FALSE(code.contains(QStringLiteral("ItemInfo")));
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("old_server.py")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(code.toUtf8());
    // Closing flushes the text to disk before Python opens the file.
    script.close();
    ChildProcess python;
    ASSERT_TRUE(python.start(QStringLiteral("/usr/bin/python3"), {script.fileName()}));
    ASSERT_TRUE(waitForServer(server));

    LinkHub hub;
    // Well above the 2000 ms checked below, so a request that ran into the time-out could not pass
    // as a quick one.
    hub.setTimeoutMs(3000);
    QSignalSpy appeared(&hub, &LinkHub::serverAppeared);
    AskingLink level(hub, server, QStringLiteral("Plant"), QStringLiteral("Level"));
    QSignalSpy values(&level.link, &DdeLink::valueArrived);
    QSignalSpy errors(&level.link, &DdeLink::linkError);
    ASSERT_TRUE(level.link.setLinkMode(orvant::dde::LinkAutomatic).ok());
    // The bus keeps one connection's messages in order: once this answer is in, the answer
    // to ItemInfo (UnknownMethod) has been handled.
    QElapsedTimer clock;
    clock.start();
    QString value;
    ASSERT_TRUE(
        hub.request(server + QStringLiteral("|Plant"), QStringLiteral("Level"), &value).ok());
    EXPECT_LT(clock.elapsed(), 2000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(level.answers.empty());
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(appeared.count(), 0); // never held, so never "back"
    EXPECT_EQ(level.link.linkMode(), orvant::dde::LinkAutomatic);
    ASSERT_TRUE(
        hub.poke(server + QStringLiteral("|Plant"), QStringLiteral("Level"), QStringLiteral("13"))
            .ok());
    // The poked value has to come back through the hot link, which proves that its updates still
    // work. Only the last value is compared, since the initial one may have been noted before it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !values.isEmpty() && values.last().at(0).toString() == u"13"; }, kWaitMs));
}

} // namespace
