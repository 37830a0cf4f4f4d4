// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamewindows/gamesession.h"

#include "dialogs/YesNoDialogUnit.h"
#include "files/savefile.h"
#include "game/results.h"
#include "gamewindows/hostpanel.h"
#include "gamewindows/signaltones.h"
#include "lines/failures.h"
#include "panes/forms.h"
#include "panes/savedialog.h"
#include "print/quizpages.h"
#include "print/resultpages.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace {

// The teams' screen theme, read when a session is made and written by setTheme.
const QString darkThemeKey = QStringLiteral("game/darkTheme");

QSettings userSettings()
{
    // Each caller gets its own QSettings on the program's name.
    return QSettings(QStringLiteral("quizgen"), QStringLiteral("quizgen"));
}

std::vector<std::string> utf8Lines(const QStringList &lines)
{
    std::vector<std::string> text;
    text.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        text.push_back(line.toStdString());
    return text;
}

// The screen the teams look at: any but the one the desktop calls its first, where the host
// works. Nothing where there is one screen only.
QScreen *secondScreen()
{
    // The first screen other than the primary one, in the order QGuiApplication lists them.
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            return screen;
    return nullptr;
}

// A save dialog's file, its failure told as every save of the program tells it.
void saveResultsFile(const QString &target, const QByteArray &bytes)
{
    try {
        // Only the program's Exception is caught here; the host is told the target's name.
        saveFile(toPath(target), std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const Exception &) {
        ShowMessage(QStringLiteral("Не удаётся сохранить файл ") + target);
    }
}

} // namespace

QList<TimerPreset> timerPresets()
{
    // The entry of 0 seconds stands for the host's own time.
    return {{60, QStringLiteral("60 секунд (ЧГК)")},
            {30, QStringLiteral("30 секунд")},
            {20, QStringLiteral("20 секунд (блиц)")},
            {0, QStringLiteral("Своё…")}};
}

QString timerDigits(int secondsLeft, int thinkingSeconds)
{
    // With 60 seconds to think and 7 left, the digits are "7". With 120 and 75 left, they are
    // "1:15", and 5 left gives "1:05".
    if (thinkingSeconds < 100)
        return QString::number(secondsLeft);
    return QStringLiteral("%1:%2")
        .arg(secondsLeft / 60)
        .arg(secondsLeft % 60, 2, 10, QLatin1Char('0'));
}

GameSession *GameSession::start(Start start, QObject *owner)
{
    // Each line is converted with toStdString, which gives UTF-8.
    std::vector<GameQuestion> questions = gameQuestions(utf8Lines(start.quizLines));
    if (questions.empty()) {
        ShowMessage(QStringLiteral("В викторине нет вопросов: игру начать не на чем."));
        return nullptr;
    }
    // The store looks the game up by this key together with the question count.
    const std::string key = quizKey(questions);
    const int count = int(questions.size());
    // A fresh game's record, kept unless a saved one is taken below.
    GameRecord record{key, count, {}, 0, 60, {}};
    try {
        GameStore::Found found = start.store.find(key, count);
        // The store's refusal is only shown, and the game still starts.
        if (!found.refusal.empty())
            ShowMessage(QString::fromStdString(found.refusal));
        if (found.record) {
            const GameRecord &saved = *found.record;
            // current 0 is the title card, and otherwise counts questions from 1: current 3 names
            // questions[2].
            const QString where = saved.current == 0
                                      ? QStringLiteral("заставка")
                                      : QStringLiteral("вопрос %1 из %2")
                                            .arg(QString::fromStdString(
                                                questions[std::size_t(saved.current - 1)].number))
                                            .arg(count);
            if (YesNoDialog(QStringLiteral("Продолжить игру"),
                            QStringLiteral("Игра на этой викторине уже шла (%1, команд: %2). "
                                           "Продолжить её? «Нет» начнёт игру заново.")
                                .arg(where)
                                .arg(saved.teams.size())))
                record = saved;
            else
                // Said no by mistake, the host can still find the scores.
                start.store.keepAside(key);
        }
    } catch (const Exception &failure) {
        // A failure to find or keep aside the game file starts nothing.
        ShowMessage(QString::fromUtf8(failure.what()));
        return nullptr;
    }
    // A title given on the command line replaces any saved one. One that teamName leaves empty
    // falls back, like a missing one, to the date's default.
    if (start.title)
        record.title = teamName(start.title->toStdString());
    if (record.title.empty())
        record.title = defaultQuizTitle(QDate::currentDate()).toStdString();

    // The session is owner's QObject child.
    auto *session = new GameSession(std::move(questions), std::move(record), std::move(start.store),
                                    std::move(start.clock), owner);
    // The windows are placed first, so the save below repaints a visible teams' screen.
    session->showWindows();
    // A title given on the command line is the game's from now on.
    if (start.title)
        session->saveAndShow();
    return session;
}

