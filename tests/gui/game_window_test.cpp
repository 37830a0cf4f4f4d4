// SPDX-License-Identifier: GPL-3.0-or-later
// The game's two windows, offscreen: what the teams' screen shows after each key, given to
// either window; the answer never painted before the host shows it; questions of any length
// set whole; the timer on a clock the test moves; teams from "Команды…"; every change in the
// game file at once, and a game whose windows went without an end coming back with its scores;
// a game file that cannot be used kept aside; the results; the end of a game; and a game started
// from the main window's menu, which changes neither the quiz nor the base.

#include "app/Unit1.h"
#include "app/commandline.h"
#include "app/startup.h"
#include "files/iosteps.h"
#include "files/textformat.h"
#include "game/gamefile.h"
#include "game/results.h"
#include "gamewindows/fittedtext.h"
#include "gamewindows/gamesession.h"
#include "gamewindows/hostpanel.h"
#include "gamewindows/teamsdialog.h"
#include "gamewindows/teamsscreen.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "support/runprogram.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <variant>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three questions with a blank line among them, so headings count to three ("Вопрос 1 из 3") and
// the blank line is no question. The second line carries an accepted answer ending in "@", which
// the screen later shows as "Зачёт: 8" without it. saved() derives the game file's key from these
// lines, whatever lines a game was started on.
const QStringList quiz = {
    QStringLiteral("1. Какой город является столицей Франции? [Париж]"),
    QString(),
    QStringLiteral("2. Сколько ног у паука? [Восемь] Зачёт: 8@"),
    QStringLiteral("3. Самая длинная река Европы? [Волга]"),
};

// Lets the event loop run for a while, as the windows' timers need.
void waitFor(std::chrono::milliseconds time)
{
    // Runs for at least `time`, handling events at most 10 ms per pass, so timers due meanwhile
    // fire; a wait of 250 ms lets a window's tick see a clock moved by the test.
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < time.count())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A key as the keyboard sends it, to the widget with the focus in the window.
void pressKey(QWidget *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool autoRepeat = false)
{
    // Falls back to the window itself when no child holds the focus, so the key is still
    // delivered. The events carry no text, so the windows must act on the key code alone; press
    // and release both carry the repeat flag, as a held key sends them.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &release);
}

// How many of the image's pixels are this colour, give or take the antialiasing; in the part
// below `fromTop` of its height.
int pixelsOf(const QImage &image, const QColor &colour, double fromTop = 0)
{
    // Rows above `fromTop` are skipped: with 0.2 on a 450-pixel-high image, counting starts at row
    // 90.
    int count = 0;
    for (int y = int(image.height() * fromTop); y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel must differ by less than 12: against black, a pixel of (8, 8, 8)
            // counts, one of (15, 15, 15) does not.
            if (std::abs(pixel.red() - colour.red()) < 12 &&
                std::abs(pixel.green() - colour.green()) < 12 &&
                std::abs(pixel.blue() - colour.blue()) < 12)
                ++count;
        }
    return count;
}

// Each test gets its own folder for game files and a clock it moves by hand. A session is held
// through a QPointer, so once the session is deleted the pointer reads as null and the fixture
// leaves it alone.
class GameWindows : public testing::Test
{
protected:
    GameSession::Start startOn(const QStringList &lines)
    {
        GameSession::Start start;
        start.quizLines = lines;
        start.store = GameStore(state.path().string());
        // The session reads `now` through this capture at each look, so a test moves the timer by
        // changing `now`, never by real waiting.
        start.clock = [this] { return now; };
        return start;
    }

    GameSession *startGame(const QStringList &lines = quiz)
    {
        // May be null: a quiz without questions starts no game, as
        // AQuizWithoutQuestionsStartsNoGame shows.
        session = GameSession::start(startOn(lines), nullptr);
        return session;
    }

    // The game file as it is on disk now, in the test's folder or, for a game that found its
    // own (the program's start, the main window), in the state folder's place for games.
    GameRecord saved(const std::string &folder = {})
    {
        // The key always comes from the `quiz` lines, so a game started on the same questions in
        // another form (with '\r' and no '@') is still found under it.
        const std::string key = quizKey(gameQuestions([] {
            std::vector<std::string> lines;
            for (const QString &line : quiz)
                lines.push_back(line.toStdString());
            return lines;
        }()));
        // The read yields either a whole record or a refusal with its reason; a refusal fails the
        // test but returns an empty record, so the caller's checks run on defaults instead of
        // crashing.
        const auto read = readGameFile(
            readBytes(GameStore(folder.empty() ? state.path().string() : folder).pathFor(key)));
        if (const auto *record = std::get_if<GameRecord>(&read))
            return *record;
        ADD_FAILURE() << "the game file is not whole: " << std::get<GameFileRefusal>(read).reason;
        return {};
    }

    // Does nothing when the session is gone (deleted, or never started).
    void endGame()
    {
        if (!session)
            return;
        // The answer "Да" is queued before askToEnd, whose confirmation is modal; askToEnd returns
        // true once the host agrees.
        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("Да")));
        EXPECT_TRUE(session->askToEnd());
        // Lets the session's reaction to its end run before the test goes on.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // A game left open by a test is ended here, so its windows do not outlive the test.
        endGame();
        // Deleted later by itself once ended.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The session's store writes its game files here; each test starts with the folder empty, so
    // the "Nothing is written" checks mean something.
    ScratchFolder state{"quizgen games"};
    // A fixed point well after the steady clock's epoch; only the steps added to it matter to the
    // timer.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    QPointer<GameSession> session;
};

TEST_F(GameWindows, OpenBothWindowsOnTheTitleCard)
{
    ASSERT_TRUE(startGame());
    TeamsScreen *screen = session->teamsScreen();
    HostPanel *panel = session->panel();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Викторина — экран для команд"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Ведение игры"));
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(screen->view().shows, TeamsView::Shows::TitleCard);
    // With no title given, the title card is "Викторина " and today's date as dd.MM.yyyy.
    EXPECT_EQ(screen->view().title,
              QStringLiteral("Викторина ") +
                  QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(panel->heading()->text(), QStringLiteral("Заставка"));
    EXPECT_EQ(panel->nextQuestion()->text(),
              QStringLiteral("Дальше: 1. Какой город является столицей Франции?"));
    // One screen here: a window of its own beside the panel, which F11 makes full-screen and back.
    EXPECT_FALSE(screen->isFullScreen());
    // F11 in the panel toggles the teams' screen, not the panel itself; F11 on the screen toggles
    // it back, so the key works in either window.
    pressKey(panel, Qt::Key_F11);
    EXPECT_TRUE(screen->windowState() & Qt::WindowFullScreen);
    pressKey(screen, Qt::Key_F11);
    EXPECT_FALSE(screen->windowState() & Qt::WindowFullScreen);
    // Nothing is written before anything changes.
    EXPECT_TRUE(state.names().empty());
}

