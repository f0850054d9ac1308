/*
 * Serves a store of topics and items over D-Bus: it claims a bus name, answers calls with stored
 * values and sends changes to the clients that advised an item. Most changes of a value pass
 * through sendChanged(). m_advisers lists the clients of each item and m_clientAdvises the items
 * of each client; the two must change together, so that a client that leaves the bus can be
 * removed without searching all items. Registration concerns only the bus, and the store outlasts
 * it.
 */
#include "dde/objects/dde_server.h"

#include "dde/objects/dde_server_endpoint.h"
#include "dde/transport/item_info_wire.h"
#include "dde/transport/protocol.h"
#include "orvant_dde_server1_adaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace orvant::dde {

namespace {

QString shown(const QString& name)
{
    return name.left(256); // a client's name goes into our error text; keep it short
}

bool isHandshake(const QString& item)
{
    return sameName(item, QLatin1String(kHandshakeItem));
}

} // namespace

DdeServer::DdeServer(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_endpoint(new DdeServerEndpoint(*this))
{
    // The adaptor becomes a child of the endpoint and is deleted with it; ExportAdaptors below
    // makes it the part that clients can call.
    new OrvantDdeServer1Adaptor(m_endpoint);
}

DdeServer::~DdeServer()
{
    unregisterServer();
}

bool DdeServer::registerServer(const QString& serverName)
{
    if (isRegistered()) {
        m_lastError = QStringLiteral("This object already serves \"%1\"").arg(m_serverName);
        return false;
    }
    const QString busName = busNameForServer(serverName);
    if (busName.isEmpty()) {
        m_lastError = QStringLiteral("\"%1\" cannot be a server name").arg(serverName);
        return false;
    }
    if (!m_bus.isConnected()) {
        m_lastError = m_bus.lastError().message();
        return false;
    }
    // Exported before the name is claimed, so a client that sees the name can already call. A path
    // takes one object per connection, so a second server on the same connection stops here.
    if (!m_bus.registerObject(QLatin1String(kObjectPath), m_endpoint,
                              QDBusConnection::ExportAdaptors)) {
        m_lastError = QStringLiteral("Another server object is exported on this connection");
        return false;
    }
    // Subscribe before the name is public, so no client can leave unnoticed.
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));
    // DontQueueService makes a taken name fail at once instead of waiting for it;
    // DontAllowReplacement keeps others from taking it over later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the call itself failed; a valid one with another result means that
    // the name was not granted.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_lastError = reply.isValid()
                          ? QStringLiteral("The server name \"%1\" (%2) is already in use")
                                .arg(serverName, busName)
                          : reply.error().message();
        // Both earlier steps are taken back; otherwise the next attempt would find the path still
        // occupied.
        m_bus.disconnect(QStringLiteral("org.freedesktop.DBus"),
                         QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                         this, SLOT(onNameOwnerChanged(QString, QString, QString)));
        m_bus.unregisterObject(QLatin1String(kObjectPath));
        return false;
    }
    m_serverName = serverName;
    m_busName = busName;
    return true;
}

void DdeServer::unregisterServer()
{
    if (!isRegistered())
        return;
    // The name goes first, so that new clients stop finding the server before its object
    // disappears.
    m_bus.interface()->unregisterService(m_busName);
    m_bus.unregisterObject(QLatin1String(kObjectPath));
    m_bus.disconnect(QStringLiteral("org.freedesktop.DBus"),
                     QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                     this, SLOT(onNameOwnerChanged(QString, QString, QString)));
    m_busName.clear();
    m_serverName.clear();
    // The advises end without adviseCountChanged(). Topics and items stay in m_store and are
    // served again after a new registration.
    m_advisers.clear();
    m_clientAdvises.clear();
}

QString DdeServer::addTopic(const QString& topic)
{
    return m_store.addTopic(topic);
}

bool DdeServer::addItem(const QString& topic, const QString& item, const QString& value,
                        ItemAccess access)
{
    if (!m_store.addItem(topic, item, value, access))
        return false;
    // The item has to be in the store by now, because sendChanged() takes its name from there.
    sendChanged(topic, item, value);
    return true;
}

bool DdeServer::setValue(const QString& topic, const QString& item, const QString& value)
{
    TopicStore::Item* entry = m_store.item(topic, item);
    if (!entry || !valueFitsLimit(value))
        return false;
    // The old value is not compared, so setting an equal one is sent as well.
    entry->value = value;
    sendChanged(topic, item, value);
    return true;
}

