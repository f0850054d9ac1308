#pragma once

#include "core/app_state.h"

#include <QString>
#include <optional>

namespace orvant {

// The rules of the graph options dialog that need no widget.

inline constexpr int kMinSampleInterval = 100; // milliseconds
inline constexpr int kMaxSampleInterval = 10000;

// Whether leaving a box lets the text pass: one plain decimal number (sign, digits with
// at most one point, exponent), blanks around it allowed.
bool IsNumericText(const QString& text);

// "<text>" is not a numeric value! (string 174), the text between double quotes.
QString NotNumericMessage(const QString& text);

// What OK makes of one box: the value to apply, or the message that refuses the text.
struct OptionCheck
{
    std::optional<int> value;
    QString message;
};

// The interval box: the leading number must lie in 100..10000 (messages 177, 178); the
// whole text must then be that number (message 174), rounded halves to even.
OptionCheck CheckIntervalText(const QString& text);

// The points box: the leading number must lie in 10..400 (message 179); the whole text
// must then be that number (message 174), rounded halves to even.
OptionCheck CheckPointsText(const QString& text);

} // namespace orvant
