// SPDX-License-Identifier: GPL-3.0-or-later
// A game's logic without its windows: the questions taken from the quiz's lines, moving between
// them, the teams and their marks, the places with ties, and the results as CSV, byte for byte.

#include "game/gamequestions.h"
#include "game/gamestate.h"
#include "game/results.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Three numbered questions with one empty line between them and a trailing @ on the second. The
// quiz-key cases below are all compared against the key of these lines.
std::vector<std::string> sampleLines()
{
    return {"1. Столица Франции? [Париж]", "", "2. Сколько ног у паука? [8]@",
            "3. Автор «Войны и мира»? [Толстой] Зачёт: Лев Толстой"};
}

// The header is built from the questions' own key and count, and teams get the names "Команда 1"
// up to "Команда N" in index order. So index 0 starts as "Команда 1", which the team tests rely
// on.
Game sampleGame(int teams = 0)
{
    const std::vector<GameQuestion> questions = gameQuestions(sampleLines());
    Game game(questions, {quizKey(questions), int(questions.size()), "Викторина", 0, 60, {}});
    for (int team = 1; team <= teams; ++team)
        game.addTeam("Команда " + std::to_string(team));
    return game;
}

// Empty and blank lines and a bare "2. " give no question, and the @ mark is dropped. Text after
// the bracketed answer goes to the last field; a line with no brackets is kept with the flag false
// and an empty answer.
TEST(GameQuestions, AreTheQuizLinesAsTheyStandWithoutEmptyOnesAndMarks)
{
    const std::vector<GameQuestion> questions = gameQuestions(
        {"", "7. Седьмой? [семь]@", "   ", "Без номера? [да] Зачёт: ага", "Без ответа", "2. "});
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0], (GameQuestion{"7", "Седьмой?", true, "семь", ""}));
    // An unnumbered line is numbered by its place among the questions, as on paper.
    EXPECT_EQ(questions[1], (GameQuestion{"2", "Без номера?", true, "да", "Зачёт: ага"}));
    EXPECT_EQ(questions[2], (GameQuestion{"3", "Без ответа", false, "", ""}));
}

// The lines in other are turned into questions and keyed like sampleLines(); sameGame says whether
// the two keys must be equal.
struct KeyCase
{
    const char *name;
    std::vector<std::string> other;
    bool sameGame;
};

std::ostream &operator<<(std::ostream &out, const KeyCase &row)
{
    return out << row.name;
}

// The key ignores @ marks, a trailing \r, empty lines, and numbers that would be given by place
// anyway. It changes with an answer's text, the questions' order, text moved across the closing
// bracket, or a question left out.
const KeyCase keyCases[] = {
    {"the_same_lines", sampleLines(), true},
    {"marked_with_at_signs_and_cr",
     {"1. Столица Франции? [Париж]@\r", "2. Сколько ног у паука? [8]",
      "3. Автор «Войны и мира»? [Толстой] Зачёт: Лев Толстой@"},
     true},
    {"empty_lines_elsewhere",
     {"", "1. Столица Франции? [Париж]", "2. Сколько ног у паука? [8]", "", "",
      "3. Автор «Войны и мира»? [Толстой] Зачёт: Лев Толстой", ""},
     true},
    {"another_answer",
     {"1. Столица Франции? [Лион]", "2. Сколько ног у паука? [8]",
      "3. Автор «Войны и мира»? [Толстой] Зачёт: Лев Толстой"},
     false},
    {"another_order",
     {"2. Сколько ног у паука? [8]", "1. Столица Франции? [Париж]",
      "3. Автор «Войны и мира»? [Толстой] Зачёт: Лев Толстой"},
     false},
    {"unnumbered_lines_numbered_alike_by_place",
     {"Столица Франции? [Париж]", "Сколько ног у паука? [8]",
      "Автор «Войны и мира»? [Толстой] Зачёт: Лев Толстой"},
     true},
    {"text_moved_from_the_answer_to_what_is_accepted",
     {"1. Столица Франции? [Париж]", "2. Сколько ног у паука? [8]",
      "3. Автор «Войны и мира»? [Толстой Зачёт:] Лев Толстой"},
     false},
    {"a_question_left_out", {"1. Столица Франции? [Париж]", "2. Сколько ног у паука? [8]"}, false},
};