TEST_F(GameWindows, ATitleGivenIsTheTitleCardsAndKept)
{
    GameSession::Start start = startOn(quiz);
    // The tab in the given title becomes a space, both on the title card and in the game file,
    // which is written at once, unlike in the start without a title.
    start.title = QStringLiteral("Финал\tкубка");
    session = GameSession::start(std::move(start), nullptr);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->teamsScreen()->view().title, QStringLiteral("Финал кубка"));
    EXPECT_EQ(saved().title, "Финал кубка");
}

// A key, and whether it is held down.
struct Keystroke
{
    // `held` is sent as the events' autorepeat flag.
    int key;
    bool held = false;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeysCase
{
    const char *name;
    std::vector<Keystroke> keys;
    // Only when this is a question is `heading` compared; otherwise the view's heading must be
    // empty.
    TeamsView::Shows shows;
    QString heading;
    QString answer;
    // Indexed 0 and 1, the teams added as "Знатоки" and "Эрудиты"; keys 1 and 2 mark them.
    std::vector<int> totals; // of the two teams
};

// Lets gtest print a row by its name in failure messages.
std::ostream &operator<<(std::ostream &out, const KeysCase &row)
{
    return out << row.name;
}

const QString one = QStringLiteral("Вопрос 1 из 3");
const QString two = QStringLiteral("Вопрос 2 из 3");
using Shows = TeamsView::Shows;

// Each row is a run of keys from the title card, then the view and totals it must leave. In
// "a_digit_marks_its_team": Right goes to question one and 2 marks the second team; Right goes to
// question two, where 1 and 2 mark both teams, giving totals {1, 2}. In
// "the_same_digit_again_takes_the_mark_back", 1 then 1 again leave the first team at 0, and 2
// gives the second team 1. With two teams, 3 and 9 mark nobody.
const KeysCase keysCases[] = {
    {"nothing_pressed", {}, Shows::TitleCard, {}, {}, {0, 0}},
    {"right_shows_question_one", {{Qt::Key_Right}}, Shows::Question, one, {}, {0, 0}},
    {"page_down_as_a_clicker_sends_it", {{Qt::Key_PageDown}}, Shows::Question, one, {}, {0, 0}},
    {"left_goes_back",
     {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Left}},
     Shows::Question,
     one,
     {},
     {0, 0}},
    {"page_up_back_to_the_title_card",
     {{Qt::Key_Right}, {Qt::Key_PageUp}},
     Shows::TitleCard,
     {},
     {},
     {0, 0}},
    {"enter_shows_the_answer",
     {{Qt::Key_Right}, {Qt::Key_Return}},
     Shows::Question,
     one,
     QStringLiteral("Париж"),
     {0, 0}},
    {"the_keypads_enter_too",
     {{Qt::Key_Right}, {Qt::Key_Enter}},
     Shows::Question,
     one,
     QStringLiteral("Париж"),
     {0, 0}},
    {"enter_again_hides_it",
     {{Qt::Key_Right}, {Qt::Key_Return}, {Qt::Key_Return}},
     Shows::Question,
     one,
     {},
     {0, 0}},
    {"enter_held_down_does_not_flicker",
     {{Qt::Key_Right}, {Qt::Key_Return}, {Qt::Key_Return, true}, {Qt::Key_Return, true}},
     Shows::Question,
     one,
     QStringLiteral("Париж"),
     {0, 0}},
    {"moving_on_hides_the_answer",
     {{Qt::Key_Right}, {Qt::Key_Return}, {Qt::Key_Right}},
     Shows::Question,
     two,
     {},
     {0, 0}},
    {"t_shows_the_standings", {{Qt::Key_Right}, {Qt::Key_T}}, Shows::Standings, {}, {}, {0, 0}},
    {"t_on_the_russian_layout", {{Qt::Key_Right}, {0x0415}}, Shows::Standings, {}, {}, {0, 0}},
    {"t_again_hides_them",
     {{Qt::Key_Right}, {Qt::Key_T}, {Qt::Key_T}},
     Shows::Question,
     one,
     {},
     {0, 0}},
    {"a_digit_marks_its_team",
     {{Qt::Key_Right}, {Qt::Key_2}, {Qt::Key_Right}, {Qt::Key_1}, {Qt::Key_2}},
     Shows::Question,
     two,
     {},
     {1, 2}},
    {"the_same_digit_again_takes_the_mark_back",
     {{Qt::Key_Right}, {Qt::Key_1}, {Qt::Key_1}, {Qt::Key_2}},
     Shows::Question,
     one,
     {},
     {0, 1}},
    {"a_digit_without_its_team_does_nothing",
     {{Qt::Key_Right}, {Qt::Key_3}, {Qt::Key_9}},
     Shows::Question,
     one,
     {},
     {0, 0}},
    {"no_marks_on_the_title_card", {{Qt::Key_1}}, Shows::TitleCard, {}, {}, {0, 0}},
    {"a_digit_with_control_is_no_mark",
     {{Qt::Key_Right}, {Qt::Key_1, false, Qt::ControlModifier}},
     Shows::Question,
     one,
     {},
     {0, 0}},
    {"right_past_the_last_question_stays_there",
     {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}},
     Shows::Question,
     QStringLiteral("Вопрос 3 из 3"),
     {},
     {0, 0}},
};

// Every row runs twice, once with the keys sent to the panel and once to the teams' screen; both
// must end the same.
class GameKeys : public GameWindows, public testing::WithParamInterface<std::tuple<KeysCase, bool>>
{
};

