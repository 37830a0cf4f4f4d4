// SPDX-License-Identifier: GPL-3.0-or-later
// "База" → "История…": the history's events listed newest first with when, who, what and the
// first question; the questions of the one selected; a draw returned to the base in one
// transaction, the user told how many were back already; an event saved as a quiz file, never
// over the base; and a file that is no history said so.

#include "app/Unit1.h"
#include "dialogs/historydialog.h"
#include "files/historyindex.h"
#include "files/textformat.h"
#include "gui/historyanswers.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

QString shown(std::string_view cp1251)
{
    return QString::fromStdU16String(Cp1251::decode(cp1251));
}

Lines storedQuestions(int count)
{
    Lines lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(storedForm(Cp1251::encode(u"Вопрос ") + std::to_string(i) + "? [" +
                                   Cp1251::encode(u"ответ ") + std::to_string(i) + "]"));
    return lines;
}

QString cell(const HistoryDialog &dialog, int row, int column)
{
    const HistoryEventsModel &events = dialog.events();
    return events.data(events.index(row, column), Qt::DisplayRole).toString();
}

// Why the selected draw cannot be returned, as the dialog says beside its button.
QString returnReason(const HistoryDialog &dialog)
{
    const auto *label = dialog.findChild<QLabel *>(QStringLiteral("returnReason"));
    return label != nullptr ? label->text() : QStringLiteral("(no reason shown)");
}

QStringList shownQuestions(const HistoryDialog &dialog)
{
    QStringList result;
    const EventQuestionsModel &questions = dialog.questions();
    for (int row = 0; row < questions.rowCount(); ++row)
        result << questions.data(questions.index(row), Qt::DisplayRole).toString();
    return result;
}

class HistoryWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        MemoryLineList base;
        for (const std::string &line : storedQuestions(30))
            base.append(line);
        folder.write("quorbase.txt", paneBytes(base));
    }

    // The quiz pane's lines from `from` on, as the window shows them.
    QStringList quiz(int from, int count)
    {
        QStringList result;
        for (int i = from; i < from + count; ++i)
            result << shown(form->quizLines().line(i));
        return result;
    }

    // The base file's lines, readable.
    QStringList baseLines() const
    {
        QStringList result;
        for (const Line &line : parseText(readBytes(folder.file("quorbase.txt"))).lines)
            result << shown(readableForm(line));
        return result;
    }

    ScratchFolder folder;
    std::unique_ptr<TForm1> form;
};

TEST_F(HistoryWindow, ListsTheDrawsNewestFirstWithTheirQuestions)
{
    const HistoryEvent now = eventOfNow(HistoryKind::Draw, {});
    const QString who =
        QString::fromLocal8Bit(now.user) + QLatin1Char('@') + QString::fromLocal8Bit(now.host);
    ModalAnswers answers;
    answers.then(inHistory(
        [&](HistoryDialog &dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("История вопросов"));
            ASSERT_EQ(dialog.events().rowCount(), 3);
            QStringList headers;
            for (int column = 0; column < HistoryEventsModel::Columns; ++column)
                headers << dialog.events()
                               .headerData(column, Qt::Horizontal, Qt::DisplayRole)
                               .toString();
            EXPECT_EQ(headers, QStringList({"Когда", "Кто", "Что", "Первый вопрос"}));
            const QString whats[] = {"Взято 10", "Взято 1", "Взято 5"};
            const int firsts[] = {6, 5, 0}; // where each draw's questions start in the quiz
            for (int row = 0; row < 3; ++row) {
                SCOPED_TRACE(row);
                const QDateTime when =
                    QDateTime::fromString(cell(dialog, row, HistoryEventsModel::When),
                                          QStringLiteral("dd.MM.yyyy HH:mm"));
                ASSERT_TRUE(when.isValid())
                    << cell(dialog, row, HistoryEventsModel::When).toStdString();
                EXPECT_LE(std::abs(when.secsTo(QDateTime::currentDateTime())), 120);
                EXPECT_EQ(cell(dialog, row, HistoryEventsModel::Who), who);
                EXPECT_EQ(cell(dialog, row, HistoryEventsModel::What), whats[row]);
                EXPECT_EQ(cell(dialog, row, HistoryEventsModel::FirstQuestion),
                          quiz(firsts[row], 1).front());
            }
            // The newest is selected at first; the others show theirs when selected.
            EXPECT_EQ(dialog.selectedEvent(), std::optional<std::size_t>(2));
            EXPECT_EQ(shownQuestions(dialog), quiz(6, 10));
            dialog.selectEvent(0);
            EXPECT_EQ(shownQuestions(dialog), quiz(0, 5));
            EXPECT_TRUE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
            EXPECT_TRUE(button(&dialog, QStringLiteral("Сохранить…"))->isEnabled());
        },
        QStringLiteral("Закрыть")));

    form = std::make_unique<TForm1>([] { return 0; });
    form->show();
    form->N51->trigger();
    form->N7->trigger();
    form->N101->trigger();
    form->N18->trigger();
    EXPECT_EQ(answers.asked(), QStringList({"HistoryDialog: История вопросов: "}));
    form->hide();
}

