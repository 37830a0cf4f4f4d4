// SPDX-License-Identifier: GPL-3.0-or-later
// Every way the window and quizgen name a file goes through one guard: a history or a PDF named
// as the base is refused before anything is read or written, a readable text is asked about,
// and a quiz or a PDF is never saved over a base, a history or its own input. Each row leaves
// every file as it was.
#include "app/Unit1.h"
#include "app/startup.h"
#include "files/history.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/runprogram.h"
#include "support/scratchfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

std::string cp1251(std::u16string_view text)
{
    return Cp1251::encode(text);
}

std::string storedText(const std::vector<std::u16string> &readable)
{
    std::string text;
    for (const std::u16string &line : readable)
        text += storedForm(cp1251(line)) + "\r\n";
    return text;
}

// Every file under a folder with its bytes, so a row sees anything written, made or removed.
std::map<std::string, std::string> contentsOf(const fs::path &root)
{
    std::map<std::string, std::string> contents;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        contents[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? readBytes(entry.path().string()) : "<folder>";
    return contents;
}

const std::string aBase =
    storedText({u"Столица Франции? [Париж]", u"Самая длинная река? [Нил]",
                u"Автор «Муму»? [Тургенев]", u"Сколько дней в високосном году? [366]"});
const std::string aHistory = std::string(historyFileHeader()) +
                             formatHistoryEvent({"2026-12-01T20:00:00+03:00",
                                                 "host",
                                                 "pc",
                                                 HistoryKind::Draw,
                                                 {storedForm(cp1251(u"Столица Италии? [Рим]"))}});

// The files of the findings, each a look-alike of a base that a draw would damage.
const std::string databaseExport =
    cp1251(u"Чемпионат:\r\nКубок осени\r\n\r\n"
           u"Вопрос 1:\r\nЭтот зверь носит иголки и любит молоко.\r\n\r\n"
           u"Ответ:\r\nЁж.\r\n\r\n"
           u"Вопрос 2:\r\nКто живёт в норе у реки?\r\n\r\n"
           u"Ответ:\r\nВыдра.\r\n");
const std::string csvTable = cp1251(u"Вопрос;Ответ;Зачёт\r\n"
                                    u"Столица Франции?;Париж;Paris\r\n"
                                    u"Самая длинная река Европы?;Волга;\r\n"
                                    u"Сколько дней в високосном году?;366;\r\n");
const std::string englishText =
    "Dear John,\nThank you for your letter. We will meet on Monday at the station, as we "
    "agreed.\nThe quiz starts at seven; bring the questions, please.\nBest regards, Mary\n";
const std::string acceptedLines =
    cp1251(u"Столица Франции? [Париж] Зачёт: Paris\r\n"
           u"Автор «Муму»? [Тургенев] Зачёт: И. С. Тургенев\r\n"
           u"Ближайшая к Солнцу планета? [Меркурий] Зачёт: Гермес\r\n");
const std::string savedQuiz = cp1251(u"1. Столица Франции? [Париж]@\r\n"
                                     u"2. Самая длинная река? [Нил]@\r\n"
                                     u"3. Автор «Муму»? [Тургенев]@\r\n");

class FileGuard : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        fs::create_directories(folder.file("a"));
        fs::create_directories(folder.file("b"));
        folder.write("a/quorbase.txt", aBase);
        folder.write("a/quorbase.txt.history", aHistory);
        folder.write("b/quorbase.txt", aBase);
        folder.write("b/quorbase.txt.history", aHistory);
    }

    QString at(const std::string &name) const { return QString::fromStdString(folder.file(name)); }

    ScratchFolder folder{"quizgen file guard"};
};

// --- a file named as the base

struct NamedAsBaseCase
{
    const char *name;
    std::string bytes; // of "named.txt"; empty: the row names another file
    std::string named; // the file named as the base
    // What start-up says: the message of a refusal, or the kind a look-alike reads as.
    QString refusal;
    QString readsAs;
};

std::ostream &operator<<(std::ostream &out, const NamedAsBaseCase &row)
{
    return out << row.name;
}

class NamedAsBase : public FileGuard, public testing::WithParamInterface<NamedAsBaseCase>
{
};

TEST_P(NamedAsBase, IsRefusedOrAskedAboutBeforeAnythingIsWritten)
{
    const NamedAsBaseCase &row = GetParam();
    if (!row.bytes.empty())
        folder.write(row.named, row.bytes);
    const auto before = contentsOf(folder.path());
    QString asked;
    ModalAnswers answers;
    answers.then([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        asked = box->text();
        // A look-alike's question is answered as its default button does.
        box->escapeButton() ? box->escapeButton()->click() : box->accept();
    });
    TForm1 form([] { return 0; }, folder.file(row.named));
    EXPECT_TRUE(form.terminateRequested());
    EXPECT_EQ(form.Memo2.count(), 0);
    if (!row.refusal.isEmpty()) {
        EXPECT_EQ(asked.toStdString(),
                  row.refusal.arg(QString::fromStdString(folder.path().string())).toStdString());
    } else {
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Файл не похож на базу вопросов")))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Он читается как ") + row.readsAs))
            << asked.toStdString();
    }
    EXPECT_EQ(contentsOf(folder.path()), before);
}

