/*
 * Carries values both ways between an MQTT broker and a DDE server. Socket notifiers and timers
 * drive libmosquitto from the Qt event loop, and its callbacks run inside those calls. A
 * connection moves through Connecting, Subscribing, Settling and Serving, and the server name is
 * registered only at the last step; a loss goes through goOffline, which withdraws the name and
 * schedules a new attempt. Incoming messages are checked, merged per item and stored in batches,
 * while client pokes are published straight to the broker. Failures that a retry cannot mend leave
 * through the failed signal, which ends the command.
 */
#include "tools/bridges/mqtt/mqtt_bridge.h"

#include "core/termination_signals.h"
#include "dde/transport/protocol.h"
#include "tools/bridges/common/bridge_common.h"
#include "tools/common/text_out.h"
#include "tools/common/exit_status.h"
#include "tools/common/item_limits.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <poll.h>

namespace orvant::tools {

namespace {

constexpr int kKeepAliveSeconds = 10;
constexpr int kConnectTimeoutMs = 10000;
// With a keep-alive of 10 s, a tick each 500 ms gives libmosquitto about 20 chances per period to
// send its ping or notice a silent broker.
constexpr int kServiceIntervalMs = 500;
// The broker sends the retained values right after the subscription is granted, with
// no mark at their end: the name is taken once they pause, or after the longest wait.
constexpr int kSettleQuietMs = 300;
constexpr int kSettleLongestMs = 3000;
constexpr int kShownTopicLength = 200;
// One wake-up reads what is there, within a budget that leaves the bus its turn.
constexpr int kMaxPacketsPerWake = 5000;
constexpr int kMaxReadMsPerWake = 50;
// A burst is gathered this long before its latest values go to the bus.
constexpr int kDeliveryDelayMs = 20;
constexpr int kRefusalReportMs = 1000;
// MQTT 5 CONNACK reason codes of a refused login, and their MQTT 3.1.1 forms.
constexpr int kBadUserNameOrPassword = 0x86;
constexpr int kNotAuthorized = 0x87;
constexpr int kV3BadUserNameOrPassword = 4;
constexpr int kV3NotAuthorized = 5;

// For MOSQ_ERR_ERRNO the cause is in errno, so call this before anything else can overwrite it.
// The final full stop is cut because the text is placed inside longer messages.
QString reasonOf(int code)
{
    if (code == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString text = QString::fromUtf8(mosquitto_strerror(code));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool isHandshake(const QString& item)
{
    return dde::sameName(item, QLatin1String(dde::kHandshakeItem));
}

// Valid only for the pointer given to mosquitto_new in configureClient, which is the bridge
// itself.
MqttBridge* bridge(void* self)
{
    return static_cast<MqttBridge*>(self);
}

} // namespace

MqttBridge::MqttBridge(dde::DdeServer& server, const MqttOptions& options,
                       const QByteArray& password, QObject* parent)
    : QObject(parent), m_server(server), m_options(options), m_password(password)
{
    // The topic must exist before items can be added to it. None of this is visible under the
    // server name yet, since serve registers that later.
    m_topic = m_server.addTopic(m_options.topic);
    m_server.addItem(m_topic, QLatin1String(dde::kHandshakeItem), QString(),
                     dde::ItemAccess::Writable);
    // Items the user described are served from the start, so a client can ask about them
    // before their first message.
    for (auto it = m_options.infos.cbegin(); it != m_options.infos.cend(); ++it) {
        m_server.addItem(m_topic, it.key(), QString(), dde::ItemAccess::Writable);
        m_server.setItemInfo(m_topic, it.key(), it.value());
    }
    m_server.setPokeHandler([this](const QString&, const QString& item, const QString& value) {
        return publishPoke(item, value);
    });
    // MQTT has no list of topics: a client may name an item before its first message.
    m_server.setItemCreator(
        [this](const QString&, const QString& item) { return createItem(item); });
    m_deliveryTimer.setSingleShot(true);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &MqttBridge::deliverValues);
    m_refusalTimer.setSingleShot(true);
    connect(&m_refusalTimer, &QTimer::timeout, this, &MqttBridge::reportRefusalCount);
    // The only repeating timer here; the others are single-shot and are started again by the step
    // that needs them.
    connect(&m_serviceTimer, &QTimer::timeout, this, &MqttBridge::service);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MqttBridge::connectToBroker);
    m_connectTimer.setSingleShot(true);
    m_settleTimer.setSingleShot(true);
    connect(&m_settleTimer, &QTimer::timeout, this, &MqttBridge::serve);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        goOffline(QStringLiteral("no answer within %1 s").arg(kConnectTimeoutMs / 1000));
    });
}

