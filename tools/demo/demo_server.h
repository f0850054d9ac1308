#pragma once

#include "core/item_info.h"
#include "tools/demo/pid_plant.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace orvant::dde {
class DdeServer;
}

namespace orvant::tools {

// A value as the demo sends it: two decimals, and never "-0.00" for a small negative
// value, which reads as a sign where there is none.
QString DemoValueText(double value);

// The process value's high alarm limit, as its item information gives it.
inline constexpr double kProcessValueAlarmHigh = 70.0;

// Serves a PidPlant as topic `topic`: items <topic>.PV, .SP, .OUT, .ERR, .KP, .TI and
// Handshake, refreshed every period; the plant's time advances by one period a tick.
class DemoServer : public QObject
{
    Q_OBJECT
public:
    DemoServer(dde::DdeServer& server, const QString& topic, int periodMs,
               QObject* parent = nullptr);

    // Gives Handshake the value EXIT for every advising client (not kept for later ones).
    void sendExit();

private:
    void createItems();
    void describeItems();
    void tick();
    QString item(const char* suffix) const;
    bool applyPoke(const QString& item, const QString& value);

    dde::DdeServer& m_server;
    QString m_topic;
    PidPlant m_plant;
    QTimer m_timer;
    double m_periodSeconds;
};

} // namespace orvant::tools
