/*
 * Reads the words of the MQTT bridge's command line into an MqttOptions, checks the two files they
 * may name, and maps MQTT topics to item names and back. parseMqttOptions walks the words once,
 * stops at the first bad one, and checks what depends on several words only after the last. It
 * stores file paths without opening them; readPasswordFile and checkCaFile do that. The two
 * mapping functions add their own "/" after the prefix, so they count on the prefix without a
 * trailing one that applyNames leaves.
 */
#include "tools/bridges/mqtt/mqtt_options.h"

#include "core/item_info_fields.h"
#include "dde/transport/protocol.h"
#include "tools/bridges/common/bridge_common.h"
#include "tools/common/item_limits.h"
#include "tools/common/option_words.h"

#include <QFile>

namespace orvant::tools {

namespace {

constexpr qint64 kMaxPasswordFileBytes = 4096;
// A CA bundle holds a few hundred certificates at most.
constexpr qint64 kMaxCaFileBytes = 4 * 1024 * 1024;

// A flag added here needs its own branch in applyFlag too, because the last branch there takes
// whatever is left to be --qos.
bool isFlag(const QString& name)
{
    static const QStringList flags = {QStringLiteral("--broker"), QStringLiteral("--client-id"),
                                      QStringLiteral("--user"),   QStringLiteral("--password-file"),
                                      QStringLiteral("--cafile"), QStringLiteral("--qos"),
                                      QStringLiteral("--info")};
    return flags.contains(name);
}

// One field of an item's information; the item must be one a publication could reach.
bool applyInfo(const QString& value, MqttOptions* options, QString* error)
{
    ItemInfoDeclaration declaration;
    // "#" and "+" are MQTT wildcards and cannot stand in a topic that is published to, so
    // information for such an item would never be asked for.
    if (!parseItemInfoDeclaration(value, &declaration) || !dde::nameFitsLimit(declaration.item) ||
        declaration.item.contains(QLatin1Char('#')) ||
        declaration.item.contains(QLatin1Char('+'))) {
        *error = QStringLiteral("--info wants ITEM:FIELD=VALUE, not \"%1\"").arg(value);
        return false;
    }
    // The limit counts items, not fields: once it is reached a new name is refused, but one more
    // field for an item already declared still passes.
    if (options->infos.size() >= kMaxCreatedItems && !options->infos.contains(declaration.item)) {
        *error = QStringLiteral("--info names more than %1 items").arg(kMaxCreatedItems);
        return false;
    }
    // Repeated --info words for one item add to the same entry. The key is the item as typed, so
    // another spelling gets an entry of its own.
    ItemInfo& info = options->infos[declaration.item];
    if (!setItemInfoField(info, declaration.name, declaration.text)) {
        *error = QStringLiteral("--info %1: not a field (unit, low, high, decimals, description, "
                                "alarm_low, alarm_high) with a value of its kind")
                     .arg(value);
        return false;
    }
    return true;
}

bool applyFlag(const QString& name, const QString& value, MqttOptions* options, QString* error)
{
    // An empty value must not get through, because parseMqttOptions and brokerPort() read an empty
    // user or file name as "not given".
    if (value.isEmpty()) {
        *error = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    if (name == QLatin1String("--broker")) {
        if (!parseHostAndPort(value, &options->host, &options->port)) {
            *error = QStringLiteral("\"%1\" is not HOST or HOST:PORT").arg(value);
            return false;
        }
    } else if (name == QLatin1String("--client-id")) {
        options->clientId = value;
    } else if (name == QLatin1String("--user")) {
        options->user = value;
    } else if (name == QLatin1String("--password-file")) {
        options->passwordFile = value;
    } else if (name == QLatin1String("--cafile")) {
        options->caFile = value;
    } else if (name == QLatin1String("--info")) {
        return applyInfo(value, options, error);
    } else if (value == QLatin1String("0") || value == QLatin1String("1")) {
        options->qos = value.toInt();
    } else {
        *error = QStringLiteral("--qos is 0 or 1");
        return false;
    }
    return true;
}

bool applyNames(const QStringList& names, MqttOptions* options, QString* error)
{
    if (names.size() != 3) {
        *error = QStringLiteral("SERVER, TOPIC and PREFIX are needed");
        return false;
    }
    options->server = names.at(0);
    options->topic = names.at(1);
    options->prefix = names.at(2);
    // "plant/line1//" becomes "plant/line1". A prefix of slashes alone ends up empty, which is why
    // the check for empty names comes after this loop.
    while (options->prefix.endsWith(QLatin1Char('/')))
        options->prefix.chop(1);
    if (options->server.isEmpty() || options->topic.isEmpty() || options->prefix.isEmpty()) {
        *error = QStringLiteral("SERVER, TOPIC and PREFIX must not be empty");
        return false;
    }
    if (options->prefix.contains(QLatin1Char('#')) || options->prefix.contains(QLatin1Char('+'))) {
        *error = QStringLiteral("PREFIX is a topic, not a filter: no \"#\" or \"+\"");
        return false;
    }
    return true;
}

} // namespace

bool parseMqttOptions(const QStringList& args, MqttOptions* options, QString* error)
{
    QStringList names;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("--"))) {
            names.append(args.at(i));
            continue;
        }
        // The index goes in by address so that an option whose value is the next word can step
        // over it; otherwise that value would be taken for a name.
        const OptionWord option = takeOption(args, &i);
        if (!isFlag(option.name)) {
            *error = QStringLiteral("unknown option %1").arg(option.name);
            return false;
        }
        if (!applyFlag(option.name, option.value, options, error))
            return false;
    }
    // True when just one of the two is set. The check waits until the loop is done because the
    // options may come in either order.
    if (options->passwordFile.isEmpty() != options->user.isEmpty()) {
        *error = QStringLiteral("--user and --password-file go together");
        return false;
    }
    return applyNames(names, options, error);
}