TEST_P(GameKeys, DoTheSameInEitherWindow)
{
    // `toPanel` chooses the window that receives every key of the row.
    const auto &[row, toPanel] = GetParam();
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    session->addTeam(QStringLiteral("Эрудиты"));
    // The casts give both branches of the conditional one type.
    QWidget *window = toPanel ? static_cast<QWidget *>(session->panel())
                              : static_cast<QWidget *>(session->teamsScreen());
    for (const Keystroke &stroke : row.keys)
        pressKey(window, stroke.key, stroke.modifiers, stroke.held);
    const TeamsView &view = session->teamsScreen()->view();
    EXPECT_EQ(view.shows, row.shows);
    // A heading is expected only on a question; the title card and the standings leave it empty.
    EXPECT_EQ(view.heading, row.shows == Shows::Question ? row.heading : QString());
    EXPECT_EQ(view.answer, row.answer);
    EXPECT_EQ(session->game().total(0), row.totals[0]);
    EXPECT_EQ(session->game().total(1), row.totals[1]);
    // What the teams see is what the panel says they see.
    const QString onScreen = session->panel()->onScreen()->text();
    if (row.shows == Shows::Standings) {
        EXPECT_EQ(onScreen, QStringLiteral("На экране команд: положение команд"));
    } else if (!row.answer.isEmpty()) {
        EXPECT_EQ(onScreen, QStringLiteral("На экране команд: вопрос и ответ"));
    }
}

INSTANTIATE_TEST_SUITE_P(Game, GameKeys,
                         testing::Combine(testing::ValuesIn(keysCases), testing::Bool()),
                         [](const auto &info) {
                             // The names read as, for example, "left_goes_back_in_the_panel".
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_in_the_panel"
                                                             : "_on_the_teams_screen");
                         });

TEST_F(GameWindows, TheAnswerIsNeverPaintedBeforeTheHostShowsIt)
{
    ASSERT_TRUE(startGame());
    TeamsScreen *screen = session->teamsScreen();
    // A fixed size keeps the pixel counts below comparable from run to run.
    screen->resize(800, 450);
    const QColor answer = coloursOf(ScreenTheme::Light).answer;
    const QColor text = coloursOf(ScreenTheme::Light).text;
    // On the title card, the title's colour must fill more than 500 pixels below the top fifth.
    EXPECT_GT(pixelsOf(screen->grab().toImage(), text, 0.2), 500) << "the title card's title";
    pressKey(session->panel(), Qt::Key_Right);
    // Two steps: the title card, then question one, then question two, whose answer has an
    // accepted part to check.
    pressKey(session->panel(), Qt::Key_Right);
    EXPECT_EQ(screen->view().question, QStringLiteral("Сколько ног у паука?"));
    EXPECT_TRUE(screen->view().answer.isEmpty());
    EXPECT_TRUE(screen->view().accepted.isEmpty());
    const QImage hidden = screen->grab().toImage();
    // While the answer is hidden, no pixel anywhere is within reach of the answer's colour, so it
    // is not drawn at all, not merely covered.
    EXPECT_EQ(pixelsOf(hidden, answer), 0);
    // Below the heading: the question itself.
    EXPECT_GT(pixelsOf(hidden, text, 0.2), 500) << "the question is there";

    // Return in the panel shows the answer on the teams' screen; the accepted part loses its
    // trailing "@".
    pressKey(session->panel(), Qt::Key_Return);
    EXPECT_EQ(screen->view().answer, QStringLiteral("Восемь"));
    EXPECT_EQ(screen->view().accepted, QStringLiteral("Зачёт: 8"));
    EXPECT_GT(pixelsOf(screen->grab().toImage(), answer), 100);
    // The panel shows the answer and what else is accepted all along.
    EXPECT_EQ(session->panel()->answer()->text(), QStringLiteral("Ответ: Восемь"));
    EXPECT_EQ(session->panel()->accepted()->text(), QStringLiteral("Зачёт: 8"));
}

