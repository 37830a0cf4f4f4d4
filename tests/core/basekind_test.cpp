// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a base from a readable text named in its place: each kind of file as a row, and the
// false alarms counted on the sample base and on many random stored lines.
#include "basekind/basekind.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/scratchfolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/stat.h>

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sampleBase()
{
    return readFile(SAMPLE_FOLDER "/quorbase.txt");
}

std::string sampleQuestionsUtf8()
{
    return readFile(SAMPLE_FOLDER "/questions.txt");
}

std::string cp1251(std::u16string_view text)
{
    return Cp1251::encode(text);
}

// Readable questions in Windows-1251, as a host might type them: answered lines, a few without
// an answer, trailing spaces, an empty line.
std::string readableCp1251()
{
    return cp1251(u"Какой город является столицей Франции? [Париж]\r\n"
                  u"Самая длинная река Европы? [Волга]\r\n"
                  u"\r\n"
                  u"Кто написал «Войну и мир»? [Толстой]\r\n"
                  u"Вопрос без ответа\r\n"
                  u"Сколько дней в високосном году? [366]\r\n");
}

std::string storedLines(const std::vector<std::string> &readable)
{
    std::string text;
    for (const std::string &line : readable)
        text += storedForm(line) + "\r\n";
    return text;
}

// Random questions as a base holds them: words of Russian and Latin letters, digits and
// punctuation, most with an answer in brackets, some without, some very short.
class RandomQuestions
{
public:
    explicit RandomQuestions(std::uint32_t seed) : m_random(seed) {}

