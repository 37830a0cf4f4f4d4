// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textformat.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "quiz/draw.h"
#include "quiz/foldtext.h"
#include "quiz/random.h"
#include "support/formattext.h"
#include "support/panetext.h"
#include "support/waitchild.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The base over a MemoryLineList, keeping track of which line of the original text each
// remaining line is, so a test knows exactly which lines a draw took and in what order.
// A draw only ever reads the base and deletes from it; anything else is a fault.
class WatchedBase final : public LineList
{
public:
    explicit WatchedBase(const std::string &bytes)
    {
        m_list.load(bytes);
        for (int i = 0; i < m_list.count(); ++i)
            m_left.push_back(std::size_t(i));
    }

    int count() const override { return m_list.count(); }
    Line line(int i) const override { return m_list.line(i); }
    void replace(int i, const Line &text) override
    {
        ADD_FAILURE() << "a draw replaced base line " << i;
        m_list.replace(i, text);
    }
    void append(const Line &text) override
    {
        ADD_FAILURE() << "a draw appended to the base";
        m_list.append(text);
    }
    void remove(int i) override
    {
        if (i >= 0 && i < m_list.count()) {
            m_taken.push_back(m_left[std::size_t(i)]);
            m_left.erase(m_left.begin() + i);
        }
        m_list.remove(i);
    }
    bool hasFinalBreak() const override { return m_list.hasFinalBreak(); }
    void writeText(const TextWriter &write) const override { m_list.writeText(write); }
    void load(std::string) override { ADD_FAILURE() << "a draw loaded the base"; }

    // Positions in the original text of the lines taken, in the order taken.
    const std::vector<std::size_t> &taken() const { return m_taken; }
    // Positions in the original text of the lines left, in file order.
    const std::vector<std::size_t> &left() const { return m_left; }

private:
    MemoryLineList m_list;
    std::vector<std::size_t> m_taken;
    std::vector<std::size_t> m_left;
};

// The quiz text after appending a line, by the line lists' rule: an empty text or one ending
// with a break gets the line and a break; any other gets a break and the line.
void appendByTheRule(std::string &bytes, const std::string &line)
{
    if (bytes.empty() || bytes.ends_with("\r\n"))
        bytes += line + "\r\n";
    else
        bytes += "\r\n" + line;
}

// A question as a host writes it, kept in the base in its stored form.
std::string storedQuestion(int i)
{
    return storedForm(Cp1251::encode(u"Вопрос №") + std::to_string(i) +
                      std::string(std::size_t(i % 7), '.') + Cp1251::encode(u" [ответ ") +
                      std::to_string(i * 31) + "]");
}

std::vector<std::string> questions(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(storedQuestion(i));
    return lines;
}

struct BaseKind
{
    std::string name;
    std::vector<std::string> lines;
};

std::vector<BaseKind> baseKinds()
{
    const std::string same = storedQuestion(5);
    return {
        {"empty", {}},
        {"one_line", questions(1)},
        {"three_lines", questions(3)},
        {"39_lines", questions(39)},
        {"40_lines", questions(40)},
        {"41_lines", questions(41)},
        {"duplicate_lines", {same, storedQuestion(1), same, same, storedQuestion(2), same}},
        {"empty_lines", {"", storedQuestion(1), "", "", storedQuestion(2), ""}},
        {"short_lines", {"abc", "\xC3\xE4\xE5?", "x", "", "ab"}},
        {"long_lines",
         {std::string(10000, 'a') + "[b]", storedQuestion(3),
          storedForm(std::string(4097, 'z') + "!"), std::string(4096, '\xE9')}},
    };
}

struct QuizStart
{
    std::string name;
    std::string bytes;
};

const QuizStart quizStarts[] = {
    {"into_empty_quiz", ""},
    {"into_quiz_with_final_break", "Earlier question [yes]\r\n"},
    {"into_quiz_without_final_break", "First\r\nEarlier question [yes]"},
};

void PrintTo(const BaseKind &kind, std::ostream *out)
{
    *out << kind.name;
}

void PrintTo(const QuizStart &start, std::ostream *out)
{
    *out << start.name;
}

using DrawParam = std::tuple<BaseKind, bool, int, QuizStart, std::uint32_t>;

class DrawBatch : public testing::TestWithParam<DrawParam>
{
};

