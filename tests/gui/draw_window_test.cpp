// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "files/filelock.h"
#include "files/textformat.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "panes/forms.h"
#include "quiz/foldtext.h"
#include "support/formattext.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString closing = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");

// The quiz text after appending a line, by the line lists' rule: an empty text or one ending
// with a break gets the line and a break; any other gets a break and the line.
void appendByTheRule(std::string &bytes, const std::string &line)
{
    if (bytes.empty() || bytes.ends_with("\r\n"))
        bytes += line + "\r\n";
    else
        bytes += "\r\n" + line;
}

// What the quiz pane shows for the given file bytes.
QString shown(const std::string &bytes)
{
    std::string lines = bytes;
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
        lines.replace(at, 2, "\n");
    const std::u16string text = Cp1251::decode(lines);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Questions as the host wrote them, one number each so every line differs.
std::vector<std::string> readableQuestions(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(Cp1251::encode(u"Сколько будет ") + std::to_string(i) + " + " +
                        std::to_string(i) + Cp1251::encode(u"? [ответ ") + std::to_string(2 * i) +
                        "]");
    return lines;
}

std::vector<std::string> storedLines(const std::vector<std::string> &readable)
{
    std::vector<std::string> stored;
    for (const std::string &line : readable)
        stored.push_back(storedForm(line));
    return stored;
}

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The cursor shapes the quiz pane's text area showed at each change of the quiz's text: the
// only way to look at the pane from inside a command.
class CursorWhileDrawing
{
public:
    explicit CursorWhileDrawing(QPlainTextEdit *pane)
    {
        m_connection = QObject::connect(pane, &QPlainTextEdit::textChanged, [this, pane] {
            shapes.push_back(pane->viewport()->cursor().shape());
        });
    }
    ~CursorWhileDrawing() { QObject::disconnect(m_connection); }
    CursorWhileDrawing(const CursorWhileDrawing &) = delete;
    CursorWhileDrawing &operator=(const CursorWhileDrawing &) = delete;

    std::vector<Qt::CursorShape> shapes;

private:
    QMetaObject::Connection m_connection;
};

class DrawWindow : public testing::Test
{
protected:
    void SetUp() override { folder.enter(); }

    void writeBase(const std::vector<std::string> &lines, bool finalBreak = true)
    {
        folder.write("quorbase.txt", formatText(PaneText{lines, finalBreak}));
    }

    ScratchFolder folder{"quizgen draw"};
};

TEST_F(DrawWindow, OneDrawAppendsOneReadableLineAfterTheQuizAndLeavesTheCursorAlone)
{
    const std::vector<std::string> readable = readableQuestions(3);
    writeBase(storedLines(readable));
    TForm1 form([] { return 1256198400; });
    ASSERT_EQ(form.Memo2.count(), 3);
    const std::string earlier = Cp1251::encode(u"Уже в викторине [да]");
    form.quizLines().load(earlier);
    // Anything but the busy cursor and the text cursor, to see that nothing sets it.
    form.Memo1->viewport()->setCursor(Qt::CrossCursor);
    CursorWhileDrawing cursor(form.Memo1);

    form.N7Click();
    ASSERT_EQ(form.quizLines().count(), 2);
    const std::string first = form.quizLines().line(1);
    EXPECT_NE(std::find(readable.begin(), readable.end(), first), readable.end()) << first;
    EXPECT_EQ(form.Memo1->toPlainText(), shown(earlier + "\r\n" + first));
    EXPECT_EQ(form.Memo2.count(), 2);

    // Through the menu as well; the drawn line is gone from the base, so it cannot come again.
    form.N7->trigger();
    ASSERT_EQ(form.quizLines().count(), 3);
    const std::string second = form.quizLines().line(2);
    EXPECT_NE(second, first);
    EXPECT_NE(std::find(readable.begin(), readable.end(), second), readable.end()) << second;
    EXPECT_EQ(form.Memo2.count(), 1);

    EXPECT_EQ(form.Memo1->viewport()->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(cursor.shapes.empty());
    for (const Qt::CursorShape shape : cursor.shapes)
        EXPECT_EQ(shape, Qt::CrossCursor);
}

TEST_F(DrawWindow, FortyFromThreeGiveTheThreeQuestionsThenEmptyLinesAndEmptyTheBase)
{
    const std::vector<std::string> readable = readableQuestions(3);
    writeBase(storedLines(readable));
    TForm1 form([] { return 1256198400; });
    ASSERT_EQ(form.quizLines().count(), 0);
    CursorWhileDrawing cursor(form.Memo1);

    form.N401Click();

    const std::vector<std::string> quiz = paneText(form.quizLines()).lines;
    ASSERT_GE(quiz.size(), 3u);
    const std::vector<std::string> drawn(quiz.begin(), quiz.begin() + 3);
    EXPECT_EQ(sorted(drawn), sorted(readable));
    std::string expected;
    for (const std::string &line : drawn)
        appendByTheRule(expected, line);
    for (int i = 0; i < 37; ++i)
        appendByTheRule(expected, "");
    EXPECT_EQ(paneBytes(form.quizLines()), expected);
    EXPECT_EQ(form.quizLines().count(), int(parseText(expected).lines.size()));
    EXPECT_EQ(form.Memo1->toPlainText(), shown(expected));
    EXPECT_EQ(form.Memo2.count(), 0);
    EXPECT_EQ(paneBytes(form.Memo2), "");

    // Busy for every line the batch wrote, the text cursor again once it is over.
    EXPECT_FALSE(cursor.shapes.empty());
    for (const Qt::CursorShape shape : cursor.shapes)
        EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(form.Memo1->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(DrawWindow, EachBatchCommandDrawsItsNumberUnderTheBusyCursor)
{
    writeBase(storedLines(readableQuestions(100)), false);
    TForm1 form([] { return 7; });
    const std::pair<QAction *, int> batches[] = {
        {form.N51, 5}, {form.N101, 10}, {form.N201, 20}, {form.N401, 40}};
    int left = 100;
    for (const auto &[item, size] : batches) {
        SCOPED_TRACE(item->text().toStdString());
        CursorWhileDrawing cursor(form.Memo1);
        const int before = form.quizLines().count();
        item->trigger();
        left -= size;
        EXPECT_EQ(form.Memo2.count(), left);
        EXPECT_EQ(form.quizLines().count(), before + size);
        // A batch is one edit of the pane, reported once, at its end, still under the busy cursor.
        EXPECT_GE(cursor.shapes.size(), std::size_t(1));
        for (const Qt::CursorShape shape : cursor.shapes)
            EXPECT_EQ(shape, Qt::WaitCursor);
        EXPECT_EQ(form.Memo1->viewport()->cursor().shape(), Qt::IBeamCursor);
    }
    // Every question drawn is one of the base, and none came twice.
    const std::vector<std::string> quiz = paneText(form.quizLines()).lines;
    std::vector<std::string> all = quiz;
    for (const std::string &line : paneText(form.Memo2).lines)
        all.push_back(readableForm(line));
    EXPECT_EQ(sorted(all), sorted(readableQuestions(100)));
}

TEST_F(DrawWindow, TheSameSeedDrawsTheSameLinesInTheSameOrder)
{
    // Each run starts on the same base with no history: the draws of one are on disk, and
    // recorded as asked, before the next starts.
    auto drawsAt = [this](std::uint32_t seconds) {
        writeBase(storedLines(readableQuestions(41)));
        std::filesystem::remove(folder.file("quorbase.txt.history"));
        TForm1 form([seconds] { return seconds; });
        form.N201Click();
        form.N7Click();
        form.N51Click();
        return std::pair(paneBytes(form.quizLines()), paneBytes(form.Memo2));
    };
    const auto first = drawsAt(1256198400);
    const auto second = drawsAt(1256198400);
    EXPECT_EQ(first, second);
    EXPECT_EQ(parseText(first.first).lines.size(), 26u);
    // The seed does decide the draws: another seed, another order.
    EXPECT_NE(drawsAt(1256198401).first, first.first);
}

TEST_F(DrawWindow, ClosingWritesTheBaseBackWithoutTheDrawnLines)
{
    const std::vector<std::string> readable = readableQuestions(12);
    const std::vector<std::string> stored = storedLines(readable);
    writeBase(stored);
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    TForm1 form([] { return 1256198400; });
    form.show();
    form.N7Click();
    form.N51Click();
    form.N7Click();
    const std::vector<std::string> quiz = paneText(form.quizLines()).lines;
    ASSERT_EQ(quiz.size(), 7u);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(answers.asked(), QStringList({closing}));

    std::vector<std::string> left;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (std::find(quiz.begin(), quiz.end(), readable[i]) == quiz.end())
            left.push_back(stored[i]);
    ASSERT_EQ(left.size(), 5u);
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), formatText(PaneText{left, true}));
}

// The batch commands rely on it: the busy cursor for as long as it lives, then the text cursor,
// also when a failure cuts the work short, and never one saved from before.
TEST(BusyCursorOverThePane, ShowsTheBusyCursorWhileItLivesAndTheTextCursorAfterwards)
{
    QPlainTextEdit pane;
    ASSERT_EQ(pane.viewport()->cursor().shape(), Qt::IBeamCursor);
    {
        const BusyCursor busy(&pane);
        EXPECT_EQ(pane.viewport()->cursor().shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(pane.viewport()->cursor().shape(), Qt::IBeamCursor);

    try {
        const BusyCursor busy(&pane);
        EXPECT_EQ(pane.viewport()->cursor().shape(), Qt::WaitCursor);
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error &) {
        EXPECT_EQ(pane.viewport()->cursor().shape(), Qt::IBeamCursor);
    }

    pane.viewport()->setCursor(Qt::CrossCursor);
    {
        const BusyCursor busy(&pane);
        EXPECT_EQ(pane.viewport()->cursor().shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(pane.viewport()->cursor().shape(), Qt::IBeamCursor);
}

} // namespace

namespace {

// While another program holds the base, the draw waits with the window painted and, after half
// a second, a small window that offers to give up: "Отмена" ends the wait with nothing drawn,
// long before the wait's limit, and says nothing more.
TEST_F(DrawWindow, AWaitForABusyBaseCanBeGivenUp)
{
    writeBase(storedLines(readableQuestions(5)));
    const std::string before = readBytes(folder.file("quorbase.txt"));
    TForm1 form([] { return 0; });
    form.setBaseLockWait(std::chrono::seconds(30));
    form.show();
    const LockedFile holder(folder.file("quorbase.txt"), LockWait{});
    ASSERT_EQ(holder.outcome(), LockedFile::Outcome::Locked);

    QString label;
    QStringList buttons;
    ModalAnswers answers;
    answers.then(ModalAnswers::giveUpWaiting(label, buttons));
    const auto start = std::chrono::steady_clock::now();
    form.N51->trigger();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(label, QStringLiteral("Файл базы занят другим окном или программой. Ожидание…"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Отмена")});
    EXPECT_EQ(form.quizLines().count(), 0);
    EXPECT_EQ(form.Memo2.count(), 5);
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), before);
    form.hide();
}

} // namespace
