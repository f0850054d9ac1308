/*
 * Takes one link through the modes none, automatic and manual, while the hub does the work on the
 * bus. A new topic or item puts the link back to none, so both are set before setLinkMode(). A new
 * mode is stored only once the hub has agreed.
 */
#include "dde/objects/dde_link.h"

#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"

namespace orvant::dde {

DdeLink::DdeLink(LinkHub& hub, QObject* owner) : QObject(owner), m_hub(&hub), m_owner(owner)
{
    hub.attach(*this);
}

DdeLink::~DdeLink()
{
    // The hub may be destroyed first; the QPointer is then null and there is nothing to sign off
    // from.
    if (!m_hub)
        return;
    if (m_mode == LinkAutomatic)
        m_hub->closeHotLink(*this);
    m_hub->detach(*this);
}

void DdeLink::setOwnerResolver(std::function<QObject*()> resolver)
{
    m_ownerResolver = std::move(resolver);
}

QObject* DdeLink::owner() const
{
    // The resolver is asked on each call, so a control that has changed windows gets its present
    // one.
    return m_ownerResolver ? m_ownerResolver() : m_owner;
}

void DdeLink::setLinkTopic(const QString& topic)
{
    if (topic == m_topic)
        return;
    closeOpenLink();
    m_topic = topic;
}

void DdeLink::setLinkItem(const QString& item)
{
    if (item == m_item)
        return;
    closeOpenLink();
    m_item = item;
}

void DdeLink::closeOpenLink()
{
    // Only an automatic link has an advise to end; for a manual one, resetting the fields is
    // enough.
    if (m_mode == LinkAutomatic && m_hub)
        m_hub->closeHotLink(*this);
    m_mode = LinkNone;
    m_closedByServer = false;
    m_busName.clear();
}

DdeError DdeLink::setLinkMode(int mode)
{
    if (mode < LinkNone || mode > LinkManual)
        return makeError(ErrInvalidValue);
    // Cleared even if the mode stays the same, so setting none again also clears the mark.
    m_closedByServer = false;
    if (mode == m_mode)
        return {};
    if (mode == LinkNone) {
        closeOpenLink();
        return {};
    }
    if (mode == LinkAutomatic)
        return openHotLink();
    if (m_mode == LinkAutomatic) {
        // The conversation stands; only the advise ends.
        m_hub->closeHotLink(*this);
        m_mode = LinkManual;
        return {};
    }
    return openManual();
}

DdeError DdeLink::openHotLink()
{
    // A manual link ends here too, so a failed opening leaves mode none.
    closeOpenLink();
    const LinkTopic topic = parseLinkTopic(m_topic);
    if (!topic.isValid() || !m_hub)
        return makeError(ErrNoServer);
    QString value;
    const DdeError error = m_hub->openHotLink(*this, topic, &value);
    if (!error.ok())
        return error;
    m_mode = LinkAutomatic;
    m_busName = m_key.busName;
    ++m_openings;
    if (m_asksItemInfo)
        m_hub->askItemInfo(*this, topic.topic);
    // Comes last, so a handler that reads or closes the link finds it fully open.
    emit valueArrived(value);
    return {};
}

DdeError DdeLink::openManual()
{
    const LinkTopic topic = parseLinkTopic(m_topic);
    if (!topic.isValid() || !m_hub)
        return makeError(ErrNoServer);
    const DdeError error = m_hub->checkConversation(topic);
    if (!error.ok())
        return error;
    m_mode = LinkManual;
    m_busName = busNameForServer(topic.server);
    return {};
}

DdeError DdeLink::poke(const QString& value)
{
    if (m_mode == LinkNone || !m_hub)
        return makeError(ErrNoServer);
    return m_hub->poke(m_topic, m_item, value);
}

} // namespace orvant::dde