MqttBridge::~MqttBridge()
{
    // The server outlives the bridge, and both handlers capture this, so they are removed before
    // the members they use are gone.
    m_server.setPokeHandler({});
    m_server.setItemCreator({});
    destroyClient();
    m_password.fill('\0');
}

void MqttBridge::start()
{
    connectToBroker();
}

QString MqttBridge::brokerName() const
{
    return QStringLiteral("%1:%2").arg(m_options.host).arg(m_options.brokerPort());
}

// Prepares a fresh client before any connection is opened, so that no callback can be missed. On
// false it has already emitted failed, and the caller schedules no retry.
bool MqttBridge::configureClient()
{
    const QByteArray clientId = m_options.clientId.toUtf8();
    // An empty id is passed as null to have one generated, which libmosquitto permits only
    // together with a clean session, the true here. The last argument comes back as self in the
    // callbacks.
    m_client = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), true, this);
    if (!m_client) {
        emit failed(QStringLiteral("cannot create an MQTT client"), 1);
        return false;
    }
    // MQTT 5 lets us subscribe without getting our own publications back, so a poke
    // into Handshake never returns as a message from the broker.
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(m_client, &MqttBridge::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttBridge::onDisconnect);
    mosquitto_subscribe_callback_set(m_client, &MqttBridge::onSubscribe);
    mosquitto_message_callback_set(m_client, &MqttBridge::onMessage);
    // libmosquitto formats a log line for every message once a log callback is set: only
    // TLS needs one.
    if (!m_options.caFile.isEmpty())
        mosquitto_log_callback_set(m_client, &MqttBridge::onLog);
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        mosquitto_username_pw_set(m_client, user.constData(), m_password.constData());
    }
    if (!m_options.caFile.isEmpty()) {
        const QByteArray caFile = QFile::encodeName(m_options.caFile);
        const int code =
            mosquitto_tls_set(m_client, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
            emit failed(QStringLiteral("cannot use the CA file %1 for TLS: %2")
                            .arg(m_options.caFile, reasonOf(code)),
                        kExitConfiguration);
            return false;
        }
    }
    return true;
}

// Starts one attempt with a new client, both for the first connection and from the retry timer.
// The connect timer covers the time until onConnect accepts; from then on the later states take
// over.
void MqttBridge::connectToBroker()
{
    destroyClient();
    if (!configureClient())
        return;
    // connectionLoss prefers a stored TLS error over the code, so one left from an earlier attempt
    // would be given as the reason for an unrelated loss.
    m_tlsError.clear();
    m_state = State::Connecting;
    const QByteArray host = m_options.host.toUtf8();
    const int code = mosquitto_connect_async(m_client, host.constData(), m_options.brokerPort(),
                                             kKeepAliveSeconds);
    if (code != MOSQ_ERR_SUCCESS) {
        goOffline(connectionLoss(code));
        return;
    }
    watchSocket();
    m_connectTimer.start(kConnectTimeoutMs);
    m_serviceTimer.start(kServiceIntervalMs);
}

// The notifiers belong to one socket, so they are made anew for each connection and deleted in
// destroyClient together with the client.
void MqttBridge::watchSocket()
{
    const int socket = mosquitto_socket(m_client);
    if (socket < 0)
        return;
    m_readWatch = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_readWatch, &QSocketNotifier::activated, this, &MqttBridge::readSocket);
    m_writeWatch = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(m_writeWatch, &QSocketNotifier::activated, this, &MqttBridge::writeSocket);
    updateWriteWatch();
}

