/*
 * Builds a small fixed-size box with a logo, a version line and a notice, and shows it modally
 * over the main window. The constructor creates the widgets and lays them out in a grid, while
 * ShowAboutBox handles sizing, placing and running it. Nothing is returned to the caller, as the
 * box changes no state.
 */
#include "app/dialogs/about_dialog.h"

#include "app/dialogs/dialog_conventions.h"
#include "app/help/context_ids.h"
#include "app/main_window_ui.h"
#include "app/resources/app_logo.h"
#include "core/string_ids.h"
#include "core/string_table.h"
#include "core/version_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

namespace orvant {

namespace {

constexpr int kLogoSize = 64;

// The parent owns the label. Its fixed size equals the size asked of the picture, so the grid
// cannot stretch it.
QLabel* logoLabel(QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("logoLabel"));
    logo->setPixmap(AppLogo(kLogoSize));
    logo->setFixedSize(kLogoSize, kLogoSize);
    return logo;
}

QLabel* copyrightLabel(QWidget* parent)
{
    auto* notice = new QLabel(parent);
    notice->setObjectName(QStringLiteral("copyrightLabel"));
    notice->setWordWrap(true);
    // A free function has no tr() of its own, so the dialog's is named and the text is looked up
    // in the dialog's translation context.
    notice->setText(AboutDialog::tr(
        "Records up to six values of a data server on the desktop session bus and draws "
        "them as a scrolling trend chart.\n\n"
        "Press F1 in any window for help on it.\n\n"
        "This program is provided as is, without warranty of any kind."));
    return notice;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setHelpContextId(this, help::kAboutBoxId);
    setWindowTitle(ResText(text::kAboutTitle));
    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setText(
        VersionLine(ORVANT_VERSION_MAJOR, ORVANT_VERSION_MINOR, ORVANT_VERSION_PATCH));
    // font() hands out a copy, so the change takes effect only once it is set back.
    QFont bold = m_versionLabel->font();
    bold.setBold(true);
    m_versionLabel->setFont(bold);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    // Esc rejects, Enter presses the default button: both only close the box.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    // The logo spans rows 0 and 1, beside both the version line and the notice. The button sits
    // alone in row 2.
    layout->addWidget(logoLabel(this), 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_versionLabel, 0, 1);
    layout->addWidget(copyrightLabel(this), 1, 1);
    layout->addWidget(m_okButton, 2, 1, Qt::AlignRight);
    // The dialog follows its layout's size hint and the user cannot resize it. The minimum width
    // below therefore also sets how much room the wrapped notice gets.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_versionLabel->setMinimumWidth(300);
}

void ShowAboutBox(QMainWindow& mainWindow, const MainWindowUi& ui)
{
    AboutDialog box(&mainWindow);
    box.adjustSize();
    box.move(ChartAreaTopLeft(mainWindow, ui));
    box.exec();
}

} // namespace orvant
