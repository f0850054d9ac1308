#pragma once

#include "dde/objects/dde_server.h"
#include "tools/bridges/common/bridge_common.h"
#include "tools/bridges/mqtt/mqtt_options.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

namespace orvant::tools {

// Serves the topics of an MQTT broker under one prefix as the items of a link server.
// libmosquitto runs in this thread: its socket is watched by socket notifiers and its
// housekeeping is driven by a timer, so its callbacks arrive here like any other event
// and no lock is needed. The bus name is held only while the broker connection is up
// and subscribed; a lost broker gives it up and is tried again with growing pauses.
class MqttBridge : public QObject
{
    Q_OBJECT
public:
    MqttBridge(dde::DdeServer& server, const MqttOptions& options, const QByteArray& password,
               QObject* parent = nullptr);
    ~MqttBridge() override;

    void start();

signals:
    // The bridge cannot go on: `status` is the exit status (1, or kExitConfiguration when
    // trying again cannot help, as for a refused login).
    void failed(const QString& message, int status);

private:
    enum class State
    {
        Offline,
        Connecting,
        Subscribing,
        Settling, // subscribed, the retained values still coming in
        Serving
    };

    static void onConnect(mosquitto* client, void* self, int code);
    static void onDisconnect(mosquitto* client, void* self, int code);
    static void onSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void onLog(mosquitto* client, void* self, int level, const char* text);

    void connectToBroker();
    bool configureClient();
    void watchSocket();
    void readSocket();
    bool moreToRead() const;
    void writeSocket();
    void service();
    void checkLoop(int code);
    void updateWriteWatch();
    void loseLater(const QString& reason);
    void goOffline(const QString& reason);
    void destroyClient();
    void subscribed(bool granted);
    void serve();
    void takeMessage(const mosquitto_message& message);
    void queueValue(const QString& item, const QString& value);
    void deliverValues();
    void storeValue(const QString& item, const QString& value);
    bool createItem(const QString& item);
    void reportRefused(const QString& text);
    void reportRefusalCount();
    QString connectionLoss(int code) const;
    dde::PokeAnswer publishPoke(const QString& item, const QString& value);
    QString brokerName() const;

    dde::DdeServer& m_server;
    MqttOptions m_options;
    QByteArray m_password;
    QString m_topic;
    mosquitto* m_client = nullptr;
    QSocketNotifier* m_readWatch = nullptr;
    QSocketNotifier* m_writeWatch = nullptr;
    QTimer m_serviceTimer;
    QTimer m_retryTimer;
    QTimer m_connectTimer;
    QTimer m_settleTimer;
    QElapsedTimer m_settling;
    // Values that came since the last delivery, the latest per item, in order of arrival:
    // a burst reaches the bus as one value per item, and the last one always does.
    QStringList m_pendingItems;
    QHash<QString, QString> m_pendingValues; // folded item name -> value
    QTimer m_deliveryTimer;
    // Refused messages: the first of a second is shown, the rest counted.
    QElapsedTimer m_refusalClock;
    QTimer m_refusalTimer;
    int m_refusedUnreported = 0;
    QString m_tlsError; // the last TLS failure libmosquitto logged
    State m_state = State::Offline;
    int m_retrySeconds = kFirstRetrySeconds;
    bool m_ending = false; // a refused login: the bridge ends instead of trying again
};

// `orvant-dde mqtt`: returns the exit status, -1 on wrong usage.
int mqttCommand(const QStringList& args);

} // namespace orvant::tools
