/*
 * Runs the orvant-dde commands from one table that holds each command's name, help texts, argument
 * bounds and function. runDdeCommand finds the row, answers --help, checks the number of words and
 * calls the function; a negative result from it means wrong usage and becomes exit status 2. The
 * short commands make a LinkHub, ask once and return. advise, serve and demo connect their
 * handlers, enter the event loop and end through QCoreApplication::exit. Those handlers refer to
 * locals of the command function, which works because exec() returns before the locals are
 * destroyed.
 */
#include "tools/cli/dde_commands.h"

#include "core/item_info_fields.h"
#include "core/termination_signals.h"
#include "dde/objects/dde_link.h"
#include "dde/objects/dde_server.h"
#include "dde/objects/link_hub.h"
#include "dde/transport/protocol.h"
#include "tools/archive/archive_export.h"
#include "tools/archive/historian_command.h"
#include "tools/archive/record_command.h"
#include "tools/bridges/modbus/modbus_bridge.h"
#include "tools/bridges/mqtt/mqtt_bridge.h"
#include "tools/common/item_limits.h"
#include "tools/common/option_words.h"
#include "tools/common/stdin_lines.h"
#include "tools/common/text_out.h"
#include "tools/demo/demo_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QHash>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace orvant::tools {

namespace {

using dde::DdeError;

// Returns the exit status 1 along with printing, so a command can end with "return fail(error)".
int fail(const DdeError& error)
{
    writeText(stderr, QStringLiteral("DDE error %1: %2\n").arg(error.number).arg(error.description));
    return 1;
}

// Handlers inside the event loop call this for the message alone and drop the result; the command
// then goes on unless they also call exit().
int failText(const QString& message)
{
    sayError(message);
    return 1;
}

// One line per name, as `topics` and `items` print them.
int printNames(const DdeError& error, const QStringList& names)
{
    // On an error nothing goes to standard output, so a script reading the names does not take the
    // message for one.
    if (!error.ok())
        return fail(error);
    for (const QString& name : names)
        writeText(stdout, name + QLatin1Char('\n'));
    return 0;
}

// The `ITEM<TAB>VALUE` line of `advise` and of the pokes a server receives.
void writeItemLine(const QString& item, const QString& value)
{
    writeText(stdout, item + QLatin1Char('\t') + value + QLatin1Char('\n'));
}

// Item names of `serve` are short labels; a long one would only swell every Items reply
// until the bus drops the server for it.
// An item name, a blank and the longest value a link carries.
constexpr qsizetype kMaxServeLineBytes = dde::kMaxNameBytes + 1 + dde::kMaxValueBytes;

const QString kBusLost = QStringLiteral("lost the connection to the D-Bus session bus");

bool busLost()
{
    return !QDBusConnection::sessionBus().isConnected();
}

// Nothing tells a long-running command that the bus went away (the bus ended, or dropped
// the connection for breaking its limits), so it looks a few times a second and ends with
// status 1 rather than run on serving nobody.
class BusLossWatch
{
public:
    // Create one just before exec() and keep it in the same scope: the timer needs the running
    // event loop and stops when the object is destroyed.
    BusLossWatch()
    {
        m_timer.callOnTimeout([this] {
            if (!busLost())
                return;
            // Stopped before the message, so the loss is told once even if the event loop takes
            // further turns before it ends.
            m_timer.stop();
            failText(kBusLost);
            QCoreApplication::exit(1);
        });
        m_timer.start(250);
    }

private:
    QTimer m_timer;
};

QString itemNameTooLong(const QString& item)
{
    // Only the first 16 characters are shown, since the refused name may be as long as a whole
    // input line.
    return QStringLiteral("item name \"%1...\" refused: over %2 bytes")
        .arg(item.left(16))
        .arg(dde::kMaxNameBytes);
}

// The link form of a server and its topic: "QDSV" and "PID1" give "QDSV|PID1".
QString linkTopic(const QString& server, const QString& topic)
{
    return server + QLatin1Char('|') + topic;
}

// One row of the command table. The texts are plain pointers, so they must outlive the table, as
// string literals do.
struct Command
{
    const char* name;
    const char* synopsis;
    const char* help;
    // Counted in words after the command name, options and their values included. For a command
    // with options this is only a first check, and its function must count the names itself.
    int minArgs;
    int maxArgs; // -1: no limit
    // Gets the words after the command name. Returns the exit status, or a negative number for
    // wrong usage, on which runDdeCommand prints the command's help.
    std::function<int(const QStringList&)> run;
};

// args.at(0) relies on the minimum of 1 in the table row. The same holds for the fixed indexes in
// the other commands: lowering a minimum there makes at() run past the end.
int topicsCommand(const QStringList& args)
{
    dde::LinkHub hub;
    QStringList names;
    const DdeError error = hub.topics(args.at(0), &names);
    return printNames(error, names);
}

int itemsCommand(const QStringList& args)
{
    dde::LinkHub hub;
    QStringList names;
    const DdeError error = hub.items(linkTopic(args.at(0), args.at(1)), &names);
    return printNames(error, names);
}

int requestCommand(const QStringList& args)
{
    dde::LinkHub hub;
    QString value;
    if (DdeError error = hub.request(linkTopic(args.at(0), args.at(1)), args.at(2), &value);
        !error.ok())
        return fail(error);
    writeText(stdout, value + QLatin1Char('\n'));
    return 0;
}

// Silent on success, so the exit status alone tells that the value was taken. The reason is added
// only when it differs from the standard text, which would otherwise be printed twice.
int pokeCommand(const QStringList& args)
{
    dde::LinkHub hub;
    const DdeError error = hub.poke(linkTopic(args.at(0), args.at(1)), args.at(2), args.at(3));
    if (error.ok())
        return 0;
    // A refusal keeps its standard number and text; the server's reason follows them.
    if (!error.detail.isEmpty() && error.detail != error.description)
        return fail(
            {error.number, error.description + QStringLiteral(" (%1)").arg(error.detail), {}});
    return fail(error);
}

int adviseCommand(const QStringList& args)
{
    dde::LinkHub hub;
    TerminationSignals termination;
    // Declared after the hub so that the links, which refer to it, are destroyed first. Each link
    // has its own allocation, so its address stays the same while the vector grows.
    std::vector<std::unique_ptr<dde::DdeLink>> links;
    const QString topic = linkTopic(args.at(0), args.at(1));
    for (const QString& item : args.mid(2)) {
        auto link = std::make_unique<dde::DdeLink>(hub);
        link->setLinkTopic(topic);
        link->setLinkItem(item);
        // Connected before the link mode is set, so a value or an error that comes while the link
        // is being made is not missed. The item is captured by copy because the loop's reference
        // ends with each turn.
        QObject::connect(link.get(), &dde::DdeLink::valueArrived,
                         [item](const QString& value) { writeItemLine(item, value); });
        QObject::connect(link.get(), &dde::DdeLink::linkError, [item](int number) {
            writeText(stderr, QStringLiteral("DDE error %1: %2 (item %3)\n")
                              .arg(number)
                              .arg(dde::errorDescription(number), item));
        });
        // The first item that cannot be linked ends the whole command with status 1; the links
        // made before it go away with the vector.
        if (DdeError error = link->setLinkMode(dde::LinkAutomatic); !error.ok())
            return fail(error);
        links.push_back(std::move(link));
    }
    // Links may close because the server left or because the bus itself is gone, so busLost() is
    // asked at that moment to give the right reason. Both end with status 1.
    QObject::connect(&hub, &dde::LinkHub::linksClosed, [&args](QObject*, const QString&) {
        failText(busLost() ? kBusLost
                           : QStringLiteral("the server \"%1\" left the bus").arg(args.at(0)));
        QCoreApplication::exit(1);
    });
    BusLossWatch busWatch;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&links] {
        // The links are ended before the event loop is left. Their results do not matter, as the
        // command ends with status 0 either way.
        for (auto& link : links)
            (void)link->setLinkMode(dde::LinkNone);
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

void printPokes(dde::DdeServer& server)
{
    QObject::connect(&server, &dde::DdeServer::poked,
                     [](const QString&, const QString& item, const QString& value) {
                         writeItemLine(item, value);
                     });
}

// The --info declarations of serve, taken out of its arguments: each gives one field of an
// item's information, and the item is created (empty) when no ITEM=VALUE names it.
bool declareItemInfo(dde::DdeServer& server, const QString& topic, const QStringList& declarations)
{
    // Gathered first: a range is whole only once both of its ends are in.
    QHash<QString, ItemInfo> infos;
    for (const QString& text : declarations) {
        ItemInfoDeclaration declaration;
        if (!parseItemInfoDeclaration(text, &declaration) ||
            !dde::nameFitsLimit(declaration.item)) {
            failText(QStringLiteral("--info wants ITEM:FIELD=VALUE, not \"%1\"").arg(text));
            return false;
        }
        // The key is the folded name, so declarations that spell an item differently gather in one
        // entry, and each call sets one field of it.
        if (!setItemInfoField(infos[dde::foldName(declaration.item)], declaration.name,
                              declaration.text)) {
            failText(QStringLiteral("--info %1: not a field (unit, low, high, decimals, "
                                    "description, alarm_low, alarm_high) with a value of "
                                    "its kind")
                         .arg(text));
            return false;
        }
        // serveCommand adds the ITEM=VALUE items before it calls this, so they are found here and
        // keep their values. An item that only --info names is created with the spelling of its
        // first declaration.
        if (!server.hasItem(topic, declaration.item))
            server.addItem(topic, declaration.item, QString(), dde::ItemAccess::Writable);
    }
    // The keys are folded names, so this depends on the server finding an item by its folded name.
    for (auto it = infos.cbegin(); it != infos.cend(); ++it)
        server.setItemInfo(topic, it.key(), it.value());
    return true;
}

// Splits "--info X" and "--info=X" off the positional words.
bool takeInfoOptions(const QStringList& args, QStringList* positional, QStringList* infos)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Only two dashes make an option: a word such as "-5" stays among the positional ones.
        if (!args.at(i).startsWith(QLatin1String("--"))) {
            positional->append(args.at(i));
            continue;
        }
        const OptionWord option = takeOption(args, &i);
        if (option.name != QLatin1String("--info") || !option.hasValue)
            return false;
        infos->append(option.value);
    }
    // The table's minimum cannot check this, as it counts the --info words too: "serve --info
    // TEMP:unit=degC" has two words and passes there, but names neither server nor topic.
    return positional->size() >= 2;
}

