/*
 * Polls a Modbus TCP device and publishes its values as the items of a DDE server, and sends pokes
 * back to the device. A connection plans the reads, then each period starts a cycle that handles
 * one group per pass of the event loop, every pass queueing the next. The first complete cycle
 * takes the bus name. A failure that is not an exception response leads to goOffline(), which
 * drops the name and the values and arms the retry timer. m_nextGroup tells whether a cycle is
 * under way, and m_texts holds what was last published per item, so both must be reset whenever
 * the link goes.
 */
#include "tools/bridges/modbus/modbus_bridge.h"

#include "core/termination_signals.h"
#include "dde/transport/protocol.h"
#include "tools/bridges/common/bridge_common.h"
#include "tools/common/text_out.h"
#include "tools/common/exit_status.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <modbus.h>
#include <vector>

namespace orvant::tools {

namespace {

// An exception response: the device answered, and refused this request alone.
bool isException(int error)
{
    // libmodbus places its own errors, such as EMBBADDATA, at or above this upper bound, and
    // system errors lie below the base. Both therefore count as a failed link and not as a
    // refusal.
    return error > MODBUS_ENOBASE && error < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX;
}

QString reasonOf(int error)
{
    QString text = QString::fromLocal8Bit(modbus_strerror(error));
    if (isException(error))
        text += QStringLiteral(" (exception %1)").arg(error - MODBUS_ENOBASE);
    return text;
}

QString kindName(ModbusKind kind)
{
    switch (kind) {
    case ModbusKind::Holding:
        return QStringLiteral("holding register");
    case ModbusKind::Input:
        return QStringLiteral("input register");
    case ModbusKind::Coil:
        return QStringLiteral("coil");
    case ModbusKind::Discrete:
        return QStringLiteral("discrete input");
    }
    return {};
}

} // namespace

// The server is held by reference and must outlive the bridge. Items are registered here without
// values, and the bus name is left to finishCycle().
ModbusBridge::ModbusBridge(dde::DdeServer& server, const ModbusOptions& options,
                           const QList<ModbusItem>& items, QObject* parent)
    : QObject(parent), m_server(server), m_options(options), m_items(items)
{
    m_topic = m_server.addTopic(m_options.topic);
    m_server.addItem(m_topic, QLatin1String(dde::kHandshakeItem), QString(),
                     dde::ItemAccess::Writable);
    m_texts.resize(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const ModbusItem& item = m_items.at(i);
        // Pokes arrive with the client's spelling of the name, so the index is keyed by the folded
        // form that write() looks up.
        m_indexOfName.insert(dde::foldName(item.name), int(i));
        // Inputs are refused by write() below, which says why.
        m_server.addItem(m_topic, item.name, QString(), dde::ItemAccess::Writable);
        m_server.setItemInfo(m_topic, item.name, item.info);
    }
    // The handler captures this, which is why the destructor takes it out again before the bridge
    // is gone.
    m_server.setPokeHandler([this](const QString&, const QString& item, const QString& value) {
        return write(item, value);
    });
    m_periodTimer.setInterval(m_options.periodMs);
    connect(&m_periodTimer, &QTimer::timeout, this, &ModbusBridge::startCycle);
    // Single shot: goOffline() arms it anew after each failure, with a longer pause.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &ModbusBridge::connectToDevice);
}

ModbusBridge::~ModbusBridge()
{
    m_server.setPokeHandler({});
    closeDevice();
}

void ModbusBridge::start()
{
    connectToDevice();
}

// A host with colons is an IPv6 address and gets brackets, so that the port stays readable: "::1"
// with port 1502 and unit 1 gives "[::1]:1502 unit 1".
QString ModbusBridge::deviceName() const
{
    const QString host = m_options.host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(m_options.host)
                             : m_options.host;
    return QStringLiteral("%1:%2 unit %3").arg(host).arg(m_options.port).arg(m_options.unit);
}

// Runs at the start and after each retry pause. It blocks while libmodbus connects, and any
// failure goes through goOffline(), which arms the next try.
void ModbusBridge::connectToDevice()
{
    closeDevice();
    const QByteArray host = m_options.host.toUtf8();
    const QByteArray port = QByteArray::number(m_options.port);
    m_device = modbus_new_tcp_pi(host.constData(), port.constData());
    if (!m_device) {
        goOffline(reasonOf(errno));
        return;
    }
    modbus_set_slave(m_device, m_options.unit);
    const auto timeout = uint32_t(m_options.timeoutMs);
    // The timeout is passed as seconds and microseconds: 1500 ms becomes 1 and 500000.
    modbus_set_response_timeout(m_device, timeout / 1000, (timeout % 1000) * 1000);
    // The bridge itself decides when to try again; libmodbus must not sleep or reconnect.
    modbus_set_error_recovery(m_device, MODBUS_ERROR_RECOVERY_NONE);
    if (modbus_connect(m_device) != 0) {
        goOffline(reasonOf(errno));
        return;
    }
    QList<int> all;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        all.append(int(i));
    // The plan starts whole again with every connection: the device may have changed.
    m_groups = groupModbusReads(m_items, all);
    // The first cycle starts at once, so that the bus name need not wait for a whole period.
    startCycle();
    m_periodTimer.start();
}

void ModbusBridge::startCycle()
{
    if (!m_device || m_nextGroup >= 0)
        return; // the last period's requests are still under way: skip this one
    m_nextGroup = 0;
    // Queued, so that the caller returns to the event loop before the first request blocks.
    QMetaObject::invokeMethod(this, &ModbusBridge::readNextGroup, Qt::QueuedConnection);
}

// One step of a cycle: reads the group at m_nextGroup, then queues itself for the next one. A
// refused group is replaced by its halves without moving on, so the following pass asks for the
// first half.
void ModbusBridge::readNextGroup()
{
    // A queued step can still arrive after goOffline() has closed the device and ended the cycle.
    if (!m_device || m_nextGroup < 0)
        return;
    if (m_nextGroup >= m_groups.size()) {
        finishCycle();
        return;
    }
    // A copy, because the split below removes this entry from m_groups while the group is still in
    // use.
    const ModbusReadGroup group = m_groups.at(m_nextGroup);
    std::vector<uint16_t> registers(kMaxRegistersPerRead);
    std::vector<uint8_t> bits(kMaxBitsPerRead);
    if (readGroup(group, registers.data(), bits.data())) {
        takeValues(group, registers.data(), bits.data());
        ++m_nextGroup;
    } else {
        // Taken before any other call can overwrite errno.
        const int error = errno;
        if (!isException(error)) {
            goOffline(reasonOf(error));
            return;
        }
        if (group.items.size() > 1) {
            // One bad address fails the whole request: ask again in halves, until the
            // item that is refused stands alone. The plan keeps the halves.
            m_groups.remove(m_nextGroup);
            const QList<ModbusReadGroup> halves = splitModbusGroup(group, m_items);
            // Inserted from the last to the first at the same place, so the halves end up in
            // address order with the first one next. With one bad item among eight, the groups
            // asked shrink from 8 to 4, 2 and 1.
            for (qsizetype i = halves.size(); i > 0; --i)
                m_groups.insert(m_nextGroup, halves.at(i - 1));
        } else {
            // The item stays in the plan as a group of its own and is asked again every cycle, so
            // takeValues() notices when the device starts to answer for it.
            failItem(group.items.constFirst(), reasonOf(error));
            ++m_nextGroup;
        }
    }
    QMetaObject::invokeMethod(this, &ModbusBridge::readNextGroup, Qt::QueuedConnection);
}

// Returns false with errno set. The buffers must have room for group.count values of the group's
// kind.
bool ModbusBridge::readGroup(const ModbusReadGroup& group, uint16_t* registers, uint8_t* bits)
{
    int read = -1;
    switch (group.kind) {
    case ModbusKind::Holding:
        read = modbus_read_registers(m_device, group.first, group.count, registers);
        break;
    case ModbusKind::Input:
        read = modbus_read_input_registers(m_device, group.first, group.count, registers);
        break;
    case ModbusKind::Coil:
        read = modbus_read_bits(m_device, group.first, group.count, bits);
        break;
    case ModbusKind::Discrete:
        read = modbus_read_input_bits(m_device, group.first, group.count, bits);
        break;
    }
    // An answer of the wrong length cannot be matched to addresses. EMBBADDATA is no exception
    // response, so the caller treats the link as lost.
    if (read >= 0 && read != group.count) {
        errno = EMBBADDATA;
        return false;
    }
    return read >= 0;
}

void ModbusBridge::takeValues(const ModbusReadGroup& group, const uint16_t* registers,
                              const uint8_t* bits)
{
    for (int index : group.items) {
        const ModbusItem& item = m_items.at(index);
        // The buffer begins at the group's first address: in a group from 100, the item at 104 is
        // found at position 4. Addresses between items are read too and passed over.
        const int at = item.address - group.first;
        if (m_reported.remove(index))
            sayError(QStringLiteral("%1 is read again").arg(item.name));
        if (item.isBit()) {
            setText(index, modbusBitText(bits[at] != 0));
        } else {
            setText(index, modbusValueText(item, registers + at, m_options.wordOrder));
        }
    }
}

// Reports an item once, until takeValues() has read it again, so a lasting refusal does not fill
// the log each period. The null text withdraws its value.
void ModbusBridge::failItem(int index, const QString& reason)
{
    const ModbusItem& item = m_items.at(index);
    if (!m_reported.contains(index)) {
        m_reported.insert(index);
        sayError(QStringLiteral("%1 (%2 %3, map line %4): %5")
                     .arg(item.name, kindName(item.kind))
                     .arg(item.address)
                     .arg(item.lineNumber)
                     .arg(reason));
    }
    setText(index, QString());
}

void ModbusBridge::setText(int index, const QString& text)
{
    // An unchanged value raises no Changed.
    QString& last = m_texts[index];
    // Qt compares a null string equal to an empty one, so the null state, which means no value, is
    // compared as well.
    if (last == text && last.isNull() == text.isNull())
        return;
    last = text;
    m_server.setValue(m_topic, m_items.at(index).name, text);
}

// Ends the cycle so that the timer may start another. The name is taken only here, after every
// group was tried, so clients that find the server also find its values.
void ModbusBridge::finishCycle()
{
    m_nextGroup = -1;
    if (m_serving)
        return;
    if (!m_server.registerServer(m_options.server)) {
        emit failed(m_server.lastError());
        return;
    }
    m_serving = true;
    // The pause is reset here and not on connecting: a device that accepts connections but fails
    // its reads keeps being tried at growing intervals.
    m_retrySeconds = kFirstRetrySeconds;
    say(stdout, QStringLiteral("# serving %1|%2 from %3, %4 items%5")
                    .arg(m_options.server, m_topic, deviceName())
                    .arg(m_items.size())
                    .arg(m_options.allowWrites ? QStringLiteral(", writes allowed")
                                               : QStringLiteral(", read only")));
}

// Handles both a failed connection and a lost one, and leaves the state that connectToDevice()
// needs: no device, no cycle, no period timer. m_reported is kept, so an item refused before the
// loss is not reported again after it.
void ModbusBridge::goOffline(const QString& reason)
{
    const bool wasServing = m_serving;
    m_serving = false;
    m_nextGroup = -1;
    m_periodTimer.stop();
    closeDevice();
    // Nothing may be served from a device that does not answer: the name goes, and the
    // values wait for the next answer.
    m_server.unregisterServer();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!m_texts.at(i).isNull())
            m_server.setValue(m_topic, m_items.at(i).name, QString());
        // Without this, setText() would take an equal value after the reconnection for unchanged
        // and never publish it.
        m_texts[i] = QString();
    }
    say(stdout, QStringLiteral("# %1 device %2: %3; next try in %4 s")
                    .arg(wasServing ? QStringLiteral("lost") : QStringLiteral("cannot reach"),
                         deviceName(), reason)
                    .arg(m_retrySeconds));
    m_retryTimer.start(m_retrySeconds * 1000);
    // Grown after use, so the message, the timer and the pause agree.
    m_retrySeconds = nextRetrySeconds(m_retrySeconds);
}

