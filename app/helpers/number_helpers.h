#pragma once

#include "app/helpers/message_reporter.h"
#include "app/helpers/value.h"

#include <QString>

#include <optional>

namespace orvant {

// Reads a value text from a server or a user. std::nullopt is a conversion failure
// ("#" followed by no valid hexadecimal number, or by more than eight digits).
std::optional<Value> ParseValue(const QString& text);

// The decimal reading used by ParseValue: longest leading number, blanks skipped,
// "&H" hexadecimal, 0 when there is no leading number. Never fails.
double DecimalReading(const QString& text);

// General text of a number with a decimal point whatever the locale:
// at most 7 significant digits for a single, 15 for a double.
QString CommaToPoint(float value);
QString CommaToPoint(double value);
QString CommaToPoint(const Value& value);
QString CommaToPoint(const QString& text);

enum class ExponentStyle { Compact, Spaced }; // "0.00E-00" and "0.00 E-00"
QString FormatExponent(double value, ExponentStyle style);

// Limit text for short displays: the general text when it has fewer than 8
// characters, otherwise "0.00E-00".
QString LimitText(float value);

float RoundScaleDown(float x);
float RoundScaleUp(float x);

QString ShortItemName(const QString& name);

// Joins server and topic into a link topic; refuses an empty part or a server name
// longer than 32 characters by setting noConnection (the latter with a message).
QString BuildLinkTopic(const QString& server, const QString& topic, bool& noConnection,
                       MessageReporter& reporter);

// " - (<link topic>)" or " - (No DDE conncetion)".
QString ConnectionCaption(bool& noConnection, const QString& server, const QString& topic,
                          MessageReporter& reporter);

} // namespace orvant
