// SPDX-License-Identifier: GPL-3.0-or-later
// "База" → "Добавить вопросы из файла…": the file chosen, a preview of what adding would do (the
// counts, the problems by line, the first questions as they will read) that follows a change of
// format or encoding, "Добавить" making one transaction recorded as an import, and "Отмена"
// changing nothing.

#include "app/Unit1.h"
#include "dialogs/importdialog.h"
#include "files/history.h"
#include "files/historyindex.h"
#include "files/textformat.h"
#include "gui/importanswers.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

std::string stored(std::u16string_view readable)
{
    return storedForm(Cp1251::encode(readable));
}

// One question a line. The base holds the second, the history the third as asked; the first
// comes twice; the fifth has no answer and the sixth a character no Windows-1251 file holds.
const std::string source = "Столица Франции? [Париж]\n"
                           "Вопрос из базы? [ответ]\n"
                           "Уже спрошенный? [да]\n"
                           "Столица Франции? [Париж]\n"
                           "Без ответа\n"
                           "Снеговик ☃? [да]\n"
                           "Цвет неба? [синий]\n";

struct Counts
{
    int added, inBase, asked;
    std::size_t problems;
    bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &counts)
{
    return out << "added " << counts.added << ", in base " << counts.inBase << ", asked "
               << counts.asked << ", problems " << counts.problems;
}

Counts countsOf(const ImportPreview &preview)
{
    return {preview.counts.added, preview.counts.inBase, preview.counts.asked,
            preview.source.problems.size()};
}

QStringList itemsOf(const QListWidget *list)
{
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row)->text();
    return items;
}

class ImportWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        MemoryLineList base;
        for (const std::u16string_view line : {u"Старый вопрос? [старый ответ]",
                                               u"Вопрос из базы? [ответ]", u"Уже спрошенный? [да]"})
            base.append(stored(line));
        folder.write("quorbase.txt", paneBytes(base));
        // The third is asked: taken out by a draw, which the history records.
        {
            MemoryLineList lines;
            BaseFile file(lines);
            file.load(folder.file("quorbase.txt"));
            file.change([](LineList &lines) { lines.remove(2); });
        }
        folder.write("source.txt", source);
        form = std::make_unique<TForm1>([] { return 1u; });
        baseBefore = baseBytes();
        historyBefore = historyBytes();
    }

    std::string baseBytes() const { return readBytes(folder.file("quorbase.txt")); }
    std::string historyBytes() const
    {
        return readBytes(historyPathFor(folder.file("quorbase.txt")));
    }

    ScratchFolder folder;
    std::unique_ptr<TForm1> form;
    std::string baseBefore;
    std::string historyBefore;
};

TEST_F(ImportWindow, PreviewsTheCountsTheProblemsAndTheFirstQuestions)
{
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file("source.txt"))))
        .then(inPreview(
            [](ImportDialog &dialog) {
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Добавить вопросы"));
                EXPECT_EQ(dialog.preview()->source.format, SourceFormat::Lines);
                EXPECT_EQ(dialog.preview()->source.encoding, SourceEncoding::Utf8);
                EXPECT_EQ(dialog.formatBox()->currentData().toInt(), int(SourceFormat::Lines));
                EXPECT_EQ(dialog.encodingBox()->currentText(), QStringLiteral("UTF-8"));
                EXPECT_EQ(countsOf(*dialog.preview()), (Counts{2, 2, 1, 2}));
                EXPECT_EQ(dialog.countsLabel()->text(),
                          QStringLiteral("Будет добавлено: 2\nУже в базе: 2\nУже задавались: 1\n"
                                         "Проблемы: 2"));
                EXPECT_EQ(itemsOf(dialog.problemsList()),
                          QStringList({"строка 5: нет ответа",
                                       "строка 6: символ U+2603 не записывается в "
                                       "Windows-1251"}));
                EXPECT_EQ(itemsOf(dialog.questionsList()),
                          QStringList({"Столица Франции? [Париж]", "Цвет неба? [синий]"}));
                EXPECT_TRUE(dialog.addButton()->isEnabled());
            },
            QStringLiteral("Отмена")));
    form->N19Click();
    EXPECT_EQ(answers.asked().size(), 2);
    EXPECT_EQ(baseBytes(), baseBefore);
    EXPECT_EQ(historyBytes(), historyBefore);
}

