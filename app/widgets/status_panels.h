#pragma once

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <array>

namespace orvant {

// The status bar: panel 1 shows the date and panel 3 the time by themselves; the
// program sets the text of panel 2. A fourth panel, after them, shows the archive.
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

private:
    void refreshClock();

    std::array<QLabel*, 3> m_panels{};
    QLabel* m_archivePanel = nullptr;
    QTimer m_clock;
};

} // namespace orvant
