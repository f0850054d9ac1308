#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class QMainWindow;

namespace orvant {

struct MainWindowUi;

// The about box: the logo, the version line of this build and a notice; OK closes it by
// Enter and by Esc alike. The about box has no help topic.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_versionLabel; }
    QPushButton* okButton() const { return m_okButton; }

private:
    QLabel* m_versionLabel = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Opens a new about box with its top-left corner at the top-left corner of the main
// window's chart area, as the other dialogs are placed, and waits until it is closed.
void ShowAboutBox(QMainWindow& mainWindow, const MainWindowUi& ui);

} // namespace orvant
