#pragma once

#include "core/app_state.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

class QSettings;

namespace orvant {

// The check marks of Graphic, Grid / Bipolar / Tiled: the in-memory form of the stored
// Grid, Bipolar and Tiled keys. The defaults are the marks as the menu is built.
struct GraphMarks
{
    bool grid = false;
    bool bipolar = true;
    bool tiled = false;
    bool clockAxis = false; // Graphic, Clock time
};

// How a stored text is read and written.
enum class SettingForm
{
    Integer32, // " 12632256": a blank (or "-") and decimal digits
    Integer16,
    Mark, // "TRUE" / "FALSE"
    Text  // unchanged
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
    ClockAxisMark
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

// The same keys in the order saving writes them (Scaling interleaved: Min1, Max1, ...).
std::vector<SettingKey> SettingKeysInSaveOrder();

// The per-user settings: an INI file of sections and keys holding texts.
class SettingsStore
{
public:
    struct LoadResult
    {
        bool complete = true;
        QString failedKey; // "Section/Key" of the text that stopped loading
    };

    // The user's file, $XDG_CONFIG_HOME/Orvant/GraphicTool.ini.
    SettingsStore();
    // Any file, e.g. one in a temporary folder.
    explicit SettingsStore(QString filePath);

    QString fileName() const { return m_filePath; }

    // Reads every key into state and marks. A text that cannot be converted ends loading
    // there: what was read before stays, that key and the later ones keep their old values.
    // An interval outside kMinSampleInterval..kMaxSampleInterval is read as the nearest
    // limit.
    LoadResult load(AppState& state, GraphMarks& marks) const;

    struct SaveResult
    {
        bool written = false;            // every key is in the file as given
        bool replacedUnreadable = false; // the file held something the reader refused
        // Tests like the plain bool it once was.
        operator bool() const { return written; } // NOLINT(google-explicit-constructor)
    };

    // Writes every key. The file's keys not in the table stay; a hand-edited file's
    // comments do not.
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
    bool holds(const std::vector<SettingKey>& keys, const AppState& state,
               const GraphMarks& marks) const;

    QString m_filePath;
    mutable std::optional<FileStamp> m_unreadableStamp; // the file as last read, unparsable
};

} // namespace orvant