TEST_F(ImportWindow, AddingMakesOneTransactionRecordedAsAnImport)
{
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file("source.txt"))))
        .then(inPreview([](ImportDialog &) {}, QStringLiteral("Добавить")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N19Click();
    ASSERT_EQ(answers.asked().size(), 3);
    EXPECT_TRUE(answers.asked().at(2).endsWith(QStringLiteral(": Добавлено вопросов: 2")))
        << answers.asked().at(2).toStdString();

    const Lines expected = {stored(u"Старый вопрос? [старый ответ]"),
                            stored(u"Вопрос из базы? [ответ]"), stored(u"Столица Франции? [Париж]"),
                            stored(u"Цвет неба? [синий]")};
    EXPECT_EQ(parseText(baseBytes()).lines, expected);
    const HistoryIndex history = HistoryIndex::read(historyPathFor(folder.file("quorbase.txt")));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.kind(1), HistoryKind::Import);
    const std::vector<std::string_view> imported = history.questions(1);
    EXPECT_EQ(Lines(imported.begin(), imported.end()), Lines(expected.begin() + 2, expected.end()));
    // The window's own base pane follows, so a draw can take the new questions at once.
    EXPECT_EQ(form->Memo2.count(), 4);
}

// What the combo boxes choose is read at once; the counts and the questions follow.
TEST_F(ImportWindow, ChangingTheFormatOrTheEncodingReadsTheSourceAgain)
{
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file("source.txt"))))
        .then(inPreview(
            [](ImportDialog &dialog) {
                // Read as Windows-1251, the UTF-8 letters are other letters: nothing matches the
                // base or the history any more, and only the source's own repeat stays out.
                dialog.encodingBox()->setCurrentIndex(
                    dialog.encodingBox()->findText(QStringLiteral("Windows-1251")));
                emit dialog.encodingBox()->activated(dialog.encodingBox()->currentIndex());
                EXPECT_EQ(dialog.preview(), nullptr) << "the old preview is still shown";
                EXPECT_FALSE(dialog.addButton()->isEnabled());
                waitForPreview(dialog);
                ASSERT_NE(dialog.preview(), nullptr);
                EXPECT_EQ(dialog.preview()->source.encoding, SourceEncoding::Cp1251);
                EXPECT_EQ(dialog.preview()->source.format, SourceFormat::Lines);
                EXPECT_EQ(dialog.preview()->counts.inBase, 1);
                EXPECT_EQ(dialog.preview()->counts.asked, 0);
                ASSERT_GT(dialog.questionsList()->count(), 0);
                EXPECT_NE(dialog.questionsList()->item(0)->text(),
                          QStringLiteral("Столица Франции? [Париж]"));
                EXPECT_TRUE(dialog.countsLabel()->text().startsWith(
                    QStringLiteral("Будет добавлено: %1\n").arg(dialog.preview()->counts.added)));

                // As CSV, each line is one column: a question without an answer.
                dialog.readAs(SourceFormat::Csv, SourceEncoding::Utf8);
                waitForPreview(dialog);
                ASSERT_NE(dialog.preview(), nullptr);
                EXPECT_EQ(dialog.formatBox()->currentData().toInt(), int(SourceFormat::Csv));
                EXPECT_EQ(dialog.preview()->source.format, SourceFormat::Csv);
                EXPECT_EQ(dialog.preview()->counts.added, 0);
                EXPECT_EQ(dialog.problemsList()->count(), 7);
                EXPECT_EQ(dialog.questionsList()->count(), 0);
                EXPECT_FALSE(dialog.addButton()->isEnabled());

                // And back: the first reading again.
                dialog.readAs(SourceFormat::Lines, SourceEncoding::Utf8);
                waitForPreview(dialog);
                ASSERT_NE(dialog.preview(), nullptr);
                EXPECT_EQ(countsOf(*dialog.preview()), (Counts{2, 2, 1, 2}));
            },
            QStringLiteral("Отмена")));
    form->N19Click();
    EXPECT_EQ(baseBytes(), baseBefore);
    EXPECT_EQ(historyBytes(), historyBefore);
}