GameSession::GameSession(std::vector<GameQuestion> questions, GameRecord record, GameStore store,
                         GameTimer::Clock clock, QObject *owner)
    : QObject(owner), m_game(std::move(questions), std::move(record)), m_timer(std::move(clock)),
      m_store(std::move(store)),
      m_gameFilePath(QString::fromStdString(m_store.pathFor(m_game.record().quizKey))),
      m_tones(std::make_unique<SignalTones>()), m_screen(std::make_unique<TeamsScreen>())
{
    // setThinkingTime only holds the time for the next start; the reset applies it now, so the
    // idle timer counts the record's seconds.
    m_timer.setThinkingTime(std::chrono::seconds(m_game.record().thinkingSeconds));
    m_timer.reset();
    m_screen->setTheme(userSettings().value(darkThemeKey, false).toBool() ? ScreenTheme::Dark
                                                                          : ScreenTheme::Light);
    // While the game ends, the windows close without asking. Otherwise a window closes only if the
    // host says yes.
    m_screen->setCloseQuestion([this] { return m_ending || askToEnd(); });
    m_panel = std::make_unique<HostPanel>(*this);
    m_panel->setCloseQuestion([this] { return m_ending || askToEnd(); });
    // The timer's digits change once a second; a tick ten times as often shows each change and
    // each signal within a tenth of a second. The time itself is read from the clock.
    m_ticker.setInterval(100);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &GameSession::tick);
    // The filter is application-wide, so the keys reach handleKey whichever widget has the focus.
    // It is removed in end().
    qApp->installEventFilter(this);
    // Both windows are filled before showWindows makes them appear.
    show();
}

GameSession::~GameSession() = default;

void GameSession::showWindows()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (QScreen *teams = secondScreen()) {
        m_screen->setScreen(teams);
        m_screen->setGeometry(teams->geometry());
        m_screen->showFullScreen();
    } else {
        const QRect desk = primary->availableGeometry();
        // On one screen, the teams' window is half the desk, at most 960 by 540, at the top of the
        // desk's right half.
        m_screen->resize(std::min(960, desk.width() / 2), std::min(540, desk.height() / 2));
        m_screen->move(desk.topLeft() + QPoint(desk.width() / 2, 0));
        m_screen->show();
    }
    const QRect desk = primary->availableGeometry();
    // The panel is nine tenths of the desk, at most 1100 by 760, and centred on it.
    const QSize size(std::min(1100, desk.width() * 9 / 10), std::min(760, desk.height() * 9 / 10));
    m_panel->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, desk));
    m_panel->show();
    // The host's keys go to the panel; the teams' screen needs none of its own.
    m_panel->raise();
    m_panel->activateWindow();
}

void GameSession::raise()
{
    // The panel goes last, so it ends up active.
    for (QWidget *window :
         {static_cast<QWidget *>(m_screen.get()), static_cast<QWidget *>(m_panel.get())}) {
        window->raise();
        window->activateWindow();
    }
}

void GameSession::saveAndShow()
{
    // The room sees the change first: the save waits for the disk, which may take longer than a
    // frame, and a kill in between loses nothing that was saved before.
    showTeams();
    try {
        m_store.save(m_game.record());
        // A save that succeeds clears the problem of an earlier one.
        m_saveProblem.clear();
    } catch (const Exception &failure) {
        m_saveProblem = QString::fromUtf8(failure.what());
    }
    // This comes after the save, so the panel shows the problem, if any, at once.
    show();
}

void GameSession::showTeams()
{
    // The teams' screen is repainted only when its view changed and it is visible, rather than
    // waiting for the next paint.
    if (m_screen->setView(teamsView()) && m_screen->isVisible())
        m_screen->repaint();
}

void GameSession::show()
{
    m_screen->setView(teamsView());
    m_panel->refresh();
    Q_EMIT changed();
}

