/*
 * Publishes a simulated control loop as items of a DDE server and lets clients change it. The
 * constructor creates the items, installs the poke handler and only then starts the timer. Each
 * tick advances the plant and copies its new values to the items, while pokes go the other way,
 * through applyPoke() into the plant's setters. The plant holds the state that both paths share,
 * so a poke shows its effect from the next tick on.
 */
#include "tools/demo/demo_server.h"

#include "dde/objects/dde_server.h"
#include "dde/transport/protocol.h"

#include <algorithm>
#include <cmath>

namespace orvant::tools {

namespace {

bool parseNumber(QString value, double* number)
{
    bool ok = false;
    *number = value.replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && std::isfinite(*number);
}

} // namespace

QString DemoValueText(double value)
{
    QString text = QString::number(value, 'f', 2);
    // Tests the rounded text, not the number: -0.004 becomes "-0.00", has no digit above 0 and
    // loses its sign, while -0.01 keeps it.
    const bool zero =
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c != u'0'; });
    if (zero && text.startsWith(u'-'))
        text.remove(0, 1);
    return text;
}

// The noise seed derives from the period, so two servers with the same period draw the same noise;
// 500 ms gives seed 507 and steps of 0.5 s.
DemoServer::DemoServer(dde::DdeServer& server, const QString& topic, int periodMs, QObject* parent)
    : QObject(parent), m_server(server), m_topic(topic), m_plant(quint32(periodMs) + 7u),
      m_periodSeconds(periodMs / 1000.0)
{
    createItems();
    // The plant's verdict decides the reply: a value that its setter turns down is refused to the
    // client.
    m_server.setPokeHandler([this](const QString&, const QString& item, const QString& value) {
        return applyPoke(item, value) ? dde::PokeResult::Accept : dde::PokeResult::Refuse;
    });
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DemoServer::tick);
    m_timer.start(periodMs);
}

QString DemoServer::item(const char* suffix) const
{
    return m_topic + QLatin1Char('.') + QLatin1String(suffix);
}

void DemoServer::createItems()
{
    using dde::ItemAccess;
    m_server.addItem(m_topic, item("PV"), DemoValueText(m_plant.processValue()),
                     ItemAccess::ReadOnly);
    m_server.addItem(m_topic, item("SP"), DemoValueText(m_plant.setpoint()), ItemAccess::Writable);
    m_server.addItem(m_topic, item("OUT"), DemoValueText(m_plant.output()), ItemAccess::ReadOnly);
    m_server.addItem(m_topic, item("ERR"), DemoValueText(m_plant.error()), ItemAccess::ReadOnly);
    m_server.addItem(m_topic, item("KP"), DemoValueText(m_plant.gain()), ItemAccess::Writable);
    m_server.addItem(m_topic, item("TI"), DemoValueText(m_plant.integralTime()),
                     ItemAccess::Writable);
    m_server.addItem(m_topic, QLatin1String(dde::kHandshakeItem), QString(), ItemAccess::Writable);
    describeItems();
}

// The loop is a temperature held by a heater's output; its alarm sits well above the
// programme's set points.
void DemoServer::describeItems()
{
    ItemInfo temperature;
    temperature.unit = QStringLiteral("\u00B0C");
    temperature.low = 0.0;
    temperature.high = 100.0;
    temperature.decimals = 1;
    // Process value and set point start from the same unit, range and decimals, so their scales
    // agree; only the process value gets an alarm limit.
    ItemInfo processValue = temperature;
    processValue.description = QStringLiteral("Process value");
    processValue.alarmHigh = kProcessValueAlarmHigh;
    m_server.setItemInfo(m_topic, item("PV"), processValue);
    ItemInfo setpoint = temperature;
    setpoint.description = QStringLiteral("Set point");
    m_server.setItemInfo(m_topic, item("SP"), setpoint);
    ItemInfo output;
    output.unit = QStringLiteral("%");
    output.low = 0.0;
    output.high = 100.0;
    output.description = QStringLiteral("Controller output");
    m_server.setItemInfo(m_topic, item("OUT"), output);
}

void DemoServer::tick()
{
    // Taken before the step, so that the comparison below notices a change made by the programme.
    // KP and TI need no refresh here, since only pokes change them.
    const double setpoint = m_plant.setpoint();
    m_plant.step(m_periodSeconds);
    // The programme moved the set point; a written one is in the item already.
    if (m_plant.setpoint() != setpoint)
        m_server.setValue(m_topic, item("SP"), DemoValueText(m_plant.setpoint()));
    m_server.setValue(m_topic, item("PV"), DemoValueText(m_plant.processValue()));
    m_server.setValue(m_topic, item("OUT"), DemoValueText(m_plant.output()));
    m_server.setValue(m_topic, item("ERR"), DemoValueText(m_plant.error()));
}

bool DemoServer::applyPoke(const QString& name, const QString& value)
{
    // Handshake is checked before the number is parsed, because it accepts text of any kind.
    if (dde::sameName(name, QLatin1String(dde::kHandshakeItem)))
        return true;
    double number = 0.0;
    if (!parseNumber(value, &number))
        return false;
    if (dde::sameName(name, item("SP")))
        return m_plant.setSetpoint(number);
    if (dde::sameName(name, item("KP")))
        return m_plant.setGain(number);
    if (dde::sameName(name, item("TI")))
        return m_plant.setIntegralTime(number);
    // Reached by a valid number for any other item, such as PV, OUT or ERR.
    return false;
}

void DemoServer::sendExit()
{
    m_server.announce(m_topic, QLatin1String(dde::kHandshakeItem), QLatin1String(dde::kHandshakeExit));
}

} // namespace orvant::tools
