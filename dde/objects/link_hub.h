#pragma once

#include "dde/objects/advise_table.h"
#include "dde/objects/dde_error.h"
#include "dde/objects/dde_link.h"
#include "dde/transport/protocol.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>

class OrvantDdeServer1Proxy;
class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace orvant::dde {

// The client side of every link in the process: one per application, passed by
// reference to what links controls. Counts hot links per item, watches the servers'
// bus names and routes Changed signals to the links. A server that let one call time
// out fails every later call at once (286) until it answers again or its name changes
// owner, so a hung server costs one time-out per command, however many links it has.
class LinkHub : public QObject
{
    Q_OBJECT
public:
    explicit LinkHub(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                     QObject* parent = nullptr);
    ~LinkHub() override;

    void setTimeoutMs(int ms);
    int timeoutMs() const { return m_timeoutMs; }
    bool isServerRunning(const QString& serverName) const;
    QDBusConnection connection() const { return m_bus; }

    // One-shot calls for tools (no link state).
    [[nodiscard]] DdeError request(const QString& linkTopic, const QString& item, QString* value);
    [[nodiscard]] DdeError poke(const QString& linkTopic, const QString& item,
                                const QString& value);
    [[nodiscard]] DdeError topics(const QString& serverName, QStringList* topics);
    [[nodiscard]] DdeError items(const QString& linkTopic, QStringList* items);

    // Number of this process's hot links on one item (for diagnostics and tests).
    int adviseCount(const QString& linkTopic, const QString& item) const;

signals:
    // Every open link to `serverName` was closed (mode none, text kept) because the
    // server left the bus; once per owner window.
    void linksClosed(QObject* owner, const QString& serverName);
    // A server we had or have links to registered on the bus (again), or answers again
    // after it had let a call time out.
    void serverAppeared(const QString& serverName);

private slots:
    void onChanged(const QString& topic, const QString& item, const QString& value,
                   const QDBusMessage& message);
    void onOwnerChanged(const QString& busName, const QString& oldOwner, const QString& newOwner);

private:
    friend class DdeLink;
    struct Server;

    DdeError openHotLink(DdeLink& link, const LinkTopic& topic, QString* value);
    void closeHotLink(DdeLink& link);
    DdeError checkConversation(const LinkTopic& topic);
    void askItemInfo(DdeLink& link, const QString& topic);
    void attach(DdeLink& link) { m_links.append(&link); }
    void detach(DdeLink& link);

    DdeError busReady() const;
    DdeError reach(const LinkTopic& topic, Server*& server);
    DdeError reach(const QString& serverName, Server*& server);
    DdeError await(Server& server, QDBusPendingCall& call);
    bool nameHasOwner(const QString& busName) const;
    void holdNotAnswering(Server& server);
    void probe(Server& server);
    void onProbeFinished(const QString& busName, QDBusPendingCallWatcher* watcher);
    void release(Server& server);
    Server* serverFor(const QString& serverName);
    void deliver(const AdviseKey& key, const QString& value);
    void closeLinksOf(const QString& busName, const QString& oldOwner);

    QDBusConnection m_bus;
    int m_timeoutMs = 5000;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, std::shared_ptr<Server>> m_servers; // by bus name
    AdviseTable m_advises;
    QList<DdeLink*> m_links;
};

} // namespace orvant::dde
