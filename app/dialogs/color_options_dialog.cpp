/*
 * Lets the user pick a line colour per variable and a background colour, with an example that
 * follows each choice. The swatches hold the working copy: start() loads them from the display
 * options, a click changes one swatch and the example, and confirm() writes them all back. Until
 * then the options are not touched, so closing the dialog otherwise drops the choices. The frames
 * must be built before start(), which fills their widgets.
 */
#include "app/dialogs/color_options_dialog.h"

#include "app/dialogs/dialog_conventions.h"
#include "app/help/context_ids.h"
#include "app/widgets/color_example.h"
#include "app/widgets/color_swatch.h"
#include "app/widgets/indexed_name.h"
#include "core/number_helpers.h"
#include "core/string_ids.h"
#include "core/string_table.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QVBoxLayout>

namespace orvant {

namespace {

// The parent given here owns the box, and the object name lets it be found or styled from outside.
QGroupBox* frame(QWidget* parent, const QString& caption, const char* name)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

ColorOptionsDialog::ColorOptionsDialog(AppState& state, DisplayOptions& options, QWidget* parent)
    : QDialog(parent), m_state(state), m_options(options)
{
    setObjectName(QStringLiteral("colorOptionsDialog"));
    setHelpContextId(this, help::kColorsDialogId);
    auto* page = new QGridLayout(this);
    page->addWidget(buildVariableFrames(), 0, 0);
    page->addWidget(buildBackgroundAndExample(), 0, 1);
    page->addWidget(buildButtons(), 0, 2);
    // Keeps the dialog at the size its layout asks for, so it cannot be resized by hand.
    page->setSizeConstraint(QLayout::SetFixedSize);
    start();
}

// "Variable" and "Color" side by side, one row per variable.
QWidget* ColorOptionsDialog::buildVariableFrames()
{
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    QGroupBox* names = frame(panel, ResText(text::kVariableColumn), "varNameFrame");
    QGroupBox* colors = frame(panel, ResText(text::kColorColumn), "colorFrame");
    auto* nameRows = new QVBoxLayout(names);
    auto* colorRows = new QVBoxLayout(colors);
    for (int i = 1; i <= kVariableCount; ++i) {
        auto* swatch = new ColorSwatch(colors);
        swatch->setObjectName(indexed("colorLabels", i));
        // The slot number is captured by value. A reference to the loop variable would dangle by
        // the time of a click.
        connect(swatch, &ColorSwatch::clicked, this, [this, i] { chooseLineColor(i); });
        m_colorLabels.at(i) = swatch;
        colorRows->addWidget(swatch);
        auto* name = new QLabel(names);
        name->setObjectName(indexed("varNameLabels", i));
        // Names and swatches sit in two separate layouts, so equal heights are what keeps each
        // name level with its colour.
        name->setFixedHeight(swatch->sizeHint().height());
        m_varNameLabels.at(i) = name;
        nameRows->addWidget(name);
    }
    row->addWidget(names);
    row->addWidget(colors);
    return panel;
}

QWidget* ColorOptionsDialog::buildBackgroundAndExample()
{
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    QGroupBox* back = frame(panel, ResText(text::kBackgroundColor), "backColorFrame");
    m_backColorLabel = new ColorSwatch(back);
    m_backColorLabel->setObjectName(QStringLiteral("backColorLabel"));
    connect(m_backColorLabel, &ColorSwatch::clicked, this, &ColorOptionsDialog::chooseBackColor);
    (new QVBoxLayout(back))->addWidget(m_backColorLabel);
    QGroupBox* example = frame(panel, ResText(text::kExample), "colExampleFrame");
    m_colExample = new ColorExample(example);
    m_colExample->setObjectName(QStringLiteral("colExample"));
    (new QVBoxLayout(example))->addWidget(m_colExample);
    column->addWidget(back);
    // The stretch gives the example the spare height, while the background frame keeps to what it
    // needs.
    column->addWidget(example, 1);
    return panel;
}

QWidget* ColorOptionsDialog::buildButtons()
{
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    const DialogButtons b = makeDialogButtons(*this, help::kColorsDialogId);
    connect(b.ok, &QPushButton::clicked, this, &ColorOptionsDialog::confirm);
    for (QPushButton* button : {b.ok, b.cancel, b.help}) {
        // The buttons were made for the dialog, so they are moved to the panel that lays them out.
        button->setParent(panel);
        column->addWidget(button);
    }
    // Takes up the space below, which keeps the buttons together at the top.
    column->addStretch();
    return panel;
}

void ColorOptionsDialog::start()
{
    setWindowTitle(ResText(text::kColorsTitle));
    for (int i = 1; i <= kVariableCount; ++i) {
        m_varNameLabels.at(i)->setText(ShortItemName(m_state.slot(i).itemName));
        // Swatch and example get the same colour here and again after each choice, so the example
        // matches what OK would store.
        m_colorLabels.at(i)->setColor(m_options.lineColor(i));
        m_colExample->setLineColor(i, m_options.lineColor(i));
    }
    m_backColorLabel->setColor(m_options.backColor());
    m_colExample->setBackColor(m_options.backColor());
    // Marks the dialog as not confirmed; confirm() sets 1.
    m_state.dialogResult = -1;
}

void ColorOptionsDialog::chooseLineColor(int index)
{
    // The example is repainted only after a real choice. The colour is taken from the swatch,
    // which chooseColor() has updated by then.
    if (chooseColor(m_colorLabels.at(index)))
        m_colExample->setLineColor(index, m_colorLabels.at(index)->color());
}

void ColorOptionsDialog::chooseBackColor()
{
    if (chooseColor(m_backColorLabel))
        m_colExample->setBackColor(m_backColorLabel->color());
}

// Opens the platform's colour selection on the swatch's colour; true when a colour was
// chosen. Cancelling keeps the swatch as it was.
bool ColorOptionsDialog::chooseColor(ColorSwatch* swatch)
{
    QColorDialog selection(toQColor(swatch->color(), swatch->palette()), this);
    selection.setObjectName(QStringLiteral("colorSelection"));
    // Both tests are needed for a usable colour: the selection was accepted, and it holds a valid
    // colour. Otherwise the swatch is left alone and the callers skip the example.
    if (selection.exec() != QDialog::Accepted || !selection.selectedColor().isValid())
        return false;
    // Converted back to the swatch's own number form, the one confirm() collects.
    swatch->setColor(fromQColor(selection.selectedColor()));
    return true;
}

void ColorOptionsDialog::confirm()
{
    // The swatches count from 1 and the array from 0, so the colour of variable 6 goes to element
    // 5.
    std::array<std::uint32_t, kVariableCount> lines{};
    for (int i = 1; i <= kVariableCount; ++i)
        lines.at(static_cast<std::size_t>(i - 1)) = m_colorLabels.at(i)->color();
    m_state.dialogResult = 1;
    // Background and lines are handed over in one call, whether or not they were changed.
    m_options.setColors(m_backColorLabel->color(), lines);
    accept();
}

} // namespace orvant