void ModbusBridge::closeDevice()
{
    if (!m_device)
        return;
    modbus_close(m_device);
    modbus_free(m_device);
    m_device = nullptr;
}

// Answers a poke while the client waits: the request to the device is made here and blocks until
// it answers or times out. The checks run from the item itself to the bridge's settings, the link
// and the value, so the reply names the most lasting obstacle.
dde::PokeAnswer ModbusBridge::write(const QString& itemName, const QString& value)
{
    // The handshake item belongs to the bridge and has no register behind it, so nothing is sent.
    if (dde::sameName(itemName, QLatin1String(dde::kHandshakeItem)))
        return dde::PokeResult::Accept;
    const int index = m_indexOfName.value(dde::foldName(itemName), -1);
    if (index < 0)
        return dde::PokeResult::Refuse;
    const ModbusItem& item = m_items.at(index);
    // Still the plain refusal (285) that a writing client may pass over, with the reason.
    if (!item.isWritable())
        return dde::PokeAnswer::error(
            QLatin1String(dde::kErrorRefused),
            QStringLiteral("%1 is %2 and read-only")
                .arg(item.name, item.kind == ModbusKind::Input
                                    ? QStringLiteral("an input register")
                                    : QStringLiteral("a discrete input")));
    if (!m_options.allowWrites)
        return dde::PokeAnswer::error(
            QLatin1String(kErrorWritesOff),
            QStringLiteral("Writes are off at the bridge: %1 was not sent to the device "
                           "(the bridge runs without --allow-writes)")
                .arg(item.name));
    // Between connections, and until the first cycle is complete, the client is told to try later.
    if (!m_device || !m_serving)
        return dde::PokeResult::Busy;
    // Two registers are enough for the widest type. A coil uses the first one as 0 or 1.
    uint16_t registers[2] = {0, 0};
    QString problem;
    if (!modbusRegistersForText(item, value, m_options.wordOrder, registers, &problem))
        return dde::PokeAnswer::error(QLatin1String(kErrorInvalidValue), problem);
    int written = -1;
    if (item.kind == ModbusKind::Coil)
        written = modbus_write_bit(m_device, item.address, registers[0]);
    else if (item.width() == 1)
        written = modbus_write_register(m_device, item.address, registers[0]);
    else
        written = modbus_write_registers(m_device, item.address, 2, registers);
    if (written < 0) {
        const int error = errno;
        // An exception response refuses this write alone and the link stays up.
        if (!isException(error)) {
            // Not from inside the bus call that asked: the name goes after the reply.
            QMetaObject::invokeMethod(
                this, [this, error] { goOffline(reasonOf(error)); }, Qt::QueuedConnection);
        }
        return dde::PokeAnswer::error(
            QLatin1String(kErrorDevice),
            QStringLiteral("The device did not take %1: %2").arg(item.name, reasonOf(error)));
    }
    // The text the client wrote stands until the next read brings the device's own.
    m_texts[index] = value;
    return dde::PokeResult::Accept;
}

