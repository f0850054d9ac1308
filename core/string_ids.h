#pragma once

// The string-table ids that code asks for by name (ResText(text::kDdeError)); the texts
// themselves live in the string table and its translations.
namespace orvant::text {

inline constexpr int kAppTitle = 101; // "Orvant Graphic Tool"
inline constexpr int kFileMenu = 104;
inline constexpr int kFileExit = 105;
inline constexpr int kGraphicMenu = 106;
inline constexpr int kScaling = 107;
inline constexpr int kGrid = 108;
inline constexpr int kBipolar = 109;
inline constexpr int kGraphStart = 110;
inline constexpr int kGraphStop = 111;
inline constexpr int kAbsoluteMinMax = 112;
inline constexpr int kNoMinMax = 113;
inline constexpr int kScrollMinMax = 114;
inline constexpr int kGraphClear = 115;
inline constexpr int kConnection = 117;
inline constexpr int kWrite = 118;
inline constexpr int kDdeStart = 119;
inline constexpr int kDdeStop = 120;
inline constexpr int kOptionsMenu = 121;
inline constexpr int kColors = 122;
inline constexpr int kGraphOptions = 123;
inline constexpr int kSave = 124;
inline constexpr int kHelpMenu = 125;
inline constexpr int kHelpContents = 126;
inline constexpr int kAbout = 127;
inline constexpr int kExitButton = 128;
inline constexpr int kAboutTitle = 131;
inline constexpr int kVersionPrefix = 134; // "Orvant Graphic Tool - Version "
inline constexpr int kCancel = 136;
inline constexpr int kConnectionTitle = 138; // "DDE Connection"
inline constexpr int kHelpButton = 139;      // "&Help"
inline constexpr int kTestButton = 140;      // "T&est"
inline constexpr int kEnableColumn = 141;    // "en&able"
inline constexpr int kValuesColumn = 142;    // "DDE-Values"
inline constexpr int kWriteTitle = 146;
inline constexpr int kReadButton = 147;        // "&Read"
inline constexpr int kCloseButton = 148;       // "Close"
inline constexpr int kWriteButton = 149;       // "&Write"
inline constexpr int kWriteFrame = 150;        // "Write"
inline constexpr int kCurrentValue = 151;      // "Current Value"
inline constexpr int kNewValue = 152;          // "&New Value"
inline constexpr int kVariableColumn = 153;    // "Variable"
inline constexpr int kColorsTitle = 154;       // "Options - Colors"
inline constexpr int kColorColumn = 155;       // "Color"
inline constexpr int kBackgroundColor = 156;   // "Background Color:"
inline constexpr int kExample = 157;           // "Example"
inline constexpr int kGraphOptionsTitle = 158; // "Options - Graphic"
inline constexpr int kIntervalLabel = 159;
inline constexpr int kPointsLabel = 160;
inline constexpr int kMilliseconds = 161; // "ms"
inline constexpr int kScalingTitle = 162; // "Scaling for Graphic"
inline constexpr int kSetToObserved = 163;
inline constexpr int kMaxColumn = 164;    // "M&ax-Value"
inline constexpr int kMinColumn = 165;    // "M&in-Value"
inline constexpr int kNoConnection = 166; // "No DDE conncetion"
inline constexpr int kErrorTitle = 167;   // "Graphic Tool - Error message"
inline constexpr int kServerNameTooLong = 168;
inline constexpr int kReadError = 169;   // "DDE Read-Error!"
inline constexpr int kWriteError = 170;  // "DDE Write-Error!"
inline constexpr int kDdeError = 171;    // "DDE-Error!"
inline constexpr int kErrorNumber = 173; // "Error number : "
inline constexpr int kNotNumeric = 174;
inline constexpr int kMinNotBelowMax = 175;
inline constexpr int kIntervalAtLeast = 177;
inline constexpr int kIntervalAtMost = 178;
inline constexpr int kPointsBetween = 179;
inline constexpr int kExportData = 210;
inline constexpr int kSavePicture = 211;
inline constexpr int kFileNotWritten = 212;
inline constexpr int kMoreLikeThis = 213;
inline constexpr int kKeysUnreadable = 214;
inline constexpr int kSettingsUnreadable = 215;
inline constexpr int kSettingsTooLarge = 216;
inline constexpr int kSettingsKeptAs = 217;
inline constexpr int kPipeGaveNoReader = 218;
inline constexpr int kReaderTookTooLong = 219;
inline constexpr int kRecordingStopped = 226; // "Stopped"
inline constexpr int kLinksStopped = 227;     // "Links stopped"
inline constexpr int kSettingsSaved = 228;    // "Settings saved"
inline constexpr int kArchiveFolderMissing = 230;
inline constexpr int kArchiveReadOnly = 231;
inline constexpr int kNotAnArchive = 232;
inline constexpr int kArchiveRenamedAside = 233;
inline constexpr int kArchiveDiskFull = 234;
inline constexpr int kArchiveIoError = 235;
inline constexpr int kArchiveBusy = 236;
inline constexpr int kArchiveStatus = 237; // "Archive: %1 (%2 MB)"
inline constexpr int kArchiveTooNew = 238;
inline constexpr int kArchiveNotOpened = 239;
// The view of the past.
inline constexpr int kPauseCommand = 240;       // "&Pause"
inline constexpr int kLiveCommand = 241;        // "L&ive"
inline constexpr int kZoomToFitCommand = 242;   // "&Zoom to fit"
inline constexpr int kClockTimeCommand = 243;   // "Cloc&k time"
inline constexpr int kPaused = 244;             // "Paused"
inline constexpr int kBehindLive = 245;         // "%1 behind live"
inline constexpr int kNoValueAtCursor = 246;    // "no value"
inline constexpr int kCursorAt = 247;           // "Cursor: %1"
inline constexpr int kCursorsApart = 248;       // "Cursors: %1 to %2, %3 apart"
inline constexpr int kCursorDifference = 249;   // "Difference: %1"
inline constexpr int kReadingArchive = 250;     // "Reading the archive ..."
inline constexpr int kArchiveNotReadable = 251; // "The archive cannot be read: %1. ..."
inline constexpr int kExportTooLarge = 252;     // "The span shown holds more than %1 rows. ..."
// The shared historian.
inline constexpr int kHistorianOffline = 260;
inline constexpr int kHistorianBehind = 261;
inline constexpr int kHistorianLive = 262;
inline constexpr int kHistorianUnreachable = 263;
inline constexpr int kHistorianSchemaNewer = 264;
inline constexpr int kHistorianNoSchema = 265;
inline constexpr int kHistorianClockOff = 266;
inline constexpr int kHistorianUnsentDeleted = 267;
inline constexpr int kHistorianLocalFallback = 268;
inline constexpr int kHistorianRefused = 269;
// What the servers say about their items.
inline constexpr int kSetToServerRanges = 280; // "Set to the servers' ranges"
// The archive's settings and files.
inline constexpr int kKeysOutOfRange = 310;
inline constexpr int kArchiveIsFolder = 311;
inline constexpr int kArchiveDamaged = 312; // "%1 is damaged (%2)"
// The archive's faults that pass.
inline constexpr int kArchiveLockedAtStart = 320; // "Another program holds ... locked: %1. ..."
inline constexpr int kArchiveStarted = 321;       // "The archive is free; archiving started: %1"
inline constexpr int kArchiveTicksLost = 322;  // "... %1 ticks (%2 s of recording) are lost: %3."
inline constexpr int kArchiveConverting = 323; // "Converting the archive once ...: %1 ..."
inline constexpr int kArchiveConverted = 324;  // "... converted and now takes %2 MB: %1"
// Said for a few seconds in the status bar after File, Export data.
inline constexpr int kExportedRows = 338;   // "Exported %1 rows to %2"
inline constexpr int kExportedOneRow = 339; // "Exported %1 row to %2"

} // namespace orvant::text
