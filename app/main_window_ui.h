/*
 * Gathers raw pointers to the main window's menus, actions and controls in two plain structs, so
 * that other code reaches a control directly instead of searching the widget tree. The structs
 * have no destructor and delete nothing, so discarding one leaves the controls alone. The pointers
 * start as null and can be used only after buildMainWindowUi has filled them.
 */
#pragma once

#include "core/app_state.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <array>

namespace orvant {

// Declared only, since the structs hold pointers; code that calls one of these widgets includes
// its own header, as run_state_view.cpp does for StatusPanels.
class BarGraph;
class ColorSample;
class LumoChart;
class StatusPanels;
namespace dde {
class LinkHub;
class LinkedLabel;
} // namespace dde

// Element 0 is spare so that a variable's number is its index: valueLabels.at(3) belongs to
// variable 3. Loop from 1 to kVariableCount, as a range-for would also visit element 0.
template <typename T> using PerVariable = std::array<T*, kVariableCount + 1>; // index 1..6

// The main window's menu items, by their design names.
struct MainMenus
{
    QMenu* fileMenu = nullptr;
    QMenu* graphicMenu = nullptr;
    QMenu* ddeMenu = nullptr;
    QMenu* optionsMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* exitAction = nullptr;
    QAction* scaleAction = nullptr;
    QAction* alarmLimitsAction = nullptr;
    QAction* alarmLogAction = nullptr;
    QAction* gridAction = nullptr;
    QAction* bipolarAction = nullptr;
    QAction* tiledAction = nullptr;
    QAction* graphStartAction = nullptr;
    QAction* graphStopAction = nullptr;
    QAction* graphClearAction = nullptr;
    QAction* noMinMaxAction = nullptr;
    QAction* absoluteMinMaxAction = nullptr;
    QAction* scrollMinMaxAction = nullptr;
    QAction* connectionAction = nullptr;
    QAction* writeAction = nullptr;
    QAction* ddeStartAction = nullptr;
    QAction* ddeStopAction = nullptr;
    QAction* colorsAction = nullptr;
    QAction* graphOptionsAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* helpContentsAction = nullptr;
    QAction* aboutAction = nullptr;
};

// Every control of the main window, by its design name. Built by buildMainWindowUi;
// the collaborators reach the controls through this struct.
struct MainWindowUi
{
    QWidget* client = nullptr; // the client area, laid out in twips
    MainMenus menus;

    QFrame* topPanel = nullptr;
    PerVariable<QGroupBox> variableFrames{};
    PerVariable<QCheckBox> showLineBoxes{};
    PerVariable<ColorSample> lineSamples{};
    PerVariable<dde::LinkedLabel> valueLabels{};

    QFrame* infoPanel = nullptr;
    BarGraph* infoBar = nullptr;
    QLabel* infoMaxLabel = nullptr;
    QLabel* infoMinLabel = nullptr;
    QLabel* infoNameLabel = nullptr;
    QLabel* infoDifferenceLabel = nullptr; // shown only with two cursors
    QFrame* selectPanel = nullptr;
    QPushButton* selectPreviousButton = nullptr;
    QPushButton* selectNextButton = nullptr;
    QGroupBox* optionsFrame = nullptr;
    QCheckBox* bipolarBox = nullptr;
    QCheckBox* tiledBox = nullptr;
    QFrame* exitPanel = nullptr;
    QPushButton* exitButton = nullptr;

    LumoChart* chart = nullptr;
    StatusPanels* statusBar = nullptr;
    // Its text brings the server's exit word, on which VariableLinks closes the window.
    dde::LinkedLabel* handshakeLabel = nullptr;
};

} // namespace orvant
