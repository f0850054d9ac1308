#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>

class QDBusPendingCallWatcher;

namespace orvant::dde {

// Lists what is there to link to, without ever waiting: the running servers, the topics
// of a server and the items of a topic. Each answer arrives as a signal naming what it
// answers; a server that fails or does not answer within the time-out gives an empty list.
// Lists are bounded (kMaxListed names of at most kMaxNameLength characters each).
class ServerDirectory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxListed = 1000;
    static constexpr int kMaxNameLength = 255;

    explicit ServerDirectory(const QDBusConnection& bus, int timeoutMs, QObject* parent = nullptr);

    void listServers();
    void listTopics(const QString& serverName);
    void listItems(const QString& serverName, const QString& topic);

    // The server name a bus name stands for. The bus name keeps no letter case, so ASCII
    // letters come back in upper case (link names match without case, and server names
    // are conventionally written so); an empty text for any other bus name.
    static QString serverNameFromBusName(const QString& busName);

    // The names as offered: empty and over-long ones dropped, duplicates (ignoring case)
    // removed, sorted without regard to case, at most kMaxListed.
    static QStringList boundedNames(const QStringList& names);

signals:
    void serversListed(const QStringList& servers);
    void topicsListed(const QString& serverName, const QStringList& topics);
    void itemsListed(const QString& serverName, const QString& topic, const QStringList& items);

private:
    void callServer(const QString& serverName, const QString& method, const QVariantList& args,
                    std::function<void(const QStringList&)> done);
    void watch(const QDBusPendingCall& call, std::function<void(const QStringList&)> done);

    QDBusConnection m_bus;
    int m_timeoutMs;
};

} // namespace orvant::dde