TEST_F(GameWindows, TheDarkThemeIsChosenInTheSettingsAndRemembered)
{
    ASSERT_TRUE(startGame());
    {
        // The queued answer fills the settings dialog while it is modal: the first line edit takes
        // the title, the first check box is ticked, and OK closes it, so click() returns with the
        // settings applied.
        ModalAnswers answers;
        answers.then([](QWidget *dialog) {
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Полуфинал"));
            dialog->findChild<QCheckBox *>()->setChecked(true);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        session->panel()->button(QStringLiteral("Настройки…"))->click();
    }
    TeamsScreen *screen = session->teamsScreen();
    EXPECT_EQ(screen->theme(), ScreenTheme::Dark);
    EXPECT_EQ(screen->view().title, QStringLiteral("Полуфинал"));
    EXPECT_EQ(saved().title, "Полуфинал");
    screen->resize(640, 360);
    const QImage image = screen->grab().toImage();
    // Dark theme: more than half of a 640 by 360 image, that is over 115200 pixels, is black.
    EXPECT_GT(pixelsOf(image, Qt::black), image.width() * image.height() / 2);

    // The game is ended and a second one started on the same quiz; "Да" answers its question
    // whether to go on with the game of before.
    endGame();
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Да")));
    ASSERT_TRUE(startGame());
    EXPECT_EQ(session->teamsScreen()->theme(), ScreenTheme::Dark) << "kept for the next game";
    EXPECT_EQ(session->teamsScreen()->view().title, QStringLiteral("Полуфинал"));
    // Set back to light so the remembered choice does not carry into later tests.
    session->setTheme(ScreenTheme::Light);
}

struct FitCase
{
    const char *name;
    QString text;
    QSizeF box;
};

std::ostream &operator<<(std::ostream &out, const FitCase &row)
{
    return out << row.name;
}

// From a few words on a projector-sized box to 150 words in a small window; a 300-letter word with
// no spaces must be broken inside the word; and a 40 by 12 box leaves almost no room at all.
const FitCase fitCases[] = {
    {"a_short_question_on_a_projector", QStringLiteral("Столица Франции?"), {1800, 700}},
    {"a_long_question_on_a_projector",
     QStringLiteral("Этот вопрос нарочно длинный: ") + QStringLiteral("слово ").repeated(150),
     {1800, 700}},
    {"a_long_question_in_a_small_window",
     QStringLiteral("Этот вопрос нарочно длинный: ") + QStringLiteral("слово ").repeated(150),
     {400, 200}},
    {"a_word_longer_than_a_line", QStringLiteral("А").repeated(300), {500, 300}},
    {"a_tiny_box", QStringLiteral("Вопрос, которому места почти нет"), {40, 12}},
};

class FittedQuestions : public testing::TestWithParam<FitCase>
{
};

TEST_P(FittedQuestions, FitTheirBoxWhole)
{
    const FitCase &row = GetParam();
    // The last argument caps the type's pixel size; a fit that reaches the cap skips the "one
    // pixel more" check below.
    const FittedText fitted({{row.text, 1, false, Qt::black}},
                            QFont(QStringLiteral("Liberation Sans")), row.box, 200);
    EXPECT_LE(fitted.size().height(), row.box.height());
    EXPECT_LE(fitted.size().width(), row.box.width());
    // Nothing cut: the lines hold the text whole, broken only where they end.
    EXPECT_EQ(fitted.lines().join(QString()).remove(u' '), QString(row.text).remove(u' '));
    // And in the largest type that fits: a pixel more would not.
    EXPECT_TRUE(fitted.fitsAt(fitted.pixelSize()));
    // A size below the cap must be the largest that fits, so one pixel more must not fit.
    if (fitted.pixelSize() < 200) {
        EXPECT_FALSE(fitted.fitsAt(fitted.pixelSize() + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Game, FittedQuestions, testing::ValuesIn(fitCases),
                         [](const testing::TestParamInfo<FitCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(FittedQuestionsTogether, AShortQuestionGetsLargerTypeThanALongOne)
{
    const QFont face(QStringLiteral("Liberation Sans"));
    const FittedText shortOne({{QStringLiteral("Столица Франции?"), 1, false, Qt::black}}, face,
                              {1800, 700}, 400);
    const FittedText longOne({{QStringLiteral("слово ").repeated(150), 1, false, Qt::black}}, face,
                             {1800, 700}, 400);
    // The same box and cap of 400: a few words must get over three times the pixel size of 150
    // words, yet the long text stays at 20 pixels or more.
    EXPECT_GT(shortOne.pixelSize(), 3 * longOne.pixelSize());
    EXPECT_GE(longOne.pixelSize(), 20) << "still readable";
    // The answer shown under the question takes room from it.
    const FittedText withAnswer({{QStringLiteral("Столица Франции?"), 1, false, Qt::black},
                                 {QStringLiteral("Париж"), 1, true, Qt::black}},
                                face, {1800, 700}, 400);
    EXPECT_LT(withAnswer.pixelSize(), shortOne.pixelSize());
    EXPECT_EQ(withAnswer.lines(),
              QStringList({QStringLiteral("Столица Франции?"), QStringLiteral("Париж")}));
}

TEST_F(GameWindows, TheTimerRunsAfterSpaceAndSignalsEachPhase)
{
    ASSERT_TRUE(startGame());
    HostPanel *panel = session->panel();
    TeamsScreen *screen = session->teamsScreen();
    // Space on the title card starts nothing.
    pressKey(screen, Qt::Key_Space);
    EXPECT_TRUE(screen->view().timer.isEmpty()) << "no timer on the title card";
    pressKey(screen, Qt::Key_Right);
    // Before Space the panel shows the full 60 seconds and "Не запущен", while the teams see no
    // timer.
    EXPECT_EQ(panel->timerDigits()->text(), QStringLiteral("60"));
    EXPECT_EQ(panel->timerPhase()->text(), QStringLiteral("Не запущен"));
    EXPECT_TRUE(screen->view().timer.isEmpty());

    // Space on the teams' screen starts the timer; the screen flashes as the start signal.
    pressKey(screen, Qt::Key_Space);
    EXPECT_EQ(screen->view().timer, QStringLiteral("60"));
    EXPECT_TRUE(screen->flashing()) << "the start signal";
    const auto step = [&](std::chrono::milliseconds by) {
        now += by;
        // The windows look at the clock at their next tick.
        waitFor(250ms);
    };
    // The shown number rounds the time left up: 60 − 1.5 = 58.5 seconds shows "59".
    step(1500ms);
    EXPECT_EQ(screen->view().timer, QStringLiteral("59"));
    EXPECT_FALSE(screen->view().timerUrgent);
    EXPECT_EQ(panel->timerPhase()->text(), QStringLiteral("Обсуждение"));
    // The flash ends by real time passing, while `now` stays where it was.
    waitFor(std::chrono::milliseconds(TeamsScreen::flashMilliseconds));
    EXPECT_FALSE(screen->flashing());

    // 1.5 + 48.5 = 50 seconds in, 10 left: the number turns urgent, the screen flashes again and
    // the panel names the phase.
    step(48500ms); // 50 seconds in
    EXPECT_EQ(screen->view().timer, QStringLiteral("10"));
    EXPECT_TRUE(screen->view().timerUrgent);
    EXPECT_TRUE(screen->flashing()) << "the signal of ten seconds left";
    EXPECT_EQ(panel->timerPhase()->text(), QStringLiteral("10 секунд"));

    // Space in the panel pauses, and Space again resumes; the 100 seconds that pass while paused
    // are not counted.
    pressKey(panel, Qt::Key_Space);
    EXPECT_EQ(screen->view().timerNote, QStringLiteral("Пауза"));
    step(100s);
    EXPECT_EQ(screen->view().timer, QStringLiteral("10")) << "a pause stops the time";
    pressKey(panel, Qt::Key_Space);
    EXPECT_TRUE(screen->view().timerNote.isEmpty());

    // Ten more seconds end the thinking time; a second phase follows, shown again as "10" and
    // noted as "Сдаём ответы".
    step(10s);
    EXPECT_EQ(screen->view().timerNote, QStringLiteral("Сдаём ответы"));
    EXPECT_EQ(screen->view().timer, QStringLiteral("10"));
    EXPECT_EQ(panel->timerPhase()->text(), QStringLiteral("Сдаём ответы"));
    // After that phase's 10 seconds the timer leaves the screen and the panel says time is up.
    step(10s);
    EXPECT_TRUE(screen->view().timer.isEmpty()) << "gone after the last signal";
    EXPECT_EQ(panel->timerPhase()->text(), QStringLiteral("Время вышло"));

    // Another question starts with the timer idle again.
    pressKey(panel, Qt::Key_Space);
    EXPECT_EQ(screen->view().timer, QStringLiteral("60"));
    // Moving to another question puts the timer back to idle, hiding it.
    pressKey(panel, Qt::Key_Right);
    EXPECT_TRUE(screen->view().timer.isEmpty());
    EXPECT_EQ(panel->timerPhase()->text(), QStringLiteral("Не запущен"));
}

TEST_F(GameWindows, TheTimersSettingIsSavedWithTheGame)
{
    ASSERT_TRUE(startGame());
    HostPanel *panel = session->panel();
    QComboBox *presets = panel->timerPresets();
    QStringList captions;
    for (int i = 0; i < presets->count(); ++i)
        captions << presets->itemText(i);
    // Three fixed times and a last item for a time of one's own.
    EXPECT_EQ(captions, QStringList({QStringLiteral("60 секунд (ЧГК)"), QStringLiteral("30 секунд"),
                                     QStringLiteral("20 секунд (блиц)"), QStringLiteral("Своё…")}));
    EXPECT_EQ(presets->currentIndex(), 0);
    // Emitting activated() acts as the host's choice; setting the index alone would not, and the
    // choice is written to the game file at once.
    presets->activated(2);
    EXPECT_EQ(saved().thinkingSeconds, 20);
    pressKey(panel, Qt::Key_Right);
    pressKey(panel, Qt::Key_Space);
    EXPECT_EQ(session->teamsScreen()->view().timer, QStringLiteral("20"));

    ModalAnswers answers;
    // The custom item opens a dialog with a spin box; 150 seconds are given and accepted.
    answers.then([](QWidget *dialog) {
        dialog->findChild<QSpinBox *>()->setValue(150);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    presets->activated(3);
    EXPECT_EQ(saved().thinkingSeconds, 150);
    EXPECT_EQ(presets->currentIndex(), 3);
    // The timer already running keeps its 20 seconds; the new time applies from the next start.
    EXPECT_EQ(session->teamsScreen()->view().timer, QStringLiteral("20"))
        << "a running timer keeps its time";
    pressKey(panel, Qt::Key_Right);
    pressKey(panel, Qt::Key_Space);
    // 150 seconds are shown as minutes and seconds, "2:30".
    EXPECT_EQ(session->teamsScreen()->view().timer, QStringLiteral("2:30"));
}

TEST_F(GameWindows, TeamsAreAddedRenamedMovedAndRemovedInTheirDialog)
{
    ASSERT_TRUE(startGame());
    pressKey(session->panel(), Qt::Key_Right);
    ModalAnswers answers;
    // The queued answer does everything inside the modal teams dialog, and the checks after the
    // click see its result.
    answers.then([](QWidget *dialog) {
        auto *teams = qobject_cast<TeamsDialog *>(dialog);
        ASSERT_TRUE(teams);
        for (const QString &name :
             {QStringLiteral("Знатоки"), QStringLiteral("Эрудиты"), QStringLiteral("Совы")}) {
            teams->name()->setText(name);
            // Enter in the name adds the team, as the button does.
            pressKey(teams, Qt::Key_Return);
        }
        // A name of spaces only is refused, so three teams remain.
        teams->name()->setText(QStringLiteral("   "));
        teams->button(QStringLiteral("Добавить"))->click();
        EXPECT_EQ(teams->list()->count(), 3) << "a team needs a name";
        // Choosing a row puts its team's name in the field, ready to rename.
        teams->list()->setCurrentRow(2);
        EXPECT_EQ(teams->name()->text(), QStringLiteral("Совы"));
        teams->name()->setText(QStringLiteral("Ночные совы"));
        teams->button(QStringLiteral("Переименовать"))->click();
        // Three moves up take the third team to the top; the third press finds it first already
        // and changes nothing.
        teams->button(QStringLiteral("Выше"))->click();
        teams->button(QStringLiteral("Выше"))->click();
        teams->button(QStringLiteral("Выше"))->click(); // already first
        QStringList shown;
        for (int i = 0; i < teams->list()->count(); ++i)
            shown << teams->list()->item(i)->text();
        EXPECT_EQ(shown, QStringList({QStringLiteral("1. Ночные совы"),
                                      QStringLiteral("2. Знатоки"), QStringLiteral("3. Эрудиты")}));
        teams->button(QStringLiteral("Закрыть"))->click();
    });
    session->panel()->button(QStringLiteral("Команды…"))->click();
    // The dialog's changes reach the game, the game file and the panel's table once it closes.
    ASSERT_EQ(session->game().teamCount(), 3);
    EXPECT_EQ(session->game().team(0).name, "Ночные совы");
    EXPECT_EQ(saved().teams.size(), 3u);
    EXPECT_EQ(session->panel()->teams()->rowCount(), 3);
    EXPECT_EQ(session->panel()->teams()->item(0, 0)->text(), QStringLiteral("Ночные совы"));

    // Key 1 is the first team now; a team with points is removed only when the host says so.
    pressKey(session->panel(), Qt::Key_1);
    EXPECT_EQ(session->panel()->teams()->item(0, 1)->text(), QStringLiteral("✔"));
    EXPECT_EQ(session->panel()->teams()->item(0, 2)->text(), QStringLiteral("1"));
    answers.then([](QWidget *dialog) {
        auto *teams = qobject_cast<TeamsDialog *>(dialog);
        ASSERT_TRUE(teams);
        // The questions this dialog asks come while the answer to it still runs.
        ModalAnswers inner;
        inner.then(ModalAnswers::press(QStringLiteral("Нет")))
            .then(ModalAnswers::press(QStringLiteral("Да")));
        teams->list()->setCurrentRow(0);
        teams->button(QStringLiteral("Удалить"))->click(); // "Нет"
        EXPECT_EQ(teams->list()->count(), 3);
        teams->button(QStringLiteral("Удалить"))->click(); // "Да"
        EXPECT_EQ(teams->list()->count(), 2);
        teams->list()->setCurrentRow(1);
        // A team without points is removed without asking, so exactly two questions were asked,
        // both about the team with one point.
        teams->button(QStringLiteral("Удалить"))->click(); // no points: not asked
        teams->button(QStringLiteral("Закрыть"))->click();
        EXPECT_EQ(inner.asked(),
                  QStringList(2, QStringLiteral("yesno: Команды: Удалить команду «Ночные совы» "
                                                "и её очки (1)?")));
    });
    session->panel()->button(QStringLiteral("Команды…"))->click();
    ASSERT_EQ(session->game().teamCount(), 1);
    EXPECT_EQ(session->game().team(0).name, "Знатоки");
    EXPECT_EQ(saved().teams.size(), 1u);
}

TEST_F(GameWindows, AClickOnTheMarkDoesWhatTheTeamsKeyDoes)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    session->addTeam(QStringLiteral("Эрудиты"));
    pressKey(session->panel(), Qt::Key_Right);
    QTableWidget *teams = session->panel()->teams();
    EXPECT_EQ(teams->horizontalHeaderItem(1)->text(), QStringLiteral("Вопрос 1"));
    // Emitting cellClicked acts as the host's click: column 1, headed by the current question,
    // marks the second team.
    teams->cellClicked(1, 1);
    EXPECT_TRUE(session->game().isRight(1, 1));
    // Clicks in other columns of the same row leave the total at the one mark.
    teams->cellClicked(1, 0);
    teams->cellClicked(1, 2);
    EXPECT_EQ(session->game().total(1), 1) << "only the mark's column marks";
    EXPECT_EQ(teams->item(1, 3)->text(), QStringLiteral("1"));
    EXPECT_EQ(teams->item(0, 3)->text(), QStringLiteral("2"));
}

TEST_F(GameWindows, EveryChangeIsInTheGameFileAtOnce)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    EXPECT_EQ(saved().teams.size(), 1u);
    pressKey(session->panel(), Qt::Key_Right);
    // `current` counts the title card as 0, so question one is 1.
    EXPECT_EQ(saved().current, 1);
    pressKey(session->panel(), Qt::Key_1);
    // One entry per question, true where the team was right.
    EXPECT_EQ(saved().teams.at(0).right, std::vector<bool>({true, false, false}));
    pressKey(session->panel(), Qt::Key_Right);
    // A mark on question two, then back to question one, where 1 takes that question's mark back:
    // {false, true, false}.
    pressKey(session->panel(), Qt::Key_1);
    pressKey(session->panel(), Qt::Key_Left);
    pressKey(session->panel(), Qt::Key_1);
    EXPECT_EQ(saved().teams.at(0).right, std::vector<bool>({false, true, false}));
    EXPECT_EQ(saved().current, 1);
    // Showing the answer or the standings is for the moment: nothing is written for it.
    const std::string before = readBytes(state.file(state.names().at(0)));
    pressKey(session->panel(), Qt::Key_Return);
    pressKey(session->panel(), Qt::Key_T);
    EXPECT_EQ(readBytes(state.file(state.names().at(0))), before);
    EXPECT_TRUE(session->saveProblem().isEmpty());
}

TEST_F(GameWindows, ASaveThatFailsIsSaidInThePanelUntilOneSucceeds)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    // A folder that lets no file be made in it.
    setIoObserverForTesting([](const IoCall &call) {
        return call.step == IoStep::Create ? IoAnswer::failing(EACCES) : IoAnswer(true);
    });
    pressKey(session->panel(), Qt::Key_Right);
    // The observer is cleared before the checks, so the next save can succeed.
    setIoObserverForTesting({});
    // The panel's message joins the game file's path with the system's text for EACCES.
    EXPECT_EQ(session->saveProblem(), QStringLiteral("Не удалось сохранить игру в файл ") +
                                          session->gameFilePath() +
                                          QStringLiteral(": Permission denied"));
    EXPECT_TRUE(session->panel()->saveProblem()->isVisibleTo(session->panel()));
    EXPECT_EQ(session->panel()->saveProblem()->text(), session->saveProblem());
    // A later change saves the whole game, Right move included, so the message goes and `current`
    // reads 1.
    pressKey(session->panel(), Qt::Key_1);
    EXPECT_TRUE(session->saveProblem().isEmpty());
    EXPECT_FALSE(session->panel()->saveProblem()->isVisibleTo(session->panel()));
    EXPECT_EQ(saved().current, 1);
}

// Windows that go without the game's end (a crash, a kill: here the session is destroyed
// without a word) leave the game file as it last was; the next game on the quiz offers it.
TEST_F(GameWindows, AGameThatWentWithoutAnEndComesBackWithItsScores)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    session->addTeam(QStringLiteral("Эрудиты"));
    pressKey(session->panel(), Qt::Key_Right);
    pressKey(session->panel(), Qt::Key_2);
    pressKey(session->panel(), Qt::Key_Right);
    pressKey(session->panel(), Qt::Key_1);
    pressKey(session->panel(), Qt::Key_2);
    // Deleting the session skips askToEnd; the QPointer turns null, so TearDown's endGame does
    // nothing for this game.
    delete session.data();

    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Да")));
    // From the quiz file's lines this time: the same questions, however they came.
    QStringList fromFile;
    // Each line loses its '@' and gains '\r', as lines read from a file might; the game must still
    // be recognised as the same quiz.
    for (QString line : quiz)
        fromFile << line.remove(u'@') + u'\r';
    ASSERT_TRUE(startGame(fromFile));
    EXPECT_EQ(answers.asked(),
              QStringList({QStringLiteral("yesno: Продолжить игру: Игра на этой викторине уже шла "
                                          "(вопрос 2 из 3, команд: 2). Продолжить её? «Нет» "
                                          "начнёт игру заново.")}));
    // Both moves and all three marks come back: question two, the first team with 1 point, the
    // second with 2.
    EXPECT_EQ(session->game().current(), 2);
    EXPECT_EQ(session->game().total(0), 1);
    EXPECT_EQ(session->game().total(1), 2);
    EXPECT_EQ(session->teamsScreen()->view().heading, two);
    EXPECT_EQ(session->panel()->teams()->item(1, 2)->text(), QStringLiteral("2"));
}

TEST_F(GameWindows, NoToTheGameOfBeforeStartsAfreshAndKeepsItAside)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    pressKey(session->panel(), Qt::Key_Right);
    pressKey(session->panel(), Qt::Key_1);
    // The file's bytes before the game ends, to compare with what is kept aside.
    const std::string before = readBytes(state.file(state.names().at(0)));
    endGame();

    ModalAnswers answers;
    // "Нет" refuses the game of before, so the new game starts on the title card with no teams.
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    ASSERT_TRUE(startGame());
    EXPECT_EQ(session->game().current(), 0);
    EXPECT_EQ(session->game().teamCount(), 0);
    const std::vector<std::string> names = state.names();
    // Still one file: the old one, renamed with ".kept-aside-" and unchanged. The fresh game
    // writes nothing before its first change.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find(".kept-aside-"), std::string::npos) << names[0];
    EXPECT_EQ(readBytes(state.file(names[0])), before);
}

TEST_F(GameWindows, AGameFileThatCannotBeUsedIsKeptAsideAndSaid)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    endGame();
    const std::string name = state.names().at(0);
    const std::string whole = readBytes(state.file(name));
    // The game file is cut to half its bytes, so it can no longer be read whole.
    state.write(name, whole.substr(0, whole.size() / 2));

    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    ASSERT_TRUE(startGame());
    // A single message is shown ("OK" answers it), saying the file is cut off or changed; the game
    // then starts without the old teams.
    ASSERT_EQ(answers.dialogs().size(), 1);
    EXPECT_EQ(answers.dialogs().at(0).kind, QStringLiteral("message"));
    EXPECT_TRUE(answers.dialogs().at(0).text.contains(QStringLiteral("файл оборван или изменён")))
        << answers.dialogs().at(0).text.toStdString();
    EXPECT_EQ(session->game().teamCount(), 0);
    const std::vector<std::string> names = state.names();
    ASSERT_EQ(names.size(), 1u);
    // The cut file's bytes stay as they were; no new file is written.
    EXPECT_EQ(readBytes(state.file(names[0])), whole.substr(0, whole.size() / 2));
}

TEST_F(GameWindows, AQuizWithoutQuestionsStartsNoGame)
{
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    // A blank line, spaces, and a number with nothing after it: none is a question, so start
    // returns null after the message.
    EXPECT_FALSE(startGame({QString(), QStringLiteral("  "), QStringLiteral("3. ")}));
    EXPECT_EQ(answers.asked(),
              QStringList({QStringLiteral(
                  "message: quizgen: В викторине нет вопросов: игру начать не на чем.")}));
}

TEST_F(GameWindows, EscapeOrClosingEitherWindowAsksToEndTheGame)
{
    ASSERT_TRUE(startGame());
    int ended = 0;
    QObject::connect(session.data(), &GameSession::ended, [&ended] { ++ended; });
    ModalAnswers answers;
    // Escape on the screen and closing the panel are both refused with "Нет"; closing the screen
    // is accepted with "Да".
    answers.then(ModalAnswers::press(QStringLiteral("Нет")))
        .then(ModalAnswers::press(QStringLiteral("Нет")))
        .then(ModalAnswers::press(QStringLiteral("Да")));
    pressKey(session->teamsScreen(), Qt::Key_Escape);
    EXPECT_TRUE(session->teamsScreen()->isVisible());
    // close() returns false while the host refuses, and the panel stays up.
    EXPECT_FALSE(session->panel()->close());
    EXPECT_TRUE(session->panel()->isVisible());
    EXPECT_TRUE(session->teamsScreen()->close());
    EXPECT_EQ(answers.asked(),
              QStringList(3, QStringLiteral("yesno: Завершение игры: Завершить игру?")));
    // ended is emitted once, only for the accepted request.
    EXPECT_EQ(ended, 1);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->teamsScreen()->isVisible());
    EXPECT_FALSE(session->panel()->isVisible());
    // The session is deleted later by itself; only delivering the deferred deletes makes the
    // QPointer null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(session) << "the session goes with its windows";
}

TEST_F(GameWindows, TheResultsGoToACsvFileAndAPdf)
{
    ASSERT_TRUE(startGame());
    session->addTeam(QStringLiteral("Знатоки"));
    session->addTeam(QStringLiteral("Эрудиты"));
    pressKey(session->panel(), Qt::Key_Right);
    pressKey(session->panel(), Qt::Key_2);
    ScratchFolder out("quizgen results");
    ModalAnswers answers;
    // Both file dialogs get the same name without an extension; the program adds ".csv" and
    // ".pdf". The print dialog is cancelled, so nothing is printed.
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(out.file("итоги"))))
        .then(ModalAnswers::chooseFile(QString::fromStdString(out.file("итоги"))))
        .then(ModalAnswers::cancel());
    session->panel()->button(QStringLiteral("Итоги в CSV…"))->click();
    session->panel()->button(QStringLiteral("Итоги в PDF…"))->click();
    session->panel()->button(QStringLiteral("Печать итогов…"))->click();
    ASSERT_EQ(answers.dialogs().size(), 3);
    EXPECT_EQ(answers.dialogs().at(2).kind, QStringLiteral("QPrintDialog"));
    // Only the two files are written, in the order the names come back from the scratch folder.
    EXPECT_EQ(out.names(), std::vector<std::string>({"итоги.csv", "итоги.pdf"}));
    EXPECT_EQ(readBytes(out.file("итоги.csv")), resultsCsv(session->game()));
    // rfind from position 0 checks that the file starts with "%PDF-".
    EXPECT_EQ(readBytes(out.file("итоги.pdf")).rfind("%PDF-", 0), 0u);
}

