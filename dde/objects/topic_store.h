#pragma once

#include "core/item_info.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvant::dde {

enum class ItemAccess
{
    ReadOnly,
    Writable
};

// The topics and items of one server: looked up without regard to ASCII case,
// reported in the spelling they were created with.
class TopicStore
{
public:
    struct Item
    {
        QString name;
        QString value;
        ItemAccess access = ItemAccess::ReadOnly;
        ItemInfo info; // what ItemInfo answers
    };

    // Returns the canonical spelling (the existing one when the topic is known).
    QString addTopic(const QString& topic);
    // Adds or updates access and value; false when the value is over the limit.
    bool addItem(const QString& topic, const QString& item, const QString& value,
                 ItemAccess access);

    QStringList topics() const;
    bool hasTopic(const QString& topic) const;
    QString topicName(const QString& topic) const;
    QStringList items(const QString& topic) const;
    qsizetype itemCount(const QString& topic) const;
    const Item* item(const QString& topic, const QString& item) const;
    Item* item(const QString& topic, const QString& item);

private:
    struct Topic
    {
        QString name;
        QStringList order; // folded item names in creation order
        QHash<QString, Item> items;
    };
    QStringList m_order;
    QHash<QString, Topic> m_topics;
};

} // namespace orvant::dde
