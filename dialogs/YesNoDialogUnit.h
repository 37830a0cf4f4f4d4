// SPDX-License-Identifier: GPL-3.0-or-later
// The modal yes/no question: one form per question, freed right after it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TYesNoDialogForm : public QDialog
{
    Q_OBJECT

public:
    explicit TYesNoDialogForm(QWidget *parent = nullptr);

    QPushButton *ButtonYes;
    QPushButton *ButtonNo;
    QLabel *StaticText1;
    QCheckBox *CheckBox1;
    // Only the buttons set it; a dialog closed by the program itself answers no.
    bool Answer = false;

    void ButtonYesClick();
    void ButtonNoClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// True when the user pressed "Да", false for "Нет". Only the two buttons end the question.
bool YesNoDialog(const QString &caption, const QString &text);
