#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace orvant::help {

class HelpViewer;

// Context help for the whole application: F1 opens the help viewer at the context id of
// the highlighted command of an open menu, else of the focused control, else of the
// nearest window around it that has one. One viewer at a time, raised when asked again.
class ContextHelp : public QObject
{
    Q_OBJECT
public:
    // Watches the keys of every window of the application while it lives.
    explicit ContextHelp(QObject* parent = nullptr);
    ~ContextHelp() override;

    // Opens (or raises) the viewer at the topic of a context id.
    void showTopic(int contextId);

    // The open viewer, null while none is open.
    HelpViewer* viewer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int contextIdForKey(QObject* receiver);
    static void closeMenus();
    void keepUsableBeside(QWidget* modal);
    void release();
    void moveViewerTo(QWidget* parent);

    // Held as a plain widget: events reach the filter while the viewer is being destroyed.
    QPointer<QWidget> m_viewer;
};

// Sends the help key F1 to the application without waiting for it, as Help, Contents and
// the dialogs' Help buttons do: to the control that has the focus, which decides the topic.
void PostHelpKey();
// The same to one object, whose topic F1 then opens.
void PostHelpKeyTo(QObject* target);

} // namespace orvant::help
