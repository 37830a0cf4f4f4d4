// SPDX-License-Identifier: GPL-3.0-or-later
// A game as the host runs it: which question the teams see, whether its answer and the standings
// are shown, the teams with a mark per question for each, their totals and places. Everything
// the game file keeps is in GameRecord; what is only on the screen for the moment (the answer,
// the standings) is not kept.
#pragma once

#include "game/gamequestions.h"

#include <string>
#include <string_view>
#include <vector>

struct GameTeam
{
    std::string name;
    std::vector<bool> right; // one mark per question: answered right

    friend bool operator==(const GameTeam &, const GameTeam &) = default;
};

// What a game file holds.
struct GameRecord
{
    std::string quizKey;
    int questionCount = 0;
    std::string title;
    int current = 0; // 0: the title card; 1 to questionCount: that question, in the quiz's order
    int thinkingSeconds = 60;
    std::vector<GameTeam> teams;

    friend bool operator==(const GameRecord &, const GameRecord &) = default;
};

// A team's place among all: equal totals share a place, written as its range ("2–3").
struct Standing
{
    int team = 0; // its index among the teams
    int total = 0;
    std::string place;

    friend bool operator==(const Standing &, const Standing &) = default;
};

// The standings from the totals, in the teams' order: best first, teams of equal totals in the
// order the host keeps them.
std::vector<Standing> standingsOf(const std::vector<int> &totals);

// A name as a team may have it: one line of text without tabs, trimmed; empty when nothing is
// left.
std::string teamName(std::string_view typed);

class Game
{
public:
    // A record whose key and count are not this quiz's is the caller's fault: the game file
    // refuses such records before they get here.
    Game(std::vector<GameQuestion> questions, GameRecord record);

    const GameRecord &record() const { return m_record; }
    int questionCount() const { return int(m_questions.size()); }
    // 0: the title card.
    int current() const { return m_record.current; }
    // Nothing on the title card, and past the last question.
    const GameQuestion *currentQuestion() const { return questionAt(m_record.current); }
    const GameQuestion *nextQuestion() const { return questionAt(m_record.current + 1); }
    // The number the question at this place (from 1) carries.
    const std::string &questionNumber(int position) const { return questionAt(position)->number; }

    // Each returns whether anything changed. Moving hides the answer and the standings: the
    // teams see the new question alone.
    bool next();
    bool previous();
    bool toggleAnswer(); // there is no answer to show on the title card
    void toggleStandings() { m_standingsShown = !m_standingsShown; }
    bool answerShown() const { return m_answerShown; }
    bool standingsShown() const { return m_standingsShown; }

    void setTitle(std::string title) { m_record.title = std::move(title); }
    void setThinkingSeconds(int seconds) { m_record.thinkingSeconds = seconds; }

    int teamCount() const { return int(m_record.teams.size()); }
    const GameTeam &team(int index) const { return m_record.teams.at(std::size_t(index)); }
    // A name that teamName() leaves empty is refused: false, and nothing changes.
    bool addTeam(std::string_view name);
    bool renameTeam(int index, std::string_view name);
    // Moves a team, its marks with it, to the place `to` among the teams.
    bool moveTeam(int from, int to);
    bool removeTeam(int index);

    // Marks the team right on the current question, or takes the mark back. False on the title
    // card and for a team that is not there.
    bool toggleMark(int team);
    bool isRight(int team, int question) const;
    int total(int team) const;
    std::vector<Standing> standings() const;

private:
    const GameQuestion *questionAt(int position) const;

    std::vector<GameQuestion> m_questions;
    GameRecord m_record;
    bool m_answerShown = false;
    bool m_standingsShown = false;
};