class QuizKeys : public testing::TestWithParam<KeyCase>
{
};

// The key is 16 characters long whatever the lines, and equality of keys must match sameGame
// exactly.
TEST_P(QuizKeys, AreTheSameExactlyForTheSameQuestions)
{
    const std::string key = quizKey(gameQuestions(sampleLines()));
    const std::string other = quizKey(gameQuestions(GetParam().other));
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(key == other, GetParam().sameGame) << key << " " << other;
}

INSTANTIATE_TEST_SUITE_P(Game, QuizKeys, testing::ValuesIn(keyCases),
                         [](const testing::TestParamInfo<KeyCase> &info) {
                             return std::string(info.param.name);
                         });

// A step of the host, and what the teams see after it.
enum class Step { Next, Previous, Answer, Standings };

// The position and the two flags expected after the host's steps, starting from a fresh game on
// the title card.
struct MovingCase
{
    const char *name;
    std::vector<Step> steps;
    int current;
    bool answerShown;
    bool standingsShown;
};

std::ostream &operator<<(std::ostream &out, const MovingCase &row)
{
    return out << row.name;
}

using enum Step;

// Position 0 is the title card and 1 to 3 are the questions. Answer does nothing on the title
// card, and moving clears both flags. Next at the last question does not move, so a shown answer
// stays shown, as the final case checks.
const MovingCase movingCases[] = {
    {"the_title_card_first", {}, 0, false, false},
    {"next_shows_question_one", {Next}, 1, false, false},
    {"next_stops_at_the_last_question", {Next, Next, Next, Next, Next}, 3, false, false},
    {"previous_stops_at_the_title_card", {Next, Previous, Previous}, 0, false, false},
    {"no_answer_on_the_title_card", {Answer}, 0, false, false},
    {"enter_shows_the_answer", {Next, Answer}, 1, true, false},
    {"enter_again_hides_it", {Next, Answer, Answer}, 1, false, false},
    {"moving_on_hides_the_answer", {Next, Answer, Next}, 2, false, false},
    {"moving_back_hides_the_answer", {Next, Next, Answer, Previous}, 1, false, false},
    {"moving_hides_the_standings", {Next, Standings, Next}, 2, false, false},
    {"standings_on_the_title_card", {Standings}, 0, false, true},
    {"standings_over_a_shown_answer", {Next, Answer, Standings}, 1, true, true},
    {"next_past_the_end_keeps_the_answer_shown", {Next, Next, Next, Answer, Next}, 3, true, false},
};

class Moving : public testing::TestWithParam<MovingCase>
{
};

TEST_P(Moving, ShowsTheQuestionAndWhatTheHostAskedFor)
{
    Game game = sampleGame();
    for (const Step step : GetParam().steps) {
        switch (step) {
        case Next:
            game.next();
            break;
        case Previous:
            game.previous();
            break;
        case Answer:
            game.toggleAnswer();
            break;
        case Standings:
            game.toggleStandings();
            break;
        }
    }
    EXPECT_EQ(game.current(), GetParam().current);
    EXPECT_EQ(game.answerShown(), GetParam().answerShown);
    EXPECT_EQ(game.standingsShown(), GetParam().standingsShown);
    const GameQuestion *shown = game.currentQuestion();
    // There is no current question exactly on the title card. The next question is missing only at
    // question 3, so on the title card it is question 1.
    ASSERT_EQ(shown == nullptr, GetParam().current == 0);
    if (shown) {
        EXPECT_EQ(shown->number, std::to_string(GetParam().current));
    }
    const GameQuestion *next = game.nextQuestion();
    EXPECT_EQ(next == nullptr, GetParam().current == 3);
}

INSTANTIATE_TEST_SUITE_P(Game, Moving, testing::ValuesIn(movingCases),
                         [](const testing::TestParamInfo<MovingCase> &info) {
                             return std::string(info.param.name);
                         });

