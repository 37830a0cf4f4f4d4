// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/printquizdialog.h"

#include "basekind/fileguard.h"
#include "files/savefile.h"
#include "lines/failures.h"
#include "panes/forms.h"
#include "panes/savedialog.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QVBoxLayout>

// The layout box carries PrintLayout as int data, read back by sheet. The title defaults to one
// built from today's date.
PrintQuizDialog::PrintQuizDialog(QStringList quizLines, SaveDialog &pdfDialog, std::string baseFile,
                                 QWidget *parent)
    : QDialog(parent), m_quizLines(std::move(quizLines)), m_pdfDialog(pdfDialog),
      m_baseFile(std::move(baseFile)), m_layout(new QComboBox), m_title(new QLineEdit),
      m_printer(QPrinter::HighResolution)
{
    setWindowTitle(QStringLiteral("Печать викторины"));
    m_layout->addItem(QStringLiteral("Для ведущего"), int(PrintLayout::Host));
    m_layout->addItem(QStringLiteral("Для команд"), int(PrintLayout::Teams));
    m_layout->addItem(QStringLiteral("Ответы"), int(PrintLayout::Answers));
    m_title->setText(defaultQuizTitle(QDate::currentDate()));
    // The minimum width fits about 40 characters in the field's own font.
    m_title->setMinimumWidth(m_title->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

    auto *choices = new QFormLayout;
    choices->addRow(QStringLiteral("Что печатать:"), m_layout);
    choices->addRow(QStringLiteral("Заголовок:"), m_title);

    auto *buttons = new QDialogButtonBox;
    auto *previewButton =
        buttons->addButton(QStringLiteral("Просмотр…"), QDialogButtonBox::ActionRole);
    auto *printButton = buttons->addButton(QStringLiteral("Печать…"), QDialogButtonBox::ActionRole);
    auto *pdfButton = buttons->addButton(QStringLiteral("PDF…"), QDialogButtonBox::ActionRole);
    auto *closeButton = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // Enter in the title field must not print or close anything by itself.
    for (QPushButton *button : {previewButton, printButton, pdfButton, closeButton})
        button->setAutoDefault(false);
    connect(previewButton, &QPushButton::clicked, this, &PrintQuizDialog::preview);
    connect(printButton, &QPushButton::clicked, this, &PrintQuizDialog::print);
    connect(pdfButton, &QPushButton::clicked, this, &PrintQuizDialog::savePdf);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(buttons);

    // The printer starts on the locale's paper; the print dialog may change it.
    m_printer.setPageLayout(pageLayoutFor(QLocale::system()));
    // The document name is set once, for every print and preview from this dialog.
    m_printer.setDocName(QStringLiteral("quizgen"));
}

PrintQuizDialog::~PrintQuizDialog() = default;

QuizSheet PrintQuizDialog::sheet() const
{
    // The sheet is built anew from the current choices on each call, so preview, print and PDF
    // follow what is chosen when the button is clicked.
    return quizSheet(PrintLayout(m_layout->currentData().toInt()), m_title->text(), m_quizLines);
}

void PrintQuizDialog::preview()
{
    // Modal and on the stack: `shown` stays alive for every paintRequested, as the preview
    // repaints whenever its page settings change.
    QPrintPreviewDialog preview(&m_printer, this);
    const QuizSheet shown = sheet();
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&shown](QPrinter *printer) { paintQuizSheet(*printer, shown); });
    preview.exec();
}

void PrintQuizDialog::print()
{
    QPrintDialog dialog(&m_printer, this);
    // The sheet is painted only where the print dialog was accepted; settings changed there stay
    // on m_printer for later prints and previews.
    if (dialog.exec() == QDialog::Accepted)
        paintQuizSheet(m_printer, sheet());
}

void PrintQuizDialog::savePdf()
{
    // A cancelled save dialog leaves everything as it was.
    if (!m_pdfDialog.Execute())
        return;
    const QString target = m_pdfDialog.FileName();
    // A PDF over a base would lose every question left in it, as a quiz saved there would.
    if (const auto refused = refusalOfQuizTarget(toPath(target), m_baseFile)) {
        ShowMessage(fromPath(quizTargetRefusalText(*refused, Language::Russian)));
        return;
    }
    // The whole PDF is made in memory, so a failure while writing leaves nothing half built from
    // it.
    const QByteArray pdf = quizSheetPdf(sheet());
    try {
        // On failure the message names the target and the reason, and the dialog stays open for
        // another try.
        saveFile(toPath(target), std::string_view(pdf.constData(), std::size_t(pdf.size())));
    } catch (const Exception &failure) {
        // The old file of that name, if any, is left whole.
        ShowMessage(
            withFailureReason(QStringLiteral("Не удаётся сохранить файл ") + target, failure));
    }
}
