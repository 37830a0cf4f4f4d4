// SPDX-License-Identifier: GPL-3.0-or-later
// "Печать викторины": the quiz pane as it stands, on paper or in a PDF, for the host, for the
// teams or as the answers alone, with a title on its first page.
#pragma once

#include "print/quizpages.h"

#include <QDialog>
#include <QPrinter>
#include <QStringList>
#include <string>

class QComboBox;
class QLineEdit;
class SaveDialog;

class PrintQuizDialog : public QDialog
{
    Q_OBJECT

public:
    // quizLines: the quiz pane's lines; pdfDialog asks where a PDF goes and remembers the name
    // chosen last; baseFile: the window's base, which a PDF never replaces.
    PrintQuizDialog(QStringList quizLines, SaveDialog &pdfDialog, std::string baseFile,
                    QWidget *parent = nullptr);
    ~PrintQuizDialog() override;

    // The sheet as the dialog's choices make it now.
    QuizSheet sheet() const;

private:
    void preview();
    void print();
    void savePdf();

    QStringList m_quizLines;
    SaveDialog &m_pdfDialog;
    std::string m_baseFile;
    QComboBox *m_layout;
    QLineEdit *m_title;
    QPrinter m_printer;
};