TeamsView GameSession::teamsView() const
{
    TeamsView view;
    const GameQuestion *question = m_game.currentQuestion();
    // Standings go before a question, and a question before the title card.
    if (m_game.standingsShown()) {
        view.shows = TeamsView::Shows::Standings;
        for (const Standing &standing : m_game.standings())
            view.standings.append({QString::fromStdString(standing.place),
                                   QString::fromStdString(m_game.team(standing.team).name),
                                   QString::number(standing.total)});
    } else if (question) {
        view.shows = TeamsView::Shows::Question;
        view.heading = QStringLiteral("Вопрос %1 из %2")
                           .arg(QString::fromStdString(question->number))
                           .arg(m_game.questionCount());
        view.question = QString::fromStdString(question->question);
        // The answer and what is accepted stay empty until the host shows them.
        if (m_game.answerShown()) {
            view.answer = QString::fromStdString(question->answer);
            view.accepted = QString::fromStdString(question->accepted);
        }
    } else {
        view.shows = TeamsView::Shows::TitleCard;
        view.title = QString::fromStdString(m_game.record().title);
    }
    const TimerPhase phase = m_timer.phase();
    // The digits show only for a question with the timer counting or paused; an idle or finished
    // timer shows none.
    if (question && phase != TimerPhase::Idle && phase != TimerPhase::Over) {
        view.timer = timerDigits(m_timer.secondsLeft(), int(m_timer.thinkingTime().count()));
        // The digits are urgent in the last ten seconds and the time to hand in.
        view.timerUrgent = phase != TimerPhase::Thinking;
        if (phase == TimerPhase::HandIn)
            view.timerNote = QStringLiteral("Сдаём ответы");
        else if (m_timer.paused())
            view.timerNote = QStringLiteral("Пауза");
    }
    return view;
}

void GameSession::tick()
{
    // takeSignals runs before the running check below, so the tick that finds the timer over still
    // sounds AnswersIn.
    const std::vector<TimerSignal> signals_ = m_timer.takeSignals();
    if (!signals_.empty()) {
        // Signals passed at once (the machine stalled) sound as the last of them, once.
        m_tones->play(signals_.back());
        m_screen->flash();
        m_panel->flash();
    }
    // The ticker stops once the timer pauses or passes its last signal; startOrPauseTimer starts
    // it again.
    if (!m_timer.running())
        m_ticker.stop();
    show();
}

void GameSession::next()
{
    moved(m_game.next());
}

void GameSession::previous()
{
    moved(m_game.previous());
}

void GameSession::moved(bool toAnotherQuestion)
{
    // Nothing changes at either end of the quiz, where the game does not move.
    if (!toAnotherQuestion)
        return;
    // Another question, another time to think.
    m_timer.reset();
    m_ticker.stop();
    saveAndShow();
}

void GameSession::toggleAnswer()
{
    // The answer is shown or hidden without a save.
    if (m_game.toggleAnswer())
        show();
}

void GameSession::toggleStandings()
{
    // The standings are shown or hidden without a save.
    m_game.toggleStandings();
    show();
}

void GameSession::startOrPauseTimer()
{
    // The timer is for a question; the title card has none.
    if (!m_game.currentQuestion())
        return;
    m_timer.startOrPause();
    if (m_timer.running())
        m_ticker.start();
    else
        m_ticker.stop();
    // Ticking at once sounds Start, whose mark is at 0, and shows the digits without waiting 100
    // ms.
    tick();
}

void GameSession::resetTimer()
{
    m_timer.reset();
    m_ticker.stop();
    show();
}

void GameSession::toggleMark(int team)
{
    if (m_game.toggleMark(team))
        saveAndShow();
}

void GameSession::setThinkingSeconds(int seconds)
{
    // A time under one second, or the one already set, is ignored.
    if (seconds < 1 || seconds == m_game.record().thinkingSeconds)
        return;
    m_game.setThinkingSeconds(seconds);
    m_timer.setThinkingTime(std::chrono::seconds(seconds));
    // An idle timer takes the new time now. A running or paused one keeps its own until it is
    // reset or started afresh.
    if (m_timer.phase() == TimerPhase::Idle)
        m_timer.reset();
    saveAndShow();
}

void GameSession::setTitle(const QString &title)
{
    // The title goes through teamName; if nothing is left, the title stays as it was.
    std::string kept = teamName(title.toStdString());
    if (kept.empty() || kept == m_game.record().title)
        return;
    m_game.setTitle(std::move(kept));
    saveAndShow();
}