// One byte changed in the history's second event: start-up says where it is damaged and what
// to do, every draw is refused with the same words, and neither file changes.
TEST_F(HistoryWindow, ADamagedHistoryIsSaidAtStartUpAndStopsTheDraws)
{
    {
        form = std::make_unique<TForm1>([] { return 0; });
        for (int i = 0; i < 3; ++i)
            form->N51->trigger();
        form.reset();
    }
    std::string history = readBytes(folder.file("quorbase.txt.history"));
    const std::size_t second = history.find("event\t", history.find("event\t") + 1);
    history[history.find('\n', second) + 2] ^= 1;
    folder.write("quorbase.txt.history", history);
    const std::string base = readBytes(folder.file("quorbase.txt"));

    const QString damaged =
        QStringLiteral("quizgen: История вопросов повреждена: ") +
        QString::fromStdString(std::filesystem::canonical(folder.file("quorbase.txt")).string()) +
        QStringLiteral(".history, строка 9.");
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form = std::make_unique<TForm1>([] { return 0; });
    form->show();
    form->N51->trigger();
    EXPECT_EQ(form->quizLines().count(), 0);
    ASSERT_EQ(answers.asked().size(), 2);
    // Said at start-up, then as the draw's failure.
    EXPECT_TRUE(answers.asked()[0].startsWith(QStringLiteral("message: ")));
    EXPECT_TRUE(answers.asked()[1].startsWith(QStringLiteral("failure: ")));
    for (QString said : answers.asked()) {
        said = said.mid(said.indexOf(QLatin1Char(' ')) + 1);
        EXPECT_TRUE(said.startsWith(damaged)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("восстановите из копии или переименуйте файл")));
    }
    EXPECT_EQ(readBytes(folder.file("quorbase.txt.history")), history);
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), base);
    form->hide();
}

