/*
 * Loads and saves the settings through one table of keys kept in an INI file. On load, apply
 * converts each key's text by its form and stores it in AppState or GraphMarks; on save, textFor
 * turns the current values back into texts, written in a slightly different order. The kind and
 * size of the file are checked before it is loaded, and a file that cannot be read is renamed
 * aside before a new one is written. Calls share the file path and the stamp of the last file that
 * failed to parse. A new setting needs its row in the table and a case on both the storing and the
 * writing side, because several switches fall back to a default.
 */
#include "core/settings_store.h"

#include "core/graph_options_rules.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "core/twips.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>

namespace orvant {

namespace {

const QString kOrganisation = QStringLiteral("Orvant");
const QString kApplication = QStringLiteral("GraphicTool");

// Adds one row per slot, named by the prefix and the slot number: "Min" gives Min1, Min2 and so
// on. QStringList::value returns an empty text past the end of the list, so {} gives all slots an
// empty default.
void addSlotKeys(std::vector<SettingKey>& keys, const QString& section, const QString& prefix,
                 SettingForm form, SettingTarget target, const QStringList& defaults)
{
    for (int i = 1; i <= kVariableCount; ++i)
        keys.push_back(
            {section, prefix + QString::number(i), form, target, i, defaults.value(i - 1)});
}

// Row order is the order in which load applies the keys and the starting order for saving.
// Defaults are texts because they take the same way through apply as a text from the file.
std::vector<SettingKey> buildKeys()
{
    const QString colors = QStringLiteral("Colors");
    const QString graph = QStringLiteral("Graph");
    std::vector<SettingKey> keys;
    keys.push_back({colors, QStringLiteral("BColor"), SettingForm::Integer32,
                    SettingTarget::BackgroundColor, 0, QStringLiteral("12632256")});
    addSlotKeys(keys, colors, QStringLiteral("GCol"), SettingForm::Integer32,
                SettingTarget::LineColor,
                {QStringLiteral("12582912"), QStringLiteral("65535"), QStringLiteral("16711935"),
                 QStringLiteral("255"), QStringLiteral("1677690"), QStringLiteral("65280")});
    keys.push_back({graph, QStringLiteral("Interval"), SettingForm::Integer32,
                    SettingTarget::SampleInterval, 0, QStringLiteral("1000")});
    keys.push_back({graph, QStringLiteral("Points"), SettingForm::Integer16,
                    SettingTarget::PointsPerVariable, 0, QStringLiteral("100")});
    keys.push_back({graph, QStringLiteral("Grid"), SettingForm::Mark, SettingTarget::GridMark, 0,
                    QStringLiteral("TRUE")});
    keys.push_back({graph, QStringLiteral("Bipolar"), SettingForm::Mark, SettingTarget::BipolarMark,
                    0, QStringLiteral("TRUE")});
    keys.push_back({graph, QStringLiteral("Tiled"), SettingForm::Mark, SettingTarget::TiledMark, 0,
                    QStringLiteral("TRUE")});
    keys.push_back({QStringLiteral("LastCon"), QStringLiteral("Topic"), SettingForm::Text,
                    SettingTarget::Topic, 0, QString()});
    addSlotKeys(keys, QStringLiteral("LastCon"), QStringLiteral("Item"), SettingForm::Text,
                SettingTarget::Item, {});
    addSlotKeys(keys, QStringLiteral("Scaling"), QStringLiteral("Min"), SettingForm::Text,
                SettingTarget::ScaleMin, {});
    addSlotKeys(keys, QStringLiteral("Scaling"), QStringLiteral("Max"), SettingForm::Text,
                SettingTarget::ScaleMax, {});
    const QString archive = QStringLiteral("Archive");
    keys.push_back({archive, QStringLiteral("File"), SettingForm::Text, SettingTarget::ArchiveFile,
                    0, QString()});
    keys.push_back({archive, QStringLiteral("Days"), SettingForm::Integer32,
                    SettingTarget::ArchiveDays, 0, QStringLiteral("30")});
    keys.push_back({archive, QStringLiteral("MaxMB"), SettingForm::Integer32,
                    SettingTarget::ArchiveMaxMB, 0, QStringLiteral("1024")});
    const QString historian = QStringLiteral("Historian");
    keys.push_back({historian, QStringLiteral("Server"), SettingForm::Text,
                    SettingTarget::HistorianServer, 0, QString()});
    keys.push_back({historian, QStringLiteral("Station"), SettingForm::Text,
                    SettingTarget::HistorianStation, 0, QString()});
    keys.push_back({historian, QStringLiteral("Days"), SettingForm::Integer32,
                    SettingTarget::HistorianDays, 0, QStringLiteral("365")});
    keys.push_back({historian, QStringLiteral("ReadServer"), SettingForm::Text,
                    SettingTarget::HistorianReadServer, 0, QString()});
    // Last, so that a text that stops loading earlier leaves the point labels of old.
    keys.push_back({graph, QStringLiteral("ClockAxis"), SettingForm::Mark,
                    SettingTarget::ClockAxisMark, 0, QStringLiteral("FALSE")});
    const QString limits = QStringLiteral("Limits");
    addSlotKeys(keys, limits, QStringLiteral("Low"), SettingForm::Number, SettingTarget::AlarmLow,
                {});
    addSlotKeys(keys, limits, QStringLiteral("High"), SettingForm::Number,
                SettingTarget::AlarmHigh, {});
    addSlotKeys(keys, limits, QStringLiteral("Deadband"), SettingForm::Number,
                SettingTarget::AlarmDeadband, {});
    addSlotKeys(keys, limits, QStringLiteral("Delay"), SettingForm::Number,
                SettingTarget::AlarmDelay, {});
    return keys;
}

// Keeps the table order except that each slot's Max follows its Min.
int saveRank(const SettingKey& key)
{
    // Two ranks per slot interleave the pairs: Min1 is 1002, Max1 1003, Min2 1004. The later ranks
    // start at 2000, so the slot count has ample room below them.
    if (key.target == SettingTarget::ScaleMin)
        return 1000 + 2 * key.slot;
    if (key.target == SettingTarget::ScaleMax)
        return 1000 + 2 * key.slot + 1;
    if (key.section == u"Archive")
        return 2000;
    if (key.section == u"Historian")
        return 3000;
    if (key.section == u"Limits")
        return 4000;
    // All remaining keys share this rank and come first; their order among themselves rests on the
    // sort being stable.
    return 0;
}

// A number in the given integer range; a fraction is rounded to the nearest integer,
// a half to the even one. Blanks around the number are ignored.
std::optional<std::int64_t> readInteger(const QString& text, std::int64_t lowest,
                                        std::int64_t highest)
{
    const auto number = ReadWholeNumber(text);
    if (!number)
        return std::nullopt;
    // Rounding comes before the range test, so with a highest value of 32767, 32767.4 is taken as
    // 32767 while 32767.5 becomes 32768 and is refused.
    const double rounded = roundHalfEven(*number);
    // Compared as doubles, before the cast, because casting a double that the integer type cannot
    // hold is undefined behaviour.
    if (rounded < double(lowest) || rounded > double(highest))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// Chooses the width by form. A number too wide for it counts as unreadable, not as out of range,
// so the key keeps its value instead of getting its default.
std::optional<std::int64_t> readInteger(const SettingKey& key, const QString& text)
{
    if (key.form == SettingForm::Integer16)
        return readInteger(text, std::numeric_limits<std::int16_t>::min(),
                           std::numeric_limits<std::int16_t>::max());
    return readInteger(text, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max());
}

// The sign position holds a blank for a value that is not negative.
QString integerText(std::int64_t value)
{
    // 30 becomes " 30" and -5 stays "-5". Reading ignores the blank, but the comparison in holds
    // includes it.
    return value < 0 ? QString::number(value) : u' ' + QString::number(value);
}

QString markText(bool on)
{
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Points at the flag a target stands for. apply writes through the result without testing it, so a
// row of form Mark must have a case here.
bool* markOf(SettingTarget target, GraphMarks& marks)
{
    switch (target) {
    case SettingTarget::GridMark:
        return &marks.grid;
    case SettingTarget::BipolarMark:
        return &marks.bipolar;
    case SettingTarget::TiledMark:
        return &marks.tiled;
    case SettingTarget::ClockAxisMark:
        return &marks.clockAxis;
    default:
        return nullptr;
    }
}

QString* savedTextOf(const SettingKey& key, SavedConnection& saved)
{
    // Keys without a slot carry 0; max keeps the index at 0 where 0 - 1 would become a huge
    // unsigned number.
    const auto index = static_cast<std::size_t>(std::max(key.slot, 1) - 1);
    switch (key.target) {
    case SettingTarget::Topic:
        return &saved.topic;
    case SettingTarget::Item:
        return &saved.items.at(index);
    case SettingTarget::ScaleMin:
        return &saved.minTexts.at(index);
    case SettingTarget::ScaleMax:
        return &saved.maxTexts.at(index);
    // apply does not test for this null: a Text key that is neither the archive file nor a
    // historian text needs a case above.
    default:
        return nullptr;
    }
}

void storeInteger(const SettingKey& key, std::int64_t value, AppState& state, GraphMarks& marks)
{
    switch (key.target) {
    case SettingTarget::BackgroundColor:
        // Going through 32 signed bits keeps the bit pattern, so a negative number in the file
        // gives a colour with its high bit set. integerFor does the reverse.
        marks.backColor = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        break;
    case SettingTarget::LineColor:
        marks.lineColors.at(static_cast<std::size_t>(key.slot - 1)) =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        break;
    case SettingTarget::SampleInterval:
        // A hand-edited 0 would tick every millisecond: take the nearest interval the
        // graph options accept.
        state.sampleInterval = static_cast<int>(
            std::clamp<std::int64_t>(value, kMinSampleInterval, kMaxSampleInterval));
        break;
    case SettingTarget::PointsPerVariable:
        marks.pointCount = static_cast<int>(value);
        break;
    case SettingTarget::ArchiveDays:
        state.archive.days = static_cast<int>(value);
        break;
    case SettingTarget::ArchiveMaxMB:
        state.archive.maxMB = static_cast<int>(value);
        break;
    case SettingTarget::HistorianDays:
        state.historian.days = static_cast<int>(value);
        break;
    default:
        break;
    }
}

// The text a [Historian] key holds; none for other keys.
QString* historianTextOf(SettingTarget target, HistorianSettings& historian)
{
    switch (target) {
    case SettingTarget::HistorianServer:
        return &historian.server;
    case SettingTarget::HistorianStation:
        return &historian.station;
    case SettingTarget::HistorianReadServer:
        return &historian.readServer;
    default:
        return nullptr;
    }
}

// Null means a deadband or a delay. Those are plain numbers with no "not set" state, so both
// callers treat them separately.
std::optional<double>* alarmNumberOf(const SettingKey& key, AlarmLimits& limits)
{
    switch (key.target) {
    case SettingTarget::AlarmLow:
        return &limits.low;
    case SettingTarget::AlarmHigh:
        return &limits.high;
    default:
        return nullptr;
    }
}

// Empty: no limit, or a deadband and delay of 0. A deadband or delay below 0 means nothing.
bool storeAlarmNumber(const SettingKey& key, const QString& text, AppState& state)
{
    // Loading fills state.saved, while alarmNumberText takes the limits from the slot itself.
    // Loaded limits therefore reach the next save only after they have been put into the slot.
    AlarmLimits& limits = state.saved.alarmLimits.at(std::size_t(key.slot - 1));
    const AlarmNumber read = ReadAlarmNumber(text);
    // Leaving before any assignment is what lets a refused text keep the earlier limit.
    if (!read.readable)
        return false;
    const std::optional<double> number = read.number;
    if (std::optional<double>* side = alarmNumberOf(key, limits)) {
        *side = number;
        return true;
    }
    if (number.value_or(0.0) < 0.0)
        return false;
    (key.target == SettingTarget::AlarmDeadband ? limits.deadband : limits.delaySeconds) =
        number.value_or(0.0);
    return true;
}

QString alarmNumberText(const SettingKey& key, const AppState& state)
{
    // A copy, because alarmNumberOf takes a reference it could write through and state is const
    // here.
    AlarmLimits limits = state.slot(key.slot).alarmLimits;
    std::optional<double> number;
    if (const std::optional<double>* side = alarmNumberOf(key, limits))
        number = *side;
    else if (const double v = key.target == SettingTarget::AlarmDeadband ? limits.deadband
                                                                         : limits.delaySeconds;
             v != 0.0)
        number = v;
    // A deadband or delay of 0 arrives here as no number, the counterpart of storeAlarmNumber
    // reading no number as 0.
    return AlarmNumberText(number);
}

// How one text fared. load sorts the keys into its two problem lists by this.
enum class Applied
{
    Stored,
    Unreadable, // the key keeps the value it had
    OutOfRange  // a number the key does not take: the key gets its default
};

// Stores one key's text.
Applied apply(const SettingKey& key, const QString& text, AppState& state, GraphMarks& marks)
{
    switch (key.form) {
    case SettingForm::Integer32:
    case SettingForm::Integer16: {
        const auto value = readInteger(key, text);
        // Nothing has been stored yet, so the key keeps its earlier value.
        if (!value)
            return Applied::Unreadable;
        // A hand-edited 0 would prune the whole archive at once; the default is the one
        // value known to be harmless.
        if (const auto range = AcceptedRange(key.target);
            range && (*value < range->lowest || *value > range->highest)) {
            (void)apply(key, key.defaultText, state, marks);
            // The default has just been stored by the nested call, whose own result is dropped so
            // that the caller still hears of the refused number. A default must lie within its
            // key's accepted range, or that call would repeat itself without end.
            return Applied::OutOfRange;
        }
        storeInteger(key, *value, state, marks);
        return Applied::Stored;
    }
    // Exactly "TRUE" switches a mark on. Any other text, "true" and "1" included, switches it off
    // without being reported.
    case SettingForm::Mark:
        *markOf(key.target, marks) = text == u"TRUE";
        return Applied::Stored;
    case SettingForm::Text:
        // The order matters: savedTextOf knows neither the archive file nor the historian texts
        // and would return null for them.
        if (key.target == SettingTarget::ArchiveFile)
            state.archive.file = text;
        else if (QString* historian = historianTextOf(key.target, state.historian))
            *historian = text;
        else
            *savedTextOf(key, state.saved) = text;
        return Applied::Stored;
    case SettingForm::Number:
        return storeAlarmNumber(key, text, state) ? Applied::Stored : Applied::Unreadable;
    }
    return Applied::Unreadable;
}

// Colours are written as the signed 32-bit number of their bits, so system colours
// (high bit set) come out negative.
QString integerFor(const SettingKey& key, const AppState& state, const GraphMarks& marks)
{
    switch (key.target) {
    case SettingTarget::BackgroundColor:
        return integerText(static_cast<std::int32_t>(marks.backColor));
    case SettingTarget::LineColor:
        return integerText(
            static_cast<std::int32_t>(marks.lineColors.at(static_cast<std::size_t>(key.slot - 1))));
    case SettingTarget::SampleInterval:
        return integerText(state.sampleInterval);
    case SettingTarget::ArchiveDays:
        return integerText(state.archive.days);
    case SettingTarget::ArchiveMaxMB:
        return integerText(state.archive.maxMB);
    case SettingTarget::HistorianDays:
        return integerText(state.historian.days);
    default:
        // The points key ends here, and so would an integer target without a case of its own,
        // which would then be written with the point count.
        return integerText(marks.pointCount);
    }
}

// Gives the text save writes and holds compares with, so the same state must give the same text
// both times. Topic, items and scale bounds come from the live fields, whereas load puts them into
// state.saved; they have to be carried over before a save, or the old live values are written.
QString textFor(const SettingKey& key, const AppState& state, const GraphMarks& marks)
{
    switch (key.target) {
    case SettingTarget::GridMark:
        return markText(marks.grid);
    case SettingTarget::BipolarMark:
        return markText(marks.bipolar);
    case SettingTarget::TiledMark:
        return markText(marks.tiled);
    case SettingTarget::ClockAxisMark:
        return markText(marks.clockAxis);
    case SettingTarget::Topic:
        return state.topicName;
    case SettingTarget::Item:
        return state.slot(key.slot).itemName;
    case SettingTarget::ScaleMin:
        return CommaToPoint(state.slot(key.slot).scaleMin);
    case SettingTarget::ScaleMax:
        return CommaToPoint(state.slot(key.slot).scaleMax);
    case SettingTarget::ArchiveFile:
        return state.archive.file;
    case SettingTarget::HistorianServer:
        return state.historian.server;
    case SettingTarget::HistorianStation:
        return state.historian.station;
    case SettingTarget::HistorianReadServer:
        return state.historian.readServer;
    case SettingTarget::AlarmLow:
    case SettingTarget::AlarmHigh:
    case SettingTarget::AlarmDeadband:
    case SettingTarget::AlarmDelay:
        return alarmNumberText(key, state);
    default:
        // Whatever is not matched above is taken for an integer, so a new text or mark target
        // needs its own case.
        return integerFor(key, state, marks);
    }
}

QString settingsPath(const SettingKey& key)
{
    return key.section + u'/' + key.key;
}

QString storedText(const QSettings& settings, const QString& path, const QString& defaultText)
{
    const QVariant value = settings.value(path);
    // Only a missing key gets the default. A key that is present but empty keeps its empty text.
    if (!value.isValid())
        return defaultText;
    // An unquoted comma in a hand-edited file makes the INI reader split the text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

} // namespace

// Built on the first call and kept until the program ends, so references stay valid. load takes
// begin and end from two calls, which works because both return the same vector.
const std::vector<SettingKey>& SettingKeys()
{
    static const std::vector<SettingKey> keys = buildKeys();
    return keys;
}

// Limits beyond which apply puts the default in place of the number. No range means no such
// refusal; the sample interval, for one, is brought to its nearest limit in storeInteger instead.
std::optional<SettingRange> AcceptedRange(SettingTarget target)
{
    switch (target) {
    case SettingTarget::ArchiveDays:
        return kArchiveDaysRange;
    case SettingTarget::ArchiveMaxMB:
        return kArchiveMaxMBRange;
    case SettingTarget::HistorianDays:
        return kHistorianDaysRange;
    default:
        return std::nullopt;
    }
}

std::vector<SettingKey> SettingKeysInSaveOrder()
{
    std::vector<SettingKey> keys = SettingKeys();
    // Stable, because many keys share a rank and must stay in table order.
    std::stable_sort(keys.begin(), keys.end(), [](const SettingKey& a, const SettingKey& b) {
        return saveRank(a) < saveRank(b);
    });
    return keys;
}

// The temporary QSettings serves only to learn where the platform keeps a user's INI file. All
// later access opens that path directly.
SettingsStore::SettingsStore()
    : m_filePath(QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication)
                     .fileName())
{
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::keptFileName() const
{
    // A linked file is kept beside its target, where the new one will be written.
    const QString target = QFileInfo(m_filePath).canonicalFilePath();
    // canonicalFilePath is empty when nothing exists at the path; the name is then built from the
    // path as given.
    return (target.isEmpty() ? m_filePath : target) + QStringLiteral(".bad");
}

QString SettingsStore::readText(const QString& section, const QString& key,
                                const QString& defaultText) const
{
    // Keeps QSettings away from a file that is too large or not a regular one. A missing file
    // passes and yields the default further down.
    if (unparsedState() != FileState::Read)
        return defaultText;
    const QSettings settings(m_filePath, QSettings::IniFormat);
    const QString text = storedText(settings, section + u'/' + key, defaultText);
    // This may be the first look at the file in this process, and a parse error could go
    // unreported at a later one, so it is noted here too.
    noteReadStatus(settings);
    return text;
}

SettingsStore::LoadResult SettingsStore::load(AppState& state, GraphMarks& marks) const
{
    return load(state, marks, QString());
}

// An empty section selects all keys. With a section named, values of other sections stay
// untouched, but the file is still judged as a whole.
SettingsStore::LoadResult SettingsStore::load(AppState& state, GraphMarks& marks,
                                              const QString& section) const
{
    std::vector<SettingKey> keys;
    std::copy_if(
        SettingKeys().begin(), SettingKeys().end(), std::back_inserter(keys),
        [&section](const SettingKey& key) { return section.isEmpty() || key.section == section; });
    LoadResult result;
    result.file = unparsedState();
    if (result.file != FileState::Read) {
        // Taken as no file at all: every key gets its default.
        for (const SettingKey& key : keys)
            (void)apply(key, key.defaultText, state, marks);
        return result;
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    // A file that fails to parse still goes through the loop, unlike one turned away above: keys
    // QSettings could read are applied, the others get their defaults, and the result carries the
    // failure.
    if (unreadable(settings))
        result.file = FileState::Unreadable;
    // A text that does not convert costs its own key only: stopping there would leave the
    // later keys at their start-up values, and the next save would write those over the
    // user's settings.
    for (const SettingKey& key : keys) {
        const QString text = storedText(settings, settingsPath(key), key.defaultText);
        switch (apply(key, text, state, marks)) {
        case Applied::Stored:
            break;
        case Applied::Unreadable:
            result.unreadableKeys << settingsPath(key);
            break;
        case Applied::OutOfRange: {
            // Dereferencing is valid because apply reports OutOfRange only for a target that has a
            // range.
            const SettingRange range = *AcceptedRange(key.target);
            // An archive age of 0 is listed as "Archive/Days=0" followed by the accepted limits in
            // brackets.
            result.outOfRangeKeys << QStringLiteral("%1=%2 (%3 - %4)")
                                         .arg(settingsPath(key), text.trimmed())
                                         .arg(range.lowest)
                                         .arg(range.highest);
            break;
        }
        }
    }
    return result;
}

// One line per kind of problem, joined without a trailing line break; the text is empty when
// loading found none. The name of the kept file appears only together with a problem of the file
// itself.
QString SettingsStore::loadProblemText(const LoadResult& result, bool keptFile) const
{
    QStringList lines;
    if (result.file != FileState::Read) {
        lines << ResText(result.file == FileState::TooLarge ? text::kSettingsTooLarge
                                                            : text::kSettingsUnreadable) +
                     m_filePath;
        if (keptFile)
            lines << ResText(text::kSettingsKeptAs) + keptFileName();
    }
    if (!result.unreadableKeys.isEmpty())
        lines << ResText(text::kKeysUnreadable) + result.unreadableKeys.join(QStringLiteral(", "));
    if (!result.outOfRangeKeys.isEmpty())
        lines << ResText(text::kKeysOutOfRange) + result.outOfRangeKeys.join(QStringLiteral(", "));
    return lines.join(QStringLiteral("\r\n"));
}

// Judges the file without opening it. A missing file counts as Read, so a first start is no
// failure and leads to the defaults.
SettingsStore::FileState SettingsStore::unparsedState() const
{
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return FileState::Read;
    // A device or a FIFO would be read without end.
    if (!info.isFile())
        return FileState::Unreadable;
    // A file of exactly kMaxFileBytes is still read.
    return info.size() > kMaxFileBytes ? FileState::TooLarge : FileState::Read;
}

SettingsStore::FileState SettingsStore::fileState() const
{
    const FileState state = unparsedState();
    if (state != FileState::Read)
        return state;
    // Parsing comes second, so that a file refused by kind or size is never handed to QSettings.
    QSettings settings(m_filePath, QSettings::IniFormat);
    return unreadable(settings) ? FileState::Unreadable : FileState::Read;
}

// rename() replaces an older kept file in one step.
bool SettingsStore::keepAside() const
{
    // rename() acts on a link itself, so the target is renamed instead: the link stays in place
    // and the new file can be written through it.
    const QString target = QFileInfo(m_filePath).canonicalFilePath();
    const QString from = target.isEmpty() ? m_filePath : target;
    // Both names are worked out before the rename, while the link still leads to an existing file.
    return std::rename(QFile::encodeName(from).constData(),
                       QFile::encodeName(keptFileName()).constData()) == 0;
}

// QSettings parses a file one section at a time as keys are asked for, keeps what it read
// for the whole process and reads it again only when it changed: only the first look at
// every section reports a file it cannot parse. Look at all of it, and remember the
// outcome with the state of the file it was for.
void SettingsStore::noteReadStatus(const QSettings& settings) const
{
    (void)settings.allKeys();
    // A clean status does not clear the stamp, since a repeated look at the same bad file may
    // report no error.
    if (settings.status() == QSettings::FormatError)
        m_unreadableStamp = FileStamp::of(m_filePath);
}

bool SettingsStore::unreadable(QSettings& settings) const
{
    noteReadStatus(settings);
    // The stamp counts only while the file still has the size and time it had when parsing failed.
    // Once it is changed, the verdict comes from the new reading.
    return m_unreadableStamp && *m_unreadableStamp == FileStamp::of(m_filePath);
}

// Size and modification time together stand for one state of the file; a change in either makes
// the stamps unequal.
SettingsStore::FileStamp SettingsStore::FileStamp::of(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

// Judges the existing file, moves it aside if it is bad, writes all keys, then reads them back.
// The steps depend on this order: writing first would destroy the file that is to be kept.
SettingsStore::SaveResult SettingsStore::save(const AppState& state, const GraphMarks& marks) const
{
    const std::vector<SettingKey> keys = SettingKeysInSaveOrder();
    // What reading found must be known apart from what writing does: the status of a
    // QSettings keeps its first error and hides every later one.
    const bool replacing = fileState() != FileState::Read;
    // When the bad file cannot be moved, nothing is written and it stays where it is.
    if (replacing && !keepAside())
        return {};
    {
        // The block ends this object before holds opens its own. Keys in a readable file that the
        // table does not list are left in place by QSettings.
        QSettings settings(m_filePath, QSettings::IniFormat);
        for (const SettingKey& key : keys)
            settings.setValue(settingsPath(key), textFor(key, state, marks));
        settings.sync();
        // Any other status is left to the comparison below, which goes by what the file holds.
        if (settings.status() == QSettings::AccessError)
            return {};
    }
    const bool written = holds(keys, state, marks);
    // The file has just been read back without an error, so an earlier failure no longer applies
    // to it.
    if (written)
        m_unreadableStamp.reset();
    // The second value reports a bad file kept aside, and only when its replacement was written as
    // well.
    return {written, written && replacing};
}

// Whether the file reads back as exactly these keys' texts: the one sure sign that a
// write went through when the status of the write cannot tell.
bool SettingsStore::holds(const std::vector<SettingKey>& keys, const AppState& state,
                          const GraphMarks& marks) const
{
    const QSettings settings(m_filePath, QSettings::IniFormat);
    for (const SettingKey& key : keys) {
        // A missing key reads as empty here, so it matches a setting whose text is empty, such as
        // an unused topic, but no other. The comparison is by exact text: " 30" and "30" differ.
        if (storedText(settings, settingsPath(key), QString()) != textFor(key, state, marks))
            return false;
    }
    // Asked after the loop, because sections are parsed as their keys are requested and an error
    // may show only then.
    return settings.status() == QSettings::NoError;
}

} // namespace orvant
