/*
 * Splits a device address from the command line or settings into host and port, and checks both
 * before either output is written.
 */
#include "tools/bridges/common/bridge_common.h"

namespace orvant::tools {

bool parseHostAndPort(const QString& text, QString* host, int* port)
{
    // Without brackets, just one colon marks a port: "plc:1502" is split, while "fe80::1" is taken
    // whole as a host with no port.
    QString name = text;
    QString portText;
    if (name.startsWith(QLatin1Char('['))) {
        const qsizetype close = name.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        portText = name.mid(close + 1);
        name = name.mid(1, close - 1);
        if (!portText.isEmpty() && !portText.startsWith(QLatin1Char(':')))
            return false;
        portText = portText.mid(1);
    } else if (name.count(QLatin1Char(':')) == 1) {
        portText = name.section(QLatin1Char(':'), 1);
        name = name.section(QLatin1Char(':'), 0, 0);
    }
    if (name.isEmpty())
        return false;
    int number = 0;
    if (!portText.isNull()) {
        bool ok = false;
        number = portText.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return false;
    }
    *host = name;
    *port = number;
    return true;
}

} // namespace orvant::tools
