#include "dde/objects/link_hub.h"

#include "dde/transport/item_info_wire.h"
#include "dde/transport/protocol.h"
#include "orvant_dde_server1_proxy.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVarLengthArray>

namespace orvant::dde {

namespace {

// A probe of a hung server waits long: each one sits in the server's queue until it runs.
constexpr int kProbeTimeoutMs = 60000;

bool timedOut(const QDBusError& error)
{
    return errorFromBus(error).number == ErrTimeout;
}

// The bus answering for a server that is not there tells nothing about whether it hangs.
bool answeredByServer(const QDBusError& error)
{
    return !timedOut(error) && error.type() != QDBusError::ServiceUnknown &&
           error.type() != QDBusError::Disconnected &&
           error.name() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

struct LinkHub::Server
{
    QString displayName;
    std::unique_ptr<OrvantDdeServer1Proxy> proxy;
    bool notAnswering = false;                // a call timed out: calls fail at once
    QDBusPendingCallWatcher* probe = nullptr; // asks whether it answers again
};

LinkHub::LinkHub(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus),
      m_watcher(
          new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &LinkHub::onOwnerChanged);
    // One subscription for every server: the sender is checked per advised item.
    m_bus.connect(QString(), QLatin1String(kObjectPath), QLatin1String(kInterface),
                  QLatin1String(kChangedSignal), this,
                  SLOT(onChanged(QString, QString, QString, QDBusMessage)));
}

LinkHub::~LinkHub()
{
    for (DdeLink* link : std::as_const(m_links)) {
        link->m_hub = nullptr;
        link->m_mode = LinkNone;
    }
}

void LinkHub::setTimeoutMs(int ms)
{
    m_timeoutMs = ms > 0 ? ms : 1;
    for (const auto& server : std::as_const(m_servers))
        server->proxy->setTimeout(m_timeoutMs);
}

bool LinkHub::isServerRunning(const QString& serverName) const
{
    return nameHasOwner(busNameForServer(serverName));
}

bool LinkHub::nameHasOwner(const QString& busName) const
{
    if (busName.isEmpty() || !m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << busName;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

DdeError LinkHub::busReady() const
{
    if (m_bus.isConnected())
        return {};
    QString message = m_bus.lastError().message();
    if (message.isEmpty())
        message = QStringLiteral("Not connected to the D-Bus session bus");
    return {ErrNoServer, message, {}};
}

LinkHub::Server* LinkHub::serverFor(const QString& serverName)
{
    const QString busName = busNameForServer(serverName);
    if (busName.isEmpty())
        return nullptr;
    auto it = m_servers.find(busName);
    if (it != m_servers.end())
        return it->get();
    auto server = std::make_shared<Server>();
    server->displayName = serverName;
    server->proxy =
        std::make_unique<OrvantDdeServer1Proxy>(busName, QLatin1String(kObjectPath), m_bus);
    server->proxy->setTimeout(m_timeoutMs);
    // Watch before the first call, so a server leaving right after it is not missed.
    m_watcher->addWatchedService(busName);
    m_servers.insert(busName, server);
    return server.get();
}

DdeError LinkHub::openHotLink(DdeLink& link, const LinkTopic& topic, QString* value)
{
    Server* server = nullptr;
    const DdeError reached = reach(topic, server);
    if (!server)
        return reached;
    const AdviseKey key = AdviseKey::make(server->proxy->service(), topic.topic, link.linkItem());
    // A later link on an advised item makes no call, so a server held as not answering
    // does not refuse it.
    if (!reached.ok() && m_advises.count(key) == 0)
        return reached;
    if (!m_advises.subscribe(key, &link)) {
        *value = m_advises.value(key);
        link.m_key = key;
        return {};
    }
    QDBusPendingReply<QString> reply = server->proxy->Advise(topic.topic, link.linkItem());
    DdeError error = await(*server, reply);
    if (error.ok() && !valueFitsLimit(reply.value())) {
        server->proxy->call(QDBus::NoBlock, QStringLiteral("Unadvise"), topic.topic,
                            link.linkItem());
        error = makeError(ErrWrongFormat);
    }
    if (error.number == ErrTimeout) {
        // The server may still take the Advise later; make sure it ends there too.
        server->proxy->call(QDBus::NoBlock, QStringLiteral("Unadvise"), topic.topic,
                            link.linkItem());
    }
    if (!error.ok()) {
        m_advises.unsubscribe(key, &link);
        return error;
    }
    m_advises.setOwner(key, reply.reply().service());
    m_advises.setValue(key, reply.value());
    link.m_key = key;
    *value = reply.value();
    return {};
}

void LinkHub::closeHotLink(DdeLink& link)
{
    const AdviseKey key = link.m_key;
    if (!m_advises.unsubscribe(key, &link))
        return;
    auto it = m_servers.find(key.busName);
    if (it == m_servers.end() || !m_bus.isConnected())
        return;
    // Nothing to learn from the answer, and a hung server must not hold the window.
    (*it)->proxy->call(QDBus::NoBlock, QStringLiteral("Unadvise"), key.topic, key.item);
}

// Never waits: the answer comes between other handlers. No answer of any kind (no such
// method, a time-out, the server gone) changes what the hub holds about the server.
void LinkHub::askItemInfo(DdeLink& link, const QString& topic)
{
    auto it = m_servers.find(link.m_key.busName);
    if (it == m_servers.end() || (*it)->notAnswering || !m_bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(link.m_key.busName, QLatin1String(kObjectPath),
                                       QLatin1String(kInterface), QLatin1String(kItemInfoMethod));
    call << topic << link.linkItem();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs), &link);
    const quint64 opening = link.m_openings;
    connect(watcher, &QDBusPendingCallWatcher::finished, &link,
            [&link, opening](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                const QDBusPendingReply<QVariantMap> reply = *answer;
                if (reply.isError() || link.m_openings != opening || link.m_mode != LinkAutomatic)
                    return;
                emit link.itemInfoArrived(itemInfoFromWire(reply.value()));
            });
}

DdeError LinkHub::checkConversation(const LinkTopic& topic)
{
    QStringList names;
    return items(topic.server + QLatin1Char('|') + topic.topic, &names);
}

void LinkHub::detach(DdeLink& link)
{
    m_links.removeOne(&link);
}

// The server of a valid link topic, or the error that keeps a call off the bus. `server`
// is set whenever the topic names one, also when it is held as not answering.
DdeError LinkHub::reach(const LinkTopic& topic, Server*& server)
{
    if (!topic.isValid())
        return makeError(ErrNoServer);
    return reach(topic.server, server);
}

DdeError LinkHub::reach(const QString& serverName, Server*& server)
{
    if (DdeError error = busReady(); !error.ok())
        return error;
    server = serverFor(serverName);
    if (!server)
        return makeError(ErrNoServer);
    return server->notAnswering ? makeError(ErrTimeout) : DdeError{};
}

DdeError LinkHub::await(Server& server, QDBusPendingCall& call)
{
    call.waitForFinished();
    const DdeError error = errorFromBus(call.error());
    if (error.number != ErrTimeout)
        return error;
    // The bus says "no reply" both when the time-out ran out and when the server left
    // with the call unanswered; only a server that left has no owner on its name. The bus
    // handles a leaving connection whole, so by now it knows.
    if (!nameHasOwner(server.proxy->service()))
        return serverWentAway();
    holdNotAnswering(server);
    return error;
}

void LinkHub::holdNotAnswering(Server& server)
{
    if (server.notAnswering)
        return;
    server.notAnswering = true;
    probe(server);
}

// Any answer of the server's own, even an error, shows that it runs again.
void LinkHub::probe(Server& server)
{
    const QString busName = server.proxy->service();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        busName, QLatin1String(kObjectPath), QLatin1String(kInterface), QStringLiteral("Topics"));
    server.probe = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kProbeTimeoutMs), this);
    connect(
        server.probe, &QDBusPendingCallWatcher::finished, this,
        [this, busName](QDBusPendingCallWatcher* watcher) { onProbeFinished(busName, watcher); });
}

