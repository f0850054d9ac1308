#pragma once

#include "core/value.h"

#include <QString>

#include <array>
#include <cstdint>

namespace orvant {

inline constexpr int kVariableCount = 6;

enum class EnabledState : std::int16_t { Off = 0, On = 1, LinkFailed = 2 };

// One of the six monitored variables. Slots are numbered 1..6 wherever the user or the
// settings see them; AppState::slot(i) takes that number.
struct VariableSlot
{
    QString itemName; // empty: the slot holds no variable
    EnabledState enabled = EnabledState::Off;
    bool linkFailed = false;
    bool serverLost = false; // its open link ended with the server; the value is stale
    Value value = Value::fromDouble(0);
    Value observedMax = Value::fromDouble(0);
    Value observedMin = Value::fromDouble(0);
    float scaleMin = 0.0F;
    float scaleMax = 0.0F;
    bool dynamicScale = false;
    std::uint32_t color = 0;
};

// The state of the saved connection as LoadSettings found it; decides at start-up and
// in AutoScale whether a variable is new.
struct SavedConnection
{
    QString topic;
    std::array<QString, kVariableCount> items;
    std::array<QString, kVariableCount> minTexts;
    std::array<QString, kVariableCount> maxTexts;
};

// The [Archive] settings: where every sample is archived and how much of the past stays.
struct ArchiveSettings
{
    QString file; // empty: the default path in the user's data folder
    int days = 30;
    int maxMB = 1024;
};

// The application state, owned by the main window and passed by reference to the
// collaborators that read or write it.
struct AppState
{
    std::array<VariableSlot, kVariableCount> vars;

    QString serverName;
    QString topicName;
    bool recording = false;
    bool noConnection = true;
    bool linksStopped = false; // DDE Stop closed the value links; a returning server leaves them
    int warmUpTicks = 0;
    int sampleInterval = 1000;
    int pointsPerVariable = 200;
    std::uint32_t backgroundColor = 0xC0C0C0;
    int selectedVariable = 0;
    int activeCount = 0;
    std::array<int, kVariableCount + 1> activeList{}; // positions 1..activeCount are read
    int dialogResult = 0;

    SavedConnection saved;
    ArchiveSettings archive;

    VariableSlot& slot(int index) { return vars.at(static_cast<std::size_t>(index - 1)); }
    const VariableSlot& slot(int index) const
    {
        return vars.at(static_cast<std::size_t>(index - 1));
    }
};

} // namespace orvant