void MqttBridge::readSocket()
{
    // One packet a call: read on until the socket has no more, so that a flood cannot
    // outrun us, within a budget, so that the bus and the timers get their turn.
    // libmosquitto reports "nothing more" as success with errno EAGAIN.
    QElapsedTimer spent;
    spent.start();
    bool drained = false;
    // A callback run by the read may set the state to Offline, as a refused login does, so client
    // and state are tested again before each packet.
    for (int packets = 1; m_client && m_state != State::Offline; ++packets) {
        // Cleared first because a successful read need not touch errno; an old EAGAIN would look
        // like an empty socket and end the loop early.
        errno = 0;
        const int code = mosquitto_loop_read(m_client, 1);
        if (code != MOSQ_ERR_SUCCESS) {
            checkLoop(code);
            return;
        }
        drained = errno == EAGAIN || errno == EWOULDBLOCK;
        if (drained || packets >= kMaxPacketsPerWake || spent.elapsed() >= kMaxReadMsPerWake)
            break;
    }
    // The keep-alive is served from here too: under load the service timer may come late.
    service();
    // TLS may hold decrypted bytes the socket no longer shows.
    if (m_client && m_state != State::Offline && moreToRead())
        QMetaObject::invokeMethod(this, &MqttBridge::readSocket, Qt::QueuedConnection);
}

// Looks in two places: bytes already decrypted inside OpenSSL, which the socket notifier cannot
// see, and bytes waiting in the kernel. The zero time-out makes poll answer at once instead of
// blocking the event loop.
bool MqttBridge::moreToRead() const
{
    if (!m_client)
        return false;
    if (auto* tls = static_cast<SSL*>(mosquitto_ssl_get(m_client)); tls && SSL_pending(tls) > 0)
        return true;
    pollfd watched = {mosquitto_socket(m_client), POLLIN, 0};
    return watched.fd >= 0 && ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN);
}

void MqttBridge::writeSocket()
{
    if (m_client)
        checkLoop(mosquitto_loop_write(m_client, 16));
}

void MqttBridge::service()
{
    if (m_client && m_state != State::Offline)
        checkLoop(mosquitto_loop_misc(m_client));
}

// Common end of the read, write and service calls. An error takes the bridge offline and destroys
// the client, so callers must test m_client again before using it. On success the write watch is
// refreshed, since the call may have queued or flushed output.
void MqttBridge::checkLoop(int code)
{
    if (m_state == State::Offline)
        return;
    if (code != MOSQ_ERR_SUCCESS) {
        goOffline(connectionLoss(code));
        return;
    }
    updateWriteWatch();
}

// Picks the most telling reason first: a logged TLS error, then a closed connection, then a reason
// code from 0x80 up, and finally the library's own error text.
QString MqttBridge::connectionLoss(int code) const
{
    if (!m_tlsError.isEmpty()) {
        if (m_tlsError.contains(QLatin1String("certificate verify failed")))
            return QStringLiteral(
                       "TLS: the broker's certificate failed verification against %1 (%2)")
                .arg(m_options.caFile, m_tlsError);
        return QStringLiteral("TLS failed, not in the certificate verification: %1")
            .arg(m_tlsError);
    }
    if (code == MOSQ_ERR_CONN_LOST)
        return QStringLiteral("the broker closed the connection");
    if (code >= 0x80) // an MQTT 5 reason code the broker sent with its DISCONNECT
        return QStringLiteral("the broker closed the connection (reason code %1: %2)")
            .arg(code)
            .arg(QString::fromUtf8(mosquitto_reason_string(code)));
    return reasonOf(code);
}

