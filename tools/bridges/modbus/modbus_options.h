#pragma once

#include "tools/bridges/modbus/modbus_map.h"

#include <QString>
#include <QStringList>

namespace orvant::tools {

// What `orvant-dde modbus` was asked to do.
struct ModbusOptions
{
    QString host;
    int port = 502;
    int unit = 1;
    int periodMs = 1000;
    int timeoutMs = 1000;
    WordOrder wordOrder = WordOrder::HighFirst;
    bool allowWrites = false;
    QString mapFile;
    QString server;
    QString topic;
};

// Bounds of the options. A bus client waits at most its link time-out (5 s) for a poke:
// a read under way and the write itself must both fit in it.
inline constexpr int kMinModbusPeriodMs = 50;
inline constexpr int kMaxModbusPeriodMs = 60000;
inline constexpr int kMinModbusTimeoutMs = 50;
inline constexpr int kMaxModbusTimeoutMs = 2000;

// Reads the options and MAPFILE SERVER TOPIC; false with a reason on wrong usage.
bool parseModbusOptions(const QStringList& args, ModbusOptions* options, QString* error);

} // namespace orvant::tools