TEST_F(GameWindows, PresentRunsAGameOnASavedQuizUntilItEnds)
{
    ScratchFolder folder("quizgen present");
    std::string bytes;
    // The quiz as a file in CP1251 with CRLF line ends, which must come out byte for byte
    // unchanged.
    for (const QString &line : quiz)
        bytes += Cp1251::encode(line.toStdU16String()) + "\r\n";
    folder.write("quiz.txt", bytes);
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    // Game files go under this state folder, in "quizgen/games", where saved() looks afterwards.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path().string()));

    CommandLine command = parseCommandLine({QStringLiteral("quizgen"), QStringLiteral("--present"),
                                            QString::fromStdString(folder.file("quiz.txt")),
                                            QStringLiteral("--title"), QStringLiteral("Финал")});
    ASSERT_EQ(command.action, CommandLine::Action::Present);
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Да")));
    QString titleCard;
    // Once the game runs: a look at the teams' screen, then a move and Escape in the panel.
    QTimer::singleShot(200, [&] {
        QWidget *panel = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *screen = qobject_cast<TeamsScreen *>(window); screen && screen->isVisible())
                titleCard = screen->view().title;
            if (window->windowTitle() == QStringLiteral("Ведение игры") && window->isVisible())
                panel = window;
        }
        ASSERT_TRUE(panel);
        pressKey(panel, Qt::Key_Right);
        pressKey(panel, Qt::Key_Escape);
    });
    // Returns 0 once the game has ended.
    EXPECT_EQ(runQuizgen(command), 0);
    qputenv("XDG_STATE_HOME", oldState);
    EXPECT_EQ(titleCard, QStringLiteral("Финал"));
    const std::string games = state.file("quizgen/games");
    // The Right move was saved before the end: current 1, and the title from --title.
    EXPECT_EQ(saved(games).current, 1);
    EXPECT_EQ(saved(games).title, "Финал");
    EXPECT_EQ(readBytes(folder.file("quiz.txt")), bytes) << "the quiz is only read";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct PresentErrorCase
{
    const char *name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
};