bool DdeServer::announce(const QString& topic, const QString& item, const QString& value)
{
    // The value is sent but not stored: a later request() still gets the old one.
    if (!m_store.item(topic, item) || !valueFitsLimit(value))
        return false;
    sendChanged(topic, item, value);
    return true;
}

QString DdeServer::value(const QString& topic, const QString& item) const
{
    // An empty text can mean an unknown item or an empty value; hasItem() tells them apart.
    const TopicStore::Item* entry = m_store.item(topic, item);
    return entry ? entry->value : QString();
}

bool DdeServer::hasItem(const QString& topic, const QString& item) const
{
    return m_store.item(topic, item) != nullptr;
}

int DdeServer::adviseCount(const QString& topic, const QString& item) const
{
    // Keys here leave the bus name empty, since they all belong to this server; make() folds the
    // other two names.
    return int(m_advisers.value(AdviseKey::make({}, topic, item)).size());
}

void DdeServer::sendChanged(const QString& topic, const QString& item, const QString& value)
{
    auto it = m_advisers.constFind(AdviseKey::make({}, topic, item));
    if (it == m_advisers.cend() || it->isEmpty())
        return;
    // Clients get the names as stored, not as the caller spelled them. The item must exist:
    // setValue(), announce() and poke() look it up before they call.
    const QString topicName = m_store.topicName(topic);
    const QString itemName = m_store.item(topic, item)->name;
    for (const QString& client : *it) {
        // A targeted signal goes to one client, so connections that did not advise the item are
        // not woken.
        QDBusMessage signal = QDBusMessage::createTargetedSignal(client, QLatin1String(kObjectPath),
                                                                 QLatin1String(kInterface),
                                                                 QLatin1String(kChangedSignal));
        signal << topicName << itemName << value;
        m_bus.send(signal);
    }
}

DdeServer::CallResult DdeServer::lookup(const QString& topic, const QString& item) const
{
    // The topic is checked first, because lookupOrCreate() acts only on the error for a missing
    // item.
    if (!m_store.hasTopic(topic))
        return {QLatin1String(kErrorNoTopic),
                QStringLiteral("No topic \"%1\" on this server").arg(shown(topic)),
                {}};
    const TopicStore::Item* entry = m_store.item(topic, item);
    if (!entry)
        return {QLatin1String(kErrorNoItem),
                QStringLiteral("No item \"%1\" in topic \"%2\"").arg(shown(item), shown(topic)),
                {}};
    return {{}, {}, entry->value};
}

DdeServer::CallResult DdeServer::lookupOrCreate(const QString& topic, const QString& item)
{
    CallResult result = lookup(topic, item);
    // Only a missing item in a known topic reaches the creator; an empty or overlong name keeps
    // the first error.
    if (result.errorName != QLatin1String(kErrorNoItem) || !m_itemCreator || !nameFitsLimit(item) ||
        item.isEmpty())
        return result;
    if (!m_itemCreator(m_store.topicName(topic), item))
        return result;
    // Looks again instead of relying on the creator's answer: if it added nothing, the client
    // still gets the error for a missing item.
    return lookup(topic, item);
}

bool DdeServer::setItemInfo(const QString& topic, const QString& item, const ItemInfo& info)
{
    TopicStore::Item* entry = m_store.item(topic, item);
    if (!entry)
        return false;
    // Only the bounded form is stored, so itemInfo() may return less than was set.
    entry->info = boundedItemInfo(info);
    return true;
}

ItemInfo DdeServer::itemInfo(const QString& topic, const QString& item) const
{
    const TopicStore::Item* entry = m_store.item(topic, item);
    return entry ? entry->info : ItemInfo{};
}

DdeServer::CallResult DdeServer::request(const QString& topic, const QString& item) const
{
    // Unlike advise() and poke(), a request does not create a missing item.
    return lookup(topic, item);
}

DdeServer::CallResult DdeServer::advise(const QString& client, const QString& topic,
                                        const QString& item)
{
    CallResult result = lookupOrCreate(topic, item);
    // Without a client name the value is still returned, but there is nobody to count or to send
    // changes to.
    if (!result.errorName.isEmpty() || client.isEmpty())
        return result;
    const AdviseKey key = AdviseKey::make({}, topic, item);
    QSet<QString>& clients = m_advisers[key];
    // A client that advises twice gets the value again but counts once, so a single unadvise()
    // ends it.
    if (clients.contains(client))
        return result;
    clients.insert(client);
    m_clientAdvises[client].insert(key);
    reportCount(key);
    return result;
}

