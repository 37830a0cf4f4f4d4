// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/YesNoDialogUnit.h"

#include "dialogs/windowmanagerhints.h"
#include "panes/forms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TYesNoDialogForm::TYesNoDialogForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setFont(msSansSerif(11));
    setFixedSize(281, 147);
    askForTitleBarOnly(this);

    ButtonYes = new QPushButton(QStringLiteral("Да"), this);
    ButtonYes->setGeometry(16, 88, 75, 25);
    ButtonNo = new QPushButton(QStringLiteral("Нет"), this);
    ButtonNo->setGeometry(192, 88, 75, 25);
    StaticText1 = new QLabel(this);
    StaticText1->setGeometry(8, 0, 265, 73);
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticText1->setWordWrap(true);
    // A file name in the text is shown as it is, never taken for markup.
    StaticText1->setTextFormat(Qt::PlainText);
    CheckBox1 = new QCheckBox(QStringLiteral("Не показывать больше это сообщение"), this);
    CheckBox1->setGeometry(24, 120, 233, 17);
    CheckBox1->setEnabled(false);

    setTabOrder(ButtonYes, ButtonNo);
    setTabOrder(ButtonNo, CheckBox1);

    connect(ButtonYes, &QPushButton::clicked, this, &TYesNoDialogForm::ButtonYesClick);
    connect(ButtonNo, &QPushButton::clicked, this, &TYesNoDialogForm::ButtonNoClick);
}

void TYesNoDialogForm::ButtonYesClick()
{
    Answer = true;
    close();
}

void TYesNoDialogForm::ButtonNoClick()
{
    Answer = false;
    close();
}

void TYesNoDialogForm::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the cancel button, so Escape has no meaning here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TYesNoDialogForm::closeEvent(QCloseEvent *event)
{
    // The window manager's close (Alt+F4, a close box it draws anyway) is no answer either: taken
    // for "Нет", it would end the program without the quiz the user meant to save.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool YesNoDialog(const QString &caption, const QString &text)
{
    TYesNoDialogForm form;
    form.setWindowTitle(caption);
    form.StaticText1->setText(text);
    form.ButtonYes->setFocus();
    // Without a parent, the dialog stands in the middle of the screen, its frame included: put
    // there by the window manager, or by Qt where none runs.
    form.exec();
    return form.Answer;
}