// The same questions in another dress: each is left out beside its twin, in the base, asked
// (on the day of the draw) or earlier in the file, unless the user asks for them; an equal one
// stays out either way.
TEST_F(ImportWindow, AlikeQuestionsAreLeftOutBesideTheirTwinsUnlessTheUserAddsThem)
{
    folder.write("alike.txt", "ВОПРОС ИЗ БАЗЫ [ответ]\n"
                              "уже спрошенный [да]\n"
                              "Цвет неба? [синий]\n"
                              "Цвет неба [голубой]\n"
                              "Вопрос из базы? [ответ]\n");
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file("alike.txt"))))
        .then(inPreview(
            [&](ImportDialog &dialog) {
                EXPECT_FALSE(dialog.addAlikeBox()->isChecked());
                EXPECT_EQ(dialog.addAlikeBox()->text(),
                          QStringLiteral("Добавлять похожие вопросы"));
                EXPECT_EQ(countsOf(*dialog.preview()), (Counts{1, 3, 1, 0}));
                EXPECT_TRUE(dialog.alikeList()->isVisibleTo(&dialog));
                EXPECT_EQ(itemsOf(dialog.alikeList()),
                          QStringList({"строка 1: «ВОПРОС ИЗ БАЗЫ [ответ]» — как вопрос из "
                                       "базы: «Вопрос из базы? [ответ]»",
                                       "строка 2: «уже спрошенный [да]» — как вопрос, заданный " +
                                           today + ": «Уже спрошенный? [да]»",
                                       "строка 4: «Цвет неба [голубой]» — как вопрос из строки 3 "
                                       "этого файла: «Цвет неба? [синий]»"}));
                EXPECT_EQ(itemsOf(dialog.questionsList()), QStringList({"Цвет неба? [синий]"}));

                dialog.addAlike(true);
                waitForPreview(dialog);
                ASSERT_NE(dialog.preview(), nullptr);
                EXPECT_EQ(countsOf(*dialog.preview()), (Counts{4, 1, 0, 0}));
                EXPECT_EQ(dialog.alikeList()->count(), 0);
                EXPECT_FALSE(dialog.alikeList()->isVisibleTo(&dialog));
                EXPECT_EQ(dialog.questionsList()->count(), 4);
            },
            QStringLiteral("Добавить")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N19Click();
    ASSERT_EQ(answers.asked().size(), 3);
    EXPECT_TRUE(answers.asked().at(2).endsWith(QStringLiteral(": Добавлено вопросов: 4")))
        << answers.asked().at(2).toStdString();
    EXPECT_EQ(parseText(baseBytes()).lines,
              (Lines{stored(u"Старый вопрос? [старый ответ]"), stored(u"Вопрос из базы? [ответ]"),
                     stored(u"ВОПРОС ИЗ БАЗЫ [ответ]"), stored(u"уже спрошенный [да]"),
                     stored(u"Цвет неба? [синий]"), stored(u"Цвет неба [голубой]")}));
}

// Copies of an asked question that came back into the file (an editor, a backup put back) leave
// it with the import, and the preview and the outcome say how many.
TEST_F(ImportWindow, SaysHowManyAskedCopiesTheImportTakesOut)
{
    std::string base = baseBytes();
    for (int copy = 0; copy < 2; ++copy)
        base += stored(u"Уже спрошенный? [да]") + "\r\n";
    folder.write("quorbase.txt", base);
    form = std::make_unique<TForm1>([] { return 1u; });
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file("source.txt"))))
        .then(inPreview(
            [](ImportDialog &dialog) {
                EXPECT_TRUE(dialog.countsLabel()->text().endsWith(
                    QStringLiteral("\nИз базы будут убраны копии заданных вопросов: 2")))
                    << dialog.countsLabel()->text().toStdString();
            },
            QStringLiteral("Добавить")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N19Click();
    ASSERT_EQ(answers.asked().size(), 3);
    EXPECT_TRUE(answers.asked().at(2).endsWith(
        QStringLiteral(": Добавлено вопросов: 2\nИз базы убраны копии заданных вопросов: 2")))
        << answers.asked().at(2).toStdString();
    EXPECT_EQ(parseText(baseBytes()).lines,
              Lines({stored(u"Старый вопрос? [старый ответ]"), stored(u"Вопрос из базы? [ответ]"),
                     stored(u"Столица Франции? [Париж]"), stored(u"Цвет неба? [синий]")}));
}

// What is no file of text is refused before a byte is read: a FIFO nobody writes froze the
// window, /dev/zero grew it until the system ended it.
TEST_F(ImportWindow, AFifoOrADeviceIsRefusedBeforeItIsRead)
{
    ASSERT_EQ(::mkfifo(folder.file("fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", folder.file("zero.txt").c_str()), 0);
    const std::pair<const char *, QString> sources[] = {
        {"fifo.txt", QStringLiteral("это канал (FIFO), а не файл")},
        {"zero.txt", QStringLiteral("это устройство, а не файл")},
    };
    for (const auto &[name, why] : sources) {
        SCOPED_TRACE(name);
        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file(name))))
            .then(ModalAnswers::press(QStringLiteral("OK")));
        form->N19Click();
        ASSERT_EQ(answers.asked().size(), 2);
        EXPECT_TRUE(answers.asked().at(1).endsWith(
            QStringLiteral("Не удаётся прочитать файл %1: %2")
                .arg(QString::fromStdString(folder.file(name)), why)))
            << answers.asked().at(1).toStdString();
    }
    EXPECT_EQ(baseBytes(), baseBefore);
}