void DdeServer::unadvise(const QString& client, const QString& topic, const QString& item)
{
    const AdviseKey key = AdviseKey::make({}, topic, item);
    auto it = m_advisers.find(key);
    // An unadvise without a matching advise changes nothing and reports nothing.
    if (it == m_advisers.end() || !it->remove(client))
        return;
    if (it->isEmpty())
        m_advisers.erase(it);
    auto own = m_clientAdvises.find(client);
    if (own != m_clientAdvises.end()) {
        own->remove(key);
        if (own->isEmpty())
            m_clientAdvises.erase(own);
    }
    reportCount(key);
}

void DdeServer::reportCount(const AdviseKey& key)
{
    // Call this after m_advisers has changed, since the count is read from it; an erased entry
    // counts as 0. An item that is not in the store is passed over.
    const TopicStore::Item* entry = m_store.item(key.topic, key.item);
    if (entry)
        emit adviseCountChanged(m_store.topicName(key.topic), entry->name,
                                int(m_advisers.value(key).size()));
}

PokeAnswer DdeServer::decidePoke(const TopicStore::Item& item, const QString& topic,
                                 const QString& value) const
{
    // Size and access are settled before the handler is asked, so it sees only values the item may
    // take. The handshake item accepts a poke whatever its access, and without a handler the
    // answer is yes.
    if (!valueFitsLimit(value))
        return PokeResult::Refuse;
    if (item.access != ItemAccess::Writable && !isHandshake(item.name))
        return PokeResult::Refuse;
    if (!m_pokeHandler)
        return PokeResult::Accept;
    return m_pokeHandler(m_store.topicName(topic), item.name, value);
}

DdeServer::CallResult DdeServer::poke(const QString& client, const QString& topic,
                                      const QString& item, const QString& value)
{
    CallResult result = lookupOrCreate(topic, item);
    if (!result.errorName.isEmpty())
        return result;
    TopicStore::Item* entry = m_store.item(topic, item);
    const PokeAnswer decision = decidePoke(*entry, topic, value);
    // On the link side, errorFromBus() turns busy into 288 and a plain refusal into 285. A refusal
    // with its own error name goes out as it is, and becomes 282 there if the table does not list
    // it.
    if (decision.result == PokeResult::Busy)
        return {QLatin1String(kErrorBusy), QStringLiteral("The server is busy"), {}};
    if (decision.result == PokeResult::Refuse && !decision.errorName.isEmpty())
        return {decision.errorName, decision.errorMessage, {}};
    if (decision.result == PokeResult::Refuse)
        return {QLatin1String(kErrorRefused),
                QStringLiteral("The server does not accept this value for \"%1\"").arg(entry->name),
                {}};
    const QString itemName = entry->name;
    if (isHandshake(itemName)) {
        // A message to the server: not echoed, and not left behind for later clients.
        entry->value.clear();
    } else {
        // The poking client gets the change too if it advises the item.
        entry->value = value;
        sendChanged(topic, item, value);
    }
    // Sent once the value is in place, so a listener can read it with value(); a handshake's text
    // is found only in this signal.
    emit poked(m_store.topicName(topic), itemName, value, client);
    return {};
}

void DdeServer::onNameOwnerChanged(const QString& name, const QString& oldOwner,
                                   const QString& newOwner)
{
    Q_UNUSED(oldOwner);
    // A unique name starts with a colon and loses its owner when the connection ends. A well-known
    // name can lose its owner while the client is still there.
    if (newOwner.isEmpty() && name.startsWith(QLatin1Char(':')))
        dropClient(name);
}

void DdeServer::dropClient(const QString& client)
{
    // take() moves the client's keys out first, so a handler of adviseCountChanged() that calls
    // back in does not disturb this loop.
    const QSet<AdviseKey> keys = m_clientAdvises.take(client);
    for (const AdviseKey& key : keys) {
        auto it = m_advisers.find(key);
        if (it == m_advisers.end())
            continue;
        it->remove(client);
        if (it->isEmpty())
            m_advisers.erase(it);
        reportCount(key);
    }
}

} // namespace orvant::dde