// A socket is writable nearly all the time, so a write notifier left on would wake the event loop
// without pause. It is on only while libmosquitto has bytes to send.
void MqttBridge::updateWriteWatch()
{
    if (m_writeWatch && m_client)
        m_writeWatch->setEnabled(mosquitto_want_write(m_client));
}

// Both watches are switched off at once so the dying connection causes no further wake-ups. If the
// surrounding loop call also returns an error, checkLoop goes offline first and the queued
// goOffline then finds no client and returns.
void MqttBridge::loseLater(const QString& reason)
{
    // Called from inside libmosquitto: the client must outlive the call that reports.
    if (m_readWatch)
        m_readWatch->setEnabled(false);
    if (m_writeWatch)
        m_writeWatch->setEnabled(false);
    QMetaObject::invokeMethod(
        this, [this, reason] { goOffline(reason); }, Qt::QueuedConnection);
}

// Tears a connection down from any state and schedules the next attempt. It returns early when
// that is already done, so one loss reported twice starts one retry, and after a refused login,
// where m_ending rules out a retry.
void MqttBridge::goOffline(const QString& reason)
{
    if ((m_state == State::Offline && !m_client) || m_ending)
        return;
    const bool wasServing = m_state == State::Serving;
    m_state = State::Offline;
    // These timers act on the current connection; one left running could serve or deliver values
    // after it is gone.
    m_connectTimer.stop();
    m_settleTimer.stop();
    m_serviceTimer.stop();
    m_deliveryTimer.stop();
    // Values received but not yet stored belong to the lost connection, and would otherwise be
    // delivered after the items had been emptied.
    m_pendingItems.clear();
    m_pendingValues.clear();
    destroyClient();
    // Nothing may be served from a connection that is gone: the name goes, and the
    // values wait for the broker to send them again.
    m_server.unregisterServer();
    for (const QString& item : m_server.items(m_topic))
        m_server.setValue(m_topic, item, QString());
    say(stdout, QStringLiteral("# %1 broker %2: %3; next try in %4 s")
                    .arg(wasServing ? QStringLiteral("lost") : QStringLiteral("cannot reach"),
                         brokerName(), reason)
                    .arg(m_retrySeconds));
    // The delay just printed is the one used; only afterwards is it advanced for a further
    // failure.
    m_retryTimer.start(m_retrySeconds * 1000);
    m_retrySeconds = nextRetrySeconds(m_retrySeconds);
}

// The notifiers go before the client, because mosquitto_destroy closes the socket they watch.
// Repeated calls do no harm, as each pointer is reset to null.
void MqttBridge::destroyClient()
{
    delete m_readWatch;
    m_readWatch = nullptr;
    delete m_writeWatch;
    m_writeWatch = nullptr;
    if (m_client) {
        mosquitto_destroy(m_client);
        m_client = nullptr;
    }
}

// Handles the broker's answer to the connection request. A refused login ends the command, any
// other refusal leads to a retry, and acceptance goes on to the subscription. Signals and teardown
// are queued because libmosquitto is still on the call stack.
void MqttBridge::onConnect(mosquitto* client, void* self, int code)
{
    MqttBridge* that = bridge(self);
    if (code == kBadUserNameOrPassword || code == kNotAuthorized ||
        code == kV3BadUserNameOrPassword || code == kV3NotAuthorized) {
        // Trying a wrong password again cannot help.
        const QString message =
            QStringLiteral("the broker %1 refused the user name or password (reason code %2: %3)")
                .arg(that->brokerName())
                .arg(code)
                .arg(QString::fromUtf8(mosquitto_reason_string(code)));
        QMetaObject::invokeMethod(
            that, [that, message] { emit that->failed(message, kExitConfiguration); },
            Qt::QueuedConnection);
        // Set at once rather than in the queued call: Offline stops the read loop, and m_ending
        // makes goOffline ignore the disconnect that may follow.
        that->m_state = State::Offline;
        that->m_ending = true; // no retry: the bridge ends
        return;
    }
    if (code != 0) {
        that->loseLater(QStringLiteral("the broker refused the connection (reason code %1: %2)")
                            .arg(code)
                            .arg(QString::fromUtf8(mosquitto_reason_string(code))));
        return;
    }
    that->m_connectTimer.stop();
    that->m_state = State::Subscribing;
    // With the prefix "plant" the filter is "plant/#", which matches every level below plant and
    // also the topic plant itself.
    const QByteArray filter = (that->m_options.prefix + QStringLiteral("/#")).toUtf8();
    const int result = mosquitto_subscribe_v5(client, nullptr, filter.constData(),
                                              that->m_options.qos, MQTT_SUB_OPT_NO_LOCAL, nullptr);
    if (result != MOSQ_ERR_SUCCESS)
        that->loseLater(reasonOf(result));
}