TEST_P(DrawBatch, MovesReadableLinesFromTheBaseToTheEndOfTheQuiz)
{
    const auto &[kind, finalBreak, k, start, seed] = GetParam();
    const std::string baseBytes = formatText(PaneText{kind.lines, finalBreak});
    // What the base really holds: an empty last line without a break after it is no line, and
    // the text then ends with the break before it.
    const PaneText originalText = parseText(baseBytes);
    const std::vector<std::string> &original = originalText.lines;
    const int drawn = std::min<int>(k, int(original.size()));

    WatchedBase base(baseBytes);
    MemoryLineList quiz;
    quiz.load(start.bytes);
    RandomGenerator random(seed);
    drawQuestions(base, quiz, random, k);

    // Each draw takes a line still left, so none is taken twice.
    ASSERT_EQ(base.taken().size(), std::size_t(drawn));
    std::string expectedQuiz = start.bytes;
    for (int j = 0; j < k; ++j)
        appendByTheRule(expectedQuiz,
                        j < drawn ? readableForm(original[base.taken()[std::size_t(j)]]) : "");
    EXPECT_EQ(paneBytes(quiz), expectedQuiz);
    EXPECT_EQ(quiz.count(), int(parseText(expectedQuiz).lines.size()));

    // The lines left stay in file order, and the text keeps its final break, or gains one when
    // the last line, which had none after it, was drawn.
    std::vector<std::string> left;
    for (std::size_t i : base.left())
        left.push_back(original[i]);
    EXPECT_EQ(paneText(base).lines, left);
    const bool lastLineLeft = !base.left().empty() && base.left().back() + 1 == original.size();
    const bool breakLeft = !left.empty() && (originalText.finalBreak || !lastLineLeft);
    EXPECT_EQ(paneBytes(base), formatText(PaneText{left, breakLeft}));

    // Read back from the quiz and turned into stored lines, the drawn questions and the lines
    // left make up the original base. Empty lines are left out of the count: an empty line
    // appended to a text without a final break only ends the line before it.
    const std::vector<std::string> quizLines = paneText(quiz).lines;
    const std::vector<std::string> earlier = parseText(start.bytes).lines;
    ASSERT_GE(quizLines.size(), earlier.size());
    auto nonEmptySorted = [](std::vector<std::string> lines) {
        std::erase(lines, std::string());
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    std::vector<std::string> whole = paneText(base).lines;
    for (std::size_t i = earlier.size(); i < quizLines.size(); ++i)
        whole.push_back(storedForm(quizLines[i]));
    EXPECT_EQ(nonEmptySorted(whole), nonEmptySorted(original));

    // The quiz's earlier lines stay ahead of the drawn ones.
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), quizLines.begin()));

    // One integer from the generator per line drawn, none for a draw from an empty base.
    RandomGenerator fresh(seed);
    for (int j = 0; j < drawn; ++j)
        fresh.next();
    EXPECT_EQ(random.next(), fresh.next());

    // A batch is nothing but that many single draws.
    MemoryLineList singlesBase;
    singlesBase.load(baseBytes);
    MemoryLineList singlesQuiz;
    singlesQuiz.load(start.bytes);
    RandomGenerator singlesRandom(seed);
    for (int j = 0; j < k; ++j)
        drawQuestion(singlesBase, singlesQuiz, singlesRandom);
    EXPECT_EQ(paneBytes(singlesQuiz), paneBytes(quiz));
    EXPECT_EQ(paneBytes(singlesBase), paneBytes(base));
}

std::vector<DrawParam> drawParams()
{
    std::vector<DrawParam> rows;
    for (const BaseKind &kind : baseKinds())
        for (const bool finalBreak : {false, true}) {
            // An empty base with a final break would be one empty line, which empty_lines covers.
            if (kind.lines.empty() && finalBreak)
                continue;
            for (const int k : {1, 5, 10, 20, 40})
                for (const QuizStart &start : quizStarts)
                    for (const std::uint32_t seed : {0u, 1256198400u})
                        rows.emplace_back(kind, finalBreak, k, start, seed);
        }
    return rows;
}

std::string drawRowName(const testing::TestParamInfo<DrawParam> &info)
{
    const auto &[kind, finalBreak, k, start, seed] = info.param;
    return "base_" + kind.name + (finalBreak ? "_with_final_break" : "_without_final_break") +
           "_batch_" + std::to_string(k) + "_" + start.name + "_seed_" + std::to_string(seed);
}

INSTANTIATE_TEST_SUITE_P(Tables, DrawBatch, testing::ValuesIn(drawParams()), drawRowName);

TEST(DrawQuestion, FromAnEmptyBaseAppendsAnEmptyLineAndTakesNoInteger)
{
    for (const std::string &quizStart : {std::string(), std::string("q\r\n"), std::string("q")}) {
        SCOPED_TRACE(quizStart);
        MemoryLineList base;
        MemoryLineList quiz;
        quiz.load(quizStart);
        RandomGenerator random(77);
        drawQuestion(base, quiz, random);
        std::string expected = quizStart;
        appendByTheRule(expected, "");
        EXPECT_EQ(paneBytes(quiz), expected);
        EXPECT_EQ(paneBytes(base), "");
        EXPECT_EQ(base.count(), 0);
        EXPECT_EQ(random.next(), RandomGenerator(77).next());
    }
}

// Whatever integer comes, a base of one line gives up that line.
TEST(DrawQuestion, TakesTheOnlyLineWhateverTheInteger)
{
    const std::string line = storedQuestion(12);
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        MemoryLineList base(PaneText{{line}, seed % 2 == 0});
        MemoryLineList quiz(PaneText{});
        RandomGenerator random(seed);
        drawQuestion(base, quiz, random);
        ASSERT_EQ(paneText(quiz), (PaneText{{readableForm(line)}, true})) << "seed " << seed;
        ASSERT_EQ(base.count(), 0) << "seed " << seed;
        ASSERT_EQ(paneBytes(base), "") << "seed " << seed;
    }
}

