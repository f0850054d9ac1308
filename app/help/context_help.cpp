#include "app/help/context_help.h"

#include "app/help/context_ids.h"
#include "app/help/help_files.h"
#include "app/help/help_viewer.h"
#include "core/string_table.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace orvant::help {

namespace {

bool isPlainF1(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ContextHelp::ContextHelp(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ContextHelp::~ContextHelp()
{
    delete m_viewer;
}

HelpViewer* ContextHelp::viewer() const
{
    return qobject_cast<HelpViewer*>(m_viewer.data());
}

bool ContextHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && m_viewer && watched == m_viewer->parentWidget())
        release();
    if (!isPlainF1(event))
        return false;
    const int id = contextIdForKey(watched);
    if (id == 0)
        return false;
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        closeMenus();
        showTopic(id);
    }
    return true;
}

int ContextHelp::contextIdForKey(QObject* receiver)
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        return ContextIdForMenu(*menu);
    // Keys go to the focused control; F1 posted to the application goes to whichever
    // control has the focus when it arrives.
    auto* start = qobject_cast<QWidget*>(receiver);
    if (!start)
        start = QApplication::focusWidget() ? QApplication::focusWidget()
                                            : QApplication::activeWindow();
    if (auto* bar = qobject_cast<QMenuBar*>(start); bar && bar->activeAction())
        return ContextIdOf(bar->activeAction());
    return ContextIdFor(start);
}

void ContextHelp::closeMenus()
{
    for (int open = 0; open < 8; ++open) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        popup->close();
    }
}

void ContextHelp::showTopic(int contextId)
{
    HelpViewer* shown = viewer();
    if (!shown) {
        shown = new HelpViewer(HelpDocumentFile(ShippedHelpDir(), CurrentLanguage()));
        m_viewer = shown;
    }
    keepUsableBeside(QApplication::activeModalWidget());
    shown->showContext(contextId);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// A modal dialog blocks every window but its own; the viewer opened from it becomes one
// of its windows so the user can read, scroll and search while the dialog stays open.
void ContextHelp::keepUsableBeside(QWidget* modal)
{
    if (!modal || modal == m_viewer || m_viewer->parentWidget() == modal)
        return;
    moveViewerTo(modal);
}

// The dialog is going away; the viewer stays open on its own.
void ContextHelp::release()
{
    moveViewerTo(nullptr);
}

// A new parent, in the same place and as visible as before.
void ContextHelp::moveViewerTo(QWidget* parent)
{
    const QRect place = m_viewer->geometry();
    const bool shown = m_viewer->isVisible();
    m_viewer->setParent(parent, Qt::Window);
    m_viewer->setGeometry(place);
    if (shown)
        m_viewer->show();
}

void PostHelpKey()
{
    QObject* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    PostHelpKeyTo(target ? target : qApp);
}

void PostHelpKeyTo(QObject* target)
{
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

} // namespace orvant::help
