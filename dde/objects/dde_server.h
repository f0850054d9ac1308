#pragma once

#include "dde/objects/advise_table.h"
#include "dde/objects/topic_store.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace orvant::dde {

class DdeServerEndpoint;

enum class PokeResult
{
    Accept,
    Refuse,
    Busy
};

// What a poke handler decides. A refusal with an error name of its own reaches the client
// as that D-Bus error and its message, so that the client can say why (Refused is the
// generic "will not perform" that clients may pass over).
struct PokeAnswer
{
    PokeAnswer(PokeResult result = PokeResult::Accept) : result(result) {}
    static PokeAnswer error(const QString& errorName, const QString& message)
    {
        PokeAnswer answer(PokeResult::Refuse);
        answer.errorName = errorName;
        answer.errorMessage = message;
        return answer;
    }

    PokeResult result;
    QString errorName;
    QString errorMessage;
};

// A link server on the bus: owns the name org.orvant.dde.<label>, serves topics and
// items, sends Changed to each client connection that advises an item, and forgets a
// client's advises when it leaves the bus. No call of a client can block it: it never
// waits on a client, and every argument is checked before use.
class DdeServer : public QObject
{
    Q_OBJECT
public:
    using PokeHandler =
        std::function<PokeAnswer(const QString& topic, const QString& item, const QString& value)>;
    // Asked when a client advises or pokes an item the topic does not have yet; true when
    // it created the item (servers whose items are not known in advance, as MQTT topics).
    using ItemCreator = std::function<bool(const QString& topic, const QString& item)>;

    explicit DdeServer(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~DdeServer() override;

    // Takes the bus name; false (see lastError()) when it is taken or the bus is missing.
    // The name is never queued for and never taken from another server.
    bool registerServer(const QString& serverName);
    void unregisterServer();
    bool isRegistered() const { return !m_busName.isEmpty(); }
    QString serverName() const { return m_serverName; }
    QString busName() const { return m_busName; }
    QString lastError() const { return m_lastError; }

    QString addTopic(const QString& topic);
    // Creates the item (and its topic) or changes its access and value, notifying clients.
    bool addItem(const QString& topic, const QString& item, const QString& value = {},
                 ItemAccess access = ItemAccess::ReadOnly);
    // Stores the value and sends it to every client advising the item (also when the
    // text did not change). False for an unknown item or a value over the limit.
    bool setValue(const QString& topic, const QString& item, const QString& value);
    // Sends a value to the advising clients without storing it (e.g. a one-off EXIT).
    bool announce(const QString& topic, const QString& item, const QString& value);

    // What ItemInfo answers for the item: bounded as a client would read it. False for an
    // unknown item.
    bool setItemInfo(const QString& topic, const QString& item, const ItemInfo& info);
    ItemInfo itemInfo(const QString& topic, const QString& item) const;

    QString value(const QString& topic, const QString& item) const;
    bool hasItem(const QString& topic, const QString& item) const;
    QStringList topics() const { return m_store.topics(); }
    QStringList items(const QString& topic) const { return m_store.items(topic); }
    qsizetype itemCount(const QString& topic) const { return m_store.itemCount(topic); }

    // Decides on pokes into writable items; without a handler every such poke is taken.
    void setPokeHandler(PokeHandler handler) { m_pokeHandler = std::move(handler); }
    void setItemCreator(ItemCreator creator) { m_itemCreator = std::move(creator); }

    // Client connections advising the item.
    int adviseCount(const QString& topic, const QString& item) const;

signals:
    // An accepted poke, in the server's spelling; `client` is the poker's unique name.
    // A poke into Handshake is reported here and nowhere else.
    void poked(const QString& topic, const QString& item, const QString& value,
               const QString& client);
    void adviseCountChanged(const QString& topic, const QString& item, int count);

private slots:
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    friend class DdeServerEndpoint;
    struct CallResult
    {
        QString errorName; // empty: success
        QString errorMessage;
        QString value;
    };

    CallResult request(const QString& topic, const QString& item) const;
    CallResult advise(const QString& client, const QString& topic, const QString& item);
    void unadvise(const QString& client, const QString& topic, const QString& item);
    CallResult poke(const QString& client, const QString& topic, const QString& item,
                    const QString& value);

    CallResult lookup(const QString& topic, const QString& item) const;
    CallResult lookupOrCreate(const QString& topic, const QString& item);
    PokeAnswer decidePoke(const TopicStore::Item& item, const QString& topic,
                          const QString& value) const;
    void sendChanged(const QString& topic, const QString& item, const QString& value);
    void dropClient(const QString& client);
    void reportCount(const AdviseKey& key);

    QDBusConnection m_bus;
    DdeServerEndpoint* m_endpoint = nullptr;
    QString m_serverName;
    QString m_busName;
    QString m_lastError;
    TopicStore m_store;
    PokeHandler m_pokeHandler;
    ItemCreator m_itemCreator;
    QHash<AdviseKey, QSet<QString>> m_advisers;      // item -> client unique names
    QHash<QString, QSet<AdviseKey>> m_clientAdvises; // client -> items
};

} // namespace orvant::dde
