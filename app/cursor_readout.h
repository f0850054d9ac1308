#pragma once

#include "app/history_view.h"

#include <QObject>
#include <array>
#include <optional>

namespace orvant {

class InfoPanel;
class LumoChart;
struct MainWindowUi;

// What the chart's cursors read. While cursor 0 is set, each value label shows its
// variable's value at the cursor's time, or "no value" where nothing was recorded then, a
// gap or an outage; without it the labels show the link's values again. With both cursors
// the info panel shows the selected variable's difference, cursor 1 minus cursor 0. Values
// take the unit and decimals the item had at their time. Only what is shown changes: the
// links and the recording go on underneath.
class CursorReadout : public QObject
{
    Q_OBJECT
public:
    CursorReadout(LumoChart& chart, HistoryView& history, const recording::RecordingModel& model,
                  InfoPanel& info, MainWindowUi& ui, QObject* parent = nullptr);

    // Reads both cursors again: the slots' series changed.
    void refresh();

private:
    void onCursorsChanged();
    void read(int cursor);
    void take(int cursor, quint64 request, const HistoryView::ReadingsAt& readings);
    void show();
    void showValues();
    void showDifferences();

    LumoChart& m_chart;
    HistoryView& m_history;
    const recording::RecordingModel& m_model;
    InfoPanel& m_info;
    MainWindowUi& m_ui;
    // Per cursor, what was read at its time; none while unset or being read.
    std::array<std::optional<HistoryView::ReadingsAt>, 2> m_read;
    // Per cursor, the time last read at.
    std::array<std::optional<qint64>, 2> m_times;
    // Per cursor, the number of the newest read, so that an older answer is dropped.
    std::array<quint64, 2> m_requests{};
};

} // namespace orvant
