// SPDX-License-Identifier: GPL-3.0-or-later
// The printed quiz on pages: the title on the first, "стр. N из M" at the foot of every page, no
// question split over a page break where it fits on one page, in Liberation, which the package
// depends on and which has Cyrillic. One painting serves the PDF, the print preview and the
// printer alike.
#pragma once

#include "quiz/printedquiz.h"

#include <QDate>
#include <QLocale>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <vector>

class QPagedPaintDevice;

struct QuizSheet
{
    PrintLayout layout = PrintLayout::Host;
    QString title;
    std::vector<PrintedQuestion> questions;
};

// The sheet from the quiz's lines as the pane shows them.
QuizSheet quizSheet(PrintLayout layout, const QString &title, const QStringList &lines);

// "Викторина" and the date, as the title reads unless the host writes another.
QString defaultQuizTitle(const QDate &day);

// The paper of the locale (Letter where the locale measures in inches, A4 elsewhere), portrait,
// with margins of 20 mm.
QPageLayout pageLayoutFor(const QLocale &locale);

// Paints the sheet on the device's pages as its page layout sets them. Returns the number of
// pages.
int paintQuizSheet(QPagedPaintDevice &device, const QuizSheet &sheet);

// The sheet as a PDF document, on the locale's paper, its fonts embedded.
QByteArray quizSheetPdf(const QuizSheet &sheet, const QLocale &locale = QLocale::system());
