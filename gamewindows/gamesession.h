// SPDX-License-Identifier: GPL-3.0-or-later
// A game running: the quiz's questions, the teams' screen and the host's panel, the timer and
// its signals, and the game file that every change is saved to at once. Keys do the same in
// either window (a presenter's clicker sends the arrows and PageUp/PageDown):
//   → PageDown: next question     ← PageUp: the one before
//   Space: start or pause the timer       Enter: show or hide the answer
//   T: show or hide the standings         1–9: mark team 1–9 right (again: unmark)
//   Escape, or closing either window: "Завершить игру?"    F11: the teams' screen full-screen
// The game only reads the quiz: it never changes the quiz or the base.
#pragma once

#include "game/gamefile.h"
#include "game/gamestate.h"
#include "game/gametimer.h"
#include "gamewindows/teamsscreen.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

class HostPanel;
class QScreen;
class SignalTones;

// The timer's settings the panel offers, the club game's first.
struct TimerPreset
{
    int seconds; // 0: the host's own
    QString caption;
};
QList<TimerPreset> timerPresets();

// The timer's digits: seconds alone for a time to think under 100 seconds, as the room counts
// them, minutes and seconds for a longer one.
QString timerDigits(int secondsLeft, int thinkingSeconds);

class GameSession : public QObject
{
    Q_OBJECT

public:
    // Where a game comes from, and what it may be told.
    struct Start
    {
        QStringList quizLines;        // as the pane holds them, or the quiz file has them
        std::optional<QString> title; // replaces the saved one; else the saved one, or the default
        GameStore store{gamesFolder()};
        GameTimer::Clock clock = &std::chrono::steady_clock::now;
    };

    // Starts a game on the quiz: a game saved for it is offered to go on with ("Продолжить
    // игру"), a game file that cannot be used is kept aside and said so, and both windows open.
    // Nothing when there is nothing to play (a quiz without questions) or the host said no where
    // nothing could be kept aside. The session belongs to `owner` and deletes itself once ended.
    static GameSession *start(Start start, QObject *owner);
    ~GameSession() override;

    const Game &game() const { return m_game; }
    const GameTimer &timer() const { return m_timer; }
    TeamsScreen *teamsScreen() const { return m_screen.get(); }
    HostPanel *panel() const { return m_panel.get(); }
    // Why the last save failed; empty once one succeeds.
    QString saveProblem() const { return m_saveProblem; }
    const QString &gameFilePath() const { return m_gameFilePath; }

    // What the keys and the panel's buttons do.
    void next();
    void previous();
    void toggleAnswer();
    void toggleStandings();
    void startOrPauseTimer();
    void resetTimer();
    void toggleMark(int team);
    void setThinkingSeconds(int seconds);
    void setTitle(const QString &title);
    void setTheme(ScreenTheme theme);
    void toggleTeamsFullScreen();
    bool addTeam(const QString &name);
    bool renameTeam(int team, const QString &name);
    bool moveTeam(int from, int to);
    bool removeTeam(int team);
    // "Завершить игру?": true when the host said yes and the game ended.
    bool askToEnd();
    // Raises both windows, as starting a game while one runs does.
    void raise();

    // The results: a CSV file, a PDF, the printer.
    void saveResultsCsv();
    void saveResultsPdf();
    void printResults();

    // What the teams' screen is to show now.
    TeamsView teamsView() const;

Q_SIGNALS:
    // After every change of what either window shows.
    void changed();
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GameSession(std::vector<GameQuestion> questions, GameRecord record, GameStore store,
                GameTimer::Clock clock, QObject *owner);
    void showWindows();
    void placeTeamsScreen(QScreen *screen);
    // After a change the game file keeps: saved at once.
    void saveAndShow();
    // Paints the teams' screen at once where what it shows changed.
    void showTeams();
    void show();
    void tick();
    void moved(bool toAnotherQuestion);
    bool handleKey(class QKeyEvent *key);
    void end();

    Game m_game;
    GameTimer m_timer;
    GameStore m_store;
    QString m_gameFilePath;
    QString m_saveProblem;
    QTimer m_ticker;
    std::unique_ptr<SignalTones> m_tones;
    std::unique_ptr<TeamsScreen> m_screen;
    std::unique_ptr<HostPanel> m_panel;
    bool m_ending = false;
    bool m_asking = false;
};