void MqttBridge::onDisconnect(mosquitto*, void* self, int code)
{
    MqttBridge* that = bridge(self);
    that->loseLater(code == 0 ? QStringLiteral("disconnected") : that->connectionLoss(code));
}

void MqttBridge::onLog(mosquitto*, void* self, int level, const char* text)
{
    // libmosquitto tells what went wrong in TLS only in its log.
    if (level == MOSQ_LOG_ERR && text && std::strstr(text, "OpenSSL Error"))
        bridge(self)->m_tlsError = QString::fromUtf8(text).left(kShownTopicLength);
}

// The granted array belongs to the library and lasts only for the callback, so it is reduced to a
// bool before the call is queued. One filter was asked for, so the first entry decides; 0x80 and
// above means refused.
void MqttBridge::onSubscribe(mosquitto*, void* self, int, int count, const int* granted)
{
    const bool ok = count > 0 && granted[0] < 0x80;
    QMetaObject::invokeMethod(
        bridge(self), [self, ok] { bridge(self)->subscribed(ok); }, Qt::QueuedConnection);
}

void MqttBridge::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    if (message && message->topic)
        bridge(self)->takeMessage(*message);
}

// Runs queued, so the connection may have been lost since; the state test drops such a late
// answer. Messages can arrive before this runs, and they are queued as usual, just without moving
// the settle timer.
void MqttBridge::subscribed(bool granted)
{
    if (m_state != State::Subscribing)
        return;
    if (!granted) {
        emit failed(QStringLiteral("the broker %1 refused the subscription to %2/#")
                        .arg(brokerName(), m_options.prefix),
                    kExitConfiguration);
        return;
    }
    m_state = State::Settling;
    m_settling.start();
    m_settleTimer.start(kSettleQuietMs);
}

// Reached when the settle timer runs out. Storing what is pending before registering the name
// means a client that finds the server also finds the retained values received so far.
void MqttBridge::serve()
{
    if (m_state != State::Settling)
        return;
    deliverValues(); // the retained values are there before the name
    if (!m_server.registerServer(m_options.server)) {
        emit failed(m_server.lastError(), 1);
        return;
    }
    m_state = State::Serving;
    // Reset only here, not on connecting, so a broker that accepts and then drops us before
    // serving does not bring the delay back to its first value.
    m_retrySeconds = kFirstRetrySeconds;
    say(stdout, QStringLiteral("# serving %1|%2 from %3, topics %4/#")
                    .arg(m_options.server, m_topic, brokerName(), m_options.prefix));
}

