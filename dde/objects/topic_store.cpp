/*
 * Keeps topics and items in hashes keyed by foldName(), beside lists of the same keys that
 * remember the order of creation. Lookups use the hashes; listings walk the key lists and fetch
 * the stored spelling. A key enters its list and its hash together and nothing here removes one,
 * so the two stay in step. item() hands out pointers into a hash, which adding another item may
 * invalidate.
 */
#include "dde/objects/topic_store.h"

#include "dde/transport/protocol.h"

namespace orvant::dde {

QString TopicStore::addTopic(const QString& topic)
{
    const QString key = foldName(topic);
    auto it = m_topics.find(key);
    if (it != m_topics.end())
        return it->name;
    m_order.append(key);
    m_topics.insert(key, Topic{topic, {}, {}});
    return topic;
}

bool TopicStore::addItem(const QString& topic, const QString& item, const QString& value,
                         ItemAccess access)
{
    // Tested before addTopic(), so a refused value does not leave a new topic behind.
    if (!valueFitsLimit(value))
        return false;
    Topic& entry = m_topics[foldName(addTopic(topic))];
    const QString key = foldName(item);
    auto it = entry.items.find(key);
    if (it == entry.items.end()) {
        entry.order.append(key);
        entry.items.insert(key, Item{item, value, access, {}});
    } else {
        // An update keeps the item's first spelling, its info and its place in the order.
        it->value = value;
        it->access = access;
    }
    return true;
}

QStringList TopicStore::topics() const
{
    QStringList names;
    for (const QString& key : m_order)
        names.append(m_topics.value(key).name);
    return names;
}

bool TopicStore::hasTopic(const QString& topic) const
{
    return m_topics.contains(foldName(topic));
}

QString TopicStore::topicName(const QString& topic) const
{
    // value() gives a default Topic when the key is unknown, so the answer is then an empty text.
    return m_topics.value(foldName(topic)).name;
}

QStringList TopicStore::items(const QString& topic) const
{
    QStringList names;
    auto it = m_topics.constFind(foldName(topic));
    if (it == m_topics.cend())
        return names;
    for (const QString& key : it->order)
        names.append(it->items.value(key).name);
    return names;
}

qsizetype TopicStore::itemCount(const QString& topic) const
{
    auto it = m_topics.constFind(foldName(topic));
    return it == m_topics.cend() ? 0 : it->items.size();
}

const TopicStore::Item* TopicStore::item(const QString& topic, const QString& item) const
{
    auto it = m_topics.constFind(foldName(topic));
    if (it == m_topics.cend())
        return nullptr;
    auto found = it->items.constFind(foldName(item));
    return found == it->items.cend() ? nullptr : &found.value();
}

TopicStore::Item* TopicStore::item(const QString& topic, const QString& item)
{
    auto it = m_topics.find(foldName(topic));
    if (it == m_topics.end())
        return nullptr;
    auto found = it->items.find(foldName(item));
    return found == it->items.end() ? nullptr : &found.value();
}

} // namespace orvant::dde
