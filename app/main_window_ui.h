#pragma once

#include "app/core/app_state.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <array>

namespace orvant {

class BarGraph;
class ColorSample;
class LumoChart;
class StatusPanels;
namespace dde {
class LinkHub;
class LinkedLabel;
} // namespace dde

template <typename T> using PerVariable = std::array<T*, kVariableCount + 1>; // index 1..6

// The main window's menu items, by their design names.
struct MainMenus
{
    QMenu* MnuFile = nullptr;
    QMenu* MnuGraphic = nullptr;
    QMenu* MnuDDE = nullptr;
    QMenu* MnuOption = nullptr;
    QMenu* MnuHelp = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuGraphScale = nullptr;
    QAction* mnuGraphGrid = nullptr;
    QAction* mnuGraphBipolar = nullptr;
    QAction* mnuGraphTile = nullptr;
    QAction* mnuGraphStart = nullptr;
    QAction* mnuGraphStop = nullptr;
    QAction* mnuGraphClear = nullptr;
    QAction* mnuGraphNoMinMax = nullptr;
    QAction* mnuGraphMinMaxAbs = nullptr;
    QAction* mnuGraphScrollMinMax = nullptr;
    QAction* mnuDDEConnection = nullptr;
    QAction* mnuDDEWrite = nullptr;
    QAction* mnuDDEStart = nullptr;
    QAction* mnuDDEStop = nullptr;
    QAction* mnuOptionColors = nullptr;
    QAction* mnuOptionGraph = nullptr;
    QAction* mnuOptionSave = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuAbout = nullptr;
};

// Every control of the main window, by its design name. Built by BuildMainWindowUi;
// the collaborators reach the controls through this struct.
struct MainWindowUi
{
    QWidget* client = nullptr; // the client area, laid out in twips
    MainMenus menus;

    QFrame* pnlTop = nullptr;
    PerVariable<QGroupBox> lblVarName{};
    PerVariable<QCheckBox> chkShowItem{};
    PerVariable<ColorSample> xLineColor{};
    PerVariable<dde::LinkedLabel> lblReg1{};

    QFrame* pnlLeft1 = nullptr;
    BarGraph* ggInfoColor = nullptr;
    QLabel* lblInfoMax = nullptr;
    QLabel* lblInfoMin = nullptr;
    QLabel* lblInfoVarName = nullptr;
    QFrame* pnlLeft2 = nullptr;
    QPushButton* cmdLeft = nullptr;
    QPushButton* cmdRight = nullptr;
    QGroupBox* frmOptions = nullptr;
    QCheckBox* chkBipolar = nullptr;
    QCheckBox* chkTiled = nullptr;
    QFrame* pnlClose = nullptr;
    QPushButton* cmdClose = nullptr;

    LumoChart* Graph = nullptr;
    StatusPanels* Stb = nullptr;
    dde::LinkedLabel* txtHandshake = nullptr;
};

} // namespace orvant