// Draw five, return that draw from the history, draw five again: the first draw must not give
// back the second's questions (they would be in the quiz and the base at once). Its button is
// off, with the reason beside it; the second draw's return works once.
TEST_F(HistoryWindow, ADrawReturnedAndDrawnAgainCannotBeReturnedTwice)
{
    MemoryLineList five;
    for (const std::string &line : storedQuestions(5))
        five.append(line);
    folder.write("quorbase.txt", paneBytes(five));
    form = std::make_unique<TForm1>([] { return 0; });
    form->show();
    form->N51->trigger();
    ModalAnswers answers;
    answers
        .then(inHistory([](HistoryDialog &dialog) { dialog.selectEvent(0); },
                        QStringLiteral("Вернуть в базу")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(inHistory([](HistoryDialog &) {}, QStringLiteral("Закрыть")));
    form->N18->trigger();
    ASSERT_EQ(baseLines().size(), 5);
    form->N51->trigger();
    ASSERT_EQ(baseLines().size(), 0);
    const QStringList second = quiz(5, 5);

    answers.then(inHistory(
        [&](HistoryDialog &dialog) {
            ASSERT_EQ(dialog.events().rowCount(), 3);
            dialog.selectEvent(0);
            EXPECT_FALSE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
            EXPECT_TRUE(returnReason(dialog).startsWith(QStringLiteral("взято снова ")))
                << returnReason(dialog).toStdString();
            dialog.selectEvent(2);
            EXPECT_TRUE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
            EXPECT_EQ(returnReason(dialog), QString());
        },
        QStringLiteral("Закрыть")));
    form->N18->trigger();
    EXPECT_EQ(baseLines().size(), 0);
    EXPECT_EQ(quiz(5, 5), second);
    form->hide();
}

// Two of a draw's five questions went back meanwhile, from another window: the window returns
// the other three, and says so; the draw then cannot be returned again, and says why beside the
// button. Only a draw can be returned.
TEST_F(HistoryWindow, ReturnPutsTheDrawBackAndSaysHowManyWereBackAlready)
{
    form = std::make_unique<TForm1>([] { return 0; });
    form->show();
    form->N51->trigger();
    const QStringList drawn = quiz(0, 5);
    ASSERT_EQ(baseLines().size(), 25);

    {
        MemoryLineList lines;
        BaseFile other(lines);
        other.load(folder.file("quorbase.txt"));
        std::vector<Line> two;
        for (int i : {1, 3})
            two.push_back(storedForm(form->quizLines().line(i)));
        EXPECT_EQ(other.returnAsked(two), std::vector<bool>({true, true}));
    }
    ASSERT_EQ(baseLines().size(), 27);

    ModalAnswers answers;
    answers
        .then(inHistory(
            [&](HistoryDialog &dialog) {
                ASSERT_EQ(dialog.events().rowCount(), 2);
                EXPECT_EQ(cell(dialog, 0, HistoryEventsModel::What),
                          QStringLiteral("Возвращено 2"));
                // A return is no draw: it cannot be returned.
                EXPECT_FALSE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
                dialog.selectEvent(0);
                EXPECT_TRUE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
            },
            QStringLiteral("Вернуть в базу")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(inHistory(
            [&](HistoryDialog &dialog) {
                // The return is listed, and the draw stays selected, returned in full now.
                ASSERT_EQ(dialog.events().rowCount(), 3);
                EXPECT_EQ(cell(dialog, 0, HistoryEventsModel::What),
                          QStringLiteral("Возвращено 3"));
                EXPECT_EQ(cell(dialog, 0, HistoryEventsModel::FirstQuestion), drawn[0]);
                EXPECT_EQ(dialog.selectedEvent(), std::optional<std::size_t>(0));
                EXPECT_EQ(shownQuestions(dialog), drawn);
                EXPECT_FALSE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
                EXPECT_EQ(returnReason(dialog), QStringLiteral("уже возвращено"));
            },
            QStringLiteral("Закрыть")));
    form->N18->trigger();

    EXPECT_EQ(
        answers.asked(),
        QStringList({"HistoryDialog: История вопросов: ",
                     "message: quizgen: Возвращено в базу вопросов: 3. Не возвращено: 2 — уже "
                     "возвращено.",
                     "HistoryDialog: История вопросов: "}));
    // The base holds each of the five once again, after the 25 never drawn.
    const QStringList base = baseLines();
    ASSERT_EQ(base.size(), 30);
    QStringList back = base.mid(25);
    back.sort();
    QStringList expected = drawn;
    expected.sort();
    EXPECT_EQ(back, expected);
    // The history records the window's return of the three after the other window's two.
    const HistoryIndex history = HistoryIndex::read(folder.file("quorbase.txt.history"));
    ASSERT_GE(history.size(), 3u);
    EXPECT_EQ(history.kind(2), HistoryKind::Return);
    QStringList three;
    for (const std::string_view stored : history.questions(2))
        three << shown(readableForm(stored));
    EXPECT_EQ(three, QStringList({drawn[0], drawn[2], drawn[4]}));
    form->hide();
}

struct SaveCase
{
    const char *name;
    const char *chosen;
    QStringList toldAfter; // "%F": the folder
    const char *written;   // the file that must hold the questions; none: nothing written
};

void PrintTo(const SaveCase &row, std::ostream *out)
{
    *out << row.name;
}

const SaveCase saveCases[] = {
    {"a_new_name_gets_txt", "вопросы", {}, "вопросы.txt"},
    {"the_base_is_refused",
     "quorbase",
     {"message: quizgen: Файл %F/quorbase.txt — это база вопросов. Викторина не сохранена в "
      "него: выберите другое имя."},
     nullptr},
};

class SaveFromHistory : public HistoryWindow, public testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveFromHistory, WritesTheEventsQuestionsReadableAsAQuiz)
{
    const SaveCase &row = GetParam();
    form = std::make_unique<TForm1>([] { return 0; });
    form->show();
    form->N51->trigger();
    form->N7->trigger();
    const std::string baseBefore = readBytes(folder.file("quorbase.txt"));

    ModalAnswers answers;
    answers.then(inHistory([](HistoryDialog &dialog) { dialog.selectEvent(0); },
                           QStringLiteral("Сохранить…")));
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file(row.chosen))));
    for (int i = 0; i < row.toldAfter.size(); ++i)
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
    answers.then(inHistory([](HistoryDialog &) {}, QStringLiteral("Закрыть")));
    form->N18->trigger();

    QStringList expectedAsked = {"HistoryDialog: История вопросов: ", "save: : "};
    for (QString told : row.toldAfter)
        expectedAsked << told.replace(QStringLiteral("%F"),
                                      QString::fromStdString(folder.path().string()));
    expectedAsked << "HistoryDialog: История вопросов: ";
    EXPECT_EQ(answers.asked(), expectedAsked);
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), baseBefore);
    const std::vector<std::string> names = folder.names();
    if (row.written) {
        std::string expected;
        for (int i = 0; i < 5; ++i)
            expected += form->quizLines().line(i) + "\r\n";
        EXPECT_EQ(readBytes(folder.file(row.written)), expected);
        EXPECT_EQ(names.size(), 3u);
    } else {
        EXPECT_EQ(names, std::vector<std::string>({"quorbase.txt", "quorbase.txt.history"}));
    }
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFromHistory, testing::ValuesIn(saveCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HistoryWindow, AFileThatIsNoHistoryIsSaidSoAndListsNothing)
{
    folder.write("other.history", "\xC2\xEE\xEF\xF0\xEE\xF1 [1]\r\n");
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    HistoryDialog dialog(folder.file("other.history"), {});
    EXPECT_EQ(answers.asked(), QStringList({"message: quizgen: Не удаётся прочитать историю базы " +
                                            QString::fromStdString(folder.file("other.history"))}));
    EXPECT_EQ(dialog.events().rowCount(), 0);
    EXPECT_FALSE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
    EXPECT_FALSE(button(&dialog, QStringLiteral("Сохранить…"))->isEnabled());
}