void LinkHub::onProbeFinished(const QString& busName, QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    auto it = m_servers.find(busName);
    if (it == m_servers.end() || (*it)->probe != watcher)
        return;
    Server& server = **it;
    server.probe = nullptr;
    if (timedOut(watcher->error())) {
        probe(server);
        return;
    }
    // Gone rather than hung: the name's next owner ends the hold.
    if (!answeredByServer(watcher->error()))
        return;
    release(server);
    emit serverAppeared(server.displayName);
}

void LinkHub::release(Server& server)
{
    server.notAnswering = false;
    if (server.probe)
        server.probe->deleteLater();
    server.probe = nullptr;
}

DdeError LinkHub::request(const QString& linkTopic, const QString& item, QString* value)
{
    const LinkTopic topic = parseLinkTopic(linkTopic);
    Server* server = nullptr;
    if (DdeError error = reach(topic, server); !error.ok())
        return error;
    QDBusPendingReply<QString> reply = server->proxy->Request(topic.topic, item);
    if (DdeError error = await(*server, reply); !error.ok())
        return error;
    *value = reply.value();
    return {};
}

DdeError LinkHub::poke(const QString& linkTopic, const QString& item, const QString& value)
{
    const LinkTopic topic = parseLinkTopic(linkTopic);
    if (!topic.isValid())
        return makeError(ErrNoServer);
    if (!valueFitsLimit(value))
        return makeError(ErrNotPerformed);
    Server* server = nullptr;
    if (DdeError error = reach(topic, server); !error.ok())
        return error;
    QDBusPendingReply<> reply = server->proxy->Poke(topic.topic, item, value);
    return await(*server, reply);
}

