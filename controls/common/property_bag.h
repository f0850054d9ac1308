#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace orvant {

// The host's store of a control's design-time properties: keys matched without regard
// to case, values kept in the order they were first written.
class PropertyBag
{
public:
    bool contains(const QString& key) const { return find(key) != nullptr; }
    QVariant value(const QString& key, const QVariant& fallback = {}) const
    {
        const Entry* e = find(key);
        return e ? e->value : fallback;
    }
    void setValue(const QString& key, const QVariant& value)
    {
        if (Entry* e = find(key))
            e->value = value;
        else
            m_entries.push_back({key, value});
    }
    void remove(const QString& key)
    {
        std::erase_if(m_entries, [&](const Entry& e) { return sameKey(e.key, key); });
    }
    QStringList keys() const
    {
        QStringList out;
        for (const Entry& e : m_entries)
            out << e.key;
        return out;
    }
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry
    {
        QString key;
        QVariant value;
    };
    static bool sameKey(const QString& a, const QString& b)
    {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }
    const Entry* find(const QString& key) const
    {
        for (const Entry& e : m_entries)
            if (sameKey(e.key, key))
                return &e;
        return nullptr;
    }
    Entry* find(const QString& key)
    {
        return const_cast<Entry*>(static_cast<const PropertyBag*>(this)->find(key));
    }

    std::vector<Entry> m_entries;
};

// Stores a property only when it differs from the control's default, so that the bag keeps
// just what the designer changed.
template <typename T>
void writeUnlessDefault(PropertyBag& bag, const QString& key, T value, T fallback)
{
    if (value != fallback)
        bag.setValue(key, QVariant::fromValue(value));
}

} // namespace orvant