bool readPasswordFile(const QString& path, QByteArray* password, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxPasswordFileBytes) {
        *error = QStringLiteral("the password file %1 is over %2 bytes")
                     .arg(path)
                     .arg(kMaxPasswordFileBytes);
        return false;
    }
    QByteArray content = file.read(kMaxPasswordFileBytes);
    // With no line break the whole content is the password. A "\r" before the break is cut as
    // well, so a file with "\r\n" line ends gives the same password.
    const qsizetype end = content.indexOf('\n');
    *password = end < 0 ? content : content.left(end);
    if (password->endsWith('\r'))
        password->chop(1);
    // Without a line break *password shares its bytes with content; fill() detaches content first,
    // so the result is not zeroed.
    content.fill('\0');
    return true;
}

bool checkCaFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the CA file %1: %2").arg(path, file.errorString());
        return false;
    }
    // The one byte above the limit is what shows that a file is too large: a file of exactly
    // kMaxCaFileBytes still passes.
    const QByteArray text = file.read(kMaxCaFileBytes + 1);
    if (text.size() > kMaxCaFileBytes) {
        *error = QStringLiteral("the CA file %1 is over %2 bytes").arg(path).arg(kMaxCaFileBytes);
        return false;
    }
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype from = text.indexOf(begin);
    // The end mark is searched from the begin mark on, so an earlier one does not count. A missing
    // mark leaves body empty, which is refused below.
    const qsizetype to = from < 0 ? -1 : text.indexOf(end, from);
    const QByteArray body =
        to < 0 ? QByteArray() : text.mid(from + begin.size(), to - from - begin.size());
    // Strict decoding stops at line breaks, so simplified() turns each run of white space into one
    // blank and replace() removes the blanks. Only the first certificate of a bundle is decoded.
    const auto decoded = QByteArray::fromBase64Encoding(
        body.simplified().replace(' ', QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        *error = QStringLiteral("the CA file %1 holds no PEM certificate").arg(path);
        return false;
    }
    return true;
}

QString itemForMqttTopic(const QString& prefix, const QString& mqttTopic)
{
    // The slash belongs to the comparison: with the prefix "plant", "plant/TEMP" gives "TEMP"
    // while "plant2/TEMP" is outside.
    const QString head = prefix + QLatin1Char('/');
    if (!mqttTopic.startsWith(head))
        return {};
    const QString item = mqttTopic.mid(head.size());
    if (!dde::nameFitsLimit(item))
        return {};
    return item;
}

QString mqttTopicForItem(const QString& prefix, const QString& item)
{
    return prefix + QLatin1Char('/') + item;
}

} // namespace orvant::tools
