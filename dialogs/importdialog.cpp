// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/importdialog.h"

#include "lines/cp1251.h"
#include "lines/stopping.h"
#include "panes/forms.h"
#include "quiz/foldtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// The order here is the order of the format box's entries. Auto has no entry: after an Auto
// reading, showPreview selects the format that the reading reports.
const SourceFormat formats[] = {SourceFormat::Lines, SourceFormat::Chgk, SourceFormat::FourS,
                                SourceFormat::Csv, SourceFormat::Gift};
// As with formats, Auto has no entry here, and the box is set from the encoding that the finished
// reading reports.
const SourceEncoding encodings[] = {SourceEncoding::Utf8, SourceEncoding::Cp1251,
                                    SourceEncoding::Koi8r, SourceEncoding::Utf16Le,
                                    SourceEncoding::Utf16Be};

// Auto, and any value with no case here, falls through to the name that sourceFormatName gives.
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

// Stored and readable questions are Windows-1251 bytes, so list items pass through
// Cp1251::decode's UTF-16 result.
QString fromCp1251(std::string_view bytes)
{
    return QString::fromStdU16String(Cp1251::decode(bytes));
}

// "2603", "0A": upper-case hex digits, at least `digits` of them.
QString inHex(char32_t value, int digits)
{
    // rightJustified pads but never truncates, so 0x0A with two digits gives "0A" and 0x1F600 with
    // four gives "1F600".
    return QString::number(uint(value), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The exception's systemReason text is used where it is not empty, otherwise what(); either is
// decoded as local 8-bit text.
QString reasonOf(const Exception &failure)
{
    const std::string reason = failure.systemReason();
    return QString::fromLocal8Bit(reason.empty() ? failure.what() : reason);
}

// "2026-12-01T20:00:00+03:00" as a Russian reader writes the day: "01.12.2026".
QString shownDay(const std::string &time)
{
    // Anything shorter than the ten characters of "YYYY-MM-DD" is shown as given, so the substr
    // calls below never start past the end.
    if (time.size() < 10)
        return QString::fromStdString(time);
    return QString::fromStdString(time.substr(8, 2) + "." + time.substr(5, 2) + "." +
                                  time.substr(0, 4));
}

} // namespace

// Held through shared_ptr by the dialog and by every reading task, so it lives until the last task
// ends even after the dialog is gone. m_reading guards the bytes, m_outcome guards m_newest and
// m_delivered, and judging guards judgingClosed and calls into the base.
struct ImportDialog::Source
{
    std::string path; // empty where the bytes came with the dialog

    // The bytes, read by the first reading that needs them; the others wait for it.
    std::shared_ptr<const std::string> bytes(const std::stop_token &stop)
    {
        // The lock is held across readSourceFile, so a second reading started meanwhile waits and
        // then shares the same bytes. Where readSourceFile throws, m_bytes stays empty and the
        // next reading tries again.
        const std::lock_guard lock(m_reading);
        if (!m_bytes)
            m_bytes = std::make_shared<const std::string>(readSourceFile(path, stop));
        return m_bytes;
    }

    // Judging uses the window's base: only while the dialog lets it, one at a time, and never
    // while the base is changed.
    std::mutex judging;
    // Set by the destructor under `judging`; a reading that takes that lock afterwards returns an
    // empty Reading without calling judge.
    bool judgingClosed = false;

    // The newest reading's outcome, handed to the dialog here rather than through its future,
    // which would keep a copy: a large preview is millions of pieces, and the thread that lets
    // the last copy go frees them all. Outcomes of readings left for newer ones are let go
    // where they were made.
    void deliver(int number, Reading &&reading)
    {
        const std::lock_guard lock(m_outcome);
        // A reading whose number is no longer the newest is dropped here, and the caller's
        // temporary frees it on the pool thread.
        if (number != m_newest)
            return;
        m_delivered = std::move(reading);
    }
    // Starts reading number `number`; what an older one delivered is returned, to be let go.
    std::optional<Reading> startReading(int number)
    {
        const std::lock_guard lock(m_outcome);
        // Raised before the new task is queued, so any older task that delivers later is dropped
        // by deliver.
        m_newest = number;
        return std::exchange(m_delivered, std::nullopt);
    }
    std::optional<Reading> take()
    {
        // Called on the window's thread when the watcher finishes; it is empty where the outcome
        // was dropped or already taken.
        const std::lock_guard lock(m_outcome);
        return std::exchange(m_delivered, std::nullopt);
    }

    std::mutex m_reading;
    std::shared_ptr<const std::string> m_bytes;
    std::mutex m_outcome;
    // Readings are numbered from 1 (++m_readings), so nothing is stored before the first
    // startReading.
    int m_newest = 0;
    std::optional<Reading> m_delivered;
};

namespace {

// The reading and its judgement, off the window's thread: both only read what they are given.
// Given up where `stop` is asked for, leaving what it read to be freed here, off the window's
// thread too.
ImportDialog::Reading readPreview(const std::shared_ptr<ImportDialog::Source> &source,
                                  SourceFormat format, SourceEncoding encoding,
                                  BaseFile::Alike alike, int askedCopies,
                                  const ImportActions::Judge &judge, const std::stop_token &stop)
{
    try {
        const std::shared_ptr<const std::string> bytes = source->bytes(stop);
        auto preview = std::make_shared<ImportPreview>();
        preview->source = importSource(*bytes, format, encoding, stop);
        preview->stored.reserve(preview->source.questions.size());
        for (const ImportedQuestion &question : preview->source.questions) {
            // A stop request is checked once per 4096 questions (at 0, 4096, 8192, …), so
            // converting millions of them still notices one soon.
            if (preview->stored.size() % 4096 == 0)
                stopIfAsked(stop);
            preview->stored.push_back(storedForm(question.readable));
        }
        {
            // The lock is held for the whole judge call, so addQuestions, which takes the same
            // lock, cannot change the base while a given-up reading is still judging it.
            const std::lock_guard lock(source->judging);
            if (source->judgingClosed)
                return {};
            preview->alike = alike;
            preview->additions = judge(preview->stored, alike, &preview->twins, stop);
        }
        // Counts are taken outside the lock; they only read this preview's additions.
        preview->counts = BaseFile::countAdditions(preview->additions);
        preview->askedCopies = askedCopies;
        return {preview, {}};
    } catch (const Stopped &) {
        return {};
    } catch (const ESourceRefused &refusal) {
        return {nullptr, shownRefusal(refusal)};
    } catch (const Exception &failure) {
        return {nullptr, QStringLiteral("Не удаётся прочитать файл: ") + reasonOf(failure)};
    } catch (const std::bad_alloc &) {
        return {nullptr, QStringLiteral("Не хватает памяти, чтобы прочитать файл")};
    }
}

// Arguments are taken by value, so the task owns its Source reference, judge and stop token while
// it runs. It returns nothing, so the future holds no Reading.
void readAndDeliver(std::shared_ptr<ImportDialog::Source> source, int number, SourceFormat format,
                    SourceEncoding encoding, BaseFile::Alike alike, int askedCopies,
                    ImportActions::Judge judge, std::stop_token stop)
{
    source->deliver(number, readPreview(source, format, encoding, alike, askedCopies, judge, stop));
}

void letGoOffThisThread(std::shared_ptr<ImportPreview> preview)
{
    // The lambda holds a reference: where it is the last one, the preview is freed when the pool
    // task ends, on a pool thread. A null preview is not queued.
    if (preview)
        QThreadPool::globalInstance()->start([preview = std::move(preview)] {});
}

} // namespace

QString shownRefusal(const ESourceRefused &refusal)
{
    // The Russian locale gives a decimal comma, for example 1 500 000 bytes becomes "1,5".
    const auto inMegabytes = [](std::uint64_t bytes) {
        return QLocale(QLocale::Russian).toString(double(bytes) / 1e6, 'f', 1);
    };
    if (refusal.reason() == ESourceRefused::Reason::TooLarge) {
        const QString limit = inMegabytes(refusal.limit());
        // Where the refusal carries no size (0), the message states only that the file exceeds the
        // limit.
        if (refusal.size() == 0)
            return QStringLiteral("в файле больше %1 МБ, а источник может занять не больше "
                                  "(восьмую часть памяти)")
                .arg(limit);
        return QStringLiteral("файл занимает %1 МБ, а источник может занять не больше %2 МБ "
                              "(восьмую часть памяти)")
            .arg(inMegabytes(refusal.size()), limit);
    }
    // Refusals other than TooLarge are told by the file's kind; Other, and any value with no case,
    // end at the general message.
    switch (refusal.kind()) {
    case ESourceRefused::Kind::Folder:
        return QStringLiteral("это папка, а не файл");
    case ESourceRefused::Kind::Fifo:
        return QStringLiteral("это канал (FIFO), а не файл");
    case ESourceRefused::Kind::Device:
        return QStringLiteral("это устройство, а не файл");
    case ESourceRefused::Kind::Socket:
        return QStringLiteral("это сокет, а не файл");
    case ESourceRefused::Kind::Other:
        break;
    }
    return QStringLiteral("это не обычный файл");
}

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
        // `character` holds the code point here, for example 0x2014 gives "U+2014".
        reason = QStringLiteral("символ U+%1 не записывается в Windows-1251")
                     .arg(inHex(problem.character, 4));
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
    case ProblemKind::NotUtf8:
        // For NotUtf8, `character` holds the byte itself, for example 0xFF gives "0xFF".
        reason = QStringLiteral("байт 0x%1 не из UTF-8").arg(inHex(problem.character, 2));
        break;
    case ProblemKind::CsvUnclosedQuote:
        reason = QStringLiteral("кавычка не закрыта, строка таблицы пропущена");
        break;
    case ProblemKind::GiftBraces:
        reason = QStringLiteral("фигурные скобки GIFT без пары или одна в другой");
        break;
    }
    return QStringLiteral("строка %1: %2").arg(problem.line).arg(reason);
}

