/*
 * Turns a numeric id into display text, preferring a loaded translation and falling back to a
 * constexpr English table id by id. One mutex-guarded instance holds the translated texts and the
 * language code; the English table is constant and read without a lock. The first lookup or
 * language query loads the environment's language if no explicit load came before, and a later
 * explicit load replaces it. Translation files come from the Qt resources and pass through the
 * parser, which drops ids the English table lacks, so the English table decides which ids exist.
 */
#include "core/string_table.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

// Resources of a static library are registered only on request; once is enough.
static void registerTranslationResources()
{
    // The function-local static runs the registration on the first call and makes concurrent first
    // calls wait for it. Q_INIT_RESOURCE declares a function of the global namespace, so this
    // helper has to stay outside namespace orvant.
    static const bool registered = [] {
        Q_INIT_RESOURCE(translations);
        return true;
    }();
    (void)registered;
}

namespace orvant {

namespace {

struct BuiltInEntry
{
    int id;
    // Points to a string literal, which lives as long as the program, so nothing has to be freed
    // and the table can be constexpr.
    const char16_t* text;
};

// Sorted by id; the English texts as the program has always shown them.
constexpr std::array<BuiltInEntry, 146> kBuiltIn{{
    {101, u"Orvant Graphic Tool"},
    {104, u"&File"},
    {105, u"E&xit"},
    {106, u"&Graphic"},
    {107, u"Sca&ling ..."},
    {108, u"Gri&d"},
    {109, u"&Bipolar"},
    {110, u"St&art"},
    {111, u"St&op"},
    {112, u"Absolut Min/Max"},
    {113, u"No Min/Max display"},
    {114, u"Scroll Min/Max"},
    {115, u"&Clear"},
    {117, u"C&onnection ..."},
    {118, u"&Write ..."},
    {119, u"St&art"},
    {120, u"St&op"},
    {121, u"&Options"},
    {122, u"&Colors ..."},
    {123, u"&Graph ..."},
    {124, u"&Save"},
    {125, u"&Help"},
    {126, u"&Contents ..."},
    {127, u"&About ..."},
    {128, u"E&xit"},
    {131, u"About Orvant Graphic Tool"},
    {134, u"Orvant Graphic Tool - Version "},
    {136, u"Cancel"},
    {138, u"DDE Connection"},
    {139, u"&Help"},
    {140, u"T&est"},
    {141, u"en&able"},
    {142, u"DDE-Values"},
    {146, u"Write DDE Variables to Server"},
    {147, u"&Read"},
    {148, u"Close"},
    {149, u"&Write"},
    {150, u"Write"},
    {151, u"Current Value"},
    {152, u"&New Value"},
    {153, u"Variable"},
    {154, u"Options - Colors"},
    {155, u"Color"},
    {156, u"Background Color:"},
    {157, u"Example"},
    {158, u"Options - Graphic"},
    {159, u"&Time-Interval between every X-Point:"},
    {160, u"&Number of X-Points per Variable:"},
    {161, u"ms"},
    {162, u"Scaling for Graphic"},
    {163, u"&Set to Min/Max Values since start"},
    {164, u"M&ax-Value"},
    {165, u"M&in-Value"},
    {166, u"No DDE conncetion"},
    {167, u"Graphic Tool - Error message"},
    {168, u"Server name is too long!"},
    {169, u"DDE Read-Error!"},
    {170, u"DDE Write-Error!"},
    {171, u"DDE-Error!"},
    {173, u"Error number : "},
    {174, u" is not a numeric value!"},
    {175, u"Min has to be less then Max!"},
    {177, u"Timer Interval should be at least "},
    {178, u"Timer Interval should be at most "},
    {179, u"No of points has to be between 10 and "},
    {210, u"&Export data ..."},
    {211, u"Save &picture ..."},
    {212, u"The file could not be written: "},
    {213, u" more like this followed while the last message was open."},
    {214, u"These settings could not be read and keep their previous values: "},
    {215, u"The settings file could not be read: "},
    {216, u"The settings file is larger than 1 MiB and was not read: "},
    {217, u"The next Options, Save keeps the old file as "},
    {218, u"No program opened it for reading within the link time-out."},
    {219, u"The reader did not take all the data within the link time-out."},
    {226, u"Stopped"},
    {227, u"Links stopped"},
    {228, u"Settings saved"},
    {230, u"The archive folder cannot be created: %1. Nothing is archived."},
    {231, u"The archive cannot be written (read-only folder or file): %1. Nothing is archived."},
    {232, u"This file is not a recording archive and was left as it is: %1. Nothing is archived."},
    {233, u"The archive was damaged; it was renamed to %1 and a new archive was started."},
    {234, u"The archive's disk is full: %1. Recording goes on; the last minute is kept and "
          u"written when there is room again."},
    {235, u"The archive could not be written (input/output error): %1. Recording goes on."},
    {236, u"Another program kept the archive locked too long: %1. Recording goes on; the last "
          u"minute is kept and written when the archive is free."},
    {237, u"Archive: %1 (%2 MB)"},
    {238, u"The archive was written by a newer version and was left as it is: %1. Nothing is "
          u"archived."},
    {239, u"The archive cannot be opened: %1. Nothing is archived."},
    {240, u"&Pause"},
    {241, u"L&ive"},
    {242, u"&Zoom to fit"},
    {243, u"Cloc&k time"},
    {244, u"Paused"},
    {245, u"%1 behind live"},
    {246, u"no value"},
    {247, u"Cursor: %1"},
    {248, u"Cursors: %1 to %2, %3 apart"},
    {249, u"Difference: %1"},
    {250, u"Reading the archive ..."},
    {251, u"The archive cannot be read: %1. The view shows what memory holds."},
    {252, u"The span shown holds more than %1 rows. Zoom in to export a shorter span."},
    {260, u"Historian: offline"},
    {261, u"Historian: %1 behind"},
    {262, u"Historian: live"},
    {263, u"The historian cannot be reached: %1. Recording goes on locally and is sent once the historian answers."},
    {264, u"The historian's schema is version %1, newer than this program knows (%2). It is left as it is and nothing is sent; update this program."},
    {265, u"The historian has no tables yet and this station may not create them: %1. An administrator runs orvant-dde historian init once."},
    {266, u"This station's clock is %1 s off the historian's. Samples keep the station's time."},
    {267, u"The local archive deletes ticks that have not reached the historian yet (from %1 on)."},
    {268, u"History from the local archive: the historian is slow or gone"},
    {269, u"The historian refused to store ticks: %1. Recording goes on locally and is sent again later."},
    {275, u"The historian's schema is version %1 and this station may not bring it to version %2: %3. Samples are sent as before; alarm events stay in the local archive until an administrator runs orvant-dde historian init."},
    {276, u"The historian refused to store alarm events: %1. They stay in the local archive and are sent again later."},
    {280, u"Set to the servers' ranges"},
    {288, u"Ala&rm limits ..."},
    {289, u"Alarm lo&g"},
    {290, u"Alarm limits"},
    {291, u"High"},
    {292, u"Low"},
    {293, u"Deadband"},
    {294, u"Delay (s)"},
    {295, u"The alarm limits of %1 cannot be used: enter numbers (empty for none), a low limit below the high one, a deadband and a delay of 0 or more."},
    {296, u"Alarm log"},
    {297, u"Start"},
    {298, u"End"},
    {299, u"Variable"},
    {300, u"Alarm limit"},
    {301, u"Worst value"},
    {302, u"Worst at"},
    {303, u"Acknowledged"},
    {304, u"&Acknowledge"},
    {305, u"Acknowledge a&ll"},
    {306, u"active"},
    {307, u"ALARM"},
    {308, u"%1 is beyond its alarm limit %2: %3"},
    {309, u"No desktop notification service answers; alarms are shown in the window only."},
    {310, u"These settings lie outside the numbers they take and keep their defaults: "},
    {311, u"A folder stands where the archive file should be: %1. Nothing is archived."},
    {312, u"%1 is damaged (%2)"},
    {320, u"Another program holds the archive locked: %1. Archiving starts as soon as it is "
          u"free; until then the last minute is kept."},
    {321, u"The archive is free; archiving started: %1"},
    {322, u"The archive could not be written before the end: %1 ticks (%2 s of recording) are "
          u"lost: %3."},
    {323, u"Converting the archive once so that its file can shrink: %1 ..."},
    {324, u"The archive was converted and now takes %2 MB: %1"},
    {338, u"Exported %1 rows to %2"},
    {339, u"Exported %1 row to %2"},
}};

// The binary search in builtInText needs ascending ids, so an entry in the wrong place stops the
// build. This also catches an array size larger than the number of rows: the leftover entries
// would have id 0 and break the order at the end.
static_assert(std::is_sorted(kBuiltIn.begin(), kBuiltIn.end(),
                             [](const BuiltInEntry& a, const BuiltInEntry& b) {
                                 return a.id < b.id;
                             }));

// Finds the first entry whose id is not below the one asked for, then checks that it is the same
// id. For 116, which the table lacks, the search stops at 117 and the result is null; for an id
// above the last entry it stops at the end.
const char16_t* builtInText(int id)
{
    const auto it = std::lower_bound(kBuiltIn.begin(), kBuiltIn.end(), id,
                                     [](const BuiltInEntry& e, int key) { return e.id < key; });
    return it != kBuiltIn.end() && it->id == id ? it->text : nullptr;
}

// The mutex guards the other three members. It is not recursive, so code running while it is held
// must not call ResText, CurrentLanguage or LoadStringTable.
struct LoadedTable
{
    std::mutex mutex;
    // Says that a load was tried, not that a translation was found; it stays true after a fallback
    // to English.
    bool loaded = false;
    QString language = QStringLiteral("en");
    QHash<int, QString> translated;
};

// Created on first use, so a lookup made while other static objects are being initialised still
// finds a constructed table.
LoadedTable& table()
{
    static LoadedTable instance;
    return instance;
}

// "de_DE.UTF-8", "de-AT", "de@euro" -> "de"
QString languageCode(const QString& language)
{
    // Without a separator indexOf gives -1, and left(-1) returns the whole string, so "de" stays
    // "de". "C.UTF-8" is cut to "C" and becomes "c", which counts as built in.
    const qsizetype end = language.indexOf(QRegularExpression(QStringLiteral("[_.@-]")));
    return language.left(end).trimmed().toLower();
}

bool isBuiltInLanguage(const QString& code)
{
    return code.isEmpty() || code == u"c" || code == u"posix" || code == u"en";
}

// Resolves the backslash escapes in one pass from left to right. A character without a special
// meaning after the backslash stands for itself, which is also how a doubled backslash becomes a
// single one.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is kept as it is; this
        // test also keeps the ++i below inside the text.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n')
            out += u'\n';
        else if (next == u'r')
            out += u'\r';
        else if (next == u't')
            out += u'\t';
        else if (next == u's')
            out += u' ';
        else
            out += next;
    }
    return out;
}

