#pragma once

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <array>

namespace orvant {

// The status bar: panel 1 shows the date and panel 3 the time by themselves; the
// program sets the text of panel 2. Beside panel 3, the run panel says whether recording
// or the links are stopped, or for a few seconds a note (that the settings were saved).
// A last panel, after them, shows the archive.
class StatusPanels : public QFrame
{
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // The archive's place and size, with the whole path as tooltip; hidden until set.
    void setArchiveText(const QString& text, const QString& path);
    QString archiveText() const;
    // The historian's state ("Historian: live"), beside the archive; hidden while empty.
    void setHistorianText(const QString& text);
    QString historianText() const;

    QString runText() const { return m_runText; }
    void setRunText(const QString& text);
    // Shown in the run panel for `ms` milliseconds, then the run text again.
    void showNote(const QString& text, int ms);
    QString runPanelText() const { return m_runPanel->text(); }
    // Beside the run panel: a paused view and its cursors; hidden while empty.
    void setViewText(const QString& text);

private:
    void refreshClock();
    void showRunPanel();

    std::array<QLabel*, 3> m_panels{};
    QLabel* m_archivePanel = nullptr;
    QLabel* m_historianPanel = nullptr;
    QLabel* m_runPanel = nullptr;
    QLabel* m_viewPanel = nullptr;
    QString m_runText;
    QTimer m_noteTimer;
    QTimer m_clock;
};

} // namespace orvant