const NamedAsBaseCase namedAsBaseCases[] = {
    // "quizgen quorbase.txt.history"
    {"the_bases_history",
     "",
     "a/quorbase.txt.history",
     QStringLiteral("Файл %1/a/quorbase.txt.history — это история базы вопросов, а не база "
                    "вопросов. Откройте саму базу: %1/a/quorbase.txt"),
     {}},
    {"a_history_of_a_later_format",
     "quizgen history 2\nevent\n",
     "named.txt",
     QStringLiteral("Файл %1/named.txt — это история базы вопросов, а не база вопросов."),
     {}},
    {"a_pdf",
     "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n",
     "named.pdf",
     QStringLiteral("Файл %1/named.pdf — это PDF, а не база вопросов."),
     {}},
    {"the_database_export_in_windows_1251",
     databaseExport,
     "named.txt",
     {},
     QStringLiteral("текст из базы вопросов «Что? Где? Когда?» (Windows-1251)")},
    {"a_csv_table_in_windows_1251",
     csvTable,
     "named.txt",
     {},
     QStringLiteral("таблица CSV (Windows-1251)")},
    {"english_text_in_utf8", englishText, "named.txt", {}, QStringLiteral("обычный текст (UTF-8)")},
    {"questions_with_accepted_answers_in_windows_1251",
     acceptedLines,
     "named.txt",
     {},
     QStringLiteral("сохранённая викторина (Windows-1251)")},
    {"a_saved_quiz_numbered_and_marked",
     savedQuiz,
     "named.txt",
     {},
     QStringLiteral("сохранённая викторина (Windows-1251)")},
};

INSTANTIATE_TEST_SUITE_P(Files, NamedAsBase, testing::ValuesIn(namedAsBaseCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same refusal through the program's start: on the command line, and chosen in the open
// dialog of the menu's start. Nothing is written, not even a history of the history.
TEST_F(FileGuard, TheHistoryIsRefusedAsTheBaseOnEveryWayIn)
{
    ScratchFolder settings("quizgen settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path().string()));
    const QString history = at("a/quorbase.txt.history");
    const QString refusal = QStringLiteral("message: quizgen: Файл ") + history +
                            QStringLiteral(" — это история базы вопросов, а не база вопросов. "
                                           "Откройте саму базу: ") +
                            at("a/quorbase.txt");
    const auto before = contentsOf(folder.path());
    // Where the window comes up all the same, it is closed after a while, so that the row fails
    // instead of waiting for a user.
    QTimer giveUp;
    giveUp.setInterval(3000);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (Form1 != nullptr && !QApplication::activeModalWidget())
            Form1->close();
    });
    giveUp.start();
    {
        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
        EXPECT_EQ(runQuizgen({QStringLiteral("quizgen"), history}), 0);
        EXPECT_EQ(answers.asked(), QStringList({refusal}));
    }
    {
        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(history))
            .then(ModalAnswers::press(QStringLiteral("OK")));
        EXPECT_EQ(runQuizgen({QStringLiteral("quizgen"), QStringLiteral("--ask-for-base")}), 0);
        EXPECT_EQ(answers.asked().mid(1), QStringList({refusal}));
    }
    EXPECT_EQ(contentsOf(folder.path()), before);
}

// --- where the quiz is saved

struct QuizTargetCase
{
    const char *name;
    std::string typed; // in the save dialog, relative to the window's folder "a"
    QString refusal;   // the message; empty where the quiz is saved
    std::string saved; // where it is saved, in the scratch folder
};

std::ostream &operator<<(std::ostream &out, const QuizTargetCase &row)
{
    return out << row.name;
}

class QuizSavedAs : public FileGuard, public testing::WithParamInterface<QuizTargetCase>
{
};

