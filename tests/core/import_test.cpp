// SPDX-License-Identifier: GPL-3.0-or-later
// A source file's bytes to the lines an import adds, one table for every format and encoding:
// each row's fixture is written here, small and made up, and its expected lines follow the one
// rule every format shares (fields on one line, "[" and "]" as "(" and ")", "question [answer]"
// and " Зачёт: accepted"), so that a format that keeps a stray field, loses a line of a field or
// misreads a code page fails its row.

#include "import/importsource.h"
#include "lines/cp1251.h"
#include "lines/stopping.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdexcept>

using namespace std::string_literals;

namespace {

// Recoded by the C library, so that the fixtures do not share the code under test's tables.
std::string recoded(std::string_view text, const char *from, const char *to)
{
    // `iconv_open` takes the target encoding first and the source second. It returns `iconv_t(-1)`
    // when the C library has no such pair, and that is thrown so a fixture never silently stays in
    // UTF-8.
    const iconv_t converter = ::iconv_open(to, from);
    if (converter == iconv_t(-1))
        throw std::runtime_error("no iconv conversion");
    std::string in(text);
    // Four output bytes per input byte is more than these conversions need: a KOI8-R or
    // Windows-1251 byte becomes at most three UTF-8 bytes, and a UTF-8 byte at most two UTF-16
    // bytes. The extra 16 leave room when the input is empty.
    std::string out(in.size() * 4 + 16, '\0');
    char *inAt = in.data();
    char *outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    // One call converts the whole input, advancing `inAt` and `outAt` and counting down `inLeft`
    // and `outLeft` as it goes.
    const std::size_t done = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    ::iconv_close(converter);
    // `size_t(-1)` means iconv stopped early, for example on a character the target has no form
    // for. Throwing makes the test fail outright instead of comparing a fixture cut short.
    if (done == std::size_t(-1))
        throw std::runtime_error("iconv failed");
    // `outLeft` is the unused tail of the buffer, so this keeps exactly the bytes iconv wrote.
    out.resize(out.size() - outLeft);
    return out;
}

// Fixtures are authored in UTF-8 and turned into the code page a row needs.
std::string inKoi8r(std::string_view utf8)
{
    return recoded(utf8, "UTF-8", "KOI8-R");
}
std::string inCp1251(std::string_view utf8)
{
    return recoded(utf8, "UTF-8", "WINDOWS-1251");
}

// `format` and `encoding` are what the import is asked for, `Auto` letting it find them.
// `formatRead` and `encodingRead` are what it must report it used. `lines` are the expected
// questions in UTF-8, and `problems` are rendered as the line number, a colon and
// `describeProblem`'s text.
struct ImportCase
{
    const char *name;
    std::string bytes;
    SourceFormat format;
    SourceEncoding encoding;
    SourceFormat formatRead;
    SourceEncoding encodingRead;
    std::vector<std::string> lines;    // UTF-8
    std::vector<std::string> problems; // "line: reason"
};

// GoogleTest prints a failing parameter through this, so a failure shows the row's name rather
// than its bytes.
std::ostream &operator<<(std::ostream &out, const ImportCase &row)
{
    return out << row.name;
}

const std::string chgkSource = "Чемпионат:\n"                         // 1
                               "Кубок двора\n"                        // 2
                               "\n"                                   // 3
                               "Тур:\n"                               // 4
                               "1 тур\n"                              // 5
                               "\n"                                   // 6
                               "Вопрос 1:\n"                          // 7
                               "Этот зверь\n"                         // 8
                               "   носит  иголки.\n"                  // 9
                               "\n"                                   // 10
                               "Ответ:\n"                             // 11
                               "Ёж.\n"                                // 12
                               "\n"                                   // 13
                               "Зачёт:\n"                             // 14
                               "Ёжик.\n"                              // 15
                               "\n"                                   // 16
                               "Комментарий:\n"                       // 17
                               "Колючий, но не кактус.\n"             // 18
                               "\n"                                   // 19
                               "Вопрос 2: Кто живёт в норе у реки?\n" // 20
                               "Ответ: Выдра\n"                       // 21
                               "Незачёт: Бобр\n"                      // 22
                               "Источник: книга о зверях\n"           // 23
                               "Автор: Иван Петров\n"                 // 24
                               "\n"                                   // 25
                               "Вопрос 3:\n"                          // 26
                               "Что осталось без ответа?\n"           // 27
                               "Комментарий: ничего\n";               // 28
// Both code-page rows share these lines: a Чемпионат or Тур header is no question, and the
// accepted answer follows the bracketed answer after " Зачёт: ".
const std::vector<std::string> chgkLines = {
    "Этот зверь носит иголки. [Ёж.] Зачёт: Ёжик.",
    "Кто живёт в норе у реки? [Выдра]",
};

// Numbered like the ЧГК source. The numeric (16), matching (18) and essay (20) questions and the
// bare description (22) must each become a problem at their own line, while comments, categories,
// `[html]` and escaped specials do not.
const std::string giftSource = "// Моя первая викторина\n"                                     // 1
                               "$CATEGORY: звери\n"                                            // 2
                               "::Столица:: Столица Италии? {=Рим =Roma}\n"                    // 3
                               "\n"                                                            // 4
                               "::Небо:: Какого цвета\n"                                       // 5
                               "  небо днём? {=Голубого#верно ~Зелёного ~%50%Серого#бывает}\n" // 6
                               "\n"                                                            // 7
                               "Земля плоская. {F}\n"                                          // 8
                               "\n"                                                            // 9
                               "[html]Вода мокрая {TRUE}\n"                                    // 10
                               "\n"                                                            // 11
                               "Знаки\\: 1\\=1, \\{скобки\\}, \\~ и \\#? {=да\\} \\= yes}\n"   // 12
                               "\n"                                                            // 13
                               "Грозный родился в {=1530 ~1600} году.\n"                       // 14
                               "\n"                                                            // 15
                               "::Число:: Сколько лап у кошки? {#4:0}\n"                       // 16
                               "\n"                                                            // 17
                               "::Пары:: Соедините {=кот -> мяу =пёс -> гав}\n"                // 18
                               "\n"                                                            // 19
                               "::Эссе:: Опишите лето. {}\n"                                   // 20
                               "\n"                                                            // 21
                               "Просто описание без вопроса.\n";                               // 22

// Rows with `Auto` check detection. Rows naming a format or encoding check that the name wins:
// `WrongFormatGuessOverridden` and `SameTextSniffedAsChgk` feed the same text and expect different
// readings. In the lines format, a bracket pair before the answer turns into parentheses, and
// brackets after the answer leave the line unanswered.
const ImportCase importCases[] = {
    {"LinesInUtf8",
     "Столица Франции?  [Париж]\nСколько ног у паука? [Восемь] Зачёт: 8\n\n   \nБез ответа\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     {"Столица Франции? [Париж]", "Сколько ног у паука? [Восемь] Зачёт: 8"},
     {"5: no answer"}},
    {"LinesInCp1251WithBracketsInTheQuestion",
     inCp1251("Что значит [икс] в уравнении? [Неизвестное]\r\n"
              "Какая река течёт через Москву? [Москва-река]\r\n"
              "Где [стоит] лишняя скобка [тут] после ответа\r\n"),
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Lines,
     SourceEncoding::Cp1251,
     {"Что значит (икс) в уравнении? [Неизвестное]",
      "Какая река течёт через Москву? [Москва-река]"},
     {"3: no answer"}},
    {"ChgkInKoi8r",
     inKoi8r(chgkSource),
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Koi8r,
     chgkLines,
     {"26: no answer"}},
    {"ChgkInCp1251",
     inCp1251(chgkSource),
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Cp1251,
     chgkLines,
     {"26: no answer"}},
    {"ChgkTwoAnswerFieldsAndZachetWithoutYo",
     "Вопрос 1: Первый?\nОтвет: раз\nЗачет: один\nЗачёт: 1\n",
     SourceFormat::Chgk,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Utf8,
     {"Первый? [раз] Зачёт: один; 1"},
     {}},
    {"FourSWithUtf8ByteOrderMark",
     "\xEF\xBB\xBF"
     "# Пакет\n"                         // 1
     "## Тур первый\n"                   // 2
     "? Сколько будет\n"                 // 3
     "дважды два?\n"                     // 4
     "! Четыре\n"                        // 5
     "= 4\n"                             // 6
     "!= Пять\n"                         // 7
     "/ Простая арифметика\n"            // 8
     "^ Учебник\n"                       // 9
     "@ Автор вопроса\n"                 // 10
     "\n"                                // 11
     "? Кто [автор] «Онегина»?\n"        // 12
     "! Пушкин\n"                        // 13
     "? Вопрос, оставшийся без ответа\n" // 14
     "/ комментарий\n",                  // 15
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::FourS,
     SourceEncoding::Utf8,
     {"Сколько будет дважды два? [Четыре] Зачёт: 4", "Кто (автор) «Онегина»? [Пушкин]"},
     {"14: no answer"}},
    {"CsvWithHeaderQuotedSemicolonAndLineBreakInCp1251",
     inCp1251("Номер;Ответ;Вопрос;Зачёт\r\n"
              "1;Москва;\"Столица России; а раньше?\";МСК\r\n"
              "2;\"Волга\";\"Самая длинная\r\nрека Европы\";\r\n"
              "3;;\"Ответа нет\";\r\n"),
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Cp1251,
     {"Столица России; а раньше? [Москва] Зачёт: МСК", "Самая длинная река Европы [Волга]"},
     {"5: no answer"}},
    {"CsvWithoutHeaderInUtf16LittleEndian",
     recoded("\xEF\xBB\xBF"
             "Question one?,Answer one\r\n\"Say \"\"hi\"\"\",Hello,Hi there\r\n"
             ",answer without a question\r\n",
             "UTF-8", "UTF-16LE"),
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Utf16Le,
     {"Question one? [Answer one]", "Say \"hi\" [Hello] Зачёт: Hi there"},
     {"3: no question"}},
    {"TabSeparatedWithHeaderInUtf16BigEndian",
     recoded("\xEF\xBB\xBF"
             "ANSWER\tQUESTION\tAccepted\n4\t2+2, сколько?\tчетыре\n",
             "UTF-8", "UTF-16BE"),
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Utf16Be,
     {"2+2, сколько? [4] Зачёт: четыре"},
     {}},
    {"Utf16WithoutByteOrderMarkWhenNamed",
     recoded("Без метки? [Да]\n", "UTF-8", "UTF-16BE"),
     SourceFormat::Auto,
     SourceEncoding::Utf16,
     SourceFormat::Lines,
     SourceEncoding::Utf16Be,
     {"Без метки? [Да]"},
     {}},
    {"GiftEveryKind",
     giftSource,
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Gift,
     SourceEncoding::Utf8,
     {"Столица Италии? [Рим] Зачёт: Roma", "Какого цвета небо днём? [Голубого]",
      "Земля плоская. [Неверно]", "Вода мокрая [Верно]", "Знаки: 1=1, {скобки}, ~ и #? [да} = yes]",
      "Грозный родился в … году. [1530]"},
     {"16: a numeric question, which a base cannot hold",
      "18: a matching question, which a base cannot hold",
      "20: an essay question (no answer), which a base cannot hold", "22: no answer"}},
    {"CharactersWithoutAWindows1251Form",
     "Снеговик ☃ тает? [Да]\nСмайлик 😀 [Улыбка]\nНоль \x00 внутри [Нет]\nЕсть [всё]\n"s,
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     {"Есть [всё]"},
     {"1: U+2603 has no Windows-1251 form", "2: U+1F600 has no Windows-1251 form",
      "3: U+0000 has no Windows-1251 form"}},
    {"InvalidUtf8ReadAsUtf8WhenNamed",
     "Битый \xD0 байт? [Да]\nЦелый? [Да]\n",
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     {"Целый? [Да]"},
     {"1: U+FFFD has no Windows-1251 form"}},
    {"WrongFormatGuessOverridden",
     "Вопрос 1: Что в скобках? [Это]\nОтвет: нет\n",
     SourceFormat::Lines,
     SourceEncoding::Auto,
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     {"Вопрос 1: Что в скобках? [Это]"},
     {"2: no answer"}},
    {"SameTextSniffedAsChgk",
     "Вопрос 1: Что в скобках? [Это]\nОтвет: нет\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Utf8,
     {"Что в скобках? (Это) [нет]"},
     {}},
    {"ShortKoi8rNamedExplicitly",
     inKoi8r("Да? [Нет]\n"),
     SourceFormat::Auto,
     SourceEncoding::Koi8r,
     SourceFormat::Lines,
     SourceEncoding::Koi8r,
     {"Да? [Нет]"},
     {}},
    {"NonBreakingSpacesAndTabsAreWhiteSpace",
     "\tДва\u00a0\u00a0пробела  \t? [ есть\u00a0]\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     {"Два пробела ? [есть]"},
     {}},
};

// Questions come back as Windows-1251 bytes, as the "has no Windows-1251 form" problems imply, so
// they are decoded by the C library before being compared with UTF-8 expectations.
std::string utf8Of(std::string_view cp1251)
{
    return recoded(cp1251, "WINDOWS-1251", "UTF-8");
}

// One fixture serves both `importCases` and `readingCases`.
class ImportTable : public testing::TestWithParam<ImportCase>
{
};

// What a reading told as it went: each question as it was taken, and the bytes it was done with.
struct Told
{
    // `taken` holds each question's readable bytes as the first hook reports them. `passed` holds
    // each (from, to) byte range reported by the second hook.
    std::vector<std::string> taken;
    std::vector<std::pair<std::size_t, std::size_t>> passed;
    // The lambdas capture `this`, so a `Told` must outlive the import it is handed to.
    ImportHooks hooks()
    {
        return {[this](std::string_view readable) { taken.emplace_back(readable); },
                [this](std::size_t from, std::size_t to) { passed.emplace_back(from, to); }};
    }
    // Every question was told, as it was taken, in order.
    void expectTaken(const ImportedSource &imported) const
    {
        // The hooks must report exactly the questions the result holds, in the same order, with
        // none extra and none missing.
        std::vector<std::string> readable;
        for (const ImportedQuestion &question : imported.questions)
            readable.push_back(question.readable);
        EXPECT_EQ(taken, readable);
    }
};

// Runs one row through `importSource` and checks the reported format and encoding, the lines and
// the problems, plus the hook calls made along the way.
TEST_P(ImportTable, SourceBytesBecomeTheseLines)
{
    const ImportCase &row = GetParam();
    Told told;
    // The empty braces give no stop token, so the reading always runs to its end.
    const ImportedSource imported =
        importSource(row.bytes, row.format, row.encoding, {}, told.hooks());
    told.expectTaken(imported);
    // Every reported range must lie within the source's bytes and must not run backwards.
    for (const auto &[from, to] : told.passed)
        EXPECT_TRUE(from <= to && to <= row.bytes.size()) << from << " to " << to;
    // Formats and encodings are compared by name, so a mismatch prints words instead of enum
    // numbers.
    EXPECT_EQ(sourceFormatName(imported.format), std::string(sourceFormatName(row.formatRead)));
    EXPECT_EQ(sourceEncodingName(imported.encoding),
              std::string(sourceEncodingName(row.encodingRead)));
    std::vector<std::string> lines;
    for (const ImportedQuestion &question : imported.questions)
        lines.push_back(utf8Of(question.readable));
    EXPECT_EQ(lines, row.lines);
    std::vector<std::string> problems;
    // Each problem is rendered the way the tables write it, e.g. "5: no answer".
    for (const ImportProblem &problem : imported.problems)
        problems.push_back(std::to_string(problem.line) + ": " + describeProblem(problem));
    EXPECT_EQ(problems, row.problems);
}

// Parameter names become the test names, so each row can be run or filtered alone.
INSTANTIATE_TEST_SUITE_P(Import, ImportTable, testing::ValuesIn(importCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Import says what it read: each way a source is written wrong is a problem at its line, and the
// rest of the source is read as written. Each row failed before: the CSV's open quote swallowed
// the rows after it, a stray byte turned a UTF-8 file into Windows-1251, headers in another case,
// with a full stop, or inside a comment were taken for text or for headers, GIFT's braces inside
// braces became an answer.
const ImportCase readingCases[] = {
    {"CsvQuoteLeftOpenIsAProblemAtItsLineAndTheNextLineIsRead",
     "Q1,A1\n\"Q2 has an open quote,A2\nQ3,A3\nQ4,A4\n",
     SourceFormat::Csv,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Utf8,
     {"Q1 [A1]", "Q3 [A3]", "Q4 [A4]"},
     {"2: a quote that is not closed: the row is left out"}},
    {"CsvQuoteLeftOpenBeforeQuotedCells",
     "Q1,A1\r\n\"Q2,A2\r\nQ3,\"A3\"\r\n\"Q4\",A4\r\n",
     SourceFormat::Csv,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Utf8,
     {"Q1 [A1]", "Q3 [A3]", "Q4 [A4]"},
     {"2: a quote that is not closed: the row is left out"}},
    {"CsvQuoteLeftOpenOnTheLastLine",
     "Q1,A1\n\"Q2,A2",
     SourceFormat::Csv,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Utf8,
     {"Q1 [A1]"},
     {"2: a quote that is not closed: the row is left out"}},
    {"CsvCellOverTwoLinesStaysOneCell",
     "\"Q1 over\ntwo lines\",A1\nQ2,A2\n",
     SourceFormat::Csv,
     SourceEncoding::Auto,
     SourceFormat::Csv,
     SourceEncoding::Utf8,
     {"Q1 over two lines [A1]", "Q2 [A2]"},
     {}},
    {"Utf8WithAStrayByteIsReadAsUtf8",
     "Столица Франции? [Париж]\nБитый \xD0 байт? [Да]\nЦелый? [Да]\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Lines,
     SourceEncoding::Utf8,
     {"Столица Франции? [Париж]", "Целый? [Да]"},
     {"2: U+FFFD has no Windows-1251 form"}},
    {"StrayByteInAFieldLeftOutIsAProblemAtItsLine",
     "Вопрос 1: Кто мяукает?\nОтвет: Кот\nКомментарий: плохой \xFF байт\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Utf8,
     {"Кто мяукает? [Кот]"},
     {"3: not valid UTF-8 (byte 0xFF)"}},
    {"StrayByteInALaterLineOfAQuestion",
     "Вопрос 1:\nКто\nмяукает \xC3?\n\nОтвет: Кот\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Utf8,
     {},
     {"1: U+FFFD has no Windows-1251 form", "3: not valid UTF-8 (byte 0xC3)"}},
    {"ChgkHeadersInAnyCaseAndWithAFullStop",
     "вопрос 4:\nПервый?\n\nОТВЕТ: раз\n\nВопрос 8.\nВторой?\n\nОтвет.\nдва\n\nЗАЧЁТ. 2\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Utf8,
     {"Первый? [раз]", "Второй? [два] Зачёт: 2"},
     {}},
    {"ChgkHeaderLikeLineInsideAFieldIsText",
     "Вопрос 1:\nКто?\n\nОтвет:\nКот\n\nКомментарий:\nТак сказано.\nОтвет: не пёс.\n"
     "Вопрос 9: тоже текст\n\nВопрос 2: Где?\nОтвет: Тут\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Chgk,
     SourceEncoding::Utf8,
     {"Кто? [Кот]", "Где? [Тут]"},
     {}},
    {"GiftBracesInsideBracesAreAProblem",
     "Что? {=a {=b}}\n\nГде? {=тут}\n",
     SourceFormat::Auto,
     SourceEncoding::Auto,
     SourceFormat::Gift,
     SourceEncoding::Utf8,
     {"Где? [тут]"},
     {"1: braces that do not pair (one block inside another, or one not closed)"}},
    {"GiftBraceClosingNoneIsAProblemAtItsLine",
     "::Кот:: Кто\nмяукает? {=кот}}\n\nГде? {=тут}\n",
     SourceFormat::Gift,
     SourceEncoding::Auto,
     SourceFormat::Gift,
     SourceEncoding::Utf8,
     {"Где? [тут]"},
     {"2: braces that do not pair (one block inside another, or one not closed)"}},
    {"GiftBraceNeverClosed",
     "Где? {=тут}\n\nКто\n{=кот\nмяукает?\n",
     SourceFormat::Gift,
     SourceEncoding::Auto,
     SourceFormat::Gift,
     SourceEncoding::Utf8,
     {"Где? [тут]"},
     {"4: braces that do not pair (one block inside another, or one not closed)"}},
};

// A second instantiation of the same test, so these rows are checked exactly like the first
// table's.
INSTANTIATE_TEST_SUITE_P(Reading, ImportTable, testing::ValuesIn(readingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A reading asked to stop gives up at once, whatever it was doing: the window's "Отмена".
TEST(ImportStopping, AReadingAskedToStopGivesUp)
{
    // One block is 60 bytes of UTF-8. The loop stops at the first size of at least 4 MiB, which is
    // 69906 blocks, or 4194360 bytes.
    std::string large;
    while (large.size() < 4 * 1024 * 1024)
        large += "Вопрос 1:\nКто мяукает?\n\nОтвет:\nКот\n\n";
    // The stop is requested before any reading begins, so every format must notice it and throw
    // `Stopped` rather than finish.
    std::stop_source stop;
    stop.request_stop();
    // Both a detected encoding and a named one are covered, because they may take different paths
    // before the format is read.
    for (const SourceEncoding encoding : {SourceEncoding::Auto, SourceEncoding::Cp1251}) {
        for (const SourceFormat format : {SourceFormat::Chgk, SourceFormat::Csv, SourceFormat::Gift,
                                          SourceFormat::Lines, SourceFormat::FourS}) {
            SCOPED_TRACE(sourceFormatName(format));
            EXPECT_THROW(importSource(large, format, encoding, stop.get_token()), Stopped);
        }
    }
    // Without a token, the same source reads whole. Since it holds only whole blocks, the division
    // is exact: 69906 questions, one per block.
    EXPECT_EQ(importSource(large, SourceFormat::Chgk, SourceEncoding::Auto).questions.size(),
              large.size() / std::string_view("Вопрос 1:\nКто мяукает?\n\nОтвет:\nКот\n\n").size());
}

// The detection library sees only the start of a large source: a KOI8-R file whose letters come
// after a long run of plain text, or that changes nothing of its letters' kind for megabytes,
// is still judged by its letters.
TEST(ImportEncodings, ALargeSourceIsJudgedByItsLettersWhereverTheyStart)
{
    // Over 300 KiB of ASCII comes first, which says nothing about a Cyrillic code page.
    std::string plain;
    while (plain.size() < 300 * 1024)
        plain += "Question; answer; accepted\n";
    // The letters are built in UTF-8 and shrink to one byte each once recoded. They are repeated
    // for megabytes with no change in kind.
    std::string letters;
    while (letters.size() < 3 * 1024 * 1024)
        letters += "Какой город называют северной столицей? [Санкт-Петербург]\n";
    for (const char *codePage : {"KOI8-R", "WINDOWS-1251"}) {
        SCOPED_TRACE(codePage);
        const SourceEncoding expected =
            std::string_view(codePage) == "KOI8-R" ? SourceEncoding::Koi8r : SourceEncoding::Cp1251;
        // The ASCII prefix is left as is, since it reads the same in both code pages.
        const std::string source = plain + recoded(letters, "UTF-8", codePage);
        // Detection must name the code page, and decoding must give back the original UTF-8
        // exactly, prefix included.
        const SourceText text = decodeSource(source, SourceEncoding::Auto);
        EXPECT_EQ(text.encoding, expected);
        EXPECT_EQ(text.text, plain + letters);
    }
}

// Every byte of KOI8-R's upper half reads as the C library reads it.
TEST(ImportEncodings, Koi8rAgreesWithTheCLibrary)
{
    // Only 0x80 to 0xFF are checked. Each byte is decoded alone by both sides and the results must
    // be equal.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string one(1, char(byte));
        EXPECT_EQ(decodeSource(one, SourceEncoding::Koi8r).text, recoded(one, "KOI8-R", "UTF-8"))
            << "byte " << byte;
    }
}

// A large source in a single-byte code page is read a piece at a time: whatever line a piece
// ends at, the questions, their order and the lines their problems name are the whole text's.
struct PiecesCase
{
    // `format` is what the import is given. `formatRead` is what it must report and also chooses
    // how the source is written. `codePage` is an iconv name, and `lineEnd` is the line break used
    // throughout.
    const char *name;
    SourceFormat format; // given, or Auto
    SourceFormat formatRead;
    const char *codePage;
    const char *lineEnd;
};

class ImportInPieces : public testing::TestWithParam<PiecesCase>
{
};

TEST_P(ImportInPieces, ReadsAsTheWholeText)
{
    const PiecesCase &row = GetParam();
    // Every line of the source ends in `end`, including the blank lines between questions.
    const std::string_view end = row.lineEnd;
    // Questions of two lines with a running number, until the source is several pieces long; one
    // near the end has no answer.
    constexpr int count = 60'000;
    // Question 59997, three from the last, gets no answer and so yields the one expected problem.
    constexpr int unanswered = count - 3;
    std::string text;
    std::vector<std::string> expected;
    // This is the 1-based line where the unanswered question starts: the line breaks already
    // written, plus one. With CR LF, each break still holds one '\n', so the count is the same.
    int unansweredLine = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const std::string first = "Что стоит под номером " + n;
        const std::string second = "в этом длинном источнике?";
        // An empty answer makes the question the unanswered one in every format, including the
        // lines format's empty "[]".
        const std::string answer = i == unanswered ? std::string() : "Номер " + n;
        if (i == unanswered)
            unansweredLine = int(std::count(text.begin(), text.end(), '\n')) + 1;
        else
            expected.push_back(first + " " + second + " [" + answer + "]");
        switch (row.formatRead) {
        case SourceFormat::Chgk:
            // A question header, the question's two lines, then a blank line before the answer
            // field.
            text += "Вопрос " + n + ":" + std::string(end) + first + std::string(end) + second;
            text += std::string(end) + std::string(end);
            if (!answer.empty())
                text += "Ответ:" + std::string(end) + answer + std::string(end) + std::string(end);
            break;
        // In 4S, a question is a "? " line and its continuation, then an optional "! " answer,
        // then a blank line.
        case SourceFormat::FourS:
            text += "? " + first + std::string(end) + second + std::string(end);
            if (!answer.empty())
                text += "! " + answer + std::string(end);
            text += end;
            break;
        default:
            // The lines format keeps one question per line, its answer in brackets.
            text += first + " " + second + " [" + answer + "]" + std::string(end);
            break;
        }
    }
    // Every character here is ASCII or Cyrillic, so either code page can hold the whole text.
    const std::string bytes = recoded(text, "UTF-8", row.codePage);
    // More than 3 MiB, so the source spans several pieces. Otherwise the piece boundaries would go
    // untested.
    ASSERT_GT(bytes.size(), std::size_t(3) << 20);
    Told told;
    // The encoding is always found, never named. Only the format varies between named and found.
    const ImportedSource imported =
        importSource(bytes, row.format, SourceEncoding::Auto, {}, told.hooks());
    told.expectTaken(imported);
    // The whole source once its encoding is told, then each piece after the first as it is read,
    // up to the end: a mapped source lets go of nothing that is read again. (A format other than
    // the database's, found rather than named, is told by more than the first piece: that
    // source is decoded whole.)
    const bool inPieces = row.format != SourceFormat::Auto || row.formatRead == SourceFormat::Chgk;
    ASSERT_EQ(told.passed.size() > 2, inPieces);
    // The first range is always the whole source, reported once the encoding is known.
    EXPECT_EQ(told.passed[0], std::make_pair(std::size_t(0), bytes.size()));
    // From the third range on, each piece starts where the one before it ended, so no bytes are
    // skipped or read twice. The second range's start is not checked.
    for (std::size_t i = 2; i < told.passed.size(); ++i)
        EXPECT_EQ(told.passed[i].first, told.passed[i - 1].second);
    // The last range reaches the source's end, so nothing at the tail is left unread.
    EXPECT_EQ(told.passed.back().second, bytes.size());
    EXPECT_EQ(imported.format, row.formatRead);
    std::vector<std::string> lines;
    for (const ImportedQuestion &question : imported.questions)
        lines.push_back(utf8Of(question.readable));
    EXPECT_EQ(lines, expected);
    // Exactly one problem is allowed: a piece boundary falling mid-question must not cause a stray
    // one. Its line must be the one counted while the text was built.
    ASSERT_EQ(imported.problems.size(), 1u);
    EXPECT_EQ(imported.problems[0].line, unansweredLine);
    EXPECT_EQ(imported.problems[0].kind, ProblemKind::NoAnswer);
}

// Named and found formats are spread across both code pages and both line ends, so each boundary
// case meets each byte width of break.
const PiecesCase piecesCases[] = {
    {"ChgkFoundInKoi8r", SourceFormat::Auto, SourceFormat::Chgk, "KOI8-R", "\n"},
    {"ChgkFoundInCp1251WithCrLf", SourceFormat::Auto, SourceFormat::Chgk, "WINDOWS-1251", "\r\n"},
    {"FourSNamedInKoi8r", SourceFormat::FourS, SourceFormat::FourS, "KOI8-R", "\n"},
    {"FourSFoundInCp1251WithCrLf", SourceFormat::Auto, SourceFormat::FourS, "WINDOWS-1251", "\r\n"},
    {"LinesNamedInCp1251", SourceFormat::Lines, SourceFormat::Lines, "WINDOWS-1251", "\n"},
    {"LinesFoundInKoi8rWithCrLf", SourceFormat::Auto, SourceFormat::Lines, "KOI8-R", "\r\n"},
};

// As above, each row is its own named test.
INSTANTIATE_TEST_SUITE_P(Import, ImportInPieces, testing::ValuesIn(piecesCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
