// SPDX-License-Identifier: GPL-3.0-or-later
// "Ведение игры": the host's panel. The current question with its answer and what else is
// accepted, what the teams see of it, the next question, the timer with its settings, the teams
// with their marks on this question, totals and places, and the results. Every button does what
// a key does, and no control takes the keyboard: the keys belong to the game in either window.
#pragma once

#include "panes/savedialog.h"

#include <QWidget>
#include <functional>

class GameSession;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class HostPanel : public QWidget
{
    Q_OBJECT

public:
    explicit HostPanel(GameSession &session, QWidget *parent = nullptr);

    // Shows the game as it stands now.
    void refresh();
    // The timer's flash at a signal.
    void flash();
    void setCloseQuestion(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

    // Where the results went last, from one save to the next.
    SaveDialog &csvDialog() { return m_csvDialog; }
    SaveDialog &pdfDialog() { return m_pdfDialog; }

    // What the panel shows, for a look from tests.
    QLabel *heading() const { return m_heading; }
    QLabel *question() const { return m_question; }
    QLabel *answer() const { return m_answer; }
    QLabel *accepted() const { return m_accepted; }
    QLabel *onScreen() const { return m_onScreen; }
    QLabel *nextQuestion() const { return m_next; }
    QLabel *timerDigits() const { return m_timerDigits; }
    QLabel *timerPhase() const { return m_timerPhase; }
    QLabel *saveProblem() const { return m_saveProblem; }
    QComboBox *timerPresets() const { return m_presets; }
    QTableWidget *teams() const { return m_teams; }
    // The button of this caption, without its "&".
    QPushButton *button(const QString &caption) const;

protected:
    void closeEvent(class QCloseEvent *event) override;

private:
    QPushButton *addButton(const QString &caption, const std::function<void()> &action);
    void choosePreset(int index);
    void openSettings();
    void openTeams();
    void refreshTimer();
    void refreshTeams();

    GameSession &m_session;
    QLabel *m_heading;
    QLabel *m_question;
    QLabel *m_answer;
    QLabel *m_accepted;
    QLabel *m_onScreen;
    QLabel *m_next;
    QLabel *m_timerDigits;
    QLabel *m_timerPhase;
    QComboBox *m_presets;
    QTableWidget *m_teams;
    QLabel *m_saveProblem;
    QList<QPushButton *> m_buttons;
    SaveDialog m_csvDialog;
    SaveDialog m_pdfDialog;
    bool m_flashing = false;
    std::function<bool()> m_mayClose;
};