DdeError LinkHub::topics(const QString& serverName, QStringList* topics)
{
    Server* server = nullptr;
    if (DdeError error = reach(serverName, server); !error.ok())
        return error;
    QDBusPendingReply<QStringList> reply = server->proxy->Topics();
    if (DdeError error = await(*server, reply); !error.ok())
        return error;
    *topics = reply.value();
    return {};
}

DdeError LinkHub::items(const QString& linkTopic, QStringList* items)
{
    const LinkTopic topic = parseLinkTopic(linkTopic);
    Server* server = nullptr;
    if (DdeError error = reach(topic, server); !error.ok())
        return error;
    QDBusPendingReply<QStringList> reply = server->proxy->Items(topic.topic);
    if (DdeError error = await(*server, reply); !error.ok())
        return error;
    *items = reply.value();
    return {};
}

int LinkHub::adviseCount(const QString& linkTopic, const QString& item) const
{
    const LinkTopic topic = parseLinkTopic(linkTopic);
    const QString busName = busNameForServer(topic.server);
    if (!topic.isValid() || busName.isEmpty())
        return 0;
    return m_advises.count(AdviseKey::make(busName, topic.topic, item));
}

void LinkHub::onChanged(const QString& topic, const QString& item, const QString& value,
                        const QDBusMessage& message)
{
    const QString sender = message.service();
    // Names folded once per signal; a process seldom talks to more than one server.
    AdviseKey key = AdviseKey::make(QString(), topic, item);
    QVarLengthArray<AdviseKey, 1> advised;
    for (auto it = m_servers.cbegin(); it != m_servers.cend(); ++it) {
        key.busName = it.key();
        if (m_advises.count(key) > 0 && m_advises.owner(key) == sender)
            advised.append(key);
    }
    // Handlers may end links and forget servers: the table is asked again each time.
    for (const AdviseKey& each : std::as_const(advised)) {
        if (m_advises.count(each) > 0 && m_advises.owner(each) == sender)
            deliver(each, value);
    }
}

void LinkHub::deliver(const AdviseKey& key, const QString& value)
{
    const bool fits = valueFitsLimit(value);
    if (fits)
        m_advises.setValue(key, value);
    // A handler may end links or delete controls: walk a guarded copy.
    QList<QPointer<DdeLink>> links;
    for (QObject* object : m_advises.subscribers(key))
        links.append(static_cast<DdeLink*>(object));
    for (const QPointer<DdeLink>& link : std::as_const(links)) {
        if (!link || !m_advises.isSubscribed(key, link.data()))
            continue;
        if (fits)
            emit link->valueArrived(value);
        else
            emit link->linkError(ErrWrongFormat);
    }
}

void LinkHub::onOwnerChanged(const QString& busName, const QString& oldOwner,
                             const QString& newOwner)
{
    auto it = m_servers.find(busName);
    if (it == m_servers.end())
        return;
    const QString displayName = (*it)->displayName;
    release(**it);
    if (!oldOwner.isEmpty())
        closeLinksOf(busName, oldOwner);
    if (!newOwner.isEmpty())
        emit serverAppeared(displayName);
}

void LinkHub::closeLinksOf(const QString& busName, const QString& oldOwner)
{
    const QString displayName = m_servers.value(busName)->displayName;
    QList<QObject*> closing = m_advises.dropOwner(busName, oldOwner);
    for (DdeLink* link : std::as_const(m_links)) {
        if (link->linkMode() == LinkManual && link->m_busName == busName)
            closing.append(link);
    }
    QList<QPointer<QObject>> owners;
    for (QObject* object : std::as_const(closing)) {
        auto* link = static_cast<DdeLink*>(object);
        link->dropByServer();
        QObject* owner = link->owner();
        if (!owners.contains(owner))
            owners.append(owner);
    }
    for (const QPointer<QObject>& owner : std::as_const(owners))
        emit linksClosed(owner.data(), displayName);
}

} // namespace orvant::dde