// No value means that the file could not be opened. A file that opens but has no usable line gives
// an empty table, which still counts as a translation: its language becomes current and each text
// falls back to English.
std::optional<QHash<int, QString>> readTranslationFile(const QString& code)
{
    registerTranslationResources();
    QFile file(QStringLiteral(":/orvant/translations/%1.txt").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseTranslationText(QString::fromUtf8(file.readAll()));
}

// Replaces whatever was loaded before, also when no translation is found: the old texts are
// dropped and the language becomes "en". The result is true only when a translation file was read,
// so asking for "en" gives false too. The caller holds the mutex.
bool loadInto(LoadedTable& t, const QString& language)
{
    const QString code = languageCode(language);
    const auto translated = isBuiltInLanguage(code) ? std::nullopt : readTranslationFile(code);
    // Set whatever the outcome, so that a missing translation is not looked for again at each
    // lookup.
    t.loaded = true;
    t.translated = translated.value_or(QHash<int, QString>());
    t.language = translated ? code : QStringLiteral("en");
    return translated.has_value();
}

// The caller holds the mutex, so the test and the load are one step and two threads cannot both do
// the first load.
void ensureLoaded(LoadedTable& t)
{
    if (!t.loaded)
        loadInto(t, LanguageFromEnvironment());
}

} // namespace

