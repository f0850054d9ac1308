#pragma once

#include "core/app_state.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QSettings;

namespace orvant {

// The chart's stored display options: the check marks of Graphic (Grid, Bipolar, Tiled,
// Clock time), the point count of Options, Graph, and the colours. The defaults are the
// ones a start without settings shows.
struct GraphMarks
{
    bool grid = false;
    bool bipolar = true;
    bool tiled = false;
    bool clockAxis = false; // Graphic, Clock time
    int pointCount = kDefaultPointsPerVariable;
    std::uint32_t backColor = kDefaultBackgroundColor;
    std::array<std::uint32_t, kVariableCount> lineColors = kDefaultColors; // slot 1 first
};

// How a stored text is read and written.
enum class SettingForm
{
    Integer32, // " 12632256": a blank (or "-") and decimal digits
    Integer16,
    Mark,   // "TRUE" / "FALSE"
    Text,   // unchanged
    Number  // a decimal number (a comma counts as a point) or empty for none
};

// The state a key feeds (loading) and comes from (saving).
enum class SettingTarget
{
    BackgroundColor,
    LineColor,
    SampleInterval,
    PointsPerVariable,
    GridMark,
    BipolarMark,
    TiledMark,
    Topic,
    Item,
    ScaleMin,
    ScaleMax,
    ArchiveFile,
    ArchiveDays,
    ArchiveMaxMB,
    HistorianServer,
    HistorianStation,
    HistorianDays,
    HistorianReadServer,
    ClockAxisMark,
    AlarmLow,
    AlarmHigh,
    AlarmDeadband,
    AlarmDelay
};

struct SettingKey
{
    QString section;
    QString key;
    SettingForm form;
    SettingTarget target;
    int slot; // 1..6 for the per-variable keys, else 0
    QString defaultText;
};

// Every key, in the order loading reads them. Loading and saving both work from it.
const std::vector<SettingKey>& SettingKeys();

// The whole numbers a key takes; a stored number outside them is named at start-up and the
// key keeps its default. Keys without a range of their own take their integer form's.
struct SettingRange
{
    std::int64_t lowest;
    std::int64_t highest;
};
std::optional<SettingRange> AcceptedRange(SettingTarget target);

// [Archive] Days and MaxMB: any number of days the retention arithmetic can hold, any size
// up to about a petabyte.
inline constexpr SettingRange kArchiveDaysRange{1, 1000000000};
inline constexpr SettingRange kArchiveMaxMBRange{1, 1000000000};
// [Historian] Days: at least a day, at most a century.
inline constexpr SettingRange kHistorianDaysRange{1, 36500};

// The same keys in the order saving writes them (Scaling interleaved: Min1, Max1, ...).
std::vector<SettingKey> SettingKeysInSaveOrder();

// The per-user settings: an INI file of sections and keys holding texts.
class SettingsStore
{
public:
    // A file larger than this is not parsed: reading it whole would take seconds and
    // hundreds of megabytes, and no file the program wrote comes near it.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    enum class FileState
    {
        Read,       // read (or absent: every key has its default)
        Unreadable, // the INI reader refused part of it, or it is not a regular file
        TooLarge    // over kMaxFileBytes, not parsed: every key has its default
    };

    struct LoadResult
    {
        FileState file = FileState::Read;
        QStringList unreadableKeys; // "Section/Key" of each text that could not be converted
        QStringList outOfRangeKeys; // "Section/Key=text (lowest to highest)", kept at default
        bool complete() const
        {
            return file == FileState::Read && unreadableKeys.isEmpty() && outOfRangeKeys.isEmpty();
        }
    };

    // The user's file, $XDG_CONFIG_HOME/Orvant/GraphicTool.ini.
    SettingsStore();
    // Any file, e.g. one in a temporary folder.
    explicit SettingsStore(QString filePath);

    QString fileName() const { return m_filePath; }
    // Where a save keeps a file it could not read before writing a clean one.
    QString keptFileName() const;

    // Reads every key into state and marks. A text that cannot be converted costs only
    // its own key, which keeps the value it had; every other key is read. An interval
    // outside kMinSampleInterval..kMaxSampleInterval is read as the nearest limit.
    LoadResult load(AppState& state, GraphMarks& marks) const;
    // The same for the keys of one section alone (`orvant-dde record` reads [Archive]).
    LoadResult load(AppState& state, GraphMarks& marks, const QString& section) const;

    // The one message that says what loading could not read; empty when all was read.
    // Without `keptFile` it leaves out what the window's next save will do with the file.
    QString loadProblemText(const LoadResult& result, bool keptFile = true) const;

    struct SaveResult
    {
        bool written = false;            // every key is in the file as given
        bool replacedUnreadable = false; // the file held something the reader refused
        // Tests like the plain bool it once was.
        operator bool() const { return written; } // NOLINT(google-explicit-constructor)
    };

    // Writes every key. The file's keys not in the table stay; a hand-edited file's
    // comments do not. A file that could not be read (or was too large to be) is first
    // kept as keptFileName(), replacing an older one there, and a clean file is written.
    SaveResult save(const AppState& state, const GraphMarks& marks) const;

    // The stored text of one key, the key's default when it is absent.
    QString readText(const QString& section, const QString& key, const QString& defaultText) const;

private:
    struct FileStamp
    {
        qint64 size = 0;
        QDateTime modified;
        static FileStamp of(const QString& path);
        bool operator==(const FileStamp&) const = default;
    };

    void noteReadStatus(const QSettings& settings) const;
    bool unreadable(QSettings& settings) const;
    // Whether the file may be handed to the INI reader at all.
    FileState unparsedState() const;
    FileState fileState() const;
    bool keepAside() const;
    bool holds(const std::vector<SettingKey>& keys, const AppState& state,
               const GraphMarks& marks) const;

    QString m_filePath;
    mutable std::optional<FileStamp> m_unreadableStamp; // the file as last read, unparsable
};

} // namespace orvant
