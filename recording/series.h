#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdint>

namespace orvant::recording {

// Which item a series was recorded from. A slot whose item changes starts a new series, so
// no sample is ever shown or exported under a name it was not recorded from.
struct SeriesKey
{
    QString server;
    QString topic;
    QString item;

    bool operator==(const SeriesKey&) const = default;
    bool isEmpty() const { return item.isEmpty(); }
};

// The same series however its names are spelled: server, topic and item names match
// without regard to ASCII case, as the links match them.
inline bool SameSeries(const SeriesKey& a, const SeriesKey& b)
{
    const auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    const auto sameName = [&fold](const QString& x, const QString& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(),
                          [&fold](QChar p, QChar q) { return fold(p) == fold(q); });
    };
    return sameName(a.server, b.server) && sameName(a.topic, b.topic) && sameName(a.item, b.item);
}

inline size_t qHash(const SeriesKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.server, key.topic, key.item);
}

enum class SampleKind : std::uint8_t
{
    Value,   // a number was received
    NoValue, // the item answered with a text that holds no number
    Outage,  // the link was down for this tick
};

struct Sample
{
    qint64 timeMs = 0; // Unix time, UTC, milliseconds
    SampleKind kind = SampleKind::NoValue;
    double value = 0.0; // meaningful only for SampleKind::Value

    bool hasValue() const { return kind == SampleKind::Value; }
};

} // namespace orvant::recording
