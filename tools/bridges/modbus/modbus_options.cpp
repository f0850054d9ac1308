/*
 * Turns the arguments of the modbus command into a ModbusOptions. One pass over the words takes
 * --allow-writes directly, gathers words without a leading "--" as names, and hands the rest to
 * applyOption, which checks and stores one value at a time. The first problem ends the pass.
 * Fields are filled along the way, so the struct is complete only after a true return.
 */
#include "tools/bridges/modbus/modbus_options.h"

#include "tools/bridges/common/bridge_common.h"
#include "tools/common/option_words.h"

namespace orvant::tools {

namespace {

// Writes *value only on success, so a refused text leaves the earlier or default setting alone.
// Both bounds are allowed: with 0 to 255, "255" passes and "256" does not.
bool parseBounded(const QString& text, int lowest, int highest, int* value)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok || number < lowest || number > highest)
        return false;
    *value = number;
    return true;
}

// An empty return means the option was stored; any other text is the reason for the refusal.
QString applyOption(const OptionWord& option, ModbusOptions* options)
{
    const QString& name = option.name;
    const QString& value = option.value;
    if (!option.hasValue || value.isEmpty())
        return QStringLiteral("%1 needs a value").arg(name);
    if (name == QLatin1String("--device")) {
        int port = 0;
        if (!parseHostAndPort(value, &options->host, &port))
            return QStringLiteral("\"%1\" is not HOST or HOST:PORT").arg(value);
        // A port still at 0 means none was given, so the default 502 stays.
        if (port > 0)
            options->port = port;
    } else if (name == QLatin1String("--unit")) {
        if (!parseBounded(value, 0, 255, &options->unit))
            return QStringLiteral("--unit is a number from 0 to 255");
    } else if (name == QLatin1String("--period")) {
        if (!parseBounded(value, kMinModbusPeriodMs, kMaxModbusPeriodMs, &options->periodMs))
            return QStringLiteral("--period is %1 to %2 ms")
                .arg(kMinModbusPeriodMs)
                .arg(kMaxModbusPeriodMs);
    } else if (name == QLatin1String("--timeout")) {
        if (!parseBounded(value, kMinModbusTimeoutMs, kMaxModbusTimeoutMs, &options->timeoutMs))
            return QStringLiteral("--timeout is %1 to %2 ms")
                .arg(kMinModbusTimeoutMs)
                .arg(kMaxModbusTimeoutMs);
    } else if (name == QLatin1String("--word-order")) {
        if (value == QLatin1String("high"))
            options->wordOrder = WordOrder::HighFirst;
        else if (value == QLatin1String("low"))
            options->wordOrder = WordOrder::LowFirst;
        else
            return QStringLiteral("--word-order is high or low");
    } else {
        return QStringLiteral("unknown option %1").arg(name);
    }
    return {};
}

} // namespace

bool parseModbusOptions(const QStringList& args, ModbusOptions* options, QString* error)
{
    QStringList names;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Matched as a whole word because it takes no value, and every option that reaches
        // applyOption must have one.
        if (args.at(i) == QLatin1String("--allow-writes")) {
            options->allowWrites = true;
            continue;
        }
        if (!args.at(i).startsWith(QLatin1String("--"))) {
            names.append(args.at(i));
            continue;
        }
        const OptionWord option = takeOption(args, &i);
        if (const QString problem = applyOption(option, options); !problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
    if (options->host.isEmpty()) {
        *error = QStringLiteral("--device HOST[:PORT] is needed");
        return false;
    }
    // An empty word compares equal to QString(), so a quoted "" is refused even when the count is
    // three.
    if (names.size() != 3 || names.contains(QString())) {
        *error = QStringLiteral("MAPFILE, SERVER and TOPIC are needed");
        return false;
    }
    options->mapFile = names.at(0);
    options->server = names.at(1);
    options->topic = names.at(2);
    return true;
}

} // namespace orvant::tools