// A mark belongs to one team on the current question. toggleMark reports false on the title card
// or for a team index outside 0..count-1. A second press on the same team and question still
// reports true, and it clears the mark.
TEST(GameMarks, AreKeptPerTeamAndQuestionAndTakenBackByASecondPress)
{
    Game game = sampleGame(3);
    EXPECT_FALSE(game.toggleMark(0)) << "nothing to mark on the title card";
    game.next();
    EXPECT_TRUE(game.toggleMark(0));
    EXPECT_TRUE(game.toggleMark(2));
    game.next();
    EXPECT_TRUE(game.toggleMark(0));
    EXPECT_TRUE(game.toggleMark(1));
    EXPECT_TRUE(game.toggleMark(1)); // taken back
    EXPECT_FALSE(game.toggleMark(3)) << "there is no fourth team";
    EXPECT_FALSE(game.toggleMark(-1));

    // isRight takes a team index and a 1-based question number. Team 1 pressed twice on question
    // 2, so it ends unmarked and its total is 0.
    EXPECT_TRUE(game.isRight(0, 1));
    EXPECT_TRUE(game.isRight(0, 2));
    EXPECT_FALSE(game.isRight(1, 2));
    EXPECT_TRUE(game.isRight(2, 1));
    EXPECT_FALSE(game.isRight(2, 2));
    EXPECT_EQ(game.total(0), 2);
    EXPECT_EQ(game.total(1), 0);
    EXPECT_EQ(game.total(2), 1);
}

// Before the moves, team 0 is right on questions 1 and 2 and team 2 on question 2 only.
TEST(GameTeams, CarryTheirMarksWhenMovedRenamedAndRemoved)
{
    Game game = sampleGame(3);
    game.next();
    game.toggleMark(0);
    game.next();
    game.toggleMark(2);
    game.toggleMark(0);

    // Moving index 0 to 2 shifts the other two teams down one place, and the marks travel with the
    // team. Moving to an index past the end, or onto the team's own place, is refused.
    EXPECT_TRUE(game.moveTeam(0, 2));
    EXPECT_EQ(game.team(0).name, "Команда 2");
    EXPECT_EQ(game.team(1).name, "Команда 3");
    EXPECT_EQ(game.team(2).name, "Команда 1");
    EXPECT_EQ(game.total(2), 2);
    EXPECT_TRUE(game.isRight(1, 2));
    EXPECT_FALSE(game.moveTeam(0, 3));
    EXPECT_FALSE(game.moveTeam(1, 1));

    // Whitespace at the ends is trimmed and the inner tab becomes a space. A name that is all
    // whitespace is refused and the old name stays.
    EXPECT_TRUE(game.renameTeam(2, "  Знатоки\tс табом\n"));
    EXPECT_EQ(game.team(2).name, "Знатоки с табом");
    EXPECT_FALSE(game.renameTeam(2, " \t ")) << "a team keeps a name";
    EXPECT_EQ(game.team(2).name, "Знатоки с табом");

    // Removing "Команда 2" puts "Команда 3" at index 0 with its single mark. Index 2 no longer
    // exists, so the second removal fails. A new team gets one unmarked slot per question, three
    // here.
    EXPECT_TRUE(game.removeTeam(0));
    EXPECT_EQ(game.teamCount(), 2);
    EXPECT_EQ(game.team(0).name, "Команда 3");
    EXPECT_EQ(game.total(0), 1);
    EXPECT_FALSE(game.removeTeam(2));
    EXPECT_FALSE(game.addTeam("   "));
    EXPECT_TRUE(game.addTeam("Новая"));
    EXPECT_EQ(game.total(2), 0);
    EXPECT_EQ(game.team(2).right.size(), 3u);
}

// totals is indexed by team. Each expected standing is the team index, its total and its place
// label, best first.
struct PlacesCase
{
    const char *name;
    std::vector<int> totals;
    std::vector<Standing> standings;
};

std::ostream &operator<<(std::ostream &out, const PlacesCase &row)
{
    return out << row.name;
}

