#pragma once

#include "core/alarm_rule.h"
#include "core/value.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace orvant {

inline constexpr int kVariableCount = 6;

// Start-up defaults, before the settings are loaded. Colours are 0x00BBGGRR.
inline constexpr std::array<std::uint32_t, kVariableCount> kDefaultColors{
    0xFF0000, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00};
inline constexpr std::uint32_t kDefaultBackgroundColor = 0xC0C0C0;
inline constexpr int kDefaultSampleInterval = 1000; // milliseconds
inline constexpr int kDefaultPointsPerVariable = 200;
// The chart shows 10 to 400 points per variable.
inline constexpr int kMinPointsPerVariable = 10;
inline constexpr int kMaxPointsPerVariable = 400;

// The value links: open, closed because none could be opened, or closed by DDE Stop (a
// returning server then leaves them closed).
enum class LinkRun : std::uint8_t { Off, On, Stopped };

// Whether ticks record and whether the value links are open. One setter each; whoever
// shows the state (menus, status bar) listens instead of being set beside it.
class RunState
{
public:
    bool recording() const { return m_recording; }
    LinkRun links() const { return m_links; }
    bool linksStopped() const { return m_links == LinkRun::Stopped; }

    void setRecording(bool on)
    {
        m_recording = on;
        notify();
    }
    void setLinks(LinkRun links)
    {
        m_links = links;
        notify();
    }
    void setListener(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    void notify() const
    {
        if (m_listener)
            m_listener();
    }

    bool m_recording = false;
    LinkRun m_links = LinkRun::Off;
    std::function<void()> m_listener;
};

enum class EnabledState : std::int16_t { Off = 0, On = 1, LinkFailed = 2 };

// One of the six monitored variables. Slots are numbered 1..6 wherever the user or the
// settings see them; AppState::slot(i) takes that number.
struct VariableSlot
{
    QString itemName; // empty: the slot holds no variable
    EnabledState enabled = EnabledState::Off;
    bool linkFailed = false;
    bool serverLost = false; // its open link ended with the server; the value is stale
    // As the chart draws it: a notification stores it in single precision.
    Value value = Value::fromDouble(0);
    // The number of `value` before that narrowing: what the recording keeps.
    double readNumber = 0.0;
    Value observedMax = Value::fromDouble(0);
    Value observedMin = Value::fromDouble(0);
    float scaleMin = 0.0F;
    float scaleMax = 0.0F;
    bool dynamicScale = false;
    // The alarm limits the user set; they belong to the slot's item as its scale does.
    AlarmLimits alarmLimits;
};

// The state of the saved connection as LoadSettings found it; decides at start-up and
// in AutoScale whether a variable is new.
struct SavedConnection
{
    QString topic;
    std::array<QString, kVariableCount> items;
    std::array<QString, kVariableCount> minTexts;
    std::array<QString, kVariableCount> maxTexts;
    std::array<AlarmLimits, kVariableCount> alarmLimits; // [Limits]
};

// The [Archive] settings: where every sample is archived and how much of the past stays.
struct ArchiveSettings
{
    QString file; // empty: the default path in the user's data folder
    int days = 30;
    int maxMB = 1024;
};

// [Historian]: the shared database every station forwards its archive to.
struct HistorianSettings
{
    QString server;     // a libpq connection string or URI; empty: no historian
    QString station;    // this station's name; empty: the host name
    int days = 365;     // how long the historian keeps samples
    QString readServer; // optional standby the history views read from
};

// The application state, owned by the main window and passed by reference to the
// collaborators that read or write it.
struct AppState
{
    std::array<VariableSlot, kVariableCount> vars;

    QString serverName;
    QString topicName;
    RunState run;
    bool noConnection = true;
    int warmUpTicks = 0;
    int sampleInterval = kDefaultSampleInterval;
    int selectedVariable = 0;
    int activeCount = 0;
    std::array<int, kVariableCount + 1> activeList{}; // positions 1..activeCount are read
    int dialogResult = 0;

    SavedConnection saved;
    ArchiveSettings archive;
    HistorianSettings historian;

    VariableSlot& slot(int index) { return vars.at(static_cast<std::size_t>(index - 1)); }
    const VariableSlot& slot(int index) const
    {
        return vars.at(static_cast<std::size_t>(index - 1));
    }
};

} // namespace orvant