// A large source file is read by the preview off the window's thread, and "Отмена" gives the
// reading up within 100 ms whenever it is pressed: while the file is read, decoded, parsed or
// judged. A functional bound, not a speed goal: before, the window waited for the whole reading
// (and, before the preview, read the file on its own thread).
TEST_F(ImportWindow, CancellingGivesTheReadingUpAtOnceAtAnyMoment)
{
    {
        std::string piece;
        for (int i = 0; i < 2000; ++i)
            piece += "Вопрос номер " + std::to_string(i) + " о чём-то важном? [ответ " +
                     std::to_string(i) + "]\n";
        std::string large;
        while (large.size() < 150 * 1000 * 1000)
            large += piece;
        folder.write("large.txt", large);
    }
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(folder.file("quorbase.txt"), {}, BaseFile::Use::LookOnly);
    ImportActions actions;
    actions.judge = [&](const std::vector<Line> &stored, BaseFile::Alike alike,
                        std::vector<BaseFile::AlikeTwin> *twins, const std::stop_token &stop) {
        return base.additionsOf(stored, alike, twins, stop);
    };
    for (const int after : {0, 20, 100, 400, 1200, 2500}) {
        SCOPED_TRACE("cancelled after " + std::to_string(after) + " ms");
        auto dialog = std::make_unique<ImportDialog>(
            QString::fromStdString(folder.file("large.txt")), actions);
        dialog->show();
        QEventLoop loop;
        QTimer::singleShot(after, &loop, &QEventLoop::quit);
        loop.exec();
        // Else the source is too small to say anything of a reading cancelled then.
        ASSERT_TRUE(dialog->reading());
        QPushButton *cancel = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Отмена"))
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        QElapsedTimer pressed;
        pressed.start();
        cancel->click();
        dialog.reset();
        EXPECT_LT(pressed.elapsed(), 100);
        // And the reading itself gives up where it would have gone on for seconds more: soon
        // nothing runs any more, once what it read (millions of pieces, at the latest moments)
        // has been let go off the window's thread.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(3000));
    }
}

TEST_F(ImportWindow, CancellingTheFileDialogOpensNoPreview)
{
    ModalAnswers answers;
    answers.then(ModalAnswers::cancel());
    form->N19Click();
    EXPECT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(baseBytes(), baseBefore);
}

// Many questions: the reading runs while the window answers, and the preview shows only the
// first of them.
TEST_F(ImportWindow, ALargeSourceIsReadWhileTheWindowAnswers)
{
    std::string large;
    for (int i = 0; i < 100000; ++i)
        large += "Вопрос номер " + std::to_string(i) + "? [ответ " + std::to_string(i) + "]\n";
    ImportActions actions;
    actions.judge = [](const std::vector<Line> &stored, BaseFile::Alike,
                       std::vector<BaseFile::AlikeTwin> *, const std::stop_token &) {
        return std::vector<BaseFile::Addition>(stored.size(), BaseFile::Addition::Added);
    };
    ImportDialog dialog(large, QStringLiteral("large.txt"), actions);
    EXPECT_TRUE(dialog.reading()) << "the source was read before the window could answer";
    int ticksWhileReading = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ticksWhileReading += dialog.reading(); });
    ticking.start(1);
    waitForPreview(dialog);
    ASSERT_NE(dialog.preview(), nullptr);
    EXPECT_GT(ticksWhileReading, 0) << "the window's loop did not run while the source was read";
    EXPECT_EQ(dialog.preview()->counts.added, 100000);
    EXPECT_EQ(dialog.questionsList()->count(), ImportDialog::shownQuestions);
    EXPECT_EQ(dialog.questionsList()->item(0)->text(), QStringLiteral("Вопрос номер 0? [ответ 0]"));
}

} // namespace