// The topic, its items and their information are set up before the name is registered, so a client
// that finds the server finds them complete. Up to that point a bad argument ends the command;
// later, a bad input line only gives a message.
int serveCommand(const QStringList& allArgs)
{
    QStringList args;
    QStringList infos;
    if (!takeInfoOptions(allArgs, &args, &infos))
        return -1;
    dde::DdeServer server;
    const QString topic = server.addTopic(args.at(1));
    for (const QString& assignment : args.mid(2)) {
        // Split at the first "=", so "MODE=a=b" gives the item MODE the value "a=b", and a word
        // without "=" creates an empty item.
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        const QString item = equals < 0 ? assignment : assignment.left(equals);
        const QString value = equals < 0 ? QString() : assignment.mid(equals + 1);
        if (!dde::nameFitsLimit(item))
            return failText(itemNameTooLong(item));
        // "=5" has no item name and is refused here, as is an item the server does not add.
        if (item.isEmpty() || !server.addItem(topic, item, value, dde::ItemAccess::Writable))
            return failText(QStringLiteral("cannot serve the item \"%1\"").arg(assignment));
    }
    if (!declareItemInfo(server, topic, infos))
        return -1; // wrong usage, said above
    if (!server.registerServer(args.at(0)))
        return failText(server.lastError());
    printPokes(server);
    BusLossWatch busWatch;
    StdinLines input(nullptr, kMaxServeLineBytes);
    QObject::connect(&input, &StdinLines::lineTooLong, [](qint64 lineNumber) {
        failText(QStringLiteral("line %1 dropped: longer than an item name and a value (%2 bytes)")
                     .arg(lineNumber)
                     .arg(kMaxServeLineBytes));
    });
    QObject::connect(&input, &StdinLines::lineRead, [&server, &topic](const QString& line) {
        // Split at the first blank: "TEMP 21 5" sets TEMP to "21 5", and "TEMP" alone sets it to
        // an empty text. A line that is empty or starts with a blank names no item and is skipped
        // without a message.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString item = blank < 0 ? line : line.left(blank);
        const QString value = blank < 0 ? QString() : line.mid(blank + 1);
        if (item.isEmpty())
            return;
        if (!dde::nameFitsLimit(item)) {
            failText(itemNameTooLong(item));
            return;
        }
        const bool known = server.hasItem(topic, item);
        // The limit holds for new items only, so the values of a full topic can still be changed.
        if (!known && server.itemCount(topic) >= kMaxCreatedItems) {
            failText(QStringLiteral("item \"%1\" not created: the topic has %2 items already")
                         .arg(item)
                         .arg(kMaxCreatedItems));
            return;
        }
        const bool ok = known ? server.setValue(topic, item, value)
                              : server.addItem(topic, item, value, dde::ItemAccess::Writable);
        if (!ok)
            failText(QStringLiteral("value of \"%1\" not taken (over 65535 bytes)").arg(item));
    });
    // The end of standard input is the normal end of serve, which lets a script stop the server by
    // closing the pipe.
    QObject::connect(&input, &StdinLines::finished, [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
}

// The help text of demo in the command table repeats these defaults, so change them together.
struct DemoOptions
{
    QString service = QStringLiteral("QDSV");
    QString topic = QStringLiteral("PID1");
    int periodMs = 100;
};

bool parseDemoOptions(const QStringList& args, DemoOptions* options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const OptionWord option = takeOption(args, &i);
        if (!option.hasValue)
            return false;
        const QString& name = option.name;
        const QString& value = option.value;
        // Stays true for the text options; only toInt() can clear it, when the period is not a
        // number.
        bool ok = true;
        if (name == QLatin1String("--service"))
            options->service = value;
        else if (name == QLatin1String("--topic"))
            options->topic = value;
        else if (name == QLatin1String("--period"))
            options->periodMs = value.toInt(&ok);
        else
            return false;
        // Checked after each option: "--period 10" passes, "--period 9" and "--period abc" do not.
        // The default of 100 lies in the range, so an option other than --period is not refused
        // for it.
        if (!ok || value.isEmpty() || options->periodMs < 10 || options->periodMs > 60000)
            return false;
    }
    return true;
}

int demoCommand(const DemoOptions& options)
{
    dde::DdeServer server;
    // Made after the server and so destroyed before it, and made before registerServer, so what it
    // sets up is there when the name appears on the bus.
    DemoServer demo(server, options.topic, options.periodMs);
    if (!server.registerServer(options.service))
        return failText(server.lastError());
    printPokes(server);
    BusLossWatch busWatch;
    // Both texts go in with one arg() call, so a "%2" inside the service name is not taken for a
    // place to fill.
    writeText(stdout, QStringLiteral("# serving %1|%2, stdin \"exit\" sends EXIT to Handshake\n")
                      .arg(options.service, options.topic));
    StdinLines input;
    // Only lines are handled here. Unlike serve, the demo does not connect finished(), so closed
    // input is not its signal to end.
    QObject::connect(&input, &StdinLines::lineRead, [&demo](const QString& line) {
        if (line.trimmed() == QLatin1String("exit"))
            demo.sendExit();
    });
    TerminationSignals termination;
    // A termination request ends the demo with status 0, while a lost bus ends it with status 1
    // through busWatch.
    QObject::connect(&termination, &TerminationSignals::terminationRequested,
                     [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
}

const std::vector<Command>& commands();

// Fits demo to the table's function type and turns a bad option into the -1 that stands for wrong
// usage.
int demoEntry(const QStringList& args)
{
    DemoOptions options;
    if (!parseDemoOptions(args, &options))
        return -1;
    return demoCommand(options);
}

const std::vector<Command>& commands()
{
    // Built on the first call and kept unchanged, so the row pointers findCommand returns stay
    // valid. The order of the rows is the order in the usage text.
    static const std::vector<Command> table = {
        {"topics", "topics SERVER", "Lists the topics of SERVER, one a line.", 1, 1, topicsCommand},
        {"items", "items SERVER TOPIC", "Lists the items of TOPIC, one a line.", 2, 2,
         itemsCommand},
        {"request", "request SERVER TOPIC ITEM", "Prints the value of ITEM.", 3, 3, requestCommand},
        {"poke", "poke SERVER TOPIC ITEM VALUE",
         "Sends VALUE to ITEM; prints nothing when the server takes it. A refusal the server\n"
         "explains is printed with its reason after the standard text.",
         4, 4, pokeCommand},
        {"advise", "advise SERVER TOPIC ITEM...",
         "Prints ITEM<TAB>VALUE for the current value of each item and for every change,\n"
         "until interrupted (exit 0), or until the server leaves the bus or the bus\n"
         "connection is lost (exit 1).",
         3, -1, adviseCommand},
        {"serve", "serve [--info ITEM:FIELD=VALUE]... SERVER TOPIC [ITEM=VALUE...]",
         "Serves TOPIC as SERVER. Each input line \"ITEM VALUE\" sets or creates an item\n"
         "and notifies its clients; each poke received is printed as ITEM<TAB>VALUE.\n"
         "Item names are at most 255 bytes, values at most 65535 bytes (UTF-8); a longer\n"
         "line is dropped with a message naming its number. A topic takes at most 4096\n"
         "items; a line naming one more is refused with a message. Ends when standard input\n"
         "closes (exit 0) or when the bus connection is lost (exit 1).\n"
         "--info gives one field of an item's information, which clients ask with\n"
         "ItemInfo; FIELD is unit, low, high (the display range), decimals,\n"
         "description, alarm_low or alarm_high. Repeat it for more fields:\n"
         "  --info TEMP:unit=degC --info TEMP:low=0 --info TEMP:high=100",
         2, -1, serveCommand},
        {"demo", "demo [--service NAME] [--topic NAME] [--period MS]",
         "Serves a simulated PI control loop (default QDSV|PID1, 100 ms): items\n"
         "PID1.PV, PID1.SP, PID1.OUT, PID1.ERR, PID1.KP, PID1.TI and Handshake.\n"
         "Its set point steps every 30 s, a slow load drifts the process and PV is noisy.\n"
         "SP, KP and TI are writable; a written SP holds a minute or until the next\n"
         "write. Prints every poke; the input line \"exit\" sends\n"
         "EXIT to the clients advising Handshake. Ends with exit status 1 when the bus\n"
         "connection is lost.",
         0, -1, demoEntry},
        // Reading the archive back needs neither the bus nor a display.
        {"export", kArchiveExportSynopsis, kArchiveExportHelp, 0, -1, archiveExportCommand},
        {"historian", kHistorianSynopsis, kHistorianHelp, 1, -1, historianCommand},
        {"events", kEventsExportSynopsis, kEventsExportHelp, 0, -1, eventsExportCommand},
        {"mqtt",
         "mqtt [--broker HOST[:PORT]] [--client-id ID] [--user NAME --password-file FILE]\n"
         "                      [--cafile FILE] [--qos 0|1] [--info ITEM:FIELD=VALUE]...\n"
         "                      SERVER TOPIC PREFIX",
         "Serves the MQTT topics PREFIX/ITEM of a broker (default localhost:1883, 8883 with\n"
         "--cafile, which turns on TLS) as the items of SERVER|TOPIC. Payloads are UTF-8\n"
         "text of at most 65535 bytes; larger ones are refused on standard error. A poke\n"
         "publishes to PREFIX/ITEM at the QoS given. The password is read from the first\n"
         "line of FILE. While the broker is unreachable the server name is given up and the\n"
         "broker is tried again with growing pauses (at most 30 s). --info describes an\n"
         "item as serve's does (--info TEMP:description=Outlet temperature).",
         3, -1, mqttCommand},
        {"modbus",
         "modbus --device HOST[:PORT] [--unit ID] [--period MS] [--timeout MS]\n"
         "                      [--word-order high|low] [--allow-writes] MAPFILE SERVER TOPIC",
         "Serves the registers and bits of a Modbus TCP device named in MAPFILE as the items\n"
         "of SERVER|TOPIC, read every --period (default 1000 ms, 50 to 60000). Port 502 and\n"
         "unit 1 by default; --timeout is the wait for each answer (default 1000 ms, 50 to\n"
         "2000). MAPFILE has one item a line, \"ITEM KIND ADDRESS [TYPE] [SCALE] [OFFSET]\":\n"
         "KIND holding, input, coil or discrete; ADDRESS from 0; TYPE int16 (default),\n"
         "uint16, int32, uint32 or float32, the last three in two registers in --word-order\n"
         "(default high first); the value is raw x SCALE + OFFSET; \"#\" starts a comment.\n"
         "Pokes are refused unless --allow-writes is given. While the device does not\n"
         "answer the server name is given up and the device is tried again with growing\n"
         "pauses (at most 30 s). A bad map file ends the bridge with exit status 78.",
         3, -1, modbusCommand},
        {"record",
         "record [--interval MS] [--archive FILE] [--historian URI | --no-historian]\n"
         "       [--limit ITEM=LOW:HIGH[:DEADBAND[:DELAY]]]...\n"
         "                      SERVER TOPIC ITEM...",
         "Records every item once per interval (default 1000 ms, 100 to 10000; at most 64\n"
         "items) into an archive: FILE, else [Archive] File of the settings, else the\n"
         "default ~/.local/share/Orvant/recordings.sqlite that the window records into,\n"
         "keeping [Archive] Days and MaxMB of the settings (each 1 to 1000000000). Value\n"
         "texts are read as the window reads them (12,5 is 12.5, #FF is 255); one\n"
         "without a number is recorded as no value; while an item has no\n"
         "link (its server left or never came) as an outage, and the links are made again\n"
         "when the server returns. --limit sets alarm limits of an item (either side may be\n"
         "empty; the deadband in its units, the delay in seconds): its alarms and the limits\n"
         "are archived as events (see events) and said on standard error. Ends on SIGTERM\n"
         "or SIGINT with everything written (exit 0); exit 1 when the archive cannot be\n"
         "opened or the bus is lost.\n"
         "With --historian URI (else [Historian] Server) a thread of its own sends the\n"
         "archive to that PostgreSQL historian; --no-historian sends nothing.",
         3, -1, recordCommand},
    };
    return table;
}

QString usageText()
{
    QString text = QStringLiteral("Usage: orvant-dde COMMAND [ARGUMENTS]\n\nCommands:\n");
    // Taken from the table, so a new row shows up here without further work. Line breaks inside a
    // synopsis are printed as they are, which is why the long ones carry their own indentation.
    for (const Command& command : commands())
        text += QStringLiteral("  orvant-dde %1\n").arg(QLatin1String(command.synopsis));
    text += QStringLiteral("\norvant-dde COMMAND --help describes a command; "
                           "orvant-dde --version prints the version.\n"
                           "Errors: \"DDE error NNN: description\", exit status 1; "
                           "wrong usage: exit status 2.\n");
    return text;
}

QString commandHelp(const Command& command)
{
    // Printed on standard output when asked for and on standard error after wrong usage. Both
    // texts are filled in by one call, so a percent sign with a digit in them would stay as
    // written.
    return QStringLiteral("Usage: orvant-dde %1\n\n%2\n")
        .arg(QLatin1String(command.synopsis), QLatin1String(command.help));
}

const Command* findCommand(const QString& name)
{
    // The comparison is exact, upper and lower case included. The caller must check for null, the
    // result for an unknown name.
    for (const Command& command : commands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

bool wantsHelp(const QStringList& args)
{
    // Looks at every word after the command, values too: "poke SERVER TOPIC ITEM -h" prints the
    // help and sends nothing.
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

} // namespace

// Expects the words after the program name and returns the exit status. Usage that was asked for
// goes to standard output with 0; usage shown for a mistake goes to standard error with 2.
int runDdeCommand(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        writeText(stderr, usageText());
        return 2;
    }
    if (arguments.constFirst() == QLatin1String("--help") ||
        arguments.constFirst() == QLatin1String("-h")) {
        writeText(stdout, usageText());
        return 0;
    }
    const Command* command = findCommand(arguments.constFirst());
    if (!command) {
        writeText(stderr, usageText());
        return 2;
    }
    // Lives until the command's function has returned, which advise needs: its handler for closed
    // links holds a reference to this list.
    const QStringList args = arguments.mid(1);
    // Comes before the count check; otherwise "poke --help", with one word where four are needed,
    // would end as wrong usage.
    if (wantsHelp(args)) {
        writeText(stdout, commandHelp(*command));
        return 0;
    }
    const bool countOk = args.size() >= command->minArgs &&
                         (command->maxArgs < 0 || args.size() <= command->maxArgs);
    // A wrong number of words and a command's own refusal of its arguments both arrive as -1, so
    // they get the same help and the same status.
    const int status = countOk ? command->run(args) : -1;
    if (status < 0) {
        writeText(stderr, commandHelp(*command));
        return 2;
    }
    return status;
}

} // namespace orvant::tools
