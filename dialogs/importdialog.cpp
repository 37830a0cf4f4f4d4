// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/importdialog.h"

#include "lines/cp1251.h"
#include "panes/forms.h"
#include "quiz/foldtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const SourceFormat formats[] = {SourceFormat::Lines, SourceFormat::Chgk, SourceFormat::FourS,
                                SourceFormat::Csv, SourceFormat::Gift};
const SourceEncoding encodings[] = {SourceEncoding::Utf8, SourceEncoding::Cp1251,
                                    SourceEncoding::Koi8r, SourceEncoding::Utf16Le,
                                    SourceEncoding::Utf16Be};

QString shownFormat(SourceFormat format)
{
    switch (format) {
    case SourceFormat::Lines:
        return QStringLiteral("вопрос [ответ] в строке");
    case SourceFormat::Chgk:
        return QStringLiteral("текст базы «Что? Где? Когда?»");
    case SourceFormat::FourS:
        return QStringLiteral("4s");
    case SourceFormat::Csv:
        return QStringLiteral("CSV (таблица)");
    case SourceFormat::Gift:
        return QStringLiteral("GIFT (Moodle)");
    case SourceFormat::Auto:
        break;
    }
    return QString::fromLatin1(sourceFormatName(format));
}

QString fromCp1251(std::string_view bytes)
{
    return QString::fromStdU16String(Cp1251::decode(bytes));
}

// The reading and its judgement, off the window's thread: both only read what they are given.
std::shared_ptr<ImportPreview> readPreview(std::shared_ptr<const std::string> bytes,
                                           SourceFormat format, SourceEncoding encoding,
                                           BaseFile::Alike alike, const ImportActions::Judge &judge)
{
    auto preview = std::make_shared<ImportPreview>();
    preview->source = importSource(*bytes, format, encoding);
    preview->stored.reserve(preview->source.questions.size());
    for (const ImportedQuestion &question : preview->source.questions)
        preview->stored.push_back(storedForm(question.readable));
    preview->alike = alike;
    preview->additions = judge(preview->stored, alike, &preview->twins);
    preview->counts = BaseFile::countAdditions(preview->additions);
    return preview;
}

// "2026-12-01T20:00:00+03:00" as a Russian reader writes the day: "01.12.2026".
QString shownDay(const std::string &time)
{
    if (time.size() < 10)
        return QString::fromStdString(time);
    return QString::fromStdString(time.substr(8, 2) + "." + time.substr(5, 2) + "." +
                                  time.substr(0, 4));
}

} // namespace

QString shownProblem(const ImportProblem &problem)
{
    QString reason;
    switch (problem.kind) {
    case ProblemKind::NoQuestion:
        reason = QStringLiteral("нет вопроса");
        break;
    case ProblemKind::NoAnswer:
        reason = QStringLiteral("нет ответа");
        break;
    case ProblemKind::NoCp1251Form:
        reason = QStringLiteral("символ U+%1 не записывается в Windows-1251")
                     .arg(QString::number(uint(problem.character), 16)
                              .toUpper()
                              .rightJustified(4, QLatin1Char('0')));
        break;
    case ProblemKind::GiftNumeric:
        reason = QStringLiteral("числовой вопрос GIFT");
        break;
    case ProblemKind::GiftMatching:
        reason = QStringLiteral("вопрос GIFT на соответствие");
        break;
    case ProblemKind::GiftEssay:
        reason = QStringLiteral("вопрос GIFT без ответа (эссе)");
        break;
    }
    return QStringLiteral("строка %1: %2").arg(problem.line).arg(reason);
}

QString shownTwin(const ImportPreview &preview, const BaseFile::AlikeTwin &twin)
{
    QString like;
    switch (twin.addition) {
    case BaseFile::Addition::Asked:
        like = twin.askedOn.empty()
                   ? QStringLiteral("как вопрос, который уже задавался")
                   : QStringLiteral("как вопрос, заданный %1").arg(shownDay(twin.askedOn));
        break;
    case BaseFile::Addition::Repeated:
        like = QStringLiteral("как вопрос из строки %1 этого файла")
                   .arg(preview.source.questions[twin.earlier].line);
        break;
    default:
        like = QStringLiteral("как вопрос из базы");
    }
    return QStringLiteral("строка %1: «%2» — %3: «%4»")
        .arg(preview.source.questions[twin.question].line)
        .arg(fromCp1251(preview.source.questions[twin.question].readable), like,
             fromCp1251(readableForm(twin.twin)));
}

