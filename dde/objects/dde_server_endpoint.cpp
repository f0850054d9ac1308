/*
 * Turns incoming D-Bus calls into calls on the DdeServer and sends back its results as replies or
 * D-Bus errors. The endpoint holds only a reference to the server, which is also its QObject
 * parent. Advise, Unadvise and Poke identify the client by the sender of the current message, so
 * they work only during a bus call.
 */
#include "dde/objects/dde_server_endpoint.h"

#include "dde/objects/dde_server.h"
#include "dde/transport/item_info_wire.h"
#include "dde/transport/protocol.h"

#include <QDBusMessage>

namespace orvant::dde {

DdeServerEndpoint::DdeServerEndpoint(DdeServer& server) : QObject(&server), m_server(server) {}

template <typename Result> QString DdeServerEndpoint::answer(const Result& result)
{
    // Qt discards the return value once sendErrorReply has run, so falling through sends no second
    // reply.
    if (!result.errorName.isEmpty())
        sendErrorReply(result.errorName, result.errorMessage);
    return result.value;
}

QStringList DdeServerEndpoint::Topics()
{
    return m_server.topics();
}

QStringList DdeServerEndpoint::Items(const QString& topic)
{
    // Checked first because an empty list could not tell an unknown topic from one without items.
    if (!m_server.m_store.hasTopic(topic)) {
        sendErrorReply(QLatin1String(kErrorNoTopic),
                       QStringLiteral("No topic \"%1\" on this server").arg(topic.left(256)));
        return {};
    }
    return m_server.items(topic);
}

QString DdeServerEndpoint::Request(const QString& topic, const QString& item)
{
    return answer(m_server.request(topic, item));
}

QString DdeServerEndpoint::Advise(const QString& topic, const QString& item)
{
    return answer(m_server.advise(message().service(), topic, item));
}

void DdeServerEndpoint::Unadvise(const QString& topic, const QString& item)
{
    m_server.unadvise(message().service(), topic, item);
}

void DdeServerEndpoint::Poke(const QString& topic, const QString& item, const QString& value)
{
    answer(m_server.poke(message().service(), topic, item, value));
}

QVariantMap DdeServerEndpoint::ItemInfo(const QString& topic, const QString& item)
{
    // The item must exist (an MQTT item is not created by being asked about).
    const auto found = m_server.lookup(topic, item);
    // Checked here because itemInfo() has no way to report an error.
    if (!found.errorName.isEmpty()) {
        sendErrorReply(found.errorName, found.errorMessage);
        return {};
    }
    return itemInfoToWire(m_server.itemInfo(topic, item));
}

} // namespace orvant::dde
