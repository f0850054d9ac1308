#pragma once

#include <QString>

// The wire contract of a link server on the session bus: names, limits and error names.
namespace orvant::dde {

inline constexpr char kBusNamePrefix[] = "org.orvant.dde.";
inline constexpr char kObjectPath[] = "/org/orvant/dde";
inline constexpr char kInterface[] = "org.orvant.dde.Server1";
inline constexpr char kChangedSignal[] = "Changed";

inline constexpr char kErrorNoTopic[] = "org.orvant.dde.Error.NoTopic";
inline constexpr char kErrorNoItem[] = "org.orvant.dde.Error.NoItem";
inline constexpr char kErrorRefused[] = "org.orvant.dde.Error.Refused";
inline constexpr char kErrorBusy[] = "org.orvant.dde.Error.Busy";

inline constexpr char kHandshakeItem[] = "Handshake";
// What a tool and its server write into Handshake: the tool closes (either way), the tool
// has written values.
inline constexpr char kHandshakeExit[] = "EXIT";
inline constexpr char kHandshakeWrite[] = "WRITE";

// Values travel as UTF-8 text of at most this many bytes.
inline constexpr int kMaxValueBytes = 65535;
// Topic and item names, as UTF-8.
inline constexpr int kMaxNameBytes = 255;
inline constexpr int kMaxServerNameLength = 255;
inline constexpr int kMaxBusNameLength = 255;

// The bus-name label of a server name: ASCII letters folded to lower case, every other
// byte of the UTF-8 form except a-z and 0-9 (and a leading digit) written as _xx.
QString serverLabel(const QString& serverName);

// "org.orvant.dde." + label, or an empty text when the name cannot be a server
// (empty, longer than 255 characters, or a bus name over the bus's length limit).
QString busNameForServer(const QString& serverName);

// Names of servers, topics and items compare without regard to ASCII case.
QString foldName(const QString& name);
bool sameName(const QString& a, const QString& b);

bool valueFitsLimit(const QString& value);
bool nameFitsLimit(const QString& name);

// "server|topic" split at the first bar; valid only when both parts are non-empty.
struct LinkTopic
{
    QString server;
    QString topic;
    bool isValid() const { return !server.isEmpty() && !topic.isEmpty(); }
};
LinkTopic parseLinkTopic(const QString& linkTopic);

} // namespace orvant::dde