struct TimeCase
{
    const char *name;
    const char *recorded;
    const char *shown;
};

void PrintTo(const TimeCase &row, std::ostream *out)
{
    *out << row.name;
}

// The clock of the host that recorded it, whatever the offset, so that a host's own draws read
// as it remembers them.
const TimeCase timeCases[] = {
    {"east_of_greenwich", "2026-12-12T23:14:05+03:00", "12.12.2026 23:14"},
    {"west_of_greenwich", "2026-01-02T03:04:59-05:00", "02.01.2026 03:04"},
    {"no_offset", "2026-12-31T00:00:00", "31.12.2026 00:00"},
    {"no_time_at_all", "вчера", "вчера"},
};

class EventTimes : public testing::TestWithParam<TimeCase>
{
};

TEST_P(EventTimes, ShowTheRecordedClock)
{
    EXPECT_EQ(shownEventTime(GetParam().recorded), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Cases, EventTimes, testing::ValuesIn(timeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ReasonCase
{
    const char *name;
    std::size_t returnedAlready;
    std::size_t drawnAgain;
    const char *reason;
};

void PrintTo(const ReasonCase &row, std::ostream *out)
{
    *out << row.name;
}

// A draw that holds one question fewer than it took must say why as plainly as one that holds
// none: the reason is the only word the disabled button gets.
const ReasonCase reasonCases[] = {
    {"all_given_back_says_nothing", 0, 0, ""},
    {"one_returned_already", 1, 0, "уже возвращено"},
    {"one_drawn_again", 0, 1, "взято снова 13.12.2026 20:05"},
    {"both_in_that_order", 3, 2, "уже возвращено, взято снова 13.12.2026 20:05"},
};

class NotReturnedReasons : public testing::TestWithParam<ReasonCase>
{
};

TEST_P(NotReturnedReasons, NameEachCauseOnceAQuestionHasIt)
{
    const ReasonCase &row = GetParam();
    EXPECT_EQ(whyNotReturned(row.returnedAlready, row.drawnAgain, "2026-12-13T20:05:44+03:00"),
              QString::fromUtf8(row.reason));
}

INSTANTIATE_TEST_SUITE_P(Cases, NotReturnedReasons, testing::ValuesIn(reasonCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
