#pragma once

#include "controls/chart/lumo_chart.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace orvant::test {

// A chart restored from an empty store at a client size of 6600 x 4320 twips
// (440 x 288 pixels at 96 dpi).
inline std::unique_ptr<LumoChart> makeChart(int widthTwips = 6600, int heightTwips = 4320)
{
    auto chart = std::make_unique<LumoChart>();
    chart->setSizeTwips(widthTwips, heightTwips);
    return chart;
}

inline Value num(double v)
{
    return Value::fromDouble(v);
}

inline void feedAll(LumoChart& chart, const Value& v)
{
    chart.SetNewValues(v, v, v, v, v, v);
}

inline void setAllLimits(LumoChart& chart, float low, float high)
{
    for (int i = 1; i <= 6; ++i)
        chart.SetMinMax(i, low, high);
}

// The keys a chart reported through propertyChanged, in order.
struct KeyRecorder
{
    explicit KeyRecorder(LumoChart& chart)
    {
        QObject::connect(&chart, &LumoChart::propertyChanged,
                         [this](const QString& key) { keys << key; });
    }
    int count() const { return int(keys.size()); }
    QStringList keys;
};

} // namespace orvant::test
