/*
 * Builds a row of sunken labels and keeps their texts up to date. A one-second timer rewrites the
 * date and the time, while setters fill the other panels. The run panel has two sources:
 * setRunText stores a lasting text in m_runText, and showNote covers it until m_noteTimer runs
 * out, when showRunPanel brings the stored text back. An empty view or historian text hides its
 * panel.
 */
#include "app/widgets/status_panels.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>

namespace orvant {

namespace {

// The locale's long time format without its time zone: the short one drops the seconds in
// most languages (German "04:58", US English "4:58 AM"), and a clock that ticks every second
// should show them.
QString clockFormat(const QLocale& locale)
{
    QString format;
    bool quoted = false;
    // A t stands for the zone unless it is inside quoted text. "HH:mm:ss t" loses its t here and
    // the space left over when trimmed, giving "HH:mm:ss".
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == u'\'')
            quoted = !quoted;
        if (c != u't' || quoted)
            format += c;
    }
    return format.trimmed(); // the zone stands at one end
}

} // namespace

StatusPanels::StatusPanels(QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i + 1));
        row->addWidget(panel, i == 1 ? 1 : 0);
        m_panels.at(i) = panel;
        // The run and view panels are created within the loop so that they stand right after the
        // second panel, which takes the stretch, and before the third.
        if (i == 1) {
            m_runPanel = new QLabel(this);
            m_runPanel->setFrameShape(QFrame::Panel);
            m_runPanel->setFrameShadow(QFrame::Sunken);
            m_runPanel->setObjectName(QStringLiteral("runStatePanel"));
            row->addWidget(m_runPanel);
            m_viewPanel = new QLabel(this);
            m_viewPanel->setFrameShape(QFrame::Panel);
            m_viewPanel->setFrameShadow(QFrame::Sunken);
            m_viewPanel->setObjectName(QStringLiteral("viewStatePanel"));
            m_viewPanel->hide();
            row->addWidget(m_viewPanel);
        }
    }
    m_archivePanel = new QLabel(this);
    m_archivePanel->setFrameShape(QFrame::Panel);
    m_archivePanel->setFrameShadow(QFrame::Sunken);
    m_archivePanel->setObjectName(QStringLiteral("archivePanel"));
    // A long path is cut off rather than widening the window's minimum.
    m_archivePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_archivePanel->hide();
    row->addWidget(m_archivePanel, 1);
    m_historianPanel = new QLabel(this);
    m_historianPanel->setFrameShape(QFrame::Panel);
    m_historianPanel->setFrameShadow(QFrame::Sunken);
    m_historianPanel->setObjectName(QStringLiteral("historianPanel"));
    m_historianPanel->hide();
    row->addWidget(m_historianPanel);
    m_runPanel->hide();
    m_noteTimer.setSingleShot(true);
    connect(&m_noteTimer, &QTimer::timeout, this, &StatusPanels::showRunPanel);
    // Filled at once, as the timer's first tick comes a second later.
    refreshClock();
    connect(&m_clock, &QTimer::timeout, this, &StatusPanels::refreshClock);
    m_clock.start(1000);
}

// Panels are numbered from 1; a number out of range makes at() throw.
QString StatusPanels::panelText(int panel) const
{
    return m_panels.at(static_cast<std::size_t>(panel - 1))->text();
}

void StatusPanels::setPanelText(int panel, const QString& text)
{
    m_panels.at(static_cast<std::size_t>(panel - 1))->setText(text);
}

// Unlike the view and historian panels, this one is shown even for an empty text.
void StatusPanels::setArchiveText(const QString& text, const QString& path)
{
    m_archivePanel->setText(text);
    m_archivePanel->setToolTip(path);
    m_archivePanel->show();
}

QString StatusPanels::archiveText() const
{
    return m_archivePanel->text();
}

void StatusPanels::setHistorianText(const QString& text)
{
    m_historianPanel->setText(text);
    m_historianPanel->setVisible(!text.isEmpty());
}

QString StatusPanels::historianText() const
{
    return m_historianPanel->text();
}

void StatusPanels::setViewText(const QString& text)
{
    m_viewPanel->setText(text);
    m_viewPanel->setVisible(!text.isEmpty());
}

void StatusPanels::setRunText(const QString& text)
{
    // Stored even while a note is up, so that the newest text appears when the note ends.
    m_runText = text;
    if (!m_noteTimer.isActive())
        showRunPanel();
}

// Leaves m_runText alone. A second note replaces the first and restarts the time.
void StatusPanels::showNote(const QString& text, int ms)
{
    m_runPanel->setText(text);
    m_runPanel->show();
    m_noteTimer.start(ms);
}

void StatusPanels::showRunPanel()
{
    m_runPanel->setText(m_runText);
    m_runPanel->setVisible(!m_runText.isEmpty());
}

void StatusPanels::refreshClock()
{
    // One reading serves both panels, so date and time agree around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    m_panels[0]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_panels[2]->setText(locale.toString(now.time(), clockFormat(locale)));
}

} // namespace orvant
