#include "app/dialogs/dialog_conventions.h"

#include "app/help/context_help.h"
#include "app/help/context_ids.h"
#include "app/main_window_ui.h"
#include "app/widgets/select_all_text.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <utility>

namespace orvant {

namespace {

constexpr const char* kTagProperty = "tag";

// Runs SelectAllText when the box receives the focus. A click that brings the focus goes
// on to place the cursor, which drops the selection: it is made again when that click
// ends, unless the user dragged over part of the text meanwhile. The focus coming back
// from a completion list is no new entry into the box and selects nothing.
class SelectOnFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::PopupFocusReason)
                break;
            SelectAllText();
            m_clickedIn = reason == Qt::MouseFocusReason;
            break;
        }
        case QEvent::MouseButtonRelease:
            if (std::exchange(m_clickedIn, false)) {
                auto* edit = static_cast<QLineEdit*>(watched);
                if (!edit->hasSelectedText())
                    edit->selectAll();
            }
            break;
        case QEvent::FocusOut:
            m_clickedIn = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_clickedIn = false;
};

} // namespace

QPoint ChartAreaTopLeft(const QMainWindow& window, const MainWindowUi& ui)
{
    const QRect outer = window.frameGeometry();
    const QSize client = ui.client->size();
    return {outer.left() + outer.width() - client.width() + ui.infoPanel->width(),
            outer.top() + outer.height() - client.height() + ui.topPanel->height()};
}

void setHelpContextId(QWidget* widget, int contextId)
{
    widget->setProperty(help::kContextIdProperty, contextId);
}

int helpContextId(const QWidget* widget)
{
    return help::ContextIdOf(widget);
}

void tagAsCancel(QPushButton* button)
{
    button->setProperty(kTagProperty, QStringLiteral("Cancel"));
}

bool isTaggedCancel(const QWidget* widget)
{
    return widget && widget->property(kTagProperty).toString() == QLatin1String("Cancel");
}

DialogButtons makeDialogButtons(QDialog& dialog, int helpContext)
{
    DialogButtons b;
    b.ok = new QPushButton(QStringLiteral("OK"), &dialog);
    b.ok->setObjectName(QStringLiteral("okButton"));
    b.ok->setDefault(true);
    b.cancel = new QPushButton(ResText(text::kCancel), &dialog);
    b.cancel->setObjectName(QStringLiteral("cancelButton"));
    tagAsCancel(b.cancel);
    QObject::connect(b.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    b.help = new QPushButton(ResText(text::kHelpButton), &dialog);
    b.help->setObjectName(QStringLiteral("helpButton"));
    setHelpContextId(b.help, helpContext);
    QObject::connect(b.help, &QPushButton::clicked, b.help,
                     [button = b.help] { sendHelpKey(button); });
    return b;
}

void sendHelpKey(QWidget* helpButton)
{
    // The button holds the focus, so help opens at its dialog's topic whatever had the
    // focus before; posted, so the click handler returns first.
    helpButton->setFocus(Qt::OtherFocusReason);
    help::PostHelpKeyTo(helpButton);
}

void selectAllOnFocus(QLineEdit* edit)
{
    edit->installEventFilter(new SelectOnFocus(edit));
}

void giveFocusBack(QLineEdit* edit)
{
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

} // namespace orvant
