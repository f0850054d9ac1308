/*
 * Holds the state behind hot links, one entry per advised item. The first subscribe() creates an
 * entry, and it goes with its last subscriber or its server, so an owner or value can be stored
 * only in between. Link pointers are compared and handed back, never dereferenced.
 */
#include "dde/objects/advise_table.h"

#include "dde/transport/protocol.h"

namespace orvant::dde {

AdviseKey AdviseKey::make(const QString& busName, const QString& topic, const QString& item)
{
    // The bus name is kept as given; only topic and item are folded.
    return {busName, foldName(topic), foldName(item)};
}

size_t qHash(const AdviseKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.busName, key.topic, key.item);
}

bool AdviseTable::subscribe(const AdviseKey& key, QObject* link)
{
    // Creates the entry if it is missing. A link that subscribes twice counts once and gets false.
    Entry& entry = m_entries[key];
    if (entry.subscribers.contains(link))
        return false;
    entry.subscribers.append(link);
    return entry.subscribers.size() == 1;
}

bool AdviseTable::unsubscribe(const AdviseKey& key, QObject* link)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end() || !it->subscribers.removeOne(link))
        return false;
    if (!it->subscribers.isEmpty())
        return false;
    m_entries.erase(it);
    return true;
}

int AdviseTable::count(const AdviseKey& key) const
{
    auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? 0 : int(it->subscribers.size());
}

bool AdviseTable::isSubscribed(const AdviseKey& key, const QObject* link) const
{
    auto it = m_entries.constFind(key);
    return it != m_entries.cend() && it->subscribers.contains(link);
}

QList<QObject*> AdviseTable::subscribers(const AdviseKey& key) const
{
    // Returns a copy, so the caller can go through it while links come and go.
    return m_entries.value(key).subscribers;
}

void AdviseTable::setOwner(const AdviseKey& key, const QString& uniqueName)
{
    // An answer that comes after the last unsubscribe must not bring the entry back.
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->owner = uniqueName;
}

QString AdviseTable::owner(const AdviseKey& key) const
{
    return m_entries.value(key).owner;
}

void AdviseTable::setValue(const AdviseKey& key, const QString& value)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->value = value;
}

QString AdviseTable::value(const AdviseKey& key) const
{
    return m_entries.value(key).value;
}

QList<QObject*> AdviseTable::dropOwner(const QString& busName, const QString& uniqueName)
{
    QList<QObject*> dropped;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool match =
            it.key().busName == busName && (uniqueName.isEmpty() || it->owner == uniqueName);
        if (match) {
            // A link that held two of the dropped keys is listed twice.
            dropped += it->subscribers;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

} // namespace orvant::dde
