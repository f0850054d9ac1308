#pragma once

#include <QString>

class QDBusError;

namespace orvant::dde {

enum DdeErrorNumber
{
    ErrNoServer = 282,     // no server, no such topic, malformed link topic, bus failures
    ErrNotPerformed = 285, // no such item, poke refused
    ErrTimeout = 286,      // no reply within the link time-out
    ErrBusy = 288,         // server cannot take it now
    ErrWrongFormat = 290,  // value over the size limit
    ErrInvalidValue = 380, // link mode out of range
};

struct DdeError
{
    int number = 0; // 0 = success
    QString description;
    // What the server said beside a standard error (why it refused); empty when it said
    // nothing of its own.
    QString detail;
    bool ok() const { return number == 0; }
};

// The text for a number; an empty text for 0.
QString errorDescription(int number);

// An error with the standard text of its number.
DdeError makeError(int number);

// A server that left the bus before it answered a call: 282, saying so.
DdeError serverWentAway();

// A D-Bus error (call reply or connection failure) as the link facility reports it.
DdeError errorFromBus(const QDBusError& error);

} // namespace orvant::dde
