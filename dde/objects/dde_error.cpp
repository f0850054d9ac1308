/*
 * Builds the errors that links report, from their own failures and from D-Bus replies.
 * errorFromBus() looks the D-Bus name up in a table and falls back to 282 for a name it does not
 * find. The sender's message ends up in detail beside a standard text, or becomes the description
 * itself.
 */
#include "dde/objects/dde_error.h"

#include "dde/transport/protocol.h"

#include <QDBusError>

namespace orvant::dde {

QString errorDescription(int number)
{
    switch (number) {
    case 0:
        return {};
    case ErrNoServer:
        return QStringLiteral("No foreign application responded to a DDE initiate");
    case ErrNotPerformed:
        return QStringLiteral("Foreign application won't perform DDE method or operation");
    case ErrTimeout:
        return QStringLiteral("Timeout while waiting for DDE response");
    case ErrBusy:
        return QStringLiteral("Destination is busy");
    case ErrWrongFormat:
        return QStringLiteral("Data in wrong format");
    case ErrInvalidValue:
        return QStringLiteral("Invalid property value");
    default:
        return QStringLiteral("Unknown DDE error");
    }
}

DdeError makeError(int number)
{
    return {number, errorDescription(number), {}};
}

DdeError serverWentAway()
{
    return {ErrNoServer, QStringLiteral("The server went away before it answered"), {}};
}

namespace {

int numberForErrorName(const QString& name)
{
    struct Row
    {
        const char* name;
        int number;
    };
    // Several names share a number: a missing item and a refused poke both give 285, and only the
    // message in detail tells them apart.
    static constexpr Row table[] = {
        {"org.freedesktop.DBus.Error.ServiceUnknown", ErrNoServer},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", ErrNoServer},
        {kErrorNoTopic, ErrNoServer},
        {kErrorNoItem, ErrNotPerformed},
        {kErrorRefused, ErrNotPerformed},
        {kErrorBusy, ErrBusy},
        {"org.freedesktop.DBus.Error.NoReply", ErrTimeout},
        {"org.freedesktop.DBus.Error.Timeout", ErrTimeout},
        {"org.freedesktop.DBus.Error.TimedOut", ErrTimeout},
    };
    for (const Row& row : table) {
        if (name == QLatin1String(row.name))
            return row.number;
    }
    // No row has the number 0, so the caller can read it as not found.
    return 0;
}

} // namespace

DdeError errorFromBus(const QDBusError& error)
{
    // An invalid QDBusError means that nothing failed, so this returns success.
    if (!error.isValid())
        return {};
    if (const int number = numberForErrorName(error.name())) {
        DdeError standard = makeError(number);
        standard.detail = error.message();
        return standard;
    }
    // The first text that is not empty wins: message, then name, then the standard text, so the
    // description is not left blank.
    QString message = error.message();
    if (message.isEmpty())
        message = error.name();
    if (message.isEmpty())
        message = errorDescription(ErrNoServer);
    return {ErrNoServer, message, {}};
}

} // namespace orvant::dde
