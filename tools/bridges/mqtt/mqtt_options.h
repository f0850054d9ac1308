#pragma once

#include "core/item_info.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvant::tools {

// What `orvant-dde mqtt` was asked to do.
struct MqttOptions
{
    QString host = QStringLiteral("localhost");
    int port = 0; // 0: 1883, or 8883 with TLS
    QString clientId;
    QString user;
    QString passwordFile;
    QString caFile; // set: TLS
    int qos = 0;
    QString server;
    QString topic;
    QString prefix; // without a trailing "/"
    // --info ITEM:FIELD=VALUE: what ItemInfo answers, by item as the user spelled it.
    QHash<QString, ItemInfo> infos;

    int brokerPort() const { return port > 0 ? port : (caFile.isEmpty() ? 1883 : 8883); }
};

// Reads the options and the three names; false with a reason on wrong usage.
bool parseMqttOptions(const QStringList& args, MqttOptions* options, QString* error);

// The first line of a password file, without its line end. The file is small by
// nature; a larger one is refused rather than read.
bool readPasswordFile(const QString& path, QByteArray* password, QString* error);

// True when the file can be read and holds a PEM certificate; otherwise false with a
// reason that names the file. A wrong path is found at start, not at each connection.
bool checkCaFile(const QString& path, QString* error);

// The item an MQTT topic stands for: "PREFIX/A/B" gives "A/B"; empty for a topic
// outside the prefix, for the prefix itself, and for an item over the name limit.
QString itemForMqttTopic(const QString& prefix, const QString& mqttTopic);

QString mqttTopicForItem(const QString& prefix, const QString& item);

} // namespace orvant::tools