QString shownTwin(const ImportPreview &preview, const BaseFile::AlikeTwin &twin)
{
    QString like;
    switch (twin.addition) {
    case BaseFile::Addition::Asked:
        // Without a recorded day, the twin is said to have been asked before; otherwise the day is
        // shown through shownDay.
        like = twin.askedOn.empty()
                   ? QStringLiteral("как вопрос, который уже задавался")
                   : QStringLiteral("как вопрос, заданный %1").arg(shownDay(twin.askedOn));
        break;
    case BaseFile::Addition::Repeated:
        // twin.earlier indexes preview.source.questions, and the earlier question is named by its
        // line in the file.
        like = QStringLiteral("как вопрос из строки %1 этого файла")
                   .arg(preview.source.questions[twin.earlier].line);
        break;
    // Every other addition kind is described as a match already in the base.
    default:
        like = QStringLiteral("как вопрос из базы");
    }
    // twin.question indexes the kept-out question; twin.twin is the matching stored line, made
    // readable and then decoded.
    return QStringLiteral("строка %1: «%2» — %3: «%4»")
        .arg(preview.source.questions[twin.question].line)
        .arg(fromCp1251(preview.source.questions[twin.question].readable), like,
             fromCp1251(readableForm(twin.twin)));
}

ImportDialog::ImportDialog(std::string sourceBytes, QString sourceName, ImportActions actions,
                           QWidget *parent)
    : ImportDialog(
          [&] {
              // The bytes are set before any reading starts and path stays empty, so Source::bytes
              // never reads a file.
              auto source = std::make_shared<Source>();
              source->m_bytes = std::make_shared<const std::string>(std::move(sourceBytes));
              return source;
          }(),
          std::move(sourceName), std::move(actions), parent)
{
}

