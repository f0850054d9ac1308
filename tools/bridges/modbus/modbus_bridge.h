#pragma once

#include "dde/objects/dde_server.h"
#include "tools/bridges/common/bridge_common.h"
#include "tools/bridges/modbus/modbus_map.h"
#include "tools/bridges/modbus/modbus_options.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

struct _modbus;

namespace orvant::tools {

// Errors of a refused poke that clients show with their message.
inline constexpr char kErrorWritesOff[] = "org.orvant.dde.Error.WritesOff";
inline constexpr char kErrorInvalidValue[] = "org.orvant.dde.Error.InvalidValue";
inline constexpr char kErrorDevice[] = "org.orvant.dde.Error.Device";

// Serves the registers and bits a map file names, read from a Modbus TCP device every
// period, as the items of a link server. libmodbus waits for each answer, so a period's
// requests go one per pass of the event loop: bus calls are answered between them, and
// none waits longer than one request. The bus name is held only while the device answers;
// a lost device gives it up and is tried again with growing pauses.
class ModbusBridge : public QObject
{
    Q_OBJECT
public:
    ModbusBridge(dde::DdeServer& server, const ModbusOptions& options,
                 const QList<ModbusItem>& items, QObject* parent = nullptr);
    ~ModbusBridge() override;

    void start();

signals:
    // The bridge cannot go on (the bus name is taken).
    void failed(const QString& message);

private:
    void connectToDevice();
    void startCycle();
    void readNextGroup();
    bool readGroup(const ModbusReadGroup& group, uint16_t* registers, uint8_t* bits);
    void takeValues(const ModbusReadGroup& group, const uint16_t* registers, const uint8_t* bits);
    void failItem(int index, const QString& reason);
    void setText(int index, const QString& text);
    void finishCycle();
    void goOffline(const QString& reason);
    void closeDevice();
    dde::PokeAnswer write(const QString& item, const QString& value);
    QString deviceName() const;

    dde::DdeServer& m_server;
    ModbusOptions m_options;
    QList<ModbusItem> m_items;
    QHash<QString, int> m_indexOfName; // folded name -> index
    QList<QString> m_texts;            // null: no value served
    QSet<int> m_reported;              // items whose exception was reported
    QString m_topic;
    _modbus* m_device = nullptr;
    QList<ModbusReadGroup> m_groups;
    qsizetype m_nextGroup = -1; // -1: no cycle under way
    QTimer m_periodTimer;
    QTimer m_retryTimer;
    int m_retrySeconds = kFirstRetrySeconds;
    bool m_serving = false;
};

// `orvant-dde modbus`: returns the exit status, -1 on wrong usage.
int modbusCommand(const QStringList& args);

} // namespace orvant::tools