    std::string next()
    {
        std::string line = words(pick(1, 12), true);
        line += pick(0, 3) == 0 ? "" : "?";
        const int shape = pick(0, 9);
        if (shape == 0)
            return line; // no answer
        if (shape == 1)
            return line + "[" + words(1, false) + "]"; // no space before the answer
        return line + " [" + words(pick(1, 3), pick(0, 1) == 0) + "]";
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::string words(int count, bool capital)
    {
        std::string text;
        for (int w = 0; w < count; ++w) {
            if (w > 0)
                text += pick(0, 15) == 0 ? ", " : " ";
            const int length = pick(1, 10);
            const int alphabet = pick(0, 9); // mostly Russian
            for (int c = 0; c < length; ++c) {
                const bool upper = (capital && w == 0 && c == 0) || pick(0, 30) == 0;
                if (alphabet == 0)
                    text += char((upper ? 'A' : 'a') + pick(0, 25));
                else if (alphabet == 1)
                    text += char('0' + pick(0, 9));
                else
                    text += char((upper ? 0xC0 : 0xE0) + pick(0, 31));
            }
            if (pick(0, 20) == 0)
                text += "\xAB\xBB.-\"()"[pick(0, 6)];
        }
        return text;
    }

    std::mt19937 m_random;
};

struct LookCase
{
    const char *name;
    std::string bytes;
    BaseLook expected;
};

std::ostream &operator<<(std::ostream &out, const LookCase &row)
{
    return out << row.name;
}

class BaseLookOfBytes : public testing::TestWithParam<LookCase>
{
};

TEST_P(BaseLookOfBytes, TellsStoredLinesFromText)
{
    EXPECT_EQ(lookOfBaseBytes(GetParam().bytes), GetParam().expected);
}

const LookCase lookCases[] = {
    {"readable_utf8_questions", sampleQuestionsUtf8(), BaseLook::Utf8Text},
    {"readable_utf8_prose_without_answers", "Дорогой друг!\nПишу тебе из Москвы.\n",
     BaseLook::Utf8Text},
    // One bad byte does not make it a base: the questions still end in answers.
    {"readable_utf8_with_one_bad_byte", "Столица Франции? [Париж]\n\xFF Столица Италии? [Рим]\n",
     BaseLook::ReadableQuestions},
    {"readable_cp1251_questions", readableCp1251(), BaseLook::ReadableQuestions},
    {"readable_ascii_questions", "Capital of France? [Paris]\nLongest river? [Nile]\n",
     BaseLook::ReadableQuestions},
    {"one_readable_line_without_line_break", cp1251(u"Столица Франции? [Париж]"),
     BaseLook::ReadableQuestions},
    {"the_sample_base", sampleBase(), BaseLook::StoredBase},
    {"stored_short_questions", storedLines({cp1251(u"Кто? [Я]"), cp1251(u"Где? [Там]")}),
     BaseLook::StoredBase},
    {"stored_cp1251_lines",
     storedLines(
         {cp1251(u"Столица Франции? [Париж]"), cp1251(u"Самая длинная река Европы? [Волга]")}),
     BaseLook::StoredBase},
    {"stored_ascii_lines", storedLines({"Capital of France? [Paris]", "Longest river? [Nile]"}),
     BaseLook::StoredBase},
    {"empty_file", "", BaseLook::StoredBase},
    {"only_line_breaks", "\r\n\r\n", BaseLook::StoredBase},
    {"one_stored_line", storedForm(cp1251(u"Столица Франции? [Париж]")), BaseLook::StoredBase},
    {"binary_with_nul_bytes",
     std::string("\x7F"
                 "ELF\x02\x01\x01\0\0\0\0[x]\n",
                 16),
     BaseLook::StoredBase},
    {"binary_without_nul_bytes", "\x89PNG\r\n\x1A\n\xFF\xD8\xFF\xE0\x10JFIF\x01\x80\xC0",
     BaseLook::StoredBase},
};

INSTANTIATE_TEST_SUITE_P(Files, BaseLookOfBytes, testing::ValuesIn(lookCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The false alarms that matter: a real base taken for a text would stop its host at every start.
// 100,000 random stored lines, each alone as a one-line base, and all of them as bases of 1000
// lines, then as one base.
TEST(BaseLookFalseAlarms, NoneOnRandomStoredLines)
{
    constexpr int lineCount = 100000;
    RandomQuestions questions(20261212);
    std::vector<std::string> stored;
    stored.reserve(lineCount);
    int falseAlarms = 0;
    for (int i = 0; i < lineCount; ++i) {
        const std::string readable = questions.next();
        stored.push_back(storedForm(readable) + "\r\n");
        if (lookOfBaseBytes(stored.back()) != BaseLook::StoredBase) {
            ++falseAlarms;
            ADD_FAILURE() << "one stored line taken for text ("
                          << int(lookOfBaseBytes(stored.back()))
                          << "), its readable form in hex: " << testing::PrintToString(readable);
        }
    }
    std::string whole;
    for (const std::string &line : stored)
        whole += line;
    for (std::size_t start = 0; start < stored.size(); start += 1000) {
        std::string base;
        for (std::size_t i = start; i < start + 1000; ++i)
            base += stored[i];
        if (lookOfBaseBytes(base) != BaseLook::StoredBase) {
            ++falseAlarms;
            ADD_FAILURE() << "a base of 1000 random stored lines from line " << start + 1
                          << " taken for text";
        }
    }
    if (lookOfBaseBytes(whole) != BaseLook::StoredBase) {
        ++falseAlarms;
        ADD_FAILURE() << "the base of all " << lineCount << " random stored lines taken for text";
    }
    RecordProperty("false_alarms", falseAlarms);
    EXPECT_EQ(falseAlarms, 0);
}

// The readable forms of the same random lines are all caught as bases of many lines: the check
// is not one that never fires.
TEST(BaseLookFalseAlarms, ReadableFormsOfTheSameLinesAreCaught)
{
    RandomQuestions questions(20261212);
    std::string readable;
    for (int i = 0; i < 1000; ++i)
        readable += questions.next() + "\r\n";
    EXPECT_EQ(lookOfBaseBytes(readable), BaseLook::ReadableQuestions);
}

// Files on disk: the kernel's, a FIFO that no one writes, a base longer than the sample looked
// at, whose last line there is cut short.
TEST(BaseLookOfFile, KernelFilesAreNoBase)
{
    EXPECT_EQ(lookOfBaseFile("/proc/self/status"), BaseLook::SystemFile);
    EXPECT_EQ(lookOfBaseFile("/proc/cpuinfo"), BaseLook::SystemFile);
}

TEST(BaseLookOfFile, OthersAreJudgedByTheirFirstBytes)
{
    ScratchFolder folder("base look");
    folder.write("sample.txt", sampleBase());
    EXPECT_EQ(lookOfBaseFile(folder.file("sample.txt")), BaseLook::StoredBase);
    folder.write("questions.txt", readableCp1251());
    EXPECT_EQ(lookOfBaseFile(folder.file("questions.txt")), BaseLook::ReadableQuestions);
    EXPECT_EQ(lookOfBaseFile(folder.file("missing.txt")), BaseLook::StoredBase);
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(lookOfBaseFile(folder.file("fifo")), BaseLook::StoredBase);

    // A line longer than the sample looked at, cut there just after a "]": judged as a whole
    // line it would be a readable question.
    std::string big(BaseLookSample - 4, 'a');
    big += " [y]";
    big += " and more\r\n";
    folder.write("long line.txt", big);
    EXPECT_EQ(lookOfBaseFile(folder.file("long line.txt")), BaseLook::StoredBase);
    EXPECT_EQ(lookOfBaseBytes(std::string_view(big).substr(0, BaseLookSample)),
              BaseLook::ReadableQuestions);
}

} // namespace
