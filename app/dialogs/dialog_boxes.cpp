/*
 * Converts between the dialogs' box values and Qt check boxes, and puts program text into
 * length-limited fields. setItemBox() writes value and enabled state together, and itemBox() reads
 * the same pair back.
 */
#include "app/dialogs/dialog_boxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace orvant {

void setBoxValue(QCheckBox* box, BoxValue value)
{
    if (value == BoxValue::Grayed) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        return;
    }
    box->setCheckState(value == BoxValue::Checked ? Qt::Checked : Qt::Unchecked);
    box->setTristate(false);
}

void setItemBox(QCheckBox* box, ItemBox value)
{
    setBoxValue(box, value.value);
    box->setEnabled(value.enabled);
}

ItemBox itemBox(const QCheckBox* box)
{
    const Qt::CheckState s = box->checkState();
    const BoxValue value = s == Qt::PartiallyChecked ? BoxValue::Grayed
                           : s == Qt::Checked        ? BoxValue::Checked
                                                     : BoxValue::Unchecked;
    return {value, box->isEnabled()};
}

// Needed once per box: a box left tristate would return to gray as the user keeps clicking.
void keepTristateWhileGrayed(QCheckBox* box)
{
    QObject::connect(box, &QCheckBox::stateChanged, box, [box](int state) {
        if (state != Qt::PartiallyChecked)
            box->setTristate(false);
    });
}

void setFullText(QLineEdit* edit, const QString& text)
{
    // Raised first because setText() cuts at the limit: a 40-character name turns 32 into 40.
    if (text.size() > edit->maxLength())
        edit->setMaxLength(static_cast<int>(text.size()));
    edit->setText(text);
}

} // namespace orvant