// Checks one message in order: item name, size, NUL bytes, encoding. A message that fails is
// dropped whole, so the item keeps its earlier value. An empty payload passes and stores an empty
// text.
void MqttBridge::takeMessage(const mosquitto_message& message)
{
    // Each message pushes the name back by another 300 ms, but only during the first 3000 ms: one
    // at 2900 ms moves it to 3200 ms, one at 3100 ms changes nothing.
    if (m_state == State::Settling && m_settling.elapsed() < kSettleLongestMs)
        m_settleTimer.start(kSettleQuietMs);
    const QString mqttTopic = QString::fromUtf8(message.topic);
    const QString item = itemForMqttTopic(m_options.prefix, mqttTopic);
    if (item.isEmpty()) {
        // The filter also matches the bare prefix, which names no item. That topic, with or
        // without a trailing slash, is dropped silently; only longer ones are reported.
        if (mqttTopic.size() > m_options.prefix.size() + 1)
            reportRefused(QStringLiteral("%1 ignored: item name over %2 bytes")
                              .arg(mqttTopic.left(kShownTopicLength))
                              .arg(dde::kMaxNameBytes));
        return;
    }
    if (message.payloadlen > dde::kMaxValueBytes) {
        reportRefused(QStringLiteral("value of %1 refused: %2 bytes, over %3")
                          .arg(mqttTopic.left(kShownTopicLength))
                          .arg(message.payloadlen)
                          .arg(dde::kMaxValueBytes));
        return;
    }
    const QByteArrayView payload(static_cast<const char*>(message.payload), message.payloadlen);
    if (payload.contains('\0')) {
        // A link value is text; cut at the NUL it would be another value.
        reportRefused(QStringLiteral("value of %1 refused: it holds a NUL byte")
                          .arg(mqttTopic.left(kShownTopicLength)));
        return;
    }
    // Stateless because the payload is complete: a character cut off at its end counts as an error
    // instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString value = decoder.decode(payload);
    if (decoder.hasError()) {
        reportRefused(QStringLiteral("value of %1 refused: not UTF-8 text")
                          .arg(mqttTopic.left(kShownTopicLength)));
        return;
    }
    if (isHandshake(item)) {
        // A retained Handshake is an old message; an old EXIT must not close anyone.
        if (!message.retain)
            m_server.announce(m_topic, item, value);
        return;
    }
    queueValue(item, value);
}

// Keeps the latest value per item, under the folded name so that spellings the bus treats as equal
// share one entry. Three messages for one item within the 20 ms delay cause one store, with the
// third value. m_pendingItems gets a name only when m_pendingValues gets a new key, so the two
// stay in step.
void MqttBridge::queueValue(const QString& item, const QString& value)
{
    const QString key = dde::foldName(item);
    auto pending = m_pendingValues.find(key);
    if (pending != m_pendingValues.end()) {
        *pending = value;
        return;
    }
    if (m_pendingValues.size() >= kMaxCreatedItems * 2) {
        deliverValues(); // bounded whatever the topics: never more than the items and a few
    }
    m_pendingValues.insert(key, value);
    m_pendingItems.append(item);
    // A running timer is not restarted, otherwise a steady stream of messages could put off the
    // delivery without end.
    if (!m_deliveryTimer.isActive())
        m_deliveryTimer.start(kDeliveryDelayMs);
}

// Both containers are emptied into locals before storing, so a value queued meanwhile starts a new
// batch. Items are stored in the order in which they first appeared in this one.
void MqttBridge::deliverValues()
{
    m_deliveryTimer.stop();
    const QStringList items = std::exchange(m_pendingItems, {});
    const QHash<QString, QString> values = std::exchange(m_pendingValues, {});
    for (const QString& item : items)
        storeValue(item, values.value(dde::foldName(item)));
}

void MqttBridge::storeValue(const QString& item, const QString& value)
{
    if (m_server.hasItem(m_topic, item)) {
        m_server.setValue(m_topic, item, value);
        return;
    }
    // Only new items are held to the limit; those already present keep receiving values when it is
    // reached.
    if (m_server.itemCount(m_topic) >= kMaxCreatedItems) {
        reportRefused(QStringLiteral("%1 ignored: already %2 items")
                          .arg(item.left(kShownTopicLength))
                          .arg(kMaxCreatedItems));
        return;
    }
    m_server.addItem(m_topic, item, value, dde::ItemAccess::Writable);
}

// Called when a client asks for an item the topic lacks. The item starts with an empty value, and
// the next message for it finds it through hasItem in storeValue.
bool MqttBridge::createItem(const QString& item)
{
    // The item must be one a publication could reach: a topic name has no wildcards.
    if (item.contains(QLatin1Char('#')) || item.contains(QLatin1Char('+')) ||
        item.contains(QChar(0)) || m_server.itemCount(m_topic) >= kMaxCreatedItems)
        return false;
    return m_server.addItem(m_topic, item, QString(), dde::ItemAccess::Writable);
}