// Higher totals come first and equal totals keep the host's order. Tied teams share a label
// spanning the places they fill, joined by an en dash; for 7, 4, 9, 4 the two 4s fill places 3 and
// 4, giving "3–4".
const PlacesCase placesCases[] = {
    {"no_teams", {}, {}},
    {"one_team", {0}, {{0, 0, "1"}}},
    {"all_apart_best_first", {3, 5, 1}, {{1, 5, "1"}, {0, 3, "2"}, {2, 1, "3"}}},
    {"two_share_second", {7, 4, 9, 4}, {{2, 9, "1"}, {0, 7, "2"}, {1, 4, "3–4"}, {3, 4, "3–4"}}},
    {"two_share_first", {5, 5, 2}, {{0, 5, "1–2"}, {1, 5, "1–2"}, {2, 2, "3"}}},
    {"three_share_the_middle",
     {1, 3, 3, 6, 3},
     {{3, 6, "1"}, {1, 3, "2–4"}, {2, 3, "2–4"}, {4, 3, "2–4"}, {0, 1, "5"}}},
    {"all_equal_keep_the_hosts_order", {0, 0, 0}, {{0, 0, "1–3"}, {1, 0, "1–3"}, {2, 0, "1–3"}}},
    {"ties_at_both_ends",
     {2, 8, 2, 8},
     {{1, 8, "1–2"}, {3, 8, "1–2"}, {0, 2, "3–4"}, {2, 2, "3–4"}}},
};

class Places : public testing::TestWithParam<PlacesCase>
{
};

TEST_P(Places, ShareEqualTotals)
{
    EXPECT_EQ(standingsOf(GetParam().totals), GetParam().standings);
}

INSTANTIATE_TEST_SUITE_P(Game, Places, testing::ValuesIn(placesCases),
                         [](const testing::TestParamInfo<PlacesCase> &info) {
                             return std::string(info.param.name);
                         });

// After question 1, teams 1 and 2 have 1 each and share "1–2" ahead of team 0. A second mark for
// team 2 breaks the tie.
TEST(GameStandings, FollowTheMarks)
{
    Game game = sampleGame(3);
    game.next();
    game.toggleMark(1);
    game.toggleMark(2);
    EXPECT_EQ(game.standings(), (std::vector<Standing>{{1, 1, "1–2"}, {2, 1, "1–2"}, {0, 0, "3"}}));
    game.next();
    game.toggleMark(2);
    EXPECT_EQ(game.standings(), (std::vector<Standing>{{2, 2, "1"}, {1, 1, "2"}, {0, 0, "3"}}));
}

// Totals come out as team 1 with 2 (questions 1 and 3), and teams 0 and 2 with 1 each. The tied
// pair keeps index order: Знатоки, then Третьи. The name holding a semicolon and quotes is quoted,
// with its quotes doubled. The header and rows start after the UTF-8 byte-order mark.
TEST(ResultsCsv, IsUtf8WithAMarkSemicolonsAndCrLfInTheOrderOfTheStandings)
{
    Game game = sampleGame();
    game.addTeam("Знатоки");
    game.addTeam("Кто; \"мы\"");
    game.addTeam("Третьи");
    game.next();
    game.toggleMark(1);
    game.toggleMark(2);
    game.next();
    game.next();
    game.toggleMark(1);
    game.toggleMark(0);
    EXPECT_EQ(resultsCsv(game), "\xEF\xBB\xBF"
                                "Место;Команда;Итого;1;2;3\r\n"
                                "1;\"Кто; \"\"мы\"\"\";2;1;0;1\r\n"
                                "2–3;Знатоки;1;0;0;1\r\n"
                                "2–3;Третьи;1;1;0;0\r\n");
}

// The header's question columns use each question's number: 12 as written, and 2 for the
// unnumbered second line by its place.
TEST(ResultsCsv, OfAGameWithoutTeamsIsItsHeader)
{
    const std::vector<GameQuestion> questions = gameQuestions({"12. Один [а]", "Два [б]"});
    const Game game(questions, {quizKey(questions), 2, "", 0, 60, {}});
    EXPECT_EQ(resultsCsv(game), "\xEF\xBB\xBFМесто;Команда;Итого;12;2\r\n");
}

} // namespace
