#pragma once

#include "core/alarm_rule.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

namespace orvant {

// What happened to a variable's alarms, as it is archived and shown: an alarm started above
// or below a limit, ended, was acknowledged, or the limits in force changed.
enum class AlarmEventKind : unsigned char
{
    High,
    Low,
    End,
    Ack,
    Limits,
};

// The word archived for the kind: "high", "low", "end", "ack", "limits".
const char* AlarmEventWord(AlarmEventKind kind);
std::optional<AlarmEventKind> AlarmEventKindOf(const QString& word);

struct AlarmEvent
{
    AlarmEventKind kind = AlarmEventKind::Limits;
    int index = 0; // the variable's index in its book
    qint64 timeMs = 0;
    qint64 alarmId = 0; // 0 for a change of limits
    std::optional<double> limit;
    std::optional<double> value;
    std::optional<double> worstValue;
    std::optional<qint64> worstTimeMs;
    AlarmLimits limits; // for Limits: the limits in force from then on
};

// One row of the alarm log.
struct AlarmEntry
{
    qint64 id = 0;
    int index = 0;
    AlarmSide side = AlarmSide::None;
    double limit = 0.0;
    qint64 startMs = 0;
    std::optional<qint64> endMs;
    double worstValue = 0.0;
    qint64 worstTimeMs = 0;
    bool acknowledged = false;

    bool active() const { return !endMs.has_value(); }
};

// The alarms of a set of variables (the window's six slots, or the items a headless recorder
// samples): one alarm rule each, the log of their alarms, and the events to archive. Alarm
// ids are unique per book and across programs that archive to one file: the start time in
// ms times kMaxVariables plus the variable's index.
class AlarmBook
{
public:
    static constexpr int kMaxVariables = 64;
    // The log keeps the newest alarms; the archive keeps them all.
    static constexpr std::size_t kMaxEntries = 10000;

    explicit AlarmBook(int count);

    int count() const { return int(m_rules.size()); }

    // New limits for a variable: a Limits event when they differ from those in force, and an
    // End when an alarm under way loses its side.
    std::vector<AlarmEvent> setLimits(int index, const AlarmLimits& limits, qint64 timeMs);
    const AlarmLimits& limits(int index) const { return m_rules.at(std::size_t(index)).limits(); }

    // One sample of a variable; no number: a gap or an outage.
    std::vector<AlarmEvent> step(int index, qint64 timeMs, std::optional<double> value);

    // The variable now stands for another item: its alarm ends and its limits are gone, both
    // archived under the item it stood for until now.
    std::vector<AlarmEvent> forget(int index, qint64 timeMs);

    // An Ack event for an alarm not yet acknowledged; nothing for an unknown one.
    std::optional<AlarmEvent> acknowledge(qint64 alarmId, qint64 timeMs);
    std::vector<AlarmEvent> acknowledgeAll(qint64 timeMs);

    const std::deque<AlarmEntry>& entries() const { return m_entries; }
    // The variable's alarm under way, if any.
    const AlarmEntry* activeEntry(int index) const;

private:
    AlarmEntry* entry(qint64 id);
    void record(const AlarmTransition& t, int index, std::vector<AlarmEvent>& events);

    std::vector<AlarmRule> m_rules;
    std::vector<qint64> m_activeIds; // per variable, 0 when none
    std::deque<AlarmEntry> m_entries;
};

} // namespace orvant