ImportDialog::ImportDialog(QString sourcePath, ImportActions actions, QWidget *parent)
    : ImportDialog(
          [&] {
              auto source = std::make_shared<Source>();
              // The bytes are loaded later by the first reading, on a pool thread; the path also
              // serves as the shown name.
              source->path = toPath(sourcePath);
              return source;
          }(),
          sourcePath, std::move(actions), parent)
{
}

ImportDialog::ImportDialog(std::shared_ptr<Source> source, QString sourceName,
                           ImportActions actions, QWidget *parent)
    : QDialog(parent), m_source(std::move(source)), m_actions(std::move(actions))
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
    // Both stay hidden until a preview has twins; showPreview toggles them.
    m_alikeLabel->hide();
    m_alike->hide();
    m_addAlike = new QCheckBox(QStringLiteral("Добавлять похожие вопросы"));
    layout->addWidget(m_addAlike);
    // Without alike judging in the base, the check box stays hidden and unchecked, so readings
    // always use KeptOut.
    m_addAlike->setVisible(m_actions.judgesAlike);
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
    // activated fires only on the user's choice, not on setCurrentIndex, so showPreview and readAs
    // set the boxes without starting another reading.
    connect(m_formatBox, &QComboBox::activated, this, &ImportDialog::choiceChanged);
    connect(m_encodingBox, &QComboBox::activated, this, &ImportDialog::choiceChanged);
    // toggled fires on setChecked too, so addAlike starts a new reading through this connection.
    connect(m_addAlike, &QCheckBox::toggled, this, &ImportDialog::choiceChanged);
    connect(&m_reading, &QFutureWatcher<void>::finished, this, [this] {
        // The outcome is taken from Source rather than from the future, which holds none; a finish
        // whose outcome was dropped finds nothing.
        if (std::optional<Reading> reading = m_source->take())
            showReading(std::move(*reading));
    });

    // Both on Auto: the reading finds format and encoding, and showPreview then selects them in
    // the boxes.
    start(SourceFormat::Auto, SourceEncoding::Auto);
}

