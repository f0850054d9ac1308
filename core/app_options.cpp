/*
 * Turns the program's arguments into AppOptions and supplies the usage text. The scan runs left to
 * right: options come first, and the first word that is not one, or whatever follows "--", starts
 * the DDE command line, which is joined into one string in the form ParseCommandLine splits. A
 * returned text means bad usage, and options read before the error have by then been stored in the
 * caller's AppOptions.
 */
#include "core/app_options.h"

#include "core/command_line.h"

namespace orvant {

namespace {

// Expects i on the option itself. On success i ends on the value, so the caller's loop increment
// steps past it; on an error i stays put and the message can name the option.
std::optional<QString> takeNumber(const QStringList& args, qsizetype& i, double& out)
{
    if (i + 1 >= args.size())
        return QStringLiteral("%1 needs a value").arg(args.at(i));
    bool ok = false;
    out = args.at(i + 1).toDouble(&ok);
    if (!ok || out < 0)
        return QStringLiteral("%1: not a valid number: %2").arg(args.at(i), args.at(i + 1));
    ++i;
    return std::nullopt;
}

} // namespace

// Each round handles one option, and an option with a value also consumes the next argument. The
// last occurrence of a repeated option wins.
std::optional<QString> ParseAppOptions(const QStringList& args, AppOptions& out)
{
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString& a = args.at(i);
        double number = 0;
        if (a == QLatin1String("--")) {
            // Steps past the marker so that it does not become the server name.
            ++i;
            break;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out.help = true;
        } else if (a == QLatin1String("--version")) {
            out.version = true;
        } else if (a == QLatin1String("--snapshot")) {
            // Only a missing or empty value is refused. The next argument is taken as it stands,
            // so one that begins with dashes becomes the file name.
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return QStringLiteral("--snapshot needs a file name");
            out.snapshotFile = args.at(++i);
        } else if (a == QLatin1String("--export")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return QStringLiteral("--export needs a file name");
            out.exportFile = args.at(++i);
        } else if (a == QLatin1String("--archive")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return QStringLiteral("--archive needs a file name");
            out.archiveFile = args.at(++i);
        } else if (a == QLatin1String("--no-archive")) {
            out.noArchive = true;
        } else if (a == QLatin1String("--historian")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return QStringLiteral("--historian needs a connection string or URI");
            out.historian = args.at(++i);
        } else if (a == QLatin1String("--no-historian")) {
            out.noHistorian = true;
        } else if (a == QLatin1String("--after")) {
            if (auto err = takeNumber(args, i, number))
                return err;
            // The number goes through a local first, so a refused value leaves the default in
            // place.
            out.snapshotAfterSeconds = number;
        } else if (a == QLatin1String("--link-timeout")) {
            if (auto err = takeNumber(args, i, number))
                return err;
            // The cast drops the fraction: 250.9 becomes 250.
            out.linkTimeoutMs = static_cast<int>(number);
        } else if (a.startsWith(QLatin1String("--"))) {
            // Has to follow the known names and the bare "--", which all share this prefix. A word
            // with a single dash other than -h does not match and starts the DDE command line.
            return QStringLiteral("unknown option %1").arg(a);
        } else {
            break;
        }
    }
    // For "--after 2 SRV Topic" the loop stops with i at 2, giving "SRV Topic". When only options
    // were given, i equals the size and the result is empty, which ParseCommandLine ignores.
    out.ddeCommandLine = JoinCommandLine(args.mid(i));
    return std::nullopt;
}

QString AppUsage()
{
    return QStringLiteral(
        "Usage: orvant-graphic [options] [--] [SERVER [TOPIC [ITEM1 ... ITEM6]]]\n"
        "\n"
        "Records up to six items of a DDE server (carried over the D-Bus session bus)\n"
        "and draws them as a live trend chart.\n"
        "\n"
        "Options:\n"
        "  --help               show this text and exit\n"
        "  --version            show the version and exit\n"
        "  --snapshot FILE      save a PNG picture of the window to FILE, then close\n"
        "  --export FILE.csv    write the recorded samples to FILE.csv as CSV, then close\n"
        "  --after SECONDS      when to take the snapshot or export (default 5)\n"
        "  --link-timeout MS    longest wait for the server on any link call (default 5000)\n"
        "  --archive FILE       archive every sample in the SQLite database FILE\n"
        "                       (default ~/.local/share/Orvant/recordings.sqlite)\n"
        "  --no-archive         archive nothing in this run\n"
        "  --historian URI      forward the archive to, and read the past from, the\n"
        "                       PostgreSQL historian URI (overrides [Historian] Server)\n"
        "  --no-historian       use no historian in this run\n");
}

} // namespace orvant
