#pragma once

namespace orvant {

// The one map between a scale's values and positions along an axis (twips or pixels):
// position = origin + (value - originValue) * ratio. The curves, the layout's ticks and
// zero lines, the min/max columns and the cursor's hit-test all go through it.
class ScaleMap
{
public:
    constexpr ScaleMap() = default;
    // `origin` is where `originValue` lies; `ratio` is positions per unit of value (negative
    // on a y axis, where values grow upwards).
    constexpr ScaleMap(double origin, double originValue, double ratio)
        : m_origin(origin), m_originValue(originValue), m_ratio(ratio)
    {
    }
    // Maps [s1, s2] onto [p1, p2].
    static constexpr ScaleMap between(double s1, double s2, double p1, double p2)
    {
        return ScaleMap(p1, s1, (p2 - p1) / (s2 - s1));
    }

    constexpr double transform(double value) const
    {
        return m_origin + (value - m_originValue) * m_ratio;
    }
    constexpr double invTransform(double position) const
    {
        return m_originValue + (position - m_origin) / m_ratio;
    }
    // The same map in other units of position (twips to pixels, for one).
    constexpr ScaleMap scaled(double factor) const
    {
        return ScaleMap(m_origin * factor, m_originValue, m_ratio * factor);
    }
    constexpr double ratio() const { return m_ratio; }

    constexpr bool operator==(const ScaleMap&) const = default;

private:
    double m_origin = 0;
    double m_originValue = 0;
    double m_ratio = 1;
};

} // namespace orvant