ImportDialog::~ImportDialog()
{
    stopReadings();
    {
        // Taking the lock waits for any judge call in progress to return; after this, no reading
        // calls judge.
        const std::lock_guard lock(m_source->judging);
        m_source->judgingClosed = true;
    }
    // A large source's preview holds millions of pieces: they are freed off the window's thread,
    // so that closing does not hold it.
    letPreviewGo();
    // An outcome delivered but not yet taken by the finished handler would otherwise be freed
    // here, on the window's thread.
    if (std::optional<Reading> unshown = m_source->take())
        letGoOffThisThread(std::move(unshown->preview));
}

void ImportDialog::letPreviewGo()
{
    letGoOffThisThread(std::move(m_preview));
    m_preview.reset();
}

void ImportDialog::stopReadings()
{
    // Stop is only asked for: tasks notice at their next check. Ordering against base changes
    // comes from the `judging` mutex.
    for (std::stop_source &stop : m_stops)
        stop.request_stop();
    m_stops.clear();
}

void ImportDialog::readAs(SourceFormat format, SourceEncoding encoding)
{
    // Setting the boxes emits no activated, so the reading is started explicitly below; for Auto,
    // findData finds no entry and -1 clears the selection.
    m_formatBox->setCurrentIndex(m_formatBox->findData(int(format)));
    m_encodingBox->setCurrentIndex(m_encodingBox->findData(int(encoding)));
    start(format, encoding);
}

void ImportDialog::addAlike(bool add)
{
    // Checking it to the state it already has emits no toggled, so no reading starts then.
    m_addAlike->setChecked(add); // the check box's signal reads again
}

void ImportDialog::choiceChanged()
{
    start(SourceFormat(m_formatBox->currentData().toInt()),
          SourceEncoding(m_encodingBox->currentData().toInt()));
}

void ImportDialog::start(SourceFormat format, SourceEncoding encoding)
{
    // The old preview is freed off the window's thread, and Add stays disabled until a new preview
    // arrives.
    letPreviewGo();
    m_addButton->setEnabled(false);
    m_progress->show();
    m_counts->clear();
    m_problems->clear();
    m_alike->clear();
    m_questions->clear();
    // Only the newest reading is shown: the others are given up.
    stopReadings();
    // The new reading's stop source is always the last element; stopReadings has just cleared the
    // others.
    m_stops.emplace_back();
    const BaseFile::Alike alike =
        m_addAlike->isChecked() ? BaseFile::Alike::Added : BaseFile::Alike::KeptOut;
    // Asked on the window's thread when reading starts; 0 where the window gives no function.
    const int askedCopies = m_actions.askedCopies ? m_actions.askedCopies() : 0;
    const int number = ++m_readings;
    // An outcome delivered but not yet shown is taken back here and freed off the window's thread.
    if (std::optional<Reading> older = m_source->startReading(number))
        letGoOffThisThread(std::move(older->preview));
    // setFuture replaces the watched future; the arguments are copied into the task.
    m_reading.setFuture(QtConcurrent::run(readAndDeliver, m_source, number, format, encoding, alike,
                                          askedCopies, m_actions.judge,
                                          m_stops.back().get_token()));
}

