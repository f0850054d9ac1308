#pragma once

#include <QHash>
#include <QString>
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
