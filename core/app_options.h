#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvant {

// Options of our own before the DDE command line.
struct AppOptions
{
    bool help = false;
    bool version = false;
    QString snapshotFile;
    double snapshotAfterSeconds = 5.0;
    QString exportFile; // CSV of the chart's samples, written when the snapshot is taken
    int linkTimeoutMs = 5000;
    QString archiveFile; // --archive FILE: overrides [Archive] File for this run
    bool noArchive = false;
    QString historian; // --historian URI: overrides [Historian] Server for this run
    bool noHistorian = false;
    QString ddeCommandLine;
};

// Parses the arguments after the program name; returns an error text on bad usage.
std::optional<QString> ParseAppOptions(const QStringList& args, AppOptions& out);
QString AppUsage();

} // namespace orvant