std::string drawAll(std::uint32_t seed, int batches)
{
    MemoryLineList base(PaneText{questions(41), true});
    MemoryLineList quiz(PaneText{});
    RandomGenerator random(seed);
    for (int b = 0; b < batches; ++b)
        drawQuestions(base, quiz, random, 10);
    return paneBytes(quiz) + "|" + paneBytes(base);
}

TEST(DrawQuestions, SameSeedDrawsTheSameLinesInTheSameOrder)
{
    EXPECT_EQ(drawAll(1256198400, 3), drawAll(1256198400, 3));
    EXPECT_EQ(drawAll(0, 2), drawAll(0, 2));
    // And the seed does decide the order.
    EXPECT_NE(drawAll(1256198400, 3), drawAll(1256198401, 3));
}

// Windows started at the same moment, in one process or in several, get seeds of their own: a
// seed from the clock in whole seconds gave two windows started together the same questions.
TEST(DrawQuestions, FreshSeedsDifferEvenWhenTakenAtOnce)
{
    std::set<std::uint32_t> seeds;
    for (int i = 0; i < 100; ++i)
        seeds.insert(freshSeed());
    EXPECT_EQ(seeds.size(), 100u);

    int taken[2];
    ASSERT_EQ(::pipe(taken), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::uint32_t seed = freshSeed();
        ::_exit(::write(taken[1], &seed, sizeof seed) == sizeof seed ? 0 : 1);
    }
    const std::uint32_t own = freshSeed();
    std::uint32_t childs = own;
    EXPECT_EQ(::read(taken[0], &childs, sizeof childs), ssize_t(sizeof childs));
    int status = 0;
    waitForChild(child, status);
    ::close(taken[0]);
    ::close(taken[1]);
    EXPECT_NE(childs, own);
}

// A line longer than the old 4096-character read limit is drawn whole: the base loses all of
// it, so a cut would lose the rest of the question for good.
TEST(DrawQuestion, DrawsALongLineWholeAndLeavesNothingOfItInTheBase)
{
    const std::string readable = std::string(4090, 'w') + Cp1251::encode(u"Кто написал это? ") +
                                 std::string(5000, 'v') + Cp1251::encode(u" [ответ за пределом]");
    ASSERT_GT(readable.size(), 9000u);
    MemoryLineList base(PaneText{{storedForm(readable)}, true});
    MemoryLineList quiz;
    quiz.load("Earlier\r\n");
    RandomGenerator random(3);
    drawQuestion(base, quiz, random);
    EXPECT_EQ(paneText(quiz), (PaneText{{"Earlier", readable}, true}));
    EXPECT_EQ(base.count(), 0);
    EXPECT_EQ(paneBytes(base), "");

    // Among others, the long line goes whole and the others stay whole.
    const std::string other = storedQuestion(4);
    MemoryLineList mixed(PaneText{{other, storedForm(readable), other}, false});
    MemoryLineList mixedQuiz;
    mixedQuiz.load("");
    RandomGenerator mixedRandom(5);
    for (int draws = 0; draws < 3 && paneBytes(mixedQuiz).find(readable) == std::string::npos;
         ++draws)
        drawQuestion(mixed, mixedQuiz, mixedRandom);
    ASSERT_NE(paneBytes(mixedQuiz).find(readable), std::string::npos);
    for (const std::string &line : paneText(mixed).lines)
        EXPECT_EQ(line, other);
    for (const std::string &line : paneText(mixedQuiz).lines)
        EXPECT_TRUE(line == readable || line == readableForm(other)) << line.size();
}

TEST(DrawQuestions, BringsLinesOfThreeAndFourCharactersUnchanged)
{
    const std::vector<std::string> lines = {"abc",    "abcd", "\xC3\xE4\xE5?",
                                            "[\xE4]", "1+1",  "?  !"};
    MemoryLineList base(PaneText{lines, true});
    MemoryLineList quiz(PaneText{});
    RandomGenerator random(11);
    drawQuestions(base, quiz, random, int(lines.size()));
    std::vector<std::string> drawn = paneText(quiz).lines;
    std::vector<std::string> expected = lines;
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(base.count(), 0);
}

// A caller may draw into a list it has only just made, never loaded; the drawn lines must
// read back as they went in, not only come out right in the list's bytes.
TEST(DrawQuestions, IntoAFreshlyMadeQuizListReadsBackEveryDrawnLine)
{
    const std::vector<std::string> lines = questions(3);
    MemoryLineList base(PaneText{lines, true});
    MemoryLineList quiz;
    RandomGenerator random(8);
    drawQuestions(base, quiz, random, 3);
    const PaneText fromBytes = parseText(paneBytes(quiz));
    ASSERT_EQ(fromBytes.lines.size(), 3u);
    EXPECT_EQ(paneText(quiz).lines, fromBytes.lines);
    std::vector<std::string> back;
    for (int i = 0; i < quiz.count(); ++i)
        back.push_back(storedForm(quiz.line(i)));
    std::sort(back.begin(), back.end());
    std::vector<std::string> expected = lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
}

} // namespace