std::ostream &operator<<(std::ostream &out, const PresentErrorCase &row)
{
    return out << row.name;
}

// "%F" stands for the scratch folder in arguments and messages. Mistakes in the arguments exit
// with 2; a quiz file that cannot be read exits with 1.
const PresentErrorCase presentErrorCases[] = {
    {"no_quiz_file", {"--present"}, 2, "quizgen: Missing value after '--present'.\n"},
    {"an_empty_name", {"--present", ""}, 2, "quizgen: the quiz file given to --present is empty\n"},
    {"two_quiz_files",
     {"--present", "%F/quiz.txt", "%F/other.txt"},
     2,
     "quizgen: --present takes one quiz file: %F/other.txt is one too many\n"},
    {"with_pdf",
     {"--present", "%F/quiz.txt", "--pdf", "host"},
     2,
     "quizgen: --pdf and --present are two commands: give one\n"},
    {"with_ask_for_base",
     {"--ask-for-base", "--present", "%F/quiz.txt"},
     2,
     "quizgen: --ask-for-base opens the main window, which --present does not\n"},
    {"a_quiz_that_is_not_there",
     {"--present", "%F/absent.txt"},
     1,
     "quizgen: cannot read %F/absent.txt: No such file or directory\n"},
    {"a_folder", {"--present", "%F"}, 1, "quizgen: cannot read %F: it is a folder\n"},
};

