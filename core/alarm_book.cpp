/*
 * Runs one AlarmRule per variable and turns the transitions it reports into log entries and events
 * to archive. Samples and new limits enter through step and setLimits; record then files each
 * transition, opening an entry at a start and closing it at an end. m_activeIds links the two,
 * holding the id of the variable's open alarm or 0. Acknowledging touches only the log, so the
 * rule carries on as before. Variable indexes run from 0, and one outside the book throws from
 * at().
 */
#include "core/alarm_book.h"

#include <algorithm>
#include <array>

namespace orvant {

namespace {

// Indexed by the AlarmEventKind value, so the order must match the enum.
constexpr std::array<const char*, 5> kWords{"high", "low", "end", "ack", "limits"};

AlarmEvent limitsEvent(int index, qint64 timeMs, const AlarmLimits& limits)
{
    AlarmEvent e;
    e.kind = AlarmEventKind::Limits;
    e.index = index;
    e.timeMs = timeMs;
    e.limits = limits;
    return e;
}

} // namespace

const char* AlarmEventWord(AlarmEventKind kind)
{
    return kWords.at(std::size_t(kind));
}

std::optional<AlarmEventKind> AlarmEventKindOf(const QString& word)
{
    for (std::size_t i = 0; i < kWords.size(); ++i)
        if (word == QLatin1String(kWords.at(i)))
            return AlarmEventKind(i);
    return std::nullopt;
}

// m_activeIds takes its size from m_rules, which is declared first and so is already built.
AlarmBook::AlarmBook(int count)
    : m_rules(std::size_t(std::clamp(count, 0, kMaxVariables))), m_activeIds(m_rules.size(), 0)
{
}

std::vector<AlarmEvent> AlarmBook::setLimits(int index, const AlarmLimits& limits, qint64 timeMs)
{
    std::vector<AlarmEvent> events;
    AlarmRule& rule = m_rules.at(std::size_t(index));
    // Sanitizing comes before the comparison because NaN never equals itself: an unusable limit
    // would otherwise count as a change on each call.
    const AlarmLimits next = SanitizedAlarmLimits(limits);
    if (next == rule.limits())
        return events;
    // The End of a removed side goes out ahead of the Limits event.
    for (const AlarmTransition& t : rule.setLimits(next, timeMs))
        record(t, index, events);
    events.push_back(limitsEvent(index, timeMs, next));
    return events;
}

std::vector<AlarmEvent> AlarmBook::step(int index, qint64 timeMs, std::optional<double> value)
{
    std::vector<AlarmEvent> events;
    AlarmRule& rule = m_rules.at(std::size_t(index));
    if (!rule.limits().hasAny())
        return events;
    for (const AlarmTransition& t : rule.step(timeMs, value))
        record(t, index, events);
    // Recording comes first, so a start in this sample already has its entry here, while an end
    // has set the id to 0, which finds none.
    if (AlarmEntry* e = entry(m_activeIds.at(std::size_t(index))); e && value) {
        const bool worse = e->side == AlarmSide::High ? *value > e->worstValue
                                                      : *value < e->worstValue;
        if (worse) {
            e->worstValue = *value;
            e->worstTimeMs = timeMs;
        }
    }
    return events;
}

std::vector<AlarmEvent> AlarmBook::forget(int index, qint64 timeMs)
{
    return setLimits(index, AlarmLimits{}, timeMs);
}

std::optional<AlarmEvent> AlarmBook::acknowledge(qint64 alarmId, qint64 timeMs)
{
    AlarmEntry* e = entry(alarmId);
    if (!e || e->acknowledged)
        return std::nullopt;
    e->acknowledged = true;
    AlarmEvent ack;
    ack.kind = AlarmEventKind::Ack;
    ack.index = e->index;
    ack.timeMs = timeMs;
    ack.alarmId = alarmId;
    ack.limit = e->limit;
    ack.worstValue = e->worstValue;
    ack.worstTimeMs = e->worstTimeMs;
    return ack;
}

std::vector<AlarmEvent> AlarmBook::acknowledgeAll(qint64 timeMs)
{
    std::vector<AlarmEvent> events;
    // acknowledge only sets a flag in place, so the deque can be walked meanwhile.
    for (const AlarmEntry& e : m_entries)
        if (!e.acknowledged)
            events.push_back(*acknowledge(e.id, timeMs));
    return events;
}

const AlarmEntry* AlarmBook::activeEntry(int index) const
{
    const qint64 id = m_activeIds.at(std::size_t(index));
    const auto it = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                 [id](const AlarmEntry& e) { return e.id == id; });
    return id != 0 && it != m_entries.rend() ? &*it : nullptr;
}

AlarmEntry* AlarmBook::entry(qint64 id)
{
    if (id == 0)
        return nullptr;
    // The newest first: the one asked for is nearly always recent.
    const auto it = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                 [id](const AlarmEntry& e) { return e.id == id; });
    return it != m_entries.rend() ? &*it : nullptr;
}

void AlarmBook::record(const AlarmTransition& t, int index, std::vector<AlarmEvent>& events)
{
    AlarmEvent e;
    e.index = index;
    e.timeMs = t.timeMs;
    e.limit = t.limit;
    e.value = t.value;
    e.worstValue = t.worstValue;
    e.worstTimeMs = t.worstTimeMs;
    qint64& activeId = m_activeIds.at(std::size_t(index));
    if (t.kind == AlarmTransition::Kind::Start) {
        e.kind = t.side == AlarmSide::High ? AlarmEventKind::High : AlarmEventKind::Low;
        // An index below 64 fits beside the time: a start at 1000 ms for index 3 gives 1000 * 64 +
        // 3 = 64003.
        activeId = t.timeMs * kMaxVariables + index;
        e.alarmId = activeId;
        m_entries.push_back({activeId, index, t.side, t.limit, t.timeMs, std::nullopt,
                             t.worstValue, t.worstTimeMs, false});
        // The oldest entry goes even if its alarm is still open; the End then finds no entry and
        // keeps the worst value from the transition.
        if (m_entries.size() > kMaxEntries)
            m_entries.pop_front();
    } else {
        e.kind = AlarmEventKind::End;
        e.alarmId = activeId;
        if (AlarmEntry* open = entry(activeId)) {
            open->endMs = t.timeMs;
            open->limit = t.limit;
            e.worstValue = open->worstValue;
            e.worstTimeMs = open->worstTimeMs;
        }
        activeId = 0;
    }
    events.push_back(e);
}

} // namespace orvant
