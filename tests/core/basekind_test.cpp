// SPDX-License-Identifier: GPL-3.0-or-later
// What a file named as a base or as a quiz's target is: each kind of file as a row of small
// fixtures, the false alarms counted on the sample base and on many random stored lines, and the
// guard's refusals of a quiz's target on disk.
#include "basekind/basekind.h"
#include "basekind/fileguard.h"
#include "files/history.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/scratchfolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>
#include <iterator>
#include <random>
#include <stdexcept>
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

// UTF-8 recoded by the C library, so that the fixtures do not share the import's tables.
std::string recoded(std::string_view utf8, const char *to)
{
    const iconv_t converter = ::iconv_open(to, "UTF-8");
    std::string in(utf8);
    std::string out(in.size() * 4 + 16, '\0');
    char *inAt = in.data();
    char *outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const bool done = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1);
    ::iconv_close(converter);
    if (!done)
        throw std::runtime_error(std::string("a fixture has no form in ") + to);
    out.resize(out.size() - outLeft);
    return out;
}

std::string cp1251(std::string_view utf8)
{
    return recoded(utf8, "WINDOWS-1251");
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

// --- the fixtures, one or more for each kind

const std::string questionLinesUtf8 = "Какой город является столицей Франции? [Париж]\r\n"
                                      "Самая длинная река Европы? [Волга]\r\n"
                                      "\r\n"
                                      "Кто написал «Войну и мир»? [Толстой]\r\n"
                                      "Вопрос без ответа\r\n"
                                      "Сколько дней в високосном году? [366]\r\n";

// As the window saves a quiz numbered and marked: "a draw deleted its line 2".
const std::string numberedMarkedQuizUtf8 = "1. Столица Франции? [Париж]@\r\n"
                                           "2. Самая длинная река Европы? [Волга]@\r\n"
                                           "3. Автор «Муму»? [Тургенев]@\r\n"
                                           "4. Сколько дней в високосном году? [366]@\r\n";

const std::string numberedQuizUtf8 = "1. Столица Франции? [Париж]\r\n"
                                     "2. Самая длинная река Европы? [Волга]\r\n"
                                     "3. Автор «Муму»? [Тургенев]\r\n";

const std::string markedQuizUtf8 = "Столица Франции? [Париж]@\r\n"
                                   "Самая длинная река Европы? [Волга]@\r\n"
                                   "@\r\n";

const std::string acceptedLinesUtf8 = "Столица Франции? [Париж] Зачёт: Paris\r\n"
                                      "Автор «Муму»? [Тургенев] Зачёт: И. С. Тургенев\r\n"
                                      "Планета, ближайшая к Солнцу? [Меркурий] Зачет: Гермес\r\n";

// The question database's text export, as the finding had it.
const std::string databaseTextUtf8 = "Чемпионат:\r\nКубок осени\r\n\r\n"
                                     "Вопрос 1:\r\nЭтот зверь носит иголки и любит молоко.\r\n\r\n"
                                     "Ответ:\r\nЁж.\r\n\r\n"
                                     "Зачёт:\r\nЁжик.\r\n\r\n"
                                     "Комментарий:\r\nВ сказках, конечно.\r\n\r\n"
                                     "Вопрос 2:\r\nКто живёт в норе у реки?\r\n\r\n"
                                     "Ответ:\r\nВыдра.\r\n\r\n"
                                     "Источник:\r\nЭнциклопедия животных, том 2.\r\n";

// Headers a host typed: in lower case, with "." for ":".
const std::string databaseTextLooseUtf8 =
    "вопрос 1.\r\nЭтот зверь носит иголки и любит молоко.\r\n\r\n"
    "ответ.\r\nЁж.\r\n\r\n"
    "ВОПРОС 2:\r\nКто живёт в норе у реки, и ловит рыбу?\r\n\r\n"
    "ОТВЕТ:\r\nВыдра.\r\n";

const std::string csvUtf8 = "Вопрос;Ответ;Зачёт\r\n"
                            "Столица Франции?;Париж;Paris\r\n"
                            "Самая длинная река Европы?;Волга;\r\n"
                            "Автор повести Муму?;Тургенев;И. С. Тургенев\r\n"
                            "Сколько дней в високосном году?;366;\r\n";

const std::string tabsUtf8 = "question\tanswer\r\n"
                             "Capital of France?\tParis\r\n"
                             "Longest river of Europe?\tVolga\r\n"
                             "Author of War and Peace?\tTolstoy\r\n";

const std::string englishText = "Dear John,\n"
                                "Thank you for your letter. We will meet on Monday at the station, "
                                "as we agreed.\n"
                                "The quiz starts at seven; bring the questions, please.\n"
                                "Best regards, Mary\n";

const std::string russianProseUtf8 =
    "Дорогой друг!\n"
    "Пишу тебе из Москвы. Погода стоит тёплая, и мы много гуляем.\n"
    "Викторина будет в пятницу, приходи с командой.\n"
    "Обнимаю, Маша\n";

// Letters in which a few lines, between a quarter and a half of them, are numbered or end in an
// answer: still letters, not a saved quiz, so the message names what the file is. The half the
// rules ask for is a boundary these rows lie beyond; widened to a quarter, they would be quizzes.
const std::string fewNumberedUtf8 = "1. Дорогой друг!\n"
                                    "2. Пишу тебе из Москвы.\n"
                                    "3. Погода стоит тёплая, и мы много гуляем.\n"
                                    "Викторина будет в пятницу, приходи с командой.\n"
                                    "Вечером соберёмся у нас дома и поиграем.\n"
                                    "Передай привет родителям и сестре.\n"
                                    "Напиши, когда сможешь приехать к нам.\n"
                                    "Обнимаю, Маша\n";
const std::string fewAnsweredUtf8 = "Дорогой друг!\n"
                                    "Вопрос первый: кто написал «Онегина»? [Пушкин]\n"
                                    "Вопрос второй: где стоит Кремль? [в Москве]\n"
                                    "Вопрос третий: сколько дней в неделе? [семь]\n"
                                    "Викторина будет в пятницу, приходи с командой.\n"
                                    "Вечером соберёмся у нас дома и поиграем.\n"
                                    "Передай привет родителям и сестре.\n"
                                    "Обнимаю, Маша\n";

std::string historyOf(const std::string &header)
{
    HistoryEvent event{"2026-12-01T20:00:00+03:00",
                       "host",
                       "pc",
                       HistoryKind::Draw,
                       {storedForm(cp1251("Столица Франции? [Париж]"))}};
    return header + formatHistoryEvent(event);
}

struct LookCase
{
    const char *name;
    std::string bytes;
    FileKind kind;
    // The encoding named for a readable text; Auto where the row does not say.
    SourceEncoding encoding = SourceEncoding::Auto;
    // Only that it is some readable text: which kind the import's reading names it is the
    // import's judgement.
    bool anyReadable = false;
};

std::ostream &operator<<(std::ostream &out, const LookCase &row)
{
    return out << row.name;
}

class FileLookOfBytes : public testing::TestWithParam<LookCase>
{
};

TEST_P(FileLookOfBytes, TellsEachKind)
{
    const LookCase &row = GetParam();
    const FileLook look = lookOfBytes(row.bytes);
    if (row.anyReadable) {
        EXPECT_TRUE(isReadableText(look.kind)) << int(look.kind);
    } else {
        EXPECT_EQ(look.kind, row.kind);
    }
    if (row.encoding != SourceEncoding::Auto) {
        EXPECT_EQ(sourceEncodingName(look.encoding), std::string(sourceEncodingName(row.encoding)));
    }
}

const LookCase lookCases[] = {
    // Never a base.
    {"history_format_1", historyOf(std::string(historyFileHeader())), FileKind::History},
    {"history_of_a_later_format", historyOf("quizgen history 2\n"), FileKind::History},
    {"history_header_alone", std::string(historyFileHeader()), FileKind::History},
    {"pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", FileKind::Pdf},
    // Saved quizzes.
    {"saved_quiz_numbered_and_marked_cp1251", cp1251(numberedMarkedQuizUtf8), FileKind::SavedQuiz},
    {"saved_quiz_numbered_cp1251", cp1251(numberedQuizUtf8), FileKind::SavedQuiz},
    {"saved_quiz_marked_cp1251", cp1251(markedQuizUtf8), FileKind::SavedQuiz},
    {"question_lines_cp1251", cp1251(questionLinesUtf8), FileKind::SavedQuiz,
     SourceEncoding::Cp1251},
    {"question_lines_with_accepted_answers_cp1251", cp1251(acceptedLinesUtf8), FileKind::SavedQuiz,
     SourceEncoding::Cp1251},
    {"one_question_line_without_line_break_cp1251", cp1251("Столица Франции? [Париж]"),
     FileKind::SavedQuiz},
    {"question_lines_ascii", "Capital of France? [Paris]\nLongest river? [Nile]\n",
     FileKind::ReadableText, SourceEncoding::Utf8},
    // The question database's text.
    {"database_text_cp1251", cp1251(databaseTextUtf8), FileKind::DatabaseText,
     SourceEncoding::Cp1251},
    {"database_text_koi8r", recoded(databaseTextUtf8, "KOI8-R"), FileKind::DatabaseText,
     SourceEncoding::Koi8r},
    {"database_text_utf8", databaseTextUtf8, FileKind::DatabaseText, SourceEncoding::Utf8},
    {"database_text_loose_headers_cp1251", cp1251(databaseTextLooseUtf8), FileKind::DatabaseText,
     SourceEncoding::Cp1251, true},
    // Tables.
    {"csv_cp1251", cp1251(csvUtf8), FileKind::Csv, SourceEncoding::Cp1251},
    {"csv_koi8r", recoded(csvUtf8, "KOI8-R"), FileKind::Csv, SourceEncoding::Koi8r},
    {"tab_separated_utf8", tabsUtf8, FileKind::Csv, SourceEncoding::Utf8},
    // Other readable text, in each of the import's encodings.
    {"english_text_utf8", englishText, FileKind::ReadableText, SourceEncoding::Utf8},
    {"russian_prose_utf8", russianProseUtf8, FileKind::ReadableText, SourceEncoding::Utf8},
    {"russian_prose_cp1251", cp1251(russianProseUtf8), FileKind::ReadableText,
     SourceEncoding::Cp1251},
    {"three_of_eight_lines_numbered_cp1251", cp1251(fewNumberedUtf8), FileKind::ReadableText,
     SourceEncoding::Cp1251},
    {"three_of_eight_lines_answered_cp1251", cp1251(fewAnsweredUtf8), FileKind::ReadableText,
     SourceEncoding::Cp1251},
    {"russian_prose_koi8r", recoded(russianProseUtf8, "KOI8-R"), FileKind::ReadableText,
     SourceEncoding::Koi8r},
    {"russian_prose_utf16le_with_mark", "\xFF\xFE" + recoded(russianProseUtf8, "UTF-16LE"),
     FileKind::ReadableText, SourceEncoding::Utf16Le},
    {"russian_prose_utf16be_with_mark", "\xFE\xFF" + recoded(russianProseUtf8, "UTF-16BE"),
     FileKind::ReadableText, SourceEncoding::Utf16Be},
    {"english_text_utf8_with_mark", "\xEF\xBB\xBF" + englishText, FileKind::ReadableText,
     SourceEncoding::Utf8},
    {"sample_questions_utf8", sampleQuestionsUtf8(), FileKind::ReadableText, SourceEncoding::Utf8},
    {"question_lines_utf8", questionLinesUtf8, FileKind::ReadableText, SourceEncoding::Utf8},
    // One bad byte does not make it a base: the questions still end in answers.
    {"question_lines_utf8_with_one_bad_byte",
     "Столица Франции? [Париж]\n\xFF Столица Италии? [Рим]\n", FileKind::ReadableText,
     SourceEncoding::Auto, true},
    // Bases.
    {"the_sample_base", sampleBase(), FileKind::StoredBase},
    {"stored_short_questions", storedLines({cp1251("Кто? [Я]"), cp1251("Где? [Там]")}),
     FileKind::StoredBase},
    {"stored_cp1251_lines",
     storedLines(
         {cp1251("Столица Франции? [Париж]"), cp1251("Самая длинная река Европы? [Волга]")}),
     FileKind::StoredBase},
    {"stored_ascii_lines", storedLines({"Capital of France? [Paris]", "Longest river? [Nile]"}),
     FileKind::StoredBase},
    {"stored_lines_with_accepted_answers",
     storedLines({cp1251("Столица Франции? [Париж] Зачёт: Paris"),
                  cp1251("Автор «Муму»? [Тургенев] Зачёт: И. С. Тургенев")}),
     FileKind::StoredBase},
    {"stored_prose_without_answers",
     storedLines({cp1251("Пишу тебе из Москвы. Погода стоит тёплая, и мы много гуляем."),
                  cp1251("Викторина будет в пятницу, приходи с командой.")}),
     FileKind::StoredBase},
    {"one_stored_line", storedForm(cp1251("Столица Франции? [Париж]")), FileKind::StoredBase},
    // Nothing, or nothing that says.
    {"empty_file", "", FileKind::Nothing},
    {"only_line_breaks", "\r\n\r\n", FileKind::Nothing},
    {"a_few_words", "one\r\ntwo\r\nthree\r\n", FileKind::Unrecognised},
    {"binary_with_nul_bytes",
     std::string("\x7F"
                 "ELF\x02\x01\x01\0\0\0\0[x]\n",
                 16),
     FileKind::Unrecognised},
    {"binary_without_nul_bytes", "\x89PNG\r\n\x1A\n\xFF\xD8\xFF\xE0\x10JFIF\x01\x80\xC0",
     FileKind::Unrecognised},
};

INSTANTIATE_TEST_SUITE_P(Files, FileLookOfBytes, testing::ValuesIn(lookCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What start-up and quizbase do with each kind named as a base.
TEST(BaseVerdict, TakesBasesAsksAboutTextsRefusesTheRest)
{
    const std::pair<FileKind, BaseTargetVerdict> rows[] = {
        {FileKind::Nothing, BaseTargetVerdict::Take},
        {FileKind::StoredBase, BaseTargetVerdict::Take},
        {FileKind::Unrecognised, BaseTargetVerdict::Take},
        {FileKind::SavedQuiz, BaseTargetVerdict::Ask},
        {FileKind::DatabaseText, BaseTargetVerdict::Ask},
        {FileKind::Csv, BaseTargetVerdict::Ask},
        {FileKind::ReadableText, BaseTargetVerdict::Ask},
        {FileKind::History, BaseTargetVerdict::Refuse},
        {FileKind::Pdf, BaseTargetVerdict::Refuse},
        {FileKind::SystemFile, BaseTargetVerdict::Ask},
    };
    for (const auto &[kind, verdict] : rows)
        EXPECT_EQ(verdictForBase({kind}), verdict) << int(kind);
}

// The false alarms that matter: a real base taken for a text would stop its host at every start.
// 100,000 random stored lines, each alone as a one-line base, and all of them as bases of 1000
// lines, then as one base. A base of many lines is recognised as one, not only let through, so
// that no quiz is saved over it.
TEST(FileLookFalseAlarms, NoneOnRandomStoredLines)
{
    constexpr int lineCount = 100000;
    RandomQuestions questions(20261212);
    std::vector<std::string> stored;
    stored.reserve(lineCount);
    int falseAlarms = 0;
    for (int i = 0; i < lineCount; ++i) {
        const std::string readable = questions.next();
        stored.push_back(storedForm(readable) + "\r\n");
        const FileLook look = lookOfBytes(stored.back());
        if (verdictForBase(look) != BaseTargetVerdict::Take) {
            ++falseAlarms;
            ADD_FAILURE() << "one stored line taken for kind " << int(look.kind)
                          << ", its readable form: " << testing::PrintToString(readable);
        }
    }
    std::string whole;
    for (const std::string &line : stored)
        whole += line;
    for (std::size_t start = 0; start < stored.size(); start += 1000) {
        std::string base;
        for (std::size_t i = start; i < start + 1000; ++i)
            base += stored[i];
        if (lookOfBytes(base).kind != FileKind::StoredBase) {
            ++falseAlarms;
            ADD_FAILURE() << "a base of 1000 random stored lines from line " << start + 1
                          << " taken for kind " << int(lookOfBytes(base).kind);
        }
    }
    if (lookOfBytes(whole).kind != FileKind::StoredBase) {
        ++falseAlarms;
        ADD_FAILURE() << "the base of all " << lineCount << " random stored lines not recognised";
    }
    RecordProperty("false_alarms", falseAlarms);
    EXPECT_EQ(falseAlarms, 0);
}

// The readable forms of the same random lines are caught as a base of many lines would be: the
// check is not one that never fires.
TEST(FileLookFalseAlarms, ReadableFormsOfTheSameLinesAreCaught)
{
    RandomQuestions questions(20261212);
    std::string readable;
    for (int i = 0; i < 1000; ++i)
        readable += questions.next() + "\r\n";
    EXPECT_EQ(lookOfBytes(readable).kind, FileKind::SavedQuiz);
}

// Bases the other tests open in windows and commands, as they write them: none may be asked
// about.
TEST(FileLookFalseAlarms, NoneOnTheTestsBases)
{
    std::string allBytes;
    for (int byte = 1; byte < 256; ++byte)
        allBytes += char(byte);
    // Letters in a pattern, as the hostile files' base of long lines has them, in lines short
    // enough to be looked at whole: as written and unscrambled they score alike, both badly.
    std::string longLines;
    for (int line = 0; line < 3; ++line) {
        std::string text;
        for (int i = 0; text.size() < 200'000; ++i)
            text += char(i % 7 == 0 ? 0xC0 + (i + line) % 64 : 'a' + (i + line) % 26);
        longLines += text + "\n";
    }
    std::string numbered;
    for (int i = 1; i <= 20; ++i)
        numbered += storedForm(cp1251("Вопрос " + std::to_string(i) + " [Ответ " +
                                      std::to_string(i) + "]")) +
                    "\r\n";
    const std::pair<const char *, std::string> bases[] = {
        {"words", "one\r\ntwo\r\nthree\r\n"},     {"decoy", "decoy\r\n"},
        {"every_byte_but_nul", allBytes},         {"long_lines", longLines},
        {"numbered_questions_stored", numbered},  {"breaks_only", "\n\r\n\r\r\n"},
        {"letters", "a\r\nb\r\nc\r\nd\r\ne\r\n"},
    };
    for (const auto &[name, bytes] : bases)
        EXPECT_EQ(verdictForBase(lookOfBytes(bytes)), BaseTargetVerdict::Take)
            << name << " taken for kind " << int(lookOfBytes(bytes).kind);
}

// Files on disk: the kernel's, a FIFO that no one writes, a base longer than the sample looked
// at, whose last line there is cut short.
TEST(FileLookOfFile, KernelFilesAreNoBase)
{
    EXPECT_EQ(lookOfFile("/proc/self/status").kind, FileKind::SystemFile);
    EXPECT_EQ(lookOfFile("/proc/cpuinfo").kind, FileKind::SystemFile);
}

TEST(FileLookOfFile, OthersAreJudgedByTheirFirstBytes)
{
    ScratchFolder folder("file look");
    folder.write("sample.txt", sampleBase());
    EXPECT_EQ(lookOfFile(folder.file("sample.txt")).kind, FileKind::StoredBase);
    folder.write("questions.txt", cp1251(questionLinesUtf8));
    EXPECT_EQ(lookOfFile(folder.file("questions.txt")).kind, FileKind::SavedQuiz);
    EXPECT_EQ(lookOfFile(folder.file("missing.txt")).kind, FileKind::Nothing);
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(lookOfFile(folder.file("fifo")).kind, FileKind::Unrecognised);
    EXPECT_EQ(lookOfFile(folder.path().string()).kind, FileKind::Unrecognised);

    // A line longer than the sample looked at, cut there just after a "]": judged as a whole
    // line it would be a readable question.
    std::string big(LookSample - 4, 'a');
    big += " [y]";
    big += " and more\r\n";
    folder.write("long line.txt", big);
    EXPECT_EQ(lookOfFile(folder.file("long line.txt")).kind, FileKind::Nothing);
    EXPECT_TRUE(isReadableText(lookOfBytes(std::string_view(big).substr(0, LookSample)).kind));
}

// --- where a quiz, a PDF or quizbase's output may go

struct QuizTargetCase
{
    const char *name;
    std::function<void(const ScratchFolder &)> make; // the folder, beside the open base
    std::string target;                              // in the folder
    std::optional<QuizTargetClash> clash;
};

std::ostream &operator<<(std::ostream &out, const QuizTargetCase &row)
{
    return out << row.name;
}

class QuizTarget : public testing::TestWithParam<QuizTargetCase>
{
};

// The window works on "open/quorbase.txt"; the quiz is made from "quiz-in.txt".
TEST_P(QuizTarget, IsNeverABaseAHistoryOrTheInput)
{
    const QuizTargetCase &row = GetParam();
    ScratchFolder folder("quiz target");
    std::filesystem::create_directory(folder.file("open"));
    std::filesystem::create_directory(folder.file("other"));
    folder.write("open/quorbase.txt", sampleBase());
    folder.write("open/quorbase.txt.history", std::string(historyFileHeader()));
    folder.write("quiz-in.txt", cp1251(numberedQuizUtf8));
    if (row.make)
        row.make(folder);
    const std::string target = folder.file(row.target);
    const auto refused =
        refusalOfQuizTarget(target, folder.file("open/quorbase.txt"), folder.file("quiz-in.txt"));
    ASSERT_EQ(refused.has_value(), row.clash.has_value());
    if (refused) {
        EXPECT_EQ(refused->clash, *row.clash);
        EXPECT_EQ(refused->target, target);
    }
}

const QuizTargetCase quizTargetCases[] = {
    {"the_open_base", {}, "open/quorbase.txt", QuizTargetClash::Base},
    {"the_open_base_through_a_link",
     [](const ScratchFolder &f) {
         std::filesystem::create_symlink(f.file("open/quorbase.txt"), f.file("link.txt"));
     },
     "link.txt", QuizTargetClash::Base},
    {"the_open_bases_history", {}, "open/quorbase.txt.history", QuizTargetClash::History},
    {"the_open_bases_history_through_a_link",
     [](const ScratchFolder &f) {
         std::filesystem::create_symlink(f.file("open/quorbase.txt.history"), f.file("h.txt"));
     },
     "h.txt", QuizTargetClash::History},
    {"the_open_base_deleted_meanwhile",
     [](const ScratchFolder &f) { std::filesystem::remove(f.file("open/quorbase.txt")); },
     "open/quorbase.txt", QuizTargetClash::Base},
    // "../other/quorbase" typed in the save dialog, ".txt" appended.
    {"another_folders_base",
     [](const ScratchFolder &f) { f.write("other/quorbase.txt", sampleBase()); },
     "other/quorbase.txt", QuizTargetClash::Base},
    {"another_base_of_a_few_words_with_its_history",
     [](const ScratchFolder &f) {
         f.write("other/words.txt", "one\r\ntwo\r\n");
         f.write("other/words.txt.history", std::string(historyFileHeader()));
     },
     "other/words.txt", QuizTargetClash::Base},
    {"an_emptied_base_with_its_history",
     [](const ScratchFolder &f) {
         f.write("other/empty.txt", "");
         f.write("other/empty.txt.history", std::string(historyFileHeader()));
     },
     "other/empty.txt", QuizTargetClash::Base},
    {"another_bases_history",
     [](const ScratchFolder &f) {
         f.write("other/b.txt.history", historyOf("quizgen history 2\n"));
     },
     "other/b.txt.history", QuizTargetClash::History},
    {"its_own_input", {}, "quiz-in.txt", QuizTargetClash::Input},
    {"a_saved_quiz_is_replaced",
     [](const ScratchFolder &f) { f.write("quiz.txt", cp1251(numberedMarkedQuizUtf8)); },
     "quiz.txt", std::nullopt},
    {"a_readable_text_is_replaced",
     [](const ScratchFolder &f) { f.write("letter.txt", englishText); }, "letter.txt",
     std::nullopt},
    {"a_pdf_is_replaced", [](const ScratchFolder &f) { f.write("quiz.pdf", "%PDF-1.4\n"); },
     "quiz.pdf", std::nullopt},
    {"an_empty_file", [](const ScratchFolder &f) { f.write("empty.txt", ""); }, "empty.txt",
     std::nullopt},
    {"a_new_name", {}, "new.txt", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Files, QuizTarget, testing::ValuesIn(quizTargetCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(QuizTargetWords, SayWhatStandsThereInEachLanguage)
{
    const QuizTargetRefusal base{QuizTargetClash::Base, "/b/quorbase.txt"};
    EXPECT_EQ(quizTargetRefusalText(base, Language::Russian),
              "Файл /b/quorbase.txt — это база вопросов. Викторина не сохранена в него: "
              "выберите другое имя.");
    EXPECT_EQ(quizTargetRefusalText({QuizTargetClash::History, "/b/x.history"}, Language::English),
              "\"/b/x.history\" is a base's history: nothing written; choose another name");
    EXPECT_EQ(notABaseText("/b/q.txt", {FileKind::Csv, SourceEncoding::Cp1251}, Language::English),
              "\"/b/q.txt\" is a CSV table (Windows-1251), not a question base");
}

} // namespace
