#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace orvant::dde {

// One advised item of one server, names folded so that spellings that differ only in
// ASCII case meet.
struct AdviseKey
{
    QString busName;
    QString topic;
    QString item;

    static AdviseKey make(const QString& busName, const QString& topic, const QString& item);
    bool operator==(const AdviseKey& other) const = default;
};

size_t qHash(const AdviseKey& key, size_t seed = 0) noexcept;

// The hot links of one process, counted per item: the bus sees one Advise for the
// first subscriber and one Unadvise for the last. Also remembers which connection
// answered the Advise (only its Changed signals count) and the latest value.
class AdviseTable
{
public:
    // True when `link` is the first subscriber (the caller then sends Advise).
    bool subscribe(const AdviseKey& key, QObject* link);
    // True when `link` was the last subscriber (the caller then sends Unadvise).
    bool unsubscribe(const AdviseKey& key, QObject* link);

    int count(const AdviseKey& key) const;
    bool isSubscribed(const AdviseKey& key, const QObject* link) const;
    QList<QObject*> subscribers(const AdviseKey& key) const;

    void setOwner(const AdviseKey& key, const QString& uniqueName);
    QString owner(const AdviseKey& key) const;
    void setValue(const AdviseKey& key, const QString& value);
    QString value(const AdviseKey& key) const;

    // Forgets every key of `busName` that `uniqueName` answered (all keys of the
    // server when `uniqueName` is empty) and returns their subscribers.
    QList<QObject*> dropOwner(const QString& busName, const QString& uniqueName);

    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    struct Entry
    {
        QList<QObject*> subscribers;
        QString owner;
        QString value;
    };
    QHash<AdviseKey, Entry> m_entries;
};

} // namespace orvant::dde