ImportDialog::ImportDialog(std::string sourceBytes, QString sourceName, ImportActions actions,
                           QWidget *parent)
    : QDialog(parent), m_bytes(std::make_shared<const std::string>(std::move(sourceBytes))),
      m_actions(std::move(actions))
{
    setWindowTitle(QStringLiteral("Добавить вопросы"));
    setFont(msSansSerif(11));
    resize(640, 520);

    auto *layout = new QVBoxLayout(this);
    auto *file = new QLabel(sourceName);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(file);

    auto *choices = new QFormLayout;
    m_formatBox = new QComboBox;
    for (const SourceFormat format : formats)
        m_formatBox->addItem(shownFormat(format), int(format));
    m_encodingBox = new QComboBox;
    for (const SourceEncoding encoding : encodings)
        m_encodingBox->addItem(QString::fromLatin1(sourceEncodingName(encoding)), int(encoding));
    choices->addRow(QStringLiteral("Формат:"), m_formatBox);
    choices->addRow(QStringLiteral("Кодировка:"), m_encodingBox);
    layout->addLayout(choices);

    m_progress = new QProgressBar;
    m_progress->setRange(0, 0); // a reading says nothing of how far it is
    m_progress->setFormat(QStringLiteral("Файл читается…"));
    layout->addWidget(m_progress);
    m_counts = new QLabel;
    layout->addWidget(m_counts);
    m_problemsLabel = new QLabel(QStringLiteral("Проблемы:"));
    layout->addWidget(m_problemsLabel);
    m_problems = new QListWidget;
    layout->addWidget(m_problems, 1);
    m_alikeLabel = new QLabel(QStringLiteral("Похожи на уже имеющиеся, не будут добавлены:"));
    layout->addWidget(m_alikeLabel);
    m_alike = new QListWidget;
    layout->addWidget(m_alike, 1);
    m_alikeLabel->hide();
    m_alike->hide();
    m_addAlike = new QCheckBox(QStringLiteral("Добавлять похожие вопросы"));
    layout->addWidget(m_addAlike);
    layout->addWidget(new QLabel(QStringLiteral("Первые вопросы:")));
    m_questions = new QListWidget;
    layout->addWidget(m_questions, 2);

    auto *buttons = new QDialogButtonBox;
    m_addButton = buttons->addButton(QStringLiteral("Добавить"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(m_addButton, &QPushButton::clicked, this, &ImportDialog::addQuestions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_formatBox, &QComboBox::activated, this, &ImportDialog::choiceChanged);
    connect(m_encodingBox, &QComboBox::activated, this, &ImportDialog::choiceChanged);
    connect(m_addAlike, &QCheckBox::toggled, this, &ImportDialog::choiceChanged);
    connect(&m_reading, &QFutureWatcher<std::shared_ptr<ImportPreview>>::finished, this,
            [this] { showPreview(m_reading.result()); });

    start(SourceFormat::Auto, SourceEncoding::Auto);
}

ImportDialog::~ImportDialog()
{
    waitForReadings();
}

void ImportDialog::waitForReadings()
{
    for (QFuture<std::shared_ptr<ImportPreview>> &reading : m_started)
        reading.waitForFinished();
    m_started.clear();
}

void ImportDialog::readAs(SourceFormat format, SourceEncoding encoding)
{
    m_formatBox->setCurrentIndex(m_formatBox->findData(int(format)));
    m_encodingBox->setCurrentIndex(m_encodingBox->findData(int(encoding)));
    start(format, encoding);
}

void ImportDialog::addAlike(bool add)
{
    m_addAlike->setChecked(add); // the check box's signal reads again
}

void ImportDialog::choiceChanged()
{
    start(SourceFormat(m_formatBox->currentData().toInt()),
          SourceEncoding(m_encodingBox->currentData().toInt()));
}

void ImportDialog::start(SourceFormat format, SourceEncoding encoding)
{
    m_preview.reset();
    m_addButton->setEnabled(false);
    m_progress->show();
    m_counts->clear();
    m_problems->clear();
    m_alike->clear();
    m_questions->clear();
    const BaseFile::Alike alike =
        m_addAlike->isChecked() ? BaseFile::Alike::Added : BaseFile::Alike::KeptOut;
    QFuture<std::shared_ptr<ImportPreview>> reading =
        QtConcurrent::run(readPreview, m_bytes, format, encoding, alike, m_actions.judge);
    m_started.append(reading);
    // The watcher lets go of a reading it watched before: only the newest is shown.
    m_reading.setFuture(reading);
}

void ImportDialog::showPreview(std::shared_ptr<ImportPreview> preview)
{
    m_preview = std::move(preview);
    const ImportPreview &shown = *m_preview;
    m_progress->hide();
    m_formatBox->setCurrentIndex(m_formatBox->findData(int(shown.source.format)));
    m_encodingBox->setCurrentIndex(m_encodingBox->findData(int(shown.source.encoding)));
    m_counts->setText(QStringLiteral("Будет добавлено: %1\nУже в базе: %2\nУже задавались: %3\n"
                                     "Проблемы: %4")
                          .arg(shown.counts.added)
                          .arg(shown.counts.inBase)
                          .arg(shown.counts.asked)
                          .arg(shown.source.problems.size()));
    for (const ImportProblem &problem : shown.source.problems)
        m_problems->addItem(shownProblem(problem));
    m_problemsLabel->setVisible(!shown.source.problems.empty());
    m_problems->setVisible(!shown.source.problems.empty());
    for (std::size_t i = 0; i < shown.twins.size() && i < std::size_t(shownTwins); ++i)
        m_alike->addItem(shownTwin(shown, shown.twins[i]));
    if (shown.twins.size() > std::size_t(shownTwins))
        m_alike->addItem(QStringLiteral("… и ещё %1").arg(shown.twins.size() - shownTwins));
    m_alikeLabel->setVisible(!shown.twins.empty());
    m_alike->setVisible(!shown.twins.empty());
    for (std::size_t i = 0; i < shown.stored.size() && m_questions->count() < shownQuestions; ++i)
        if (shown.additions[i] == BaseFile::Addition::Added)
            m_questions->addItem(fromCp1251(shown.source.questions[i].readable));
    m_addButton->setEnabled(shown.counts.added > 0);
    emit previewShown();
}

void ImportDialog::addQuestions()
{
    if (!m_preview)
        return;
    waitForReadings();
    const std::optional<std::vector<BaseFile::Addition>> additions =
        m_actions.add(m_preview->stored, m_preview->alike);
    if (!additions)
        return; // the base was not changed; the user may try again or cancel
    ShowMessage(
        QStringLiteral("Добавлено вопросов: %1").arg(BaseFile::countAdditions(*additions).added));
    accept();
}
