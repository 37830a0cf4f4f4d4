// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/gamestate.h"

#include <algorithm>
#include <numeric>

// Team indices are sorted by total, highest first; stable_sort keeps tied teams in their index
// order. Each run of equal totals shares the place "first–last", counted from 1. Example: totals
// {5,7,5,2} give order 1,0,2,3, so team 1 is "1", teams 0 and 2 are "2–3", and team 3 is "4".
std::vector<Standing> standingsOf(const std::vector<int> &totals)
{
    std::vector<int> order(totals.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return totals[std::size_t(a)] > totals[std::size_t(b)]; });
    std::vector<Standing> standings;
    for (std::size_t first = 0; first < order.size();) {
        const int total = totals[std::size_t(order[first])];
        std::size_t last = first;
        while (last + 1 < order.size() && totals[std::size_t(order[last + 1])] == total)
            ++last;
        std::string place = std::to_string(first + 1);
        if (last > first)
            place += "\u2013" + std::to_string(last + 1);
        for (std::size_t i = first; i <= last; ++i)
            standings.push_back({order[i], total, place});
        first = last + 1;
    }
    return standings;
}

std::string teamName(std::string_view typed)
{
    std::string name;
    for (const char c : typed)
        name += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

Game::Game(std::vector<GameQuestion> questions, GameRecord record)
    : m_questions(std::move(questions)), m_record(std::move(record))
{
    // The count is always taken from the questions, whatever the record says, and current is
    // clamped to [0, count]. Each team gets exactly one mark per question, padded with false or
    // cut.
    m_record.questionCount = questionCount();
    m_record.current = std::clamp(m_record.current, 0, questionCount());
    for (GameTeam &team : m_record.teams)
        team.right.resize(m_questions.size());
}

const GameQuestion *Game::questionAt(int position) const
{
    if (position < 1 || position > questionCount())
        return nullptr;
    // Positions count from 1, and 0 is the title card, so the index is position - 1.
    return &m_questions[std::size_t(position - 1)];
}

bool Game::next()
{
    // Current stops at the last question and never passes questionCount.
    if (m_record.current >= questionCount())
        return false;
    ++m_record.current;
    m_answerShown = m_standingsShown = false;
    return true;
}

bool Game::previous()
{
    if (m_record.current <= 0)
        return false;
    --m_record.current;
    m_answerShown = m_standingsShown = false;
    return true;
}

bool Game::toggleAnswer()
{
    if (!currentQuestion())
        return false;
    m_answerShown = !m_answerShown;
    return true;
}

bool Game::addTeam(std::string_view name)
{
    std::string kept = teamName(name);
    if (kept.empty())
        return false;
    // A new team starts with one false mark per question, matching what the constructor gives the
    // teams.
    m_record.teams.push_back({std::move(kept), std::vector<bool>(m_questions.size())});
    return true;
}

bool Game::renameTeam(int index, std::string_view name)
{
    std::string kept = teamName(name);
    if (index < 0 || index >= teamCount() || kept.empty())
        return false;
    m_record.teams[std::size_t(index)].name = std::move(kept);
    return true;
}

bool Game::moveTeam(int from, int to)
{
    if (from < 0 || from >= teamCount() || to < 0 || to >= teamCount() || from == to)
        return false;
    auto &teams = m_record.teams;
    // The team is taken out, then inserted at `to` in the shortened list: A B C D with moveTeam(0,
    // 2) gives B C A D.
    GameTeam moved = std::move(teams[std::size_t(from)]);
    teams.erase(teams.begin() + from);
    teams.insert(teams.begin() + to, std::move(moved));
    return true;
}

bool Game::removeTeam(int index)
{
    if (index < 0 || index >= teamCount())
        return false;
    m_record.teams.erase(m_record.teams.begin() + index);
    return true;
}

bool Game::toggleMark(int team)
{
    // A non-null currentQuestion means current is at least 1, so current - 1 is a valid index into
    // marks sized to the question count.
    if (team < 0 || team >= teamCount() || !currentQuestion())
        return false;
    auto &right = m_record.teams[std::size_t(team)].right;
    right[std::size_t(m_record.current - 1)] = !right[std::size_t(m_record.current - 1)];
    return true;
}

bool Game::isRight(int team, int question) const
{
    if (team < 0 || team >= teamCount() || question < 1 || question > questionCount())
        return false;
    return m_record.teams[std::size_t(team)].right[std::size_t(question - 1)];
}

int Game::total(int team) const
{
    // team() uses at(), so a bad index throws std::out_of_range here instead of giving false as
    // the other team methods do.
    const auto &right = this->team(team).right;
    return int(std::count(right.begin(), right.end(), true));
}

std::vector<Standing> Game::standings() const
{
    std::vector<int> totals;
    // Totals are gathered in team order, so each Standing's team is an index into the teams.
    for (int team = 0; team < teamCount(); ++team)
        totals.push_back(total(team));
    return standingsOf(totals);
}
