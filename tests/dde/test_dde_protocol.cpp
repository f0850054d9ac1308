// Link-layer rules that need no bus: names, error mapping, advise counting, the
// server's item store.
#include "dde/objects/advise_table.h"
#include "dde/objects/dde_error.h"
#include "dde/objects/dde_link.h"
#include "dde/objects/link_hub.h"
#include "dde/objects/topic_store.h"
#include "dde/transport/protocol.h"

#include <QDBusError>
#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace orvant::dde;

namespace {

// These tests call the naming, limit and error functions with tables of inputs and expected
// results, and drive AdviseTable and TopicStore directly as plain objects. Bus errors and owner
// names such as ":1.5" are made up in place. The last test joins the layers: it opens a link
// through a hub whose connection failed, to show which refusals come before the bus is used.
struct NameCase
{
    QString server;
    // Empty when the server name cannot be turned into a valid bus name.
    QString busName;
};

// ASCII letters become lower case, and other bytes of the UTF-8 form become "_" and two hex
// digits: the space in "My Srv-2" is _20 and the dash _2d. A digit is escaped only in first place,
// since a part of a bus name may not start with one: "1A" gives _31a, "a1" stays. The underscore
// is escaped too, so a literal "_20" cannot be confused with a space. Ninety dashes make 15 + 90 *
// 3 = 285 characters, too long for a bus name.
const NameCase kNameCases[] = {
    {QStringLiteral("QDSV"), QStringLiteral("org.orvant.dde.qdsv")},
    {QStringLiteral("My Srv-2"), QStringLiteral("org.orvant.dde.my_20srv_2d2")},
    {QStringLiteral("1A"), QStringLiteral("org.orvant.dde._31a")},
    {QStringLiteral("a1"), QStringLiteral("org.orvant.dde.a1")},
    {QStringLiteral("x.y_z"), QStringLiteral("org.orvant.dde.x_2ey_5fz")},
    {QString::fromUtf8("Ä"), QStringLiteral("org.orvant.dde._c3_84")}, // not folded
    {QString::fromUtf8("ä"), QStringLiteral("org.orvant.dde._c3_a4")},
    {QString::fromUtf8("€1"), QStringLiteral("org.orvant.dde._e2_82_ac1")},
    {QString(), QString()},
    {QString(256, QLatin1Char('a')), QString()}, // over 255 characters
    {QString(90, QLatin1Char('-')), QString()},  // bus name over 255
};

TEST(BusNames, ServerNameMapsToEscapedLabel)
{
    for (const NameCase& c : kNameCases)
        EXPECT_EQ(busNameForServer(c.server), c.busName) << c.server.toStdString();
    // The prefix "org.orvant.dde." has 15 characters, so 240 plain letters reach the limit of 255
    // exactly and are still accepted.
    EXPECT_EQ(busNameForServer(QString(240, QLatin1Char('a'))).size(), 255);
}

TEST(BusNames, ComparisonIgnoresAsciiCaseOnly)
{
    EXPECT_TRUE(sameName(QStringLiteral("PID1.pv"), QStringLiteral("pid1.PV")));
    // Folding these would disagree with the bus names, where the two letters have different
    // escapes.
    EXPECT_FALSE(sameName(QString::fromUtf8("Ä"), QString::fromUtf8("ä")));
    // Spaces count: nothing is trimmed before the comparison.
    EXPECT_FALSE(sameName(QStringLiteral("PV"), QStringLiteral("PV ")));
}

struct TopicCase
{
    QString linkTopic;
    bool valid;
    // This and topic are compared for valid rows only; the invalid rows leave both empty.
    QString server;
    QString topic;
};

// Further bars belong to the topic, so "S|a|b" is topic "a|b" on server "S". A bar with nothing
// before or after it is invalid, as is a text without a bar.
const TopicCase kTopicCases[] = {
    {QStringLiteral("QDSV|PID1"), true, QStringLiteral("QDSV"), QStringLiteral("PID1")},
    {QStringLiteral("S|a|b"), true, QStringLiteral("S"), QStringLiteral("a|b")},
    {QStringLiteral(""), false, {}, {}},
    {QStringLiteral("QDSV"), false, {}, {}},
    {QStringLiteral("|PID1"), false, {}, {}},
    {QStringLiteral("QDSV|"), false, {}, {}},
};

TEST(BusNames, LinkTopicSplitsAtFirstBar)
{
    for (const TopicCase& c : kTopicCases) {
        const LinkTopic parsed = parseLinkTopic(c.linkTopic);
        EXPECT_EQ(parsed.isValid(), c.valid) << c.linkTopic.toStdString();
        if (c.valid) {
            EXPECT_EQ(parsed.server, c.server);
            EXPECT_EQ(parsed.topic, c.topic);
        }
    }
}

TEST(ValueLimit, CountsUtf8Bytes)
{
    EXPECT_TRUE(valueFitsLimit(QString(65535, QLatin1Char('x'))));
    EXPECT_FALSE(valueFitsLimit(QString(65536, QLatin1Char('x'))));
    // The euro sign is one QChar but three bytes in UTF-8, so the limit is reached at 65,535 / 3 =
    // 21,845 characters.
    EXPECT_TRUE(valueFitsLimit(QString(21845, QChar(0x20ac))));  // 65,535 bytes
    EXPECT_FALSE(valueFitsLimit(QString(21846, QChar(0x20ac)))); // 65,538 bytes
    // Well under the limit as a character count, but each of these letters takes two bytes.
    EXPECT_FALSE(valueFitsLimit(QString(40000, QChar(0x00e4)))); // 80,000 bytes
}

struct ErrorCase
{
    const char* name;
    int number;
    // True if the description is the fixed text for the number, false if the bus's own message
    // takes its place.
    bool standardText;
};

// Several causes share one number: a refused poke and an unknown item are both 285. The last two
// rows have no fixed text of their own; they fall under 282 and keep the bus's message, which says
// more than the standard text would.
const ErrorCase kErrorCases[] = {
    {"org.freedesktop.DBus.Error.ServiceUnknown", 282, true},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", 282, true},
    {"org.orvant.dde.Error.NoTopic", 282, true},
    {"org.orvant.dde.Error.NoItem", 285, true},
    {"org.orvant.dde.Error.Refused", 285, true},
    {"org.orvant.dde.Error.Busy", 288, true},
    {"org.freedesktop.DBus.Error.NoReply", 286, true},
    {"org.freedesktop.DBus.Error.Timeout", 286, true},
    {"org.freedesktop.DBus.Error.UnknownMethod", 282, false},
    {"org.freedesktop.DBus.Error.AccessDenied", 282, false},
};

TEST(ErrorMapping, BusErrorsMapToTableNumbers)
{
    for (const ErrorCase& c : kErrorCases) {
        // Built locally from a message, so no bus is needed to produce the error.
        const QDBusError busError(
            QDBusMessage::createError(QLatin1String(c.name), QStringLiteral("bus says no")));
        const DdeError error = errorFromBus(busError);
        EXPECT_EQ(error.number, c.number) << c.name;
        EXPECT_EQ(error.description,
                  c.standardText ? errorDescription(c.number) : QStringLiteral("bus says no"))
            << c.name;
        // Beside a standard text the server's own words are kept, for a client to show.
        EXPECT_EQ(error.detail, c.standardText ? QStringLiteral("bus says no") : QString())
            << c.name;
    }
    // A default QDBusError carries no error and must come out as success.
    EXPECT_TRUE(errorFromBus(QDBusError()).ok());
}

TEST(ErrorMapping, TextsOfTheNumbers)
{
    EXPECT_EQ(errorDescription(282),
              QStringLiteral("No foreign application responded to a DDE initiate"));
    EXPECT_EQ(errorDescription(285),
              QStringLiteral("Foreign application won't perform DDE method or operation"));
    EXPECT_EQ(errorDescription(286), QStringLiteral("Timeout while waiting for DDE response"));
    EXPECT_EQ(errorDescription(288), QStringLiteral("Destination is busy"));
    EXPECT_EQ(errorDescription(290), QStringLiteral("Data in wrong format"));
    EXPECT_TRUE(errorDescription(0).isEmpty());
}

// The returned bool tells the caller when the server has to hear of a change: true for the first
// subscriber of an item and for the last one to leave, false in between.
TEST(AdviseCounting, FirstSubscriberAdvisesLastUnadvises)
{
    AdviseTable table;
    QObject a, b;
    const AdviseKey key = AdviseKey::make(QStringLiteral("org.orvant.dde.s"),
                                          QStringLiteral("PID1"), QStringLiteral("PID1.PV"));
    // Has to find the same entry as key, or two spellings of one item would be advised twice.
    const AdviseKey sameOtherCase = AdviseKey::make(
        QStringLiteral("org.orvant.dde.s"), QStringLiteral("pid1"), QStringLiteral("pid1.pv"));
    EXPECT_TRUE(table.subscribe(key, &a));
    EXPECT_FALSE(table.subscribe(sameOtherCase, &b));
    EXPECT_FALSE(table.subscribe(key, &b)); // twice is once
    EXPECT_EQ(table.count(key), 2);
    EXPECT_FALSE(table.unsubscribe(key, &a));
    EXPECT_FALSE(table.unsubscribe(key, &a)); // not subscribed any more
    // Subscribed under one spelling as well as the other, b still goes with a single unsubscribe,
    // which empties the table.
    EXPECT_TRUE(table.unsubscribe(sameOtherCase, &b));
    EXPECT_EQ(table.count(key), 0);
    EXPECT_TRUE(table.isEmpty());
}

// Covers a server that was replaced under the same bus name: news of the old owner's end must not
// remove links already held by the new one.
TEST(AdviseCounting, DroppingAnOwnerKeepsItemsOfTheNewOwner)
{
    AdviseTable table;
    QObject a, b, c;
    const QString bus = QStringLiteral("org.orvant.dde.s");
    const AdviseKey pv = AdviseKey::make(bus, QStringLiteral("T"), QStringLiteral("PV"));
    const AdviseKey sp = AdviseKey::make(bus, QStringLiteral("T"), QStringLiteral("SP"));
    const AdviseKey elsewhere = AdviseKey::make(QStringLiteral("org.orvant.dde.t"),
                                                QStringLiteral("T"), QStringLiteral("PV"));
    table.subscribe(pv, &a);
    table.subscribe(pv, &b);
    table.setOwner(pv, QStringLiteral(":1.5"));
    table.subscribe(sp, &c);
    table.setOwner(sp, QStringLiteral(":1.9"));
    table.subscribe(elsewhere, &c);
    table.setOwner(elsewhere, QStringLiteral(":1.5"));

    // Both the bus name and the owner must match. pv fits; sp has the newer owner :1.9, and
    // elsewhere has owner :1.5 but under another bus name.
    const QList<QObject*> dropped = table.dropOwner(bus, QStringLiteral(":1.5"));
    // The subscribers a and b come back, so that the caller can tell them.
    EXPECT_EQ(dropped.size(), 2);
    EXPECT_EQ(table.count(pv), 0);
    EXPECT_EQ(table.count(sp), 1);
    EXPECT_EQ(table.count(elsewhere), 1);
}

TEST(TopicStore, LooksUpWithoutCaseAndAnswersInItsOwnSpelling)
{
    TopicStore store;
    EXPECT_EQ(store.addTopic(QStringLiteral("Pid1")), QStringLiteral("Pid1"));
    // The first spelling wins: adding the topic again creates nothing new and returns the stored
    // name.
    EXPECT_EQ(store.addTopic(QStringLiteral("PID1")), QStringLiteral("Pid1"));
    ASSERT_TRUE(store.addItem(QStringLiteral("pid1"), QStringLiteral("Pid1.Pv"),
                              QStringLiteral("1"), ItemAccess::ReadOnly));
    // Adding an existing item replaces its value and access but keeps the spelling "Pid1.Pv".
    ASSERT_TRUE(store.addItem(QStringLiteral("PID1"), QStringLiteral("PID1.PV"),
                              QStringLiteral("2"), ItemAccess::Writable));
    EXPECT_EQ(store.topics(), QStringList{QStringLiteral("Pid1")});
    EXPECT_EQ(store.items(QStringLiteral("PID1")), QStringList{QStringLiteral("Pid1.Pv")});
    const TopicStore::Item* item = store.item(QStringLiteral("pid1"), QStringLiteral("pid1.pv"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, QStringLiteral("2"));
    EXPECT_EQ(item->access, ItemAccess::Writable);
    EXPECT_FALSE(store.addItem(QStringLiteral("Pid1"), QStringLiteral("Big"),
                               QString(65536, QLatin1Char('x')), ItemAccess::ReadOnly));
    // A refused value leaves no half-made item behind.
    EXPECT_EQ(store.item(QStringLiteral("Pid1"), QStringLiteral("Big")), nullptr);
}

// A hub on a connection that never reached a bus: a malformed topic is refused before any
// bus work (standard text), a well-formed one reports the bus's own message.
TEST(LinkWithoutBus, MalformedTopicRefusedAndBusFailureReported)
{
    // No socket exists at this path, so the connection fails at once and stays unconnected.
    const QDBusConnection dead = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/orvant-test"), QStringLiteral("dead"));
    ASSERT_FALSE(dead.isConnected());
    LinkHub hub(dead);
    DdeLink link(hub);
    link.setLinkItem(QStringLiteral("PV"));
    for (const QString& topic : {QString(), QStringLiteral("QDSV"), QStringLiteral("|T")}) {
        link.setLinkTopic(topic);
        const DdeError error = link.setLinkMode(LinkAutomatic);
        EXPECT_EQ(error.number, 282);
        EXPECT_EQ(error.description, errorDescription(282));
        EXPECT_EQ(link.linkMode(), LinkNone);
    }
    link.setLinkTopic(QStringLiteral("QDSV|PID1"));
    const DdeError error = link.setLinkMode(LinkAutomatic);
    EXPECT_EQ(error.number, 282);
    // The topic is well formed, so the attempt gets as far as the connection. The number is the
    // same as above; the different description shows which path was taken.
    EXPECT_NE(error.description, errorDescription(282));
    EXPECT_FALSE(error.description.isEmpty());
    EXPECT_EQ(link.linkMode(), LinkNone);
    // 7 is not a link mode, and is refused with a number of its own rather than as a connection
    // failure.
    EXPECT_EQ(link.setLinkMode(7).number, 380);
    QDBusConnection::disconnectFromBus(QStringLiteral("dead"));
}

} // namespace