class PresentErrors : public testing::TestWithParam<PresentErrorCase>
{
};

TEST_P(PresentErrors, SayWhatIsWrongAndStartNothing)
{
    const PresentErrorCase &row = GetParam();
    ScratchFolder folder("quizgen present");
    folder.write("quiz.txt", "Вопрос [ответ]\r\n");
    ScratchFolder home("quizgen home");
    ::chmod(home.path().c_str(), 0700);
    const auto inFolder = [&](std::string text) {
        // Replaces every "%F", not just the first.
        for (std::size_t at; (at = text.find("%F")) != std::string::npos;)
            text.replace(at, 2, folder.path().string());
        return text;
    };
    std::vector<std::string> args;
    for (const std::string &arg : row.args)
        args.push_back(inFolder(arg));
    // The built program runs in a process of its own, with only these variables, so its exit code
    // and standard error are seen as a user would see them.
    const ProgramRun run =
        runProgram(QUIZGEN_PATH, args, {},
                   {"PATH=/usr/bin:/bin", "HOME=" + home.path().string(),
                    "XDG_RUNTIME_DIR=" + home.path().string(), "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.err, inFolder(row.err));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quiz.txt"});
    // With HOME set and XDG_STATE_HOME unset, the state folder would lie under HOME/.local, so its
    // absence means no game file was made.
    EXPECT_FALSE(fs::exists(home.path() / ".local")) << "no game was saved";
}

