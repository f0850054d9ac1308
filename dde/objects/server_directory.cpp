/*
 * Finds link servers by the names owned on the bus, and asks a server for its topics and items,
 * without blocking. A request goes through watch(), directly for the bus's own ListNames and by
 * way of callServer() for a server's methods, and comes back later as a signal whose list
 * boundedNames() has cut down. An error reply becomes an empty list, so a failed call and a server
 * with nothing to offer look the same to a receiver. Two requests in flight may finish in either
 * order; the topic and item signals repeat what was asked, so that answers can be told apart.
 */
#include "dde/objects/server_directory.h"

#include "dde/transport/protocol.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <algorithm>
#include <optional>

namespace orvant::dde {

namespace {

// Upper-case hex digits give -1 too, since appendEscaped() writes lower-case ones only.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// The UTF-8 bytes a label stands for, or nothing when it is not a well-formed label.
std::optional<QByteArray> labelBytes(QStringView label)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label.at(i);
        if (c != u'_') {
            if (c.unicode() > 0x7f)
                return std::nullopt;
            bytes += static_cast<char>(c.unicode());
            continue;
        }
        // An escape takes three characters. For the label _6, i is 0 and 0 + 2 >= 2 refuses it
        // before at() would read past the end.
        if (i + 2 >= label.size())
            return std::nullopt;
        const int high = hexDigit(label.at(i + 1));
        const int low = hexDigit(label.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // _2d gives 2 * 16 + 13 = 45, a hyphen.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

QString upperAscii(QString name)
{
    for (QChar& c : name) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return name;
}

} // namespace

// A time-out of zero or less becomes 1 ms, because QtDBus takes -1 as its own, much longer
// default.
ServerDirectory::ServerDirectory(const QDBusConnection& bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(bus), m_timeoutMs(timeoutMs > 0 ? timeoutMs : 1)
{
}

QString ServerDirectory::serverNameFromBusName(const QString& busName)
{
    const QLatin1String prefix(kBusNamePrefix);
    if (!busName.startsWith(prefix))
        return {};
    const auto bytes = labelBytes(QStringView(busName).mid(prefix.size()));
    if (!bytes || bytes->isEmpty())
        return {};
    // Bytes that are not UTF-8 become replacement characters here and would encode differently, so
    // the comparison below refuses them. It also refuses a needless escape: _61 decodes to a
    // letter that serverLabel() writes plain.
    const QString name = upperAscii(QString::fromUtf8(*bytes));
    // Only a name that leads back to the same bus name is the server's.
    return busNameForServer(name) == busName ? name : QString();
}

QStringList ServerDirectory::boundedNames(const QStringList& names)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (name.isEmpty() || name.size() > kMaxNameLength)
            continue;
        const QString folded = foldName(name);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(name);
        // Stops before the sort, so a longer list keeps its first kMaxListed usable names in order
        // of arrival, not the alphabetically first.
        if (kept.size() == kMaxListed)
            break;
    }
    std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return kept;
}

void ServerDirectory::listServers()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    watch(m_bus.asyncCall(call, m_timeoutMs), [this](const QStringList& busNames) {
        QStringList servers;
        for (const QString& busName : busNames) {
            // Unique names such as :1.5 and the names of other services lack the prefix and come
            // back empty.
            const QString name = serverNameFromBusName(busName);
            if (!name.isEmpty())
                servers.append(name);
        }
        emit serversListed(boundedNames(servers));
    });
}

void ServerDirectory::listTopics(const QString& serverName)
{
    // The name is captured by value because the answer comes after the caller's string may be
    // gone.
    callServer(serverName, QStringLiteral("Topics"), {},
               [this, serverName](const QStringList& topics) {
                   emit topicsListed(serverName, boundedNames(topics));
               });
}

void ServerDirectory::listItems(const QString& serverName, const QString& topic)
{
    callServer(serverName, QStringLiteral("Items"), {topic},
               [this, serverName, topic](const QStringList& items) {
                   emit itemsListed(serverName, topic, boundedNames(items));
               });
}

void ServerDirectory::callServer(const QString& serverName, const QString& method,
                                 const QVariantList& args,
                                 std::function<void(const QStringList&)> done)
{
    const QString busName = busNameForServer(serverName);
    if (busName.isEmpty() || !m_bus.isConnected()) {
        // Answered later all the same, so callers see one way of getting results.
        QMetaObject::invokeMethod(
            this, [done] { done({}); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busName, QLatin1String(kObjectPath),
                                                       QLatin1String(kInterface), method);
    call.setArguments(args);
    watch(m_bus.asyncCall(call, m_timeoutMs), std::move(done));
}

void ServerDirectory::watch(const QDBusPendingCall& call,
                            std::function<void(const QStringList&)> done)
{
    // Owned by this object and connected with it as context, so destroying the directory drops
    // pending answers instead of running done on a dead object.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        // The watcher is still emitting finished here, so it may only be deleted once control is
        // back in the event loop.
        watcher->deleteLater();
        // A reply whose signature is not a list of strings counts as an error as well.
        QDBusPendingReply<QStringList> reply = *watcher;
        done(reply.isError() ? QStringList() : reply.value());
    });
}

} // namespace orvant::dde