// Limits the error output under a flood. The first refusal is printed in full and later ones
// within the second are only counted: 40 more at 300 ms start the timer for the remaining 700 ms,
// which then reports "40 more".
void MqttBridge::reportRefused(const QString& text)
{
    if (!m_refusalClock.isValid() || m_refusalClock.elapsed() >= kRefusalReportMs) {
        sayError(text);
        m_refusalClock.start();
        return;
    }
    ++m_refusedUnreported;
    if (!m_refusalTimer.isActive())
        m_refusalTimer.start(int(kRefusalReportMs - m_refusalClock.elapsed()));
}

void MqttBridge::reportRefusalCount()
{
    if (m_refusedUnreported == 0)
        return;
    sayError(QStringLiteral("%1 more messages refused or ignored within a second")
                 .arg(m_refusedUnreported));
    m_refusedUnreported = 0;
    // The summary counts as a report too, so the next full line comes at least a second after it.
    m_refusalClock.start();
}

// Runs for client pokes, Handshake included. Outside Serving the answer is Busy, and nothing is
// kept for later. Accept means that libmosquitto took the message, not that the broker has
// confirmed it.
dde::PokeAnswer MqttBridge::publishPoke(const QString& item, const QString& value)
{
    if (m_state != State::Serving || !m_client)
        return dde::PokeResult::Busy;
    const QByteArray topic = mqttTopicForItem(m_options.prefix, item).toUtf8();
    const QByteArray payload = value.toUtf8();
    const int code = mosquitto_publish(m_client, nullptr, topic.constData(), int(payload.size()),
                                       payload.constData(), m_options.qos, false);
    if (code != MOSQ_ERR_SUCCESS)
        return dde::PokeResult::Busy;
    // Part of the message may still be unsent; without this the rest would wait for the next read
    // or service tick to turn the write watch on.
    updateWriteWatch();
    return dde::PokeResult::Accept;
}

// Returns -1 for wrong usage, kExitConfiguration for a bad password file, CA file or server name,
// and otherwise the exit code of the event loop. All these checks come before any connection is
// tried.
int mqttCommand(const QStringList& args)
{
    MqttOptions options;
    QString error;
    if (!parseMqttOptions(args, &options, &error)) {
        sayError(error);
        return -1;
    }
    QByteArray password;
    if (!options.passwordFile.isEmpty() &&
        !readPasswordFile(options.passwordFile, &password, &error)) {
        sayError(error);
        return kExitConfiguration;
    }
    if (!options.caFile.isEmpty() && !checkCaFile(options.caFile, &error)) {
        sayError(error);
        return kExitConfiguration;
    }
    if (dde::busNameForServer(options.server).isEmpty()) {
        sayError(QStringLiteral("\"%1\" cannot be a server name").arg(options.server));
        return kExitConfiguration;
    }
    mosquitto_lib_init();
    int status = 0;
    {
        // Declared before the bridge, so it is destroyed after it; the bridge's destructor still
        // calls the server.
        dde::DdeServer server;
        MqttBridge bridge(server, options, password);
        password.fill('\0');
        QObject::connect(&bridge, &MqttBridge::failed, [](const QString& message, int status) {
            sayError(message);
            QCoreApplication::exit(status);
        });
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::terminationRequested,
                         [] { QCoreApplication::exit(0); });
        // Queued so that it runs inside exec: a failure emitted earlier would call
        // QCoreApplication::exit with no event loop to end.
        QMetaObject::invokeMethod(&bridge, &MqttBridge::start, Qt::QueuedConnection);
        status = QCoreApplication::exec();
    }
    // The inner block has ended by now, so the bridge has destroyed its client before the library
    // is cleaned up.
    mosquitto_lib_cleanup();
    return status;
}

} // namespace orvant::tools