INSTANTIATE_TEST_SUITE_P(Arguments, PresentErrors, testing::ValuesIn(presentErrorCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PresentArguments, KeepTheGamesTitleFromQt)
{
    const auto qtSees = [](std::vector<std::string> words) {
        // The pointers point into `words`, which lives until the lambda returns; `kept` copies the
        // arguments out before then.
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        QStringList kept;
        // Entries that come back null are skipped.
        for (char *argument : argumentsForQt(int(argv.size()), argv.data()))
            if (argument)
                kept << QString::fromLocal8Bit(argument);
        return kept;
    };
    // With --present, "--title" and its value are taken out, whether the value follows as its own
    // word or after "=", and the rest passes to Qt in order.
    EXPECT_EQ(qtSees({"quizgen", "--present", "q.txt", "--title", "Финал", "-platform", "xcb"}),
              QStringList({"quizgen", "--present", "q.txt", "-platform", "xcb"}));
    EXPECT_EQ(qtSees({"quizgen", "--title=Финал", "--present=q.txt"}),
              QStringList({"quizgen", "--present=q.txt"}));
    // Elsewhere Qt's own -title is Qt's.
    EXPECT_EQ(qtSees({"quizgen", "-title", "Окно", "base.txt"}),
              QStringList({"quizgen", "-title", "Окно", "base.txt"}));
}

// The main window's "Игра" → "Начать игру…" plays the pane as it stands and changes neither the
// pane nor the base.
TEST_F(GameWindows, StartedFromTheMainWindowTheGameOnlyReadsTheQuiz)
{
    ScratchFolder folder("quizgen main window");
    folder.enter();
    folder.write("quorbase.txt", "a\r\nb\r\n");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path().string()));
    {
        TForm1 form([] { return 0; });
        form.Memo1->setPlainText(quiz.join(u'\n'));
        const QString pane = form.Memo1->toPlainText();
        form.N21->trigger();
        auto *game = form.findChild<GameSession *>();
        ASSERT_TRUE(game);
        // Held by the fixture so that TearDown still ends the game if an assertion returns early.
        session = game;
        EXPECT_EQ(game->game().questionCount(), 3);
        // A second trigger while a game runs makes no second session, and only one panel is
        // visible.
        form.N21->trigger(); // one game at a time: the same windows come up
        EXPECT_EQ(form.findChildren<GameSession *>().size(), 1);
        int panels = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            panels +=
                window->isVisible() && window->windowTitle() == QStringLiteral("Ведение игры");
        EXPECT_EQ(panels, 1);
        game->addTeam(QStringLiteral("Знатоки"));
        pressKey(game->panel(), Qt::Key_Right);
        pressKey(game->panel(), Qt::Key_1);
        // Ends the game through the fixture's pointer, set to this session.
        endGame();
        EXPECT_EQ(form.Memo1->toPlainText(), pane);
    }
    // Unset before the checks, so the later reading goes by the given path alone.
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), "a\r\nb\r\n");
    // The game file holds the team and its mark on question one, so the game was saved while
    // neither the pane nor "quorbase.txt" changed.
    EXPECT_EQ(saved(state.file("quizgen/games")).teams,
              std::vector<GameTeam>({{"Знатоки", {true, false, false}}}));
}

} // namespace
