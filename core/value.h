#pragma once

#include <QString>

namespace orvant {

// A sample or variable value: a number, or the no-value marker "-".
// Numbers remember whether they were read as double or as single precision,
// because hexadecimal input is single precision and decimal input is double.
class Value
{
public:
    enum class Kind : unsigned char { Marker, Double, Single };

    constexpr Value() = default;
    static constexpr Value marker() { return Value(); }
    static constexpr Value fromDouble(double v) { return Value(Kind::Double, v); }
    static constexpr Value fromSingle(float v) { return Value(Kind::Single, v); }

    constexpr Kind kind() const { return m_kind; }
    constexpr bool isMarker() const { return m_kind == Kind::Marker; }
    constexpr bool isNumber() const { return m_kind != Kind::Marker; }

    // The number; 0 for the marker, so callers must check isMarker() where it matters.
    constexpr double toDouble() const { return isMarker() ? 0.0 : m_number; }
    constexpr float toSingle() const { return static_cast<float>(toDouble()); }

    // The same value narrowed to single precision; the marker stays the marker.
    constexpr Value toSingleValue() const { return isMarker() ? *this : fromSingle(toSingle()); }

    // Numbers compare by value whatever their precision; two markers are equal.
    friend constexpr bool operator==(const Value& a, const Value& b)
    {
        if (a.isMarker() || b.isMarker())
            return a.isMarker() == b.isMarker();
        return a.m_number == b.m_number;
    }

    // The marker counts as the greater of a number and a marker.
    friend constexpr bool operator<(const Value& a, const Value& b)
    {
        if (a.isMarker())
            return false;
        if (b.isMarker())
            return true;
        return a.m_number < b.m_number;
    }
    friend constexpr bool operator>(const Value& a, const Value& b) { return b < a; }

private:
    constexpr Value(Kind kind, double v) : m_kind(kind), m_number(v) {}

    Kind m_kind = Kind::Marker;
    double m_number = 0.0;
};

inline constexpr char16_t kNoValueMarker = u'-';

} // namespace orvant