void GameSession::setTheme(ScreenTheme theme)
{
    m_screen->setTheme(theme);
    QSettings settings = userSettings();
    // Only whether the theme is dark is stored.
    settings.setValue(darkThemeKey, theme == ScreenTheme::Dark);
    show();
}

void GameSession::toggleTeamsFullScreen()
{
    if (m_screen->isFullScreen())
        m_screen->showNormal();
    else
        m_screen->showFullScreen();
}

bool GameSession::addTeam(const QString &name)
{
    // When the game refuses the change, nothing is saved and the panel hears false.
    if (!m_game.addTeam(name.toStdString()))
        return false;
    saveAndShow();
    return true;
}

bool GameSession::renameTeam(int team, const QString &name)
{
    if (!m_game.renameTeam(team, name.toStdString()))
        return false;
    saveAndShow();
    return true;
}

bool GameSession::moveTeam(int from, int to)
{
    if (!m_game.moveTeam(from, to))
        return false;
    saveAndShow();
    return true;
}

bool GameSession::removeTeam(int team)
{
    if (!m_game.removeTeam(team))
        return false;
    saveAndShow();
    return true;
}

bool GameSession::askToEnd()
{
    // A second Escape while the question is up is no second question.
    if (m_asking || m_ending)
        return false;
    m_asking = true;
    const bool yes =
        YesNoDialog(QStringLiteral("Завершение игры"), QStringLiteral("Завершить игру?"));
    m_asking = false;
    if (yes)
        end();
    return yes;
}

void GameSession::end()
{
    // Set before the windows close, so their close questions let them go without asking.
    m_ending = true;
    m_ticker.stop();
    // The filter is removed before the windows close, so no key reaches a session on its way out.
    qApp->removeEventFilter(this);
    m_screen->close();
    m_panel->close();
    Q_EMIT ended();
    // deleteLater waits for the event loop, as end() can be reached from this session's own key
    // handling.
    deleteLater();
}

void GameSession::saveResultsCsv()
{
    SaveDialog &dialog = m_panel->csvDialog();
    if (!dialog.Execute())
        return;
    // The CSV is UTF-8 bytes and is written as it is.
    const std::string csv = resultsCsv(m_game);
    saveResultsFile(dialog.FileName(), QByteArray::fromStdString(csv));
}

void GameSession::saveResultsPdf()
{
    SaveDialog &dialog = m_panel->pdfDialog();
    if (!dialog.Execute())
        return;
    saveResultsFile(dialog.FileName(), resultsSheetPdf(resultsSheet(m_game)));
}

void GameSession::printResults()
{
    QPrinter printer(QPrinter::HighResolution);
    // The page size and margins follow the system locale.
    printer.setPageLayout(pageLayoutFor(QLocale::system()));
    printer.setDocName(QStringLiteral("quizgen"));
    QPrintDialog dialog(&printer, m_panel.get());
    if (dialog.exec() == QDialog::Accepted)
        paintResultsSheet(printer, resultsSheet(m_game));
}

bool GameSession::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses to widgets are looked at; everything else passes on.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // Keys typed into a dialog (a team's name) are the dialog's.
    const QWidget *window = static_cast<QWidget *>(watched)->window();
    // window() is the top-level window, so focus inside the panel counts as the panel.
    if (window != m_screen.get() && window != m_panel.get())
        return false;
    return handleKey(static_cast<QKeyEvent *>(event));
}

bool GameSession::handleKey(QKeyEvent *key)
{
    // With Ctrl, Alt or Meta the key passes on, so shortcuts keep working.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Held down, a key that switches something on and off would flicker it.
    const bool repeated = key->isAutoRepeat();
    // Handled keys return true, so the widget with the focus never gets them. Held arrows repeat
    // and step through the questions.
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        next();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        previous();
        return true;
    case Qt::Key_Space:
        if (!repeated)
            startOrPauseTimer();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!repeated)
            toggleAnswer();
        return true;
    case Qt::Key_T:
    case 0x0415: // "Е", on the T key where the Russian layout is on
        if (!repeated)
            toggleStandings();
        return true;
    case Qt::Key_Escape:
        askToEnd();
        return true;
    case Qt::Key_F11:
        toggleTeamsFullScreen();
        return true;
    default:
        break;
    }
    // Qt::Key_1 to Qt::Key_9 are consecutive codes, so key 1 marks team 0. Keypad digits pass the
    // modifier check and land here too.
    if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
        if (!repeated)
            toggleMark(key->key() - Qt::Key_1);
        return true;
    }
    return false;
}