void ImportDialog::showReading(Reading reading)
{
    // A preview wins even if failure is set; readPreview never sets both.
    if (reading.preview) {
        showPreview(std::move(reading.preview));
        return;
    }
    if (reading.failure.isEmpty())
        return; // given up for a newer one
    // On failure the busy bar is replaced by the reason, and the lists stay as start cleared them.
    m_progress->hide();
    m_counts->setText(reading.failure);
    emit readingFailed(reading.failure);
}

void ImportDialog::showPreview(std::shared_ptr<ImportPreview> preview)
{
    m_preview = std::move(preview);
    const ImportPreview &shown = *m_preview;
    m_progress->hide();
    // These calls emit no activated, so showing Auto's result does not read again.
    m_formatBox->setCurrentIndex(m_formatBox->findData(int(shown.source.format)));
    m_encodingBox->setCurrentIndex(m_encodingBox->findData(int(shown.source.encoding)));
    QString counts = QStringLiteral("Будет добавлено: %1\nУже в базе: %2\nУже задавались: %3\n"
                                    "Проблемы: %4")
                         .arg(shown.counts.added)
                         .arg(shown.counts.inBase)
                         .arg(shown.counts.asked)
                         .arg(shown.source.problems.size());
    if (shown.askedCopies > 0)
        counts += QStringLiteral("\nИз базы будут убраны копии заданных вопросов: %1")
                      .arg(shown.askedCopies);
    m_counts->setText(counts);
    // At most shownProblems are listed: 1500 problems give 1000 items and "… и ещё 500".
    const std::size_t listed = std::min(shown.source.problems.size(), std::size_t(shownProblems));
    for (std::size_t i = 0; i < listed; ++i)
        m_problems->addItem(shownProblem(shown.source.problems[i]));
    if (listed < shown.source.problems.size())
        m_problems->addItem(
            QStringLiteral("… и ещё %1").arg(shown.source.problems.size() - listed));
    m_problemsLabel->setVisible(!shown.source.problems.empty());
    m_problems->setVisible(!shown.source.problems.empty());
    // Twins are capped the same way at shownTwins: 700 twins give 500 items and "… и ещё 200".
    for (std::size_t i = 0; i < shown.twins.size() && i < std::size_t(shownTwins); ++i)
        m_alike->addItem(shownTwin(shown, shown.twins[i]));
    if (shown.twins.size() > std::size_t(shownTwins))
        m_alike->addItem(QStringLiteral("… и ещё %1").arg(shown.twins.size() - shownTwins));
    m_alikeLabel->setVisible(!shown.twins.empty());
    m_alike->setVisible(!shown.twins.empty());
    // stored, additions and source.questions run in parallel by index; only questions judged Added
    // are listed, until shownQuestions of them are shown.
    for (std::size_t i = 0; i < shown.stored.size() && m_questions->count() < shownQuestions; ++i)
        if (shown.additions[i] == BaseFile::Addition::Added)
            m_questions->addItem(fromCp1251(shown.source.questions[i].readable));
    // Add is enabled only when at least one question would be added.
    m_addButton->setEnabled(shown.counts.added > 0);
    emit previewShown();
}

void ImportDialog::addQuestions()
{
    // Without a preview (a reading runs, or the last failed), a click does nothing.
    if (!m_preview)
        return;
    // Stale readings are asked to stop first, so their judging ends soon and the lock below is not
    // held up long.
    stopReadings();
    std::optional<ImportActions::Added> added;
    {
        // Readings given up may be judging still: the base is changed only after them.
        const std::lock_guard lock(m_source->judging);
        // The stored lines and the alike choice are those the preview was judged with, not the
        // check box's current state.
        added = m_actions.add(m_preview->stored, m_preview->alike);
    }
    if (!added)
        return; // the base was not changed; the user may try again or cancel
    QString said = QStringLiteral("Добавлено вопросов: %1").arg(added->counts.added);
    if (added->askedCopiesTakenOut > 0)
        said += QStringLiteral("\nИз базы убраны копии заданных вопросов: %1")
                    .arg(added->askedCopiesTakenOut);
    ShowMessage(said);
    // The dialog closes only after the base was changed and the user was told.
    accept();
}
