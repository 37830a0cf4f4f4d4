// SPDX-License-Identifier: GPL-3.0-or-later
// The sample base shipped with the program must be one the quiz can use as it is, and must stay
// the encoding of the readable questions beside it.
#include "files/textformat.h"
#include "support/formattext.h"
#include "quiz/foldtext.h"
#include "quiz/sorting.h"
#include "runquizbase.h"

#include <gtest/gtest.h>

namespace {

const std::string storedBasePath = SAMPLE_FOLDER "/quorbase.txt";
const std::string questionsPath = SAMPLE_FOLDER "/questions.txt";

// What keeps a readable line from being "question [answer]"; empty when nothing does.
std::string formFault(const std::string &readable)
{
    const std::size_t open = readable.find('[');
    const std::size_t close = readable.find(']');
    if (open == std::string::npos || close == std::string::npos)
        return "no [ ] pair";
    if (readable.find('[', open + 1) != std::string::npos ||
        readable.find(']', close + 1) != std::string::npos)
        return "more than one [ or ]";
    if (close < open)
        return "] before [";
    if (close + 1 != readable.size())
        return "text after the ]";
    if (close == open + 1 || AnswerLength(readable) == 0)
        return "empty answer";
    if (readable.substr(0, open).find_first_not_of(' ') == std::string::npos)
        return "empty question";
    return {};
}

PaneText storedBase()
{
    const std::string bytes = readBytes(storedBasePath);
    // Written by the tool in the program's own format: every line ends with CR LF.
    const PaneText text = parseText(bytes);
    EXPECT_EQ(formatText(text), bytes) << "line ends other than CR LF";
    EXPECT_TRUE(text.finalBreak || text.lines.empty());
    return text;
}

std::vector<std::string> questionLines()
{
    const std::string text = readBytes(questionsPath);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(SampleBase, EveryLineReadsAsQuestionAndAnswer)
{
    const PaneText base = storedBase();
    EXPECT_GE(base.lines.size(), 300u);
    for (std::size_t i = 0; i < base.lines.size(); ++i) {
        const std::string readable = readableForm(base.lines[i]);
        EXPECT_EQ(formFault(readable), "") << "line " << i + 1 << ": " << utf8FromCp1251(readable);
    }
}

TEST(SampleBase, DecodesToTheReadableQuestionsLineForLine)
{
    const PaneText base = storedBase();
    const std::vector<std::string> questions = questionLines();
    ASSERT_EQ(base.lines.size(), questions.size());
    for (std::size_t i = 0; i < questions.size(); ++i)
        EXPECT_EQ(utf8FromCp1251(readableForm(base.lines[i])), questions[i]) << "line " << i + 1;
}

TEST(SampleBase, ToolDecodesItToTheQuestionsFileAndFindsNoProblems)
{
    const QuizbaseRun decoded = runQuizbase({"decode", storedBasePath});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, readBytes(questionsPath));

    const QuizbaseRun checked = runQuizbase({"check", storedBasePath});
    EXPECT_EQ(checked.exitCode, 0) << checked.out;
}

} // namespace