// Configuration faults are found before the bus or the device is touched. After that the exit
// status comes from the event loop: 1 when the bridge fails, 0 on a termination signal.
int modbusCommand(const QStringList& args)
{
    ModbusOptions options;
    QString error;
    if (!parseModbusOptions(args, &options, &error)) {
        sayError(error);
        return -1;
    }
    QList<ModbusItem> items;
    if (!readModbusMap(options.mapFile, &items, &error)) {
        sayError(error);
        return kExitConfiguration;
    }
    // Checked now, since the name would otherwise be tried only after a full cycle of reads.
    if (dde::busNameForServer(options.server).isEmpty()) {
        sayError(QStringLiteral("\"%1\" cannot be a server name").arg(options.server));
        return kExitConfiguration;
    }
    // Declared before the bridge and so destroyed after it: the bridge's destructor still calls
    // the server.
    dde::DdeServer server;
    ModbusBridge bridge(server, options, items);
    QObject::connect(&bridge, &ModbusBridge::failed, [](const QString& message) {
        sayError(message);
        QCoreApplication::exit(1);
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested,
                     [] { QCoreApplication::exit(0); });
    QMetaObject::invokeMethod(&bridge, &ModbusBridge::start, Qt::QueuedConnection);
    return QCoreApplication::exec();
}

} // namespace orvant::tools
