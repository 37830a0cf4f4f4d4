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
    // Only the buttons set it, so any other way out of the dialog answers no.
    bool Answer = false;

    void ButtonYesClick();
    void ButtonNoClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// True when the user pressed "Да", false in every other case.
bool YesNoDialog(const QString &caption, const QString &text);