TEST_P(QuizSavedAs, IsNeverABaseOrAHistory)
{
    const QuizTargetCase &row = GetParam();
    folder.write("b/words.txt", "one\r\ntwo\r\n");
    folder.write("b/words.txt.history", std::string(historyFileHeader()));
    folder.write("b/old quiz.txt", "old quiz\r\n");
    folder.write("b/copy.txt", aHistory);
    TForm1 form([] { return 0; }, folder.file("a/quorbase.txt"));
    form.show();
    form.Memo1->setPlainText(QStringLiteral("1. Столица Франции? [Париж]\n"));
    const auto before = contentsOf(folder.path());
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(at("a/" + row.typed)));
    if (!row.refusal.isEmpty())
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
    form.N5->trigger();
    auto after = contentsOf(folder.path());
    if (row.refusal.isEmpty()) {
        EXPECT_EQ(answers.asked(), QStringList({QStringLiteral("save: : ")}));
        EXPECT_EQ(after[row.saved], cp1251(u"1. Столица Франции? [Париж]\r\n"));
        after.erase(row.saved);
        if (before.count(row.saved))
            after[row.saved] = before.at(row.saved);
    } else {
        EXPECT_EQ(answers.asked(),
                  QStringList({QStringLiteral("save: : "),
                               QStringLiteral("message: quizgen: Файл ") +
                                   row.refusal.arg(QString::fromStdString(folder.path().string())) +
                                   QStringLiteral(" Викторина не сохранена в него: выберите "
                                                  "другое имя.")}));
    }
    EXPECT_EQ(after, before);
    form.hide();
}

const QuizTargetCase quizTargetCases[] = {
    // "../b/quorbase" typed: another folder's base.
    {"another_folders_base",
     "../b/quorbase",
     QStringLiteral("%1/b/quorbase.txt — это база вопросов."),
     {}},
    {"a_base_known_by_its_history",
     "../b/words",
     QStringLiteral("%1/b/words.txt — это база вопросов."),
     {}},
    {"a_history_by_its_first_line",
     "../b/copy",
     QStringLiteral("%1/b/copy.txt — это история базы вопросов."),
     {}},
    {"the_windows_own_base",
     "quorbase",
     QStringLiteral("%1/a/quorbase.txt — это база вопросов."),
     {}},
    {"an_old_quiz_is_replaced", "../b/old quiz", {}, "b/old quiz.txt"},
    {"a_new_file", "quiz", {}, "a/quiz.txt"},
};

INSTANTIATE_TEST_SUITE_P(Targets, QuizSavedAs, testing::ValuesIn(quizTargetCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The print dialog's PDF is refused over another folder's base as over the window's own.
TEST_F(FileGuard, APdfIsNeverSavedOverAnotherBase)
{
    TForm1 form([] { return 0; }, folder.file("a/quorbase.txt"));
    form.Memo1->setPlainText(QStringLiteral("А? [а]\n"));
    const auto before = contentsOf(folder.path());
    const QString target = at("b/quorbase.txt");
    ModalAnswers answers;
    answers
        .then([](QWidget *dialog) {
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                if (button->text() == QStringLiteral("PDF…"))
                    QTimer::singleShot(0, button, &QAbstractButton::click);
        })
        .then(ModalAnswers::chooseFile(target))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("Закрыть")));
    form.N17->trigger();
    ASSERT_EQ(answers.asked().size(), 4);
    EXPECT_EQ(answers.asked().at(2), QStringLiteral("message: quizgen: Файл ") + target +
                                         QStringLiteral(" — это база вопросов. Викторина не "
                                                        "сохранена в него: выберите другое имя."));
    EXPECT_EQ(contentsOf(folder.path()), before);
}

// --- quizgen --pdf's output

struct PdfTargetCase
{
    const char *name;
    std::string output; // in the folder
    std::string said;   // on standard error, after "quizgen: " and the output's path
};

std::ostream &operator<<(std::ostream &out, const PdfTargetCase &row)
{
    return out << row.name;
}

class PdfWrittenAs : public FileGuard, public testing::WithParamInterface<PdfTargetCase>
{
};

TEST_P(PdfWrittenAs, IsNeverABaseAHistoryOrItsInput)
{
    const PdfTargetCase &row = GetParam();
    folder.write("quiz.txt", savedQuiz);
    folder.write("stored.txt", aBase);
    const auto before = contentsOf(folder.path());
    ScratchFolder home("quizgen home");
    const ProgramRun run = runProgram(
        QUIZGEN_PATH, {"--pdf", "host", folder.file("quiz.txt"), folder.file(row.output)}, {},
        {"PATH=/usr/bin:/bin", "HOME=" + home.path().string(),
         "XDG_RUNTIME_DIR=" + home.path().string(), "LC_ALL=ru_RU.UTF-8"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quizgen: \"" + folder.file(row.output) + "\"" + row.said + "\n");
    EXPECT_EQ(contentsOf(folder.path()), before);
}

const PdfTargetCase pdfTargetCases[] = {
    // "quizgen --pdf host quiz.txt quorbase.txt"
    {"a_base_with_its_history", "a/quorbase.txt",
     " is a question base: nothing written; choose another name"},
    {"a_base_in_the_stored_form", "stored.txt",
     " is a question base: nothing written; choose another name"},
    {"a_history", "a/quorbase.txt.history",
     " is a base's history: nothing written; choose another name"},
    {"its_own_input", "quiz.txt", " is the input: nothing written; choose another name"},
};

INSTANTIATE_TEST_SUITE_P(Targets, PdfWrittenAs, testing::ValuesIn(pdfTargetCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