QString BuiltInText(int id)
{
    const char16_t* text = builtInText(id);
    return text ? QString::fromUtf16(text) : QString();
}

QString ResText(int id)
{
    LoadedTable& t = table();
    std::lock_guard lock(t.mutex);
    ensureLoaded(t);
    const auto it = t.translated.constFind(id);
    // The fallback works per id, so an incomplete translation shows English just for the ids it
    // lacks. The text is returned by value and stays valid when another language is loaded later.
    return it != t.translated.constEnd() ? *it : BuiltInText(id);
}

QString LanguageFromEnvironment()
{
    // The first variable that is not empty decides, even if it names a built-in language: with
    // LC_ALL=C and LANG=de_DE.UTF-8 the result is "C" and the texts are English. A variable set to
    // an empty value is passed over.
    for (const char* name : {"ORVANT_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QLocale::system().name();
}

bool LoadStringTable(const QString& language)
{
    LoadedTable& t = table();
    std::lock_guard lock(t.mutex);
    return loadInto(t, language);
}

bool LoadStringTableFromEnvironment()
{
    return LoadStringTable(LanguageFromEnvironment());
}

QString CurrentLanguage()
{
    LoadedTable& t = table();
    std::lock_guard lock(t.mutex);
    ensureLoaded(t);
    return t.language;
}

// Reads line by line and needs no lock, since it touches nothing but its argument and the constant
// table. That lets loadInto reach it while the mutex is held.
QHash<int, QString> ParseTranslationText(const QString& text)
{
    QHash<int, QString> out;
    const QStringView all(text);
    for (QStringView line : all.tokenize(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A byte order mark in front of the first id would make its conversion to a number fail
        // and lose that line.
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        // The first "=" ends the id, so the text may contain more of them: "247=a=b" gives id 247
        // the text "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (line.trimmed().startsWith(u'#') || eq < 0)
            continue;
        bool ok = false;
        const int id = line.left(eq).trimmed().toInt(&ok);
        // When an id occurs twice, the later line replaces the earlier one. Blanks around the id
        // are trimmed, while the text goes to unescape untrimmed.
        if (ok && builtInText(id))
            out.insert(id, unescape(line.mid(eq + 1)));
    }
    return out;
}

} // namespace orvant
