// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/history.h"
#include "quiz/foldtext.h"
#include "runquizbase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

// Every table's rows carry a unique name, which gtest shows as the case's name and in failures.
template <typename Row>
requires requires(const Row &row)
{
    // The constraint admits only types with a name member, so this operator never applies to
    // strings, vectors or other values that gtest prints in its own way.
    row.name;
}
// gtest prints a parameter in failure messages through operator<<; the row's name replaces the raw
// dump of its bytes that gtest would show for a struct with no such operator.
std::ostream &operator<<(std::ostream &out, const Row &row)
{
    return out << row.name;
}

// Passed as the name generator to each INSTANTIATE_TEST_SUITE_P below. gtest needs every case name
// in a suite to be unique and made of letters, digits and underscores, which is why the rows are
// named like utf8_with_lf_ends.
const auto byRowName = [](const auto &info) { return std::string(info.param.name); };

// The command always comes first and the options follow it in table order; runBothWays appends the
// input file after these, so in the file run the path is the last argument.
Args withOptions(const char *command, const Args &options)
{
    Args args{command};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// A stored base made from readable lines, with the given line end after each line but the
// last, and after the last one too when finalBreak is set.
std::string storedText(const std::vector<std::string> &readable,
                       const std::string &lineEnd = "\r\n", bool finalBreak = true)
{
    // Each readable line goes through storedForm before its end is added. For example,
    // storedText({"a", "b"}, "\n", false) gives storedForm("a") + "\n" + storedForm("b"), and an
    // empty list gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < readable.size(); ++i) {
        text += storedForm(readable[i]);
        // i + 1 < size is true for every line but the last, so only the last line's end depends on
        // finalBreak.
        if (i + 1 < readable.size() || finalBreak)
            text += lineEnd;
    }
    return text;
}

// The readable forms of a stored base written by the tool, which must end every line, the last
// one too, with CR LF and hold no other CR or LF.
std::vector<std::string> readableLinesOf(const std::string &stored)
{
    // An empty stored text gives an empty list, which is what the empty_input_gives_empty_base row
    // expects.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < stored.size()) {
        const std::size_t end = stored.find("\r\n", start);
        // A tail with no CR LF after it fails the test, and the loop stops so that tail is never
        // added as a line.
        if (end == std::string::npos) {
            ADD_FAILURE() << "the last line does not end with CR LF";
            break;
        }
        const std::string line = stored.substr(start, end - start);
        // Checked after the split, so "a\rb\r\n" yields the line "a\rb" and fails here rather than
        // passing as one line.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF in " << line;
        // readableForm turns each stored line back for comparison with the table's readable
        // column.
        lines.push_back(readableForm(line));
        // Skips both bytes of the CR LF so the next search starts on the following line.
        start = end + 2;
    }
    return lines;
}

// Runs one command once with the input as a file and once on standard input; both must agree.
struct TwoRuns
{
    // The run given the input as a file path.
    QuizbaseRun fromFile;
    // The run given the same bytes on standard input.
    QuizbaseRun fromStdin;
};

// Standard error is not compared between the two runs because it names the source, "input.txt: "
// in one and "standard input: " in the other, as the fault test below expects.
TwoRuns runBothWays(const Args &args, const std::string &input)
{
    // The folder is local to this call, and both runs finish before the function returns.
    ScratchFolder folder("quizbase input");
    folder.write("input.txt", input);
    Args withFile = args;
    withFile.push_back(folder.file("input.txt"));
    // Both runs happen before any check, so a failing comparison still leaves the results for the
    // caller to check.
    TwoRuns runs{runQuizbase(withFile), runQuizbase(args, input)};
    EXPECT_EQ(runs.fromFile.exitCode, runs.fromStdin.exitCode);
    EXPECT_EQ(runs.fromFile.out, runs.fromStdin.out);
    return runs;
}

// Counts only LF bytes, so a text whose last line lacks a newline counts one line fewer. It is
// used on error output, where every message ends with a newline.
int countLines(const std::string &text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// ---------------------------------------------------------------------------------------------

struct EncodeCase
{
    // Unique row name, used as the case name by byRowName.
    const char *name;
    // The bytes given to encode, both as a file and on standard input.
    std::string input;
    // Options placed after "encode" and before the file path.
    Args options;
    std::vector<std::string> readable; // Windows-1251, one a line of the stored output
    // Where the input stops being UTF-8, said when it is read as Windows-1251 for that.
    std::string notUtf8At = {};
};

// Parameterised over the encodeCases table.
class QuizbaseEncode : public testing::TestWithParam<EncodeCase>
{
};

// Checks exit code, error output and stored lines; standard output of the two runs is already
// known to agree from runBothWays.
TEST_P(QuizbaseEncode, WritesStoredLinesInWindows1251WithCrLf)
{
    // The row is owned by the static table, so a reference is enough.
    const EncodeCase &row = GetParam();
    const TwoRuns runs = runBothWays(withOptions("encode", row.options), row.input);
    // Only the file run's exit code is checked here, since runBothWays has already required the
    // standard input run to match it.
    EXPECT_EQ(runs.fromFile.exitCode, 0) << runs.fromFile.err;
    // An empty notUtf8At means the input must be taken as UTF-8 with no notice at all.
    if (row.notUtf8At.empty()) {
        EXPECT_EQ(runs.fromFile.err, "");
        EXPECT_EQ(runs.fromStdin.err, "");
    } else {
        // Both error texts are checked, because runBothWays does not compare them.
        for (const std::string &err : {runs.fromFile.err, runs.fromStdin.err}) {
            EXPECT_NE(err.find("not valid UTF-8 (the first bad byte at " + row.notUtf8At +
                               "), so read as Windows-1251"),
                      std::string::npos)
                << err;
            // Exactly one line: the notice, and no second message beside it.
            EXPECT_EQ(countLines(err), 1) << err;
        }
    }
    // Comparing through readableLinesOf also makes the output keep CR LF after every line, the
    // last one included.
    EXPECT_EQ(readableLinesOf(runs.fromFile.out), row.readable);
}

const std::string russianQuestion = "Какой город является столицей Франции? [Париж]";
// Used by both the encode and round-trip tables, so a line of more than 5000 bytes goes through
// encode and decode alike.
const std::string longLine = "Вопрос " + std::string(5000, 'x') + " [длинный ответ]";

// Any of CR LF, LF or a lone CR ends a line, LF followed by CR counts as two ends and so gives an
// empty line, and a last line without a break still counts. Without --from, input that is not
// valid UTF-8 is read as Windows-1251 and the first bad byte is named; --from forces either
// reading in both its spaced and "=" forms.
const EncodeCase encodeCases[] = {
    {"utf8_with_lf_ends",
     "Какой город является столицей Франции? [Париж]\nСтолица Италии? [Рим]\n",
     {},
     {cp1251(u"Какой город является столицей Франции? [Париж]"), cp1251(u"Столица Италии? [Рим]")}},
    {"utf8_with_crlf_lone_cr_and_no_final_break",
     "Один [1]\r\nДва [2]\rТри [3]",
     {},
     {cp1251(u"Один [1]"), cp1251(u"Два [2]"), cp1251(u"Три [3]")}},
    {"lf_cr_is_two_line_ends", "а [1]\n\rб [2]\n", {}, {cp1251(u"а [1]"), "", cp1251(u"б [2]")}},
    {"empty_lines_are_kept",
     "а [1]\n\n\nб [2]\n",
     {},
     {cp1251(u"а [1]"), "", "", cp1251(u"б [2]")}},
    {"empty_input_gives_empty_base", "", {}, {}},
    {"cp1251_input_detected",
     cp1251(u"Какой город является столицей Франции? [Париж]\r\nЁж? [ёж]\r\n"),
     {},
     {cp1251(u"Какой город является столицей Франции? [Париж]"), cp1251(u"Ёж? [ёж]")},
     "line 1, byte 1 (0xCA)"},
    // UTF-8 but for one byte: read byte for byte, and said so with the place of that byte.
    {"utf8_but_one_bad_byte_read_as_cp1251_and_said",
     "Привет [мир]\r\nПо\xFFка [да]\r\n",
     {},
     {"Привет [мир]", "По\xFFка [да]"},
     "line 2, byte 5 (0xFF)"},
    {"ascii_input_as_it_is", "Capital of Peru? [Lima]\n", {}, {"Capital of Peru? [Lima]"}},
    {"utf8_upper_half_punctuation",
     "Ёлка — «ель» №1… [€ ‰ ™]\n",
     {},
     {cp1251(u"Ёлка — «ель» №1… [€ ‰ ™]")}},
    {"utf8_byte_order_mark_is_dropped",
     "\xEF\xBB\xBFВопрос [ответ]\n",
     {},
     {cp1251(u"Вопрос [ответ]")}},
    {"byte_order_mark_kept_as_cp1251_when_forced",
     "\xEF\xBB\xBFq [a]\n",
     {"--from", "cp1251"},
     {"\xEF\xBB\xBFq [a]"}},
    {"cp1251_bytes_that_look_like_utf8_detected_as_utf8",
     "\xD0\xB0 [\xD1\x8F]\n",
     {},
     {cp1251(u"а [я]")}},
    {"from_cp1251_keeps_bytes_that_look_like_utf8",
     "\xD0\xB0 [\xD1\x8F]\n",
     {"--from", "cp1251"},
     {"\xD0\xB0 [\xD1\x8F]"}},
    {"from_cp1251_with_equals_sign",
     "\xD0\xB0 [\xD1\x8F]\n",
     {"--from=cp1251"},
     {"\xD0\xB0 [\xD1\x8F]"}},
    {"from_utf8_on_utf8", "Ответ? [да]\n", {"--from", "utf8"}, {cp1251(u"Ответ? [да]")}},
    {"from_utf8_with_equals_sign", "Ответ? [да]\n", {"--from=utf8"}, {cp1251(u"Ответ? [да]")}},
    {"from_utf8_on_ascii", "q [a]\n", {"--from", "utf8"}, {"q [a]"}},
    {"undefined_byte_0x98_kept", "q [\x98]\n", {}, {"q [\x98]"}, "line 1, byte 4 (0x98)"},
    {"utf8_u0098_is_byte_0x98", "ж [\xC2\x98]\n", {}, {cp1251(u"ж [") + "\x98]"}},
    {"one_two_and_three_character_lines", "a\nab\nabc\n", {}, {"a", "ab", "abc"}},
    {"long_line",
     longLine + "\n",
     {},
     {cp1251(std::u16string(u"Вопрос ") + std::u16string(5000, u'x') + u" [длинный ответ]")}},
};

// gtest names each case from the prefix, suite, test and row, as in
// Inputs/QuizbaseEncode.WritesStoredLinesInWindows1251WithCrLf/utf8_with_lf_ends.
INSTANTIATE_TEST_SUITE_P(Inputs, QuizbaseEncode, testing::ValuesIn(encodeCases), byRowName);

// Worked out by hand from FoldText: three passes take "c b]a[" to "ab [c]".
TEST(QuizbaseEncodeByHand, StoredFormOfAShortQuestion)
{
    // The tables compare through storedForm and readableForm themselves, so a change made the same
    // way in both would not show there; these exact bytes pin what the tool writes.
    const QuizbaseRun run = runQuizbase({"encode"}, "ab [c]\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "c b]a[\r\n");
}

// ---------------------------------------------------------------------------------------------

struct Fault
{
    // Lines are counted from 1, and every kind of line end counts.
    int line;
    // Counted from 1 in characters, not bytes: on "Ёжик☃" the snowman is the fifth character and
    // so column 5, though it starts past byte 8. A byte order mark at the start takes no column.
    int column;
    std::string detail; // the start of the message after the position
};

struct EncodeFaultCase
{
    const char *name;
    std::string input;
    Args options;
    // Every fault the tool must report for the row, in any order.
    std::vector<Fault> faults;
};

class QuizbaseEncodeFault : public testing::TestWithParam<EncodeFaultCase>
{
};

// Content faults give exit code 1 and leave standard output empty, even when all lines before the
// fault were good.
TEST_P(QuizbaseEncodeFault, NamesLineAndColumnAndWritesNothing)
{
    const EncodeFaultCase &row = GetParam();
    const TwoRuns runs = runBothWays(withOptions("encode", row.options), row.input);
    // Pairs each run with the source its messages must name. The search below matches a substring,
    // so a message that gives a whole path ending in input.txt passes too.
    for (const auto &[run, source] : {std::pair{runs.fromFile, std::string("input.txt: ")},
                                      std::pair{runs.fromStdin, std::string("standard input: ")}}) {
        // 1 is the exit code for bad content; argument and file errors use 2 in the tests further
        // down.
        EXPECT_EQ(run.exitCode, 1);
        // Nothing at all is written on a fault, not even the good lines before it.
        EXPECT_EQ(run.out, "");
        for (const Fault &fault : row.faults) {
            const std::string expected = source + "line " + std::to_string(fault.line) +
                                         ", column " + std::to_string(fault.column) + ": " +
                                         fault.detail;
            EXPECT_NE(run.err.find(expected), std::string::npos)
                << "expected \"" << expected << "\" in:\n"
                << run.err;
        }
        // One line a fault and a last one saying nothing was written: no fault reported twice
        // or made up.
        EXPECT_EQ(countLines(run.err), int(row.faults.size()) + 1) << run.err;
    }
}

std::string manyGoodLinesThen(const std::string &last)
{
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "Вопрос " + std::to_string(i) + " [ответ]\n";
    return text + last;
}

// The NUL rows build std::string with an explicit length, since a plain literal would stop at the
// NUL: "a [1]\nbc\0d\n" is 6 + 2 + 1 + 1 + 1 = 11 bytes. A bad UTF-8 sequence of three bytes gives
// three faults, one per byte, at columns 4, 5 and 6.
const EncodeFaultCase encodeFaultCases[] = {
    {"snowman_column_counts_characters_not_bytes",
     "Вопрос [ответ]\nЁжик☃ [x]\n",
     {},
     {{2, 5, "U+2603 \"☃\" has no Windows-1251 form"}}},
    {"four_byte_character_is_one_column",
     "😀😀 [a]\n",
     {},
     {{1, 1, "U+1F600 \"😀\" has no Windows-1251 form"},
      {1, 2, "U+1F600 \"😀\" has no Windows-1251 form"}}},
    {"fault_on_the_last_line_still_writes_nothing",
     manyGoodLinesThen("中 [x]"),
     {},
     {{101, 1, "U+4E2D \"中\" has no Windows-1251 form"}}},
    {"faults_on_several_lines_all_reported",
     "α [1]\nхорошо [2]\nβ [γ]\n",
     {},
     {{1, 1, "U+03B1"}, {3, 1, "U+03B2"}, {3, 4, "U+03B3"}}},
    {"lines_counted_over_crlf_and_lone_cr", "а [1]\r\nб [2]\rв☃ [3]", {}, {{3, 2, "U+2603"}}},
    {"byte_order_mark_not_counted_as_a_column", "\xEF\xBB\xBF☃ [1]\n", {}, {{1, 1, "U+2603"}}},
    {"invalid_utf8_when_forced", "ok [\xFF]\n", {"--from", "utf8"}, {{1, 5, "not valid UTF-8"}}},
    {"truncated_utf8_sequence_when_forced",
     "Ж [\xD0]\n",
     {"--from=utf8"},
     {{1, 4, "not valid UTF-8"}}},
    {"surrogate_encoded_in_utf8_when_forced",
     "q [\xED\xA0\x80]\n",
     {"--from", "utf8"},
     {{1, 4, "not valid UTF-8"}, {1, 5, "not valid UTF-8"}, {1, 6, "not valid UTF-8"}}},
    {"nul_byte_in_cp1251_input", std::string("a [1]\nbc\0d\n", 11), {}, {{2, 3, "NUL byte"}}},
    {"nul_byte_in_utf8_input", std::string("Ёж [1]\nЖж\0\n", 14), {}, {{2, 3, "NUL byte"}}},
    {"nul_byte_at_the_start_of_a_line", std::string("a [1]\r\n\0", 8), {}, {{2, 1, "NUL byte"}}},
};

// The same "Inputs" prefix as the encode suite is allowed because the suite names differ.
INSTANTIATE_TEST_SUITE_P(Inputs, QuizbaseEncodeFault, testing::ValuesIn(encodeFaultCases),
                         byRowName);

// ---------------------------------------------------------------------------------------------

struct DecodeCase
{
    // Unique row name, used as the case name.
    const char *name;
    // The stored base given to decode.
    std::string stored;
    Args options;
    // The exact bytes decode must write on standard output.
    std::string expected;
};

class QuizbaseDecode : public testing::TestWithParam<DecodeCase>
{
};

// Decode writes UTF-8 with LF line ends unless --to cp1251 asks for the stored bytes with CR LF
// ends.
TEST_P(QuizbaseDecode, WritesReadableLines)
{
    const DecodeCase &row = GetParam();
    const TwoRuns runs = runBothWays(withOptions("decode", row.options), row.stored);
    EXPECT_EQ(runs.fromFile.exitCode, 0) << runs.fromFile.err;
    // Only the file run's error output is checked to be empty; the standard input run is compared
    // to it just on exit code and output.
    EXPECT_EQ(runs.fromFile.err, "");
    EXPECT_EQ(runs.fromFile.out, row.expected);
}

// Held already in Windows-1251, so they feed storedText directly and also build the expected --to
// cp1251 output.
const std::vector<std::string> twoQuestions = {cp1251(u"Столица Франции? [Париж]"),
                                               cp1251(u"Столица Италии? [Рим]")};

// Whatever line ends the stored base uses, including none after the last line, decode writes one
// end after every line; an undefined code page byte comes out as U+0098, the same mapping the
// encode table checks the other way.
const DecodeCase decodeCases[] = {
    {"worked_out_by_hand", "c b]a[\r\n", {}, "ab [c]\n"},
    {"utf8_with_lf_ends_by_default",
     storedText(twoQuestions),
     {},
     "Столица Франции? [Париж]\nСтолица Италии? [Рим]\n"},
    {"to_utf8",
     storedText(twoQuestions),
     {"--to", "utf8"},
     "Столица Франции? [Париж]\nСтолица Италии? [Рим]\n"},
    {"to_cp1251_keeps_bytes_with_crlf_ends",
     storedText(twoQuestions),
     {"--to", "cp1251"},
     twoQuestions[0] + "\r\n" + twoQuestions[1] + "\r\n"},
    {"to_cp1251_with_equals_sign",
     storedText(twoQuestions),
     {"--to=cp1251"},
     twoQuestions[0] + "\r\n" + twoQuestions[1] + "\r\n"},
    {"lone_lf_ends_and_no_final_break",
     storedText(twoQuestions, "\n", false),
     {},
     "Столица Франции? [Париж]\nСтолица Италии? [Рим]\n"},
    {"lone_cr_ends_to_cp1251",
     storedText(twoQuestions, "\r"),
     {"--to", "cp1251"},
     twoQuestions[0] + "\r\n" + twoQuestions[1] + "\r\n"},
    {"empty_line_kept", storedText({"a [1]", "", "b [2]"}), {}, "a [1]\n\nb [2]\n"},
    {"empty_base", "", {}, ""},
    {"upper_half_characters",
     storedText({cp1251(u"Ёлка — «ель» №1… [€ ‰ ™]")}),
     {},
     "Ёлка — «ель» №1… [€ ‰ ™]\n"},
    {"undefined_byte_0x98_as_u0098", storedText({"q [\x98]"}), {}, "q [\xC2\x98]\n"},
};

// The "Bases" prefix distinguishes these cases from the encode suites' "Inputs" ones.
INSTANTIATE_TEST_SUITE_P(Bases, QuizbaseDecode, testing::ValuesIn(decodeCases), byRowName);

TEST(QuizbaseDecodeFault, NulByteNamedAndNothingWritten)
{
    const TwoRuns runs = runBothWays({"decode"}, storedText({"a [1]"}) + std::string("xy\0z", 4));
    // Only the standard input run is checked, since runBothWays already made the file run's exit
    // code and output match it.
    EXPECT_EQ(runs.fromStdin.exitCode, 1);
    EXPECT_EQ(runs.fromStdin.out, "");
    EXPECT_NE(runs.fromStdin.err.find("standard input: line 2, column 3: NUL byte"),
              std::string::npos)
        << runs.fromStdin.err;
}

// ---------------------------------------------------------------------------------------------

struct RoundTripCase
{
    // Unique row name, used as the case name.
    const char *name;
    std::string text;
    // The same value is passed to --from on encode and --to on decode.
    const char *encoding; // of the text, and of the decoded output
};

class QuizbaseRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

// Encode, decode and encode again must each succeed, with the decoded text equal to the original
// and the second encoding equal to the first.
TEST_P(QuizbaseRoundTrip, DecodeGivesBackWhatWasEncoded)
{
    const RoundTripCase &row = GetParam();
    // Runs on standard input only; the encode tables already cover the file route.
    const QuizbaseRun encoded = runQuizbase({"encode", "--from", row.encoding}, row.text);
    // ASSERT stops the case here, so decode is never run on the output of a failed encode.
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    const QuizbaseRun decoded = runQuizbase({"decode", "--to", row.encoding}, encoded.out);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    // Exact equality needs the text's line ends to match what decode writes: CR LF for cp1251 and
    // LF for utf8, which is how every round-trip row is built.
    EXPECT_EQ(decoded.out, row.text);
    // And a decoded base encodes back to the very same bytes.
    const QuizbaseRun again = runQuizbase({"encode", "--from", row.encoding}, decoded.out);
    // The output of decode is encoded once more; equal bytes show that encoding a decoded base
    // changes nothing.
    EXPECT_EQ(again.out, encoded.out);
}

// Every character of the code page but NUL, CR and LF, in one line.
std::string everyCp1251Character()
{
    // Bytes 1 to 255 are 255 values; leaving out CR and LF gives 253 bytes, the undefined byte
    // 0x98 among them.
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n')
            bytes += char(byte);
    }
    return bytes;
}

// Lines of every length up to 40, so each shape of the fold is met.
std::string linesOfEveryLength()
{
    // The 33 small letters and nine capitals give 42 characters, more than the 40 taken.
    std::string text;
    const std::u16string letters = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗ";
    for (std::size_t n = 1; n <= 40; ++n)
        text += utf8FromCp1251(cp1251(letters.substr(0, n))) + "\n";
    return text;
}

// The cp1251 rows end lines with CR LF and the utf8 rows with LF, because those are the ends
// decode writes and the round trip compares whole texts.
const RoundTripCase roundTripCases[] = {
    {"russian_utf8",
     "Какой город является столицей Франции? [Париж]\nКакая река самая длинная в Европе? [Волга]\n",
     "utf8"},
    {"russian_cp1251",
     cp1251(u"Какой город является столицей Франции? [Париж]\r\nКакое озеро самое глубокое в мире? "
            u"[Байкал]\r\n"),
     "cp1251"},
    {"every_code_page_character_cp1251", everyCp1251Character() + "\r\n", "cp1251"},
    {"every_code_page_character_utf8", utf8FromCp1251(everyCp1251Character()) + "\n", "utf8"},
    {"lines_of_every_length_utf8", linesOfEveryLength(), "utf8"},
    {"empty_lines_between_questions_utf8", "а [1]\n\n\nб [2]\n", "utf8"},
    {"long_line_utf8", longLine + "\n", "utf8"},
};

// The "Texts" prefix gives these cases their own name space.
INSTANTIATE_TEST_SUITE_P(Texts, QuizbaseRoundTrip, testing::ValuesIn(roundTripCases), byRowName);

// ---------------------------------------------------------------------------------------------

struct CheckCase
{
    // Unique row name, used as the case name.
    const char *name;
    // The stored base given to check.
    std::string stored;
    // 0 when the report finds no problems, 1 when it finds any.
    int exitCode;
    // The whole report expected on standard output.
    std::string report;
    // Options after "check"; most rows use none.
    Args options = {};
};

class QuizbaseCheck : public testing::TestWithParam<CheckCase>
{
};

// The report goes to standard output and the error output stays empty, even when problems are
// found.
TEST_P(QuizbaseCheck, ReportsProblemsWithLineNumbers)
{
    const CheckCase &row = GetParam();
    const TwoRuns runs = runBothWays(withOptions("check", row.options), row.stored);
    EXPECT_EQ(runs.fromFile.exitCode, row.exitCode);
    EXPECT_EQ(runs.fromFile.out, row.report);
    EXPECT_EQ(runs.fromFile.err, "");
}

// Converts each line to Windows-1251 bytes in order, so rows can be written as readable text.
std::vector<std::string> inCp1251(std::initializer_list<std::u16string_view> lines)
{
    std::vector<std::string> bytes;
    for (const std::u16string_view line : lines)
        bytes.push_back(cp1251(line));
    return bytes;
}

// Empty lines are reported but not counted as questions: "Первый [1]", "Без ответа", "" and
// "Первый [один]" count three. The question is the text before the answer, trimmed of spaces and
// tabs. Line findings come first in line order, then each group of alike questions by its first
// line, and each group counts as one problem.
const CheckCase checkCases[] = {
    {"clean_base", storedText(inCp1251({u"Столица Франции? [Париж]", u"Столица Италии? [Рим]"})), 0,
     "2 questions, no problems found\n"},
    {"one_question_clean", storedText({"q [a]"}), 0, "1 question, no problems found\n"},
    {"clean_without_final_break", storedText({"q [a]", "r [b]"}, "\n", false), 0,
     "2 questions, no problems found\n"},
    {"empty_base_clean", "", 0, "0 questions, no problems found\n"},
    {"no_brackets_means_no_answer",
     storedText(inCp1251({u"Столица Франции? [Париж]", u"Столица Италии?"})), 1,
     "line 2: no answer: \"Столица Италии?\"\n2 questions, 1 problem found\n"},
    {"empty_brackets_mean_no_answer", storedText({"q []"}), 1,
     "line 1: no answer: \"q []\"\n1 question, 1 problem found\n"},
    {"closing_bracket_first_means_no_answer", storedText({"q ] [a]"}), 1,
     "line 1: no answer: \"q ] [a]\"\n1 question, 1 problem found\n"},
    {"empty_line_in_the_middle", storedText({"q [a]", "", "r [b]"}), 1,
     "line 2: empty line\n2 questions, 1 problem found\n"},
    {"line_of_spaces_is_empty", storedText({"q [a]", "   "}, "\n"), 1,
     "line 2: empty line\n1 question, 1 problem found\n"},
    // Tabs are white space as spaces are: a line of them is empty, and they do not tell two
    // questions apart.
    {"line_of_tabs_and_spaces_is_empty", storedText({"q [a]", "\t \t"}, "\n"), 1,
     "line 2: empty line\n1 question, 1 problem found\n"},
    {"duplicate_after_trimming_tabs", storedText({"Capital? [Rome]", "\tCapital?\t[Roma]"}), 1,
     "line 2: duplicate of the question on line 1: \"Capital?\"\n2 questions, 1 problem found\n"},
    {"empty_line_between_two_line_ends", "\r\n" + storedText({"q [a]"}), 1,
     "line 1: empty line\n1 question, 1 problem found\n"},
    {"duplicate_names_the_first_line",
     storedText(
         inCp1251({u"Столица Франции? [Париж]", u"Река? [Волга]", u"Столица Франции? [Paris]"})),
     1,
     "line 3: duplicate of the question on line 1: \"Столица Франции?\"\n"
     "3 questions, 1 problem found\n"},
    {"duplicate_after_trimming_spaces", storedText({"Capital? [Rome]", "  Capital?[Roma]"}), 1,
     "line 2: duplicate of the question on line 1: \"Capital?\"\n2 questions, 1 problem found\n"},
    {"three_copies_all_name_the_first", storedText({"q [a]", "q [b]", "r [c]", "q [d]"}), 1,
     "line 2: duplicate of the question on line 1: \"q\"\n"
     "line 4: duplicate of the question on line 1: \"q\"\n"
     "4 questions, 2 problems found\n"},
    {"questions_differing_in_case_or_punctuation_are_alike_not_duplicates",
     storedText(inCp1251({u"Вопрос [а]", u"вопрос [б]", u"Вопрос  два [г]", u"Вопрос? [в]"})), 1,
     "similar: 1 ~ 2 ~ 4: \"Вопрос [а]\" ~ \"вопрос [б]\" ~ \"Вопрос? [в]\"\n"
     "4 questions, 1 problem found\n"},
    {"alike_groups_after_the_findings_by_their_first_lines",
     storedText(
         inCp1251({u"Кто написал «Бородино»? [Лермонтов]", u"Столица Испании? [Мадрид]",
                   u"Без ответа", u"Столица Франции? [Париж]",
                   u"Кто написал \"Бородино\" [М. Лермонтов]", u"СТОЛИЦА ИСПАНИИ [Мадрид]"})),
     1,
     "line 3: no answer: \"Без ответа\"\n"
     "similar: 1 ~ 5: \"Кто написал «Бородино»? [Лермонтов]\" ~ "
     "\"Кто написал \"Бородино\" [М. Лермонтов]\"\n"
     "similar: 2 ~ 6: \"Столица Испании? [Мадрид]\" ~ \"СТОЛИЦА ИСПАНИИ [Мадрид]\"\n"
     "6 questions, 3 problems found\n"},
    {"long_questions_a_word_apart_are_alike",
     storedText(inCp1251({u"Какой русский писатель написал роман о войне двенадцатого года и "
                          u"назвал его эпопеей? [Толстой]",
                          u"Какой писатель написал роман о войне двенадцатого года и назвал его "
                          u"эпопеей? [Толстой]"})),
     1,
     "similar: 1 ~ 2: \"Какой русский писатель написал роман о войне двенадцатого года и назвал "
     "его эпопеей? [Толстой]\" ~ \"Какой писатель написал роман о войне двенадцатого года и "
     "назвал его эпопеей? [Толстой]\"\n"
     "2 questions, 1 problem found\n"},
    {"short_questions_a_word_apart_are_not",
     storedText(inCp1251({u"Столица Франции? [Париж]", u"Столица Испании? [Мадрид]"})), 0,
     "2 questions, no problems found\n"},
    {"a_duplicate_is_no_more_alike",
     storedText(inCp1251({u"Река? [Волга]", u"Река? [Ока]", u"РЕКА [Дон]"})), 1,
     "line 2: duplicate of the question on line 1: \"Река?\"\n"
     "similar: 1 ~ 3: \"Река? [Волга]\" ~ \"РЕКА [Дон]\"\n"
     "3 questions, 2 problems found\n"},
    {"similar_only_leaves_the_other_findings_out",
     storedText(inCp1251({u"Река? [Волга]", u"Без ответа", u"", u"РЕКА [Дон]"})),
     1,
     "similar: 1 ~ 4: \"Река? [Волга]\" ~ \"РЕКА [Дон]\"\n"
     "3 questions, 1 group of alike questions found\n",
     {"--similar-only"}},
    {"similar_only_finds_none",
     storedText(inCp1251({u"Река? [Волга]", u"Без ответа", u""})),
     0,
     "2 questions, no alike questions found\n",
     {"--similar-only"}},
    {"brackets_inside_the_answer_do_not_matter", storedText({"q [a [b] c]", "r [x]"}), 0,
     "2 questions, no problems found\n"},
    {"no_question_before_the_answer", storedText({"q [a]", "[b]"}), 1,
     "line 2: no question: \"[b]\"\n2 questions, 1 problem found\n"},
    {"all_findings_in_line_order",
     storedText(inCp1251({u"Первый [1]", u"Без ответа", u"", u"Первый [один]"})), 1,
     "line 2: no answer: \"Без ответа\"\n"
     "line 3: empty line\n"
     "line 4: duplicate of the question on line 1: \"Первый\"\n"
     "3 questions, 3 problems found\n"},
    {"nul_byte_ends_the_check", storedText({"q [a]"}) + std::string("\0r [b]\r\n", 8), 1,
     "line 2, column 1: NUL byte: the program ends the text there and refuses such a base\n"
     "1 question, 1 problem found\n"},
};

// The "Bases" prefix is shared with the decode suite, whose suite name differs.
INSTANTIATE_TEST_SUITE_P(Bases, QuizbaseCheck, testing::ValuesIn(checkCases), byRowName);

// ---------------------------------------------------------------------------------------------

// Help goes to standard output; a bad argument gets one line on standard error that names it,
// with no usage to bury it.
enum class UsageShown { OnStdout, OneLineError, Nowhere };

struct CommandLineCase
{
    // Unique row name, used as the case name.
    const char *name;
    // The whole argument list after the program name.
    Args args;
    // 0 for help and version, 2 for a bad argument, as the rows show.
    int exitCode;
    // Where the usage text must appear, which chooses the branch of the switch in the test.
    UsageShown usage;
    std::string message; // expected in the error output; empty for none
    std::string input = {};
    // Compared exactly, so under Nowhere an empty value requires empty output.
    std::string out = {}; // expected on stdout when the usage is not shown there
};

class QuizbaseCommandLine : public testing::TestWithParam<CommandLineCase>
{
};

// Each row runs once on standard input, which is empty unless the row gives input.
TEST_P(QuizbaseCommandLine, ExitCodeAndUsage)
{
    const CommandLineCase &row = GetParam();
    const QuizbaseRun run = runQuizbase(row.args, row.input);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    // Only the start of the usage text is matched, so its wording after that may change freely.
    const std::string usageStart = "Usage: quizbase COMMAND";
    switch (row.usage) {
    case UsageShown::OnStdout:
        // rfind with position 0 only looks for a match at the very start, so this checks that the
        // output begins with the usage.
        EXPECT_EQ(run.out.rfind(usageStart, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        break;
    case UsageShown::OneLineError:
        // The one error line must begin with the program's name.
        EXPECT_EQ(run.err.rfind("quizbase: ", 0), 0u) << run.err;
        // Exactly one newline, and that at the end, makes it a single whole line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
        // No usage text anywhere in the error output, so nothing buries the message.
        EXPECT_EQ(run.err.find(usageStart), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        break;
    case UsageShown::Nowhere:
        EXPECT_EQ(run.err.find(usageStart), std::string::npos) << run.err;
        // Also catches output leaking onto standard output, such as a report or a version line.
        EXPECT_EQ(run.out, row.out);
        break;
    }
    // The message is matched as a substring, so a row names only the part that matters.
    if (!row.message.empty()) {
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
}

// Help and version work after a command too, each option belongs to its own command, and "-" reads
// standard input. After "--", "--help" is taken as a file name that cannot be read, so the usage
// is not shown.
const CommandLineCase commandLineCases[] = {
    {"help_long", {"--help"}, 0, UsageShown::OnStdout, ""},
    {"help_short", {"-h"}, 0, UsageShown::OnStdout, ""},
    {"help_after_a_command", {"encode", "--from", "utf8", "--help"}, 0, UsageShown::OnStdout, ""},
    {"version", {"--version"}, 0, UsageShown::Nowhere, "", "", "quizbase " QUIZGEN_VERSION "\n"},
    {"version_after_a_command",
     {"check", "-v"},
     0,
     UsageShown::Nowhere,
     "",
     "",
     "quizbase " QUIZGEN_VERSION "\n"},
    {"no_arguments", {}, 2, UsageShown::OneLineError, "no command given"},
    {"unknown_command", {"encrypt"}, 2, UsageShown::OneLineError, "unknown command \"encrypt\""},
    {"command_in_capitals", {"ENCODE"}, 2, UsageShown::OneLineError, "unknown command \"ENCODE\""},
    {"unknown_option",
     {"encode", "--frm", "utf8"},
     2,
     UsageShown::OneLineError,
     "unknown option \"--frm\""},
    {"unknown_short_option", {"check", "-x"}, 2, UsageShown::OneLineError, "unknown option \"-x\""},
    {"from_is_for_encode_only",
     {"decode", "--from", "utf8"},
     2,
     UsageShown::OneLineError,
     "unknown option \"--from\""},
    {"to_is_for_decode_only",
     {"encode", "--to", "cp1251"},
     2,
     UsageShown::OneLineError,
     "unknown option \"--to\""},
    {"check_takes_no_encoding",
     {"check", "--to=utf8"},
     2,
     UsageShown::OneLineError,
     "unknown option \"--to=utf8\""},
    {"unknown_encoding",
     {"encode", "--from", "latin1"},
     2,
     UsageShown::OneLineError,
     "not \"latin1\""},
    {"encoding_missing",
     {"decode", "--to"},
     2,
     UsageShown::OneLineError,
     "--to needs utf8 or cp1251"},
    {"two_files", {"encode", "a.txt", "b.txt"}, 2, UsageShown::OneLineError, "more than one file"},
    {"history_without_a_base",
     {"history", "--json"},
     2,
     UsageShown::OneLineError,
     "history needs the base's file name"},
    {"history_of_standard_input",
     {"history", "-"},
     2,
     UsageShown::OneLineError,
     "history needs the base's file name"},
    {"history_of_two_bases",
     {"history", "a.txt", "b.txt"},
     2,
     UsageShown::OneLineError,
     "more than one file"},
    {"history_writes_no_file",
     {"history", "-o", "out.txt", "a.txt"},
     2,
     UsageShown::OneLineError,
     "unknown option \"-o\" for history"},
    {"json_is_for_history_only",
     {"decode", "--json"},
     2,
     UsageShown::OneLineError,
     "unknown option \"--json\""},
    {"three_arguments_to_check",
     {"check", "a", "b", "c"},
     2,
     UsageShown::OneLineError,
     "more than one file"},
    {"dash_reads_standard_input",
     {"check", "-"},
     0,
     UsageShown::Nowhere,
     "",
     storedText({"q [a]"}),
     "1 question, no problems found\n"},
    {"double_dash_ends_options",
     {"encode", "--", "--help"},
     2,
     UsageShown::Nowhere,
     "cannot read \"--help\""},
};

// The "Arguments" prefix gives these cases their own name space.
INSTANTIATE_TEST_SUITE_P(Arguments, QuizbaseCommandLine, testing::ValuesIn(commandLineCases),
                         byRowName);

// ---------------------------------------------------------------------------------------------

struct UnreadableCase
{
    // Unique row name, used as the case name.
    const char *name;
    // Sets up the unreadable thing at path inside the folder.
    void (*make)(const ScratchFolder &folder, const std::string &path);
};

class QuizbaseUnreadableFile : public testing::TestWithParam<UnreadableCase>
{
};

TEST_P(QuizbaseUnreadableFile, NamesTheFileAndExitsWithTwo)
{
    // Every row gets a folder of its own, so one row's file never changes another's.
    ScratchFolder folder("quizbase unreadable");
    // The space in the name makes the message show the path whole inside its quotes.
    const std::string path = folder.file("base file.txt");
    GetParam().make(folder, path);
    // Root reads a file whatever its mode, so the permission row is skipped then. A folder passes
    // access() yet cannot be read as a base, so it is never skipped.
    if (::access(path.c_str(), R_OK) == 0 && !std::filesystem::is_directory(path))
        GTEST_SKIP() << "the file can be read anyway (running as root?)";
    // All three reading commands must give the same answer for the same file.
    for (const char *command : {"encode", "decode", "check"}) {
        const QuizbaseRun run = runQuizbase({command, path});
        EXPECT_EQ(run.exitCode, 2) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_NE(run.err.find("cannot read \"" + path + "\""), std::string::npos)
            << command << ": " << run.err;
        // This exit code 2 is a file error, not an argument error, so no usage is shown.
        EXPECT_EQ(run.err.find("Usage:"), std::string::npos) << command;
    }
}

const UnreadableCase unreadableCases[] = {
    {"missing_file", [](const ScratchFolder &, const std::string &) {}},
    {"folder", [](const ScratchFolder &,
                  const std::string &path) { std::filesystem::create_directory(path); }},
    {"no_read_permission",
     [](const ScratchFolder &folder, const std::string &path) {
         // Written first so the file exists; mode 0200 then leaves the owner only write
         // permission.
         folder.write("base file.txt", "q [a]\n");
         ::chmod(path.c_str(), 0200);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, QuizbaseUnreadableFile, testing::ValuesIn(unreadableCases),
                         byRowName);

// ---------------------------------------------------------------------------------------------

// Where the result goes, run as a host runs it from a shell in the folder of the files:
// "-o FILE" writes a whole file or none; a file that exists, or that is the input, is never
// written over by mistake; a failed write to standard output is an error.
struct OutputCase
{
    // Unique row name, used as the case name.
    const char *name;
    std::string command;               // a shell command; $Q is quizbase
    // Written as base.txt before the command runs; nullopt leaves no base.txt.
    std::optional<std::string> before; // base.txt before; nothing when absent
    // 0 on success, 1 for bad content or a failed write, 2 for refused arguments.
    int exitCode;
    std::string message;             // expected in the error output; empty for none
    std::optional<std::string> base; // base.txt afterwards; nothing when absent
    // The sorted names of every entry in the folder, so a leftover temporary file fails the row.
    std::vector<std::string> files;  // the folder afterwards
};

// UTF-8 source text; storedQuestions is its encoded form, so encoding in.txt must give
// storedQuestions byte for byte.
const std::string questions = "Столица Франции? [Париж]\nСтолица Италии? [Рим]\n";
const std::string storedQuestions =
    storedText({cp1251(u"Столица Франции? [Париж]"), cp1251(u"Столица Италии? [Рим]")});
// A base unlike storedQuestions, so a row can tell whether base.txt was written over.
const std::string oldBase = storedText({"Old question [old answer]"});

// Read in binary mode so CR LF ends reach the comparison unchanged.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class QuizbaseOutput : public testing::TestWithParam<OutputCase>
{
};

// Every row runs through the shell so it can use redirections, pipes and the special files
// /dev/null and /dev/full.
TEST_P(QuizbaseOutput, WritesWholeFilesAndNeverOverItsInput)
{
    const OutputCase &row = GetParam();
    ScratchFolder folder("quizbase output");
    // in.txt and stored.txt are in every folder, which is why every files list names them.
    folder.write("in.txt", questions);
    folder.write("stored.txt", storedQuestions);
    if (row.before)
        folder.write("base.txt", *row.before);
    // QUIZBASE_PATH is a string literal joined at compile time. The cd makes the names in the
    // messages relative, and the folder path must hold no single quote for the quoting to work.
    const std::string script =
        "Q='" QUIZBASE_PATH "'; cd '" + folder.path().string() + "' && " + row.command;
    const ProgramRun run = runProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    // Every row sends the result to a file, /dev/null or /dev/full, so nothing may reach the
    // captured output.
    EXPECT_EQ(run.out, "");
    if (row.message.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    // When a row expects no base, no base.txt may exist at all, not even an empty one.
    if (row.base)
        EXPECT_EQ(readFile(folder.file("base.txt")), *row.base);
    else
        EXPECT_FALSE(std::filesystem::exists(folder.file("base.txt")));
    // directory_iterator gives no set order, hence the sort before comparing with the sorted
    // lists.
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, row.files);
}

// Sorted, as the test sorts the listing it compares with.
const std::vector<std::string> inputs{"in.txt", "stored.txt"};

// Sorted, with base.txt first.
const std::vector<std::string> withBase{"base.txt", "in.txt", "stored.txt"};

// The redirect row expects an empty base and exit 2 because the shell empties base.txt before
// quizbase starts. The printf row feeds input that encode refuses with exit 1, and even with
// --force the old base stays. Writes to /dev/full fail, and help and version must report that as
// well.
const OutputCase outputCases[] = {
    {"new_file", "$Q encode in.txt -o base.txt", std::nullopt, 0, "", storedQuestions, withBase},
    {"long_option", "$Q encode --output=base.txt < in.txt", std::nullopt, 0, "", storedQuestions,
     withBase},
    // import adds to a base in a transaction of its own, never through -o.
    {"import_is_not_encode", "$Q import in.txt --output base.txt", std::nullopt, 2,
     "unknown option \"--output\" for import", std::nullopt, inputs},
    {"existing_file_refused", "$Q encode in.txt -o base.txt", oldBase, 2,
     "\"base.txt\" exists: --force replaces it", oldBase, withBase},
    {"existing_file_replaced_with_force", "$Q encode in.txt -o base.txt --force", oldBase, 0, "",
     storedQuestions, withBase},
    {"output_is_the_input", "$Q encode base.txt -o base.txt --force", questions, 2,
     "\"base.txt\" is the input", questions, withBase},
    {"output_is_the_input_on_standard_input", "$Q encode -o base.txt --force < base.txt", questions,
     2, "\"base.txt\" is the input", questions, withBase},
    // The shell empties the file before quizbase starts: nothing to save, but no silent exit 0.
    {"shell_redirect_onto_the_input", "$Q encode base.txt > base.txt", questions, 2,
     "standard output is the input file", "", withBase},
    {"bad_input_leaves_the_file",
     "printf 'Smile \\360\\237\\230\\200 [x]\\n' | $Q encode -o base.txt --force", oldBase, 1,
     "nothing written", oldBase, withBase},
    {"decode_to_a_file", "$Q decode stored.txt -o base.txt", std::nullopt, 0, "",
     "Столица Франции? [Париж]\nСтолица Италии? [Рим]\n", withBase},
    {"decode_refuses_an_existing_file", "$Q decode stored.txt -o base.txt", oldBase, 2,
     "exists: --force replaces it", oldBase, withBase},
    {"force_without_output", "$Q encode --force in.txt", std::nullopt, 2, "--force is for -o FILE",
     std::nullopt, inputs},
    {"output_without_a_name", "$Q encode in.txt -o", std::nullopt, 2, "-o needs a file name",
     std::nullopt, inputs},
    {"dash_is_standard_output", "$Q encode in.txt -o - > /dev/null", std::nullopt, 0, "",
     std::nullopt, inputs},
    {"full_standard_output", "$Q encode in.txt > /dev/full", std::nullopt, 1,
     "cannot write standard output", std::nullopt, inputs},
    {"full_standard_output_for_check", "$Q check stored.txt > /dev/full", std::nullopt, 1,
     "cannot write standard output", std::nullopt, inputs},
    {"full_standard_output_for_help", "$Q --help > /dev/full", std::nullopt, 1,
     "cannot write standard output", std::nullopt, inputs},
    {"full_standard_output_for_version", "$Q --version > /dev/full", std::nullopt, 1,
     "cannot write standard output", std::nullopt, inputs},
};

// The "Files" prefix is shared with the unreadable-file suite, whose suite name differs.
INSTANTIATE_TEST_SUITE_P(Files, QuizbaseOutput, testing::ValuesIn(outputCases), byRowName);

// A disk that fills up while the base is written: the old base stays whole, and the temporary
// file beside it is gone.
TEST(QuizbaseOutputOnAFullDisk, LeavesTheOldBaseAndNothingElse)
{
    ScratchFolder folder("quizbase full disk");
    const std::string disk = folder.file("small disk");
    std::filesystem::create_directory(disk);
    // Mounting needs privileges, so the test is skipped where the mount fails; the 64k size leaves
    // far less room than the output needs.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "a small disk cannot be mounted here: " << std::strerror(errno);
    std::string big;
    // More than 200 KiB of ASCII questions, whose stored form is at least as long, so the write
    // must run out of room.
    while (big.size() < 200 * 1024)
        big += "Question number " + std::to_string(big.size()) + "? [answer]\n";
    folder.write("in.txt", big);
    // The base lies on the small disk, so any temporary file beside it must be there too and fills
    // the same space.
    const std::string base = disk + "/base.txt";
    {
        // The stream is closed when the block ends, so the old base is on disk before quizbase
        // starts.
        std::ofstream out(base, std::ios::binary);
        out << oldBase;
    }
    const ProgramRun run = runQuizbase({"encode", folder.file("in.txt"), "-o", base, "--force"});
    // Listed while the disk is still mounted; after the umount the folder would show only the
    // empty mount point.
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(disk))
        files.push_back(entry.path().filename().string());
    // Read before the umount for the same reason.
    const std::string left = readFile(base);
    ::umount(disk.c_str());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write \"" + base + "\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(left, oldBase);
    // Only base.txt is left: a temporary file the write left behind would show up here.
    EXPECT_EQ(files, std::vector<std::string>{"base.txt"});
}

// ---------------------------------------------------------------------------------------------

// "quizbase history": a base's history shown as it was recorded, oldest first, readable or as
// JSON, from a history written here as the program writes it. It only reads: no row may change
// a file or leave one behind.
HistoryEvent historyEvent(HistoryKind kind, const char *time, const char *user, const char *host,
                          const std::vector<std::u16string> &readable, const char *id = "",
                          const char *returns = "")
{
    // Aggregate order as written here: time, user, host, kind, the questions, id and returns. Each
    // question is kept in its stored form, as the base holds it, and the history output shows it
    // readable.
    HistoryEvent event{time, user, host, kind, {}, id, returns};
    for (const std::u16string &question : readable)
        event.questions.push_back(storedForm(cp1251(question)));
    return event;
}

// Quotes, a backslash, a tab and a control character must come out escaped in JSON, and a host
// name that is not UTF-8 must not make the JSON invalid.
const HistoryEvent drawn =
    historyEvent(HistoryKind::Draw, "2026-12-12T23:14:05+03:00", "anna", "hall",
                 {u"Столица Франции? [Париж]", u"Кто сказал \"Эврика\"? [Архимед]"}, "d1");
// The returns field names an id that is in none of these events, and the JSON shows it as given.
const HistoryEvent returned =
    historyEvent(HistoryKind::Return, "2026-12-13T00:02:59+03:00", "boris", "jury-pc",
                 {u"Путь C:\\temp\tи \x01? [да]"}, "r1", "d0");
// The host holds a byte that is not UTF-8, which both the text and the JSON output show as U+FFFD.
const HistoryEvent imported = historyEvent(HistoryKind::Import, "2026-12-13T09:30:00+03:00", "root",
                                           "h\xffst", {u"Новый вопрос? [ответ]"}, "i1");

// A history header, then the three events in the order they are shown, oldest first.
const std::string threeEvents = std::string(historyFileHeader()) + formatHistoryEvent(drawn) +
                                formatHistoryEvent(returned) + formatHistoryEvent(imported);
// A writer killed in the middle of its event.
const std::string tornTail = threeEvents + formatHistoryEvent(drawn).substr(0, 40);

// Each event is a head line of time, two spaces, user@host and a verb with its count, then each
// question indented four spaces; one empty line separates events, with none after the last. The
// tab and control character stay raw in this form.
const std::string threeEventsAsText =
    "2026-12-12T23:14:05+03:00  anna@hall  drew 2 questions\n"
    "    Столица Франции? [Париж]\n"
    "    Кто сказал \"Эврика\"? [Архимед]\n"
    "\n"
    "2026-12-13T00:02:59+03:00  boris@jury-pc  returned 1 question\n"
    "    Путь C:\\temp\tи \x01? [да]\n"
    "\n"
    "2026-12-13T09:30:00+03:00  root@h\uFFFDst  imported 1 question\n"
    "    Новый вопрос? [ответ]\n";

const std::string threeEventsAsJson = R"([
  {
    "time": "2026-12-12T23:14:05+03:00",
    "user": "anna",
    "host": "hall",
    "kind": "draw",
    "id": "d1",
    "questions": [
      "Столица Франции? [Париж]",
      "Кто сказал \"Эврика\"? [Архимед]"
    ]
  },
  {
    "time": "2026-12-13T00:02:59+03:00",
    "user": "boris",
    "host": "jury-pc",
    "kind": "return",
    "id": "r1",
    "returns": "d0",
    "questions": [
      "Путь C:\\temp\u0009и \u0001? [да]"
    ]
  },
  {
    "time": "2026-12-13T09:30:00+03:00",
    "user": "root",
    "host": "h�st",
    "kind": "import",
    "id": "i1",
    "questions": [
      "Новый вопрос? [ответ]"
    ]
  }
]
)";

// Bytes an editor left between the second and third events, with an end line of their own.
const std::string damagedInTheMiddle =
    std::string(historyFileHeader()) + formatHistoryEvent(drawn) + formatHistoryEvent(returned) +
    "garbage\nend\t0000000000000000\n" + formatHistoryEvent(imported);

// No id is given here, so the JSON row for it expects the one historyEventIdOf works out for the
// same event.
const std::string anEventWithoutQuestions =
    std::string(historyFileHeader()) +
    formatHistoryEvent(
        historyEvent(HistoryKind::Draw, "2026-12-13T10:00:00+03:00", "anna", "hall", {}));

struct HistoryCase
{
    // Unique row name, used as the case name.
    const char *name;
    std::string command;                // a shell command in the base's folder; $Q is quizbase
    // Written as quorbase.txt.history beside the base, the name the tool looks for.
    std::optional<std::string> history; // quorbase.txt.history; none when absent
    int exitCode;
    // The exact standard output expected.
    std::string out;
    std::string message = {}; // expected in the error output; empty for none
    // Makes the history name a folder instead of a file.
    bool historyIsAFolder = false;
    bool filesChange = false; // the shell itself writes over one
};

class QuizbaseHistory : public testing::TestWithParam<HistoryCase>
{
};

// Sorted, since directory_iterator gives no set order.
std::vector<std::string> filesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every row also checks that the base, the history and the folder listing are unchanged, unless
// the shell itself writes over a file.
TEST_P(QuizbaseHistory, ShowsEveryWholeEventAndOnlyReads)
{
    const HistoryCase &row = GetParam();
    ScratchFolder folder("quizbase history");
    folder.write("quorbase.txt", storedQuestions);
    if (row.history)
        folder.write("quorbase.txt.history", *row.history);
    if (row.historyIsAFolder)
        std::filesystem::create_directory(folder.file("quorbase.txt.history"));
    // Taken before the run, so any file added or removed by the command shows in the comparison
    // below.
    const std::vector<std::string> filesBefore = filesIn(folder.path());
    // The cd makes the names in the messages relative, as in the output test.
    const std::string script =
        "Q='" QUIZBASE_PATH "'; cd '" + folder.path().string() + "' && " + row.command;
    const ProgramRun run = runProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_EQ(run.out, row.out);
    if (row.message.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        // Every history error and notice is a single line.
        EXPECT_EQ(countLines(run.err), 1) << run.err;
    }
    // The shell empties the history before quizbase starts, so neither the listing nor the
    // contents can match the first state.
    if (row.filesChange)
        return;
    // No file was added or removed, not even a temporary one.
    EXPECT_EQ(filesIn(folder.path()), filesBefore);
    EXPECT_EQ(readFile(folder.file("quorbase.txt")), storedQuestions);
    // The history is compared only when the row wrote one.
    if (row.history) {
        EXPECT_EQ(readFile(folder.file("quorbase.txt.history")), *row.history);
    }
}

// A torn tail and damage in the middle give exit 0 with a one-line notice, and --check gives 1 for
// damage; the damaged block is "garbage\n" (8 bytes) plus "end", a tab, 16 zeros and a newline (21
// bytes), 29 in all. A header cut short counts as nothing recorded, while a file with another
// first line is refused with 2.
const HistoryCase historyCases[] = {
    {"every_event_readable", "$Q history quorbase.txt", threeEvents, 0, threeEventsAsText},
    {"every_event_as_json", "$Q history --json quorbase.txt", threeEvents, 0, threeEventsAsJson},
    {"json_after_the_base", "$Q history quorbase.txt --json", threeEvents, 0, threeEventsAsJson},
    {"base_in_another_folder", "cd / && $Q history \"$OLDPWD/quorbase.txt\"", threeEvents, 0,
     threeEventsAsText},
    {"torn_tail_left_out", "$Q history quorbase.txt", tornTail, 0, threeEventsAsText,
     "the last 40 bytes are no whole event"},
    {"torn_tail_left_out_of_json", "$Q history --json quorbase.txt", tornTail, 0, threeEventsAsJson,
     "the last 40 bytes are no whole event"},
    {"event_without_questions", "$Q history quorbase.txt", anEventWithoutQuestions, 0,
     "2026-12-13T10:00:00+03:00  anna@hall  drew 0 questions\n"},
    {"event_without_questions_as_json", "$Q history --json quorbase.txt", anEventWithoutQuestions,
     0,
     "[\n  {\n    \"time\": \"2026-12-13T10:00:00+03:00\",\n    \"user\": \"anna\",\n    "
     "\"host\": \"hall\",\n    \"kind\": \"draw\",\n    \"id\": \"" +
         historyEventIdOf(historyEvent(HistoryKind::Draw, "2026-12-13T10:00:00+03:00", "anna",
                                       "hall", {})) +
         "\",\n    \"questions\": []\n  }\n]\n"},
    {"no_history", "$Q history quorbase.txt", std::nullopt, 0, ""},
    {"no_history_as_json", "$Q history --json quorbase.txt", std::nullopt, 0, "[]\n"},
    {"nothing_recorded_yet", "$Q history --json quorbase.txt", std::string(historyFileHeader()), 0,
     "[]\n"},
    {"header_cut_short", "$Q history --json quorbase.txt", "quizgen hist", 0, "[]\n"},
    {"no_history_but_a_text", "$Q history quorbase.txt", storedQuestions, 2, "",
     "quorbase.txt.history\" is no quizgen history: its first line is not \"quizgen history 1\" "
     "or \"quizgen history 2\""},
    {"a_newer_history", "$Q history --json quorbase.txt",
     "quizgen history 3\n" + formatHistoryEvent(drawn), 2, "", "is no quizgen history"},
    // An earlier version's history: its events are known by their places.
    {"format_1_ids_by_position", "$Q history --json quorbase.txt",
     std::string(historyHeader(HistoryFormat::V1)) +
         formatHistoryEvent(historyEvent(HistoryKind::Draw, "2026-12-13T10:00:00+03:00", "anna",
                                         "hall", {}),
                            HistoryFormat::V1),
     0,
     "[\n  {\n    \"time\": \"2026-12-13T10:00:00+03:00\",\n    \"user\": \"anna\",\n    "
     "\"host\": \"hall\",\n    \"kind\": \"draw\",\n    \"id\": \"1\",\n    \"questions\": []\n  "
     "}\n]\n"},
    // Damage is said with its line, and the events after it are shown all the same.
    {"damaged_in_the_middle", "$Q history quorbase.txt", damagedInTheMiddle, 0, threeEventsAsText,
     "quorbase.txt.history\":9: damaged: 29 bytes that are no whole event"},
    {"check_whole", "$Q history --check quorbase.txt", threeEvents, 0,
     "quorbase.txt.history: whole, 3 events\n"},
    {"check_damaged", "$Q history --check quorbase.txt", damagedInTheMiddle, 1, "",
     "quorbase.txt.history\":9: damaged: 29 bytes"},
    {"history_is_a_folder", "$Q history quorbase.txt", std::nullopt, 2, "",
     "quorbase.txt.history\": Is a directory", true},
    {"no_base_at_all", "$Q history other.txt", std::nullopt, 2, "",
     "cannot read \"other.txt\": No such file or directory"},
    {"full_standard_output", "$Q history quorbase.txt > /dev/full", threeEvents, 1, "",
     "cannot write standard output: No space left on device"},
    {"standard_output_is_the_history", "$Q history quorbase.txt > quorbase.txt.history",
     threeEvents, 2, "", "the shell has emptied", false, true},
};

// Shares the "Files" prefix, with a different suite name.
INSTANTIATE_TEST_SUITE_P(Files, QuizbaseHistory, testing::ValuesIn(historyCases), byRowName);

// A repair keeps the whole events byte for byte and sets the damage (and a torn tail after it)
// aside beside the history: the two files together hold every byte. Nothing set aside before is
// written over, and a whole history is left alone.
TEST(QuizbaseHistoryRepair, SetsTheDamageAsideAndLosesNoByte)
{
    ScratchFolder folder("quizbase history");
    folder.write("quorbase.txt", storedQuestions);
    // The same 40-byte partial event as tornTail, added after the damage so both must be set
    // aside.
    const std::string torn = formatHistoryEvent(drawn).substr(0, 40);
    // Damage of 29 bytes plus the 40-byte tail gives the 69 bytes the repair must report.
    folder.write("quorbase.txt.history", damagedInTheMiddle + torn);
    // A file under the first name for set-aside bytes already exists, so the repair has to choose
    // a new name.
    folder.write("quorbase.txt.history.damaged", "set aside by hand earlier\n");
    // The cd makes the file names relative; the base name is the only argument after --repair.
    const std::string script = "cd '" + folder.path().string() + "' && '" QUIZBASE_PATH
                               "' history --repair quorbase.txt";
    const ProgramRun run = runProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // 29 damaged bytes in the middle plus the 40-byte tail make 69.
    EXPECT_NE(run.out.find("set aside 69 damaged bytes in"), std::string::npos) << run.out;
    // What is left is exactly the three whole events with their header.
    EXPECT_EQ(readFile(folder.file("quorbase.txt.history")), threeEvents);
    // The damage and the torn tail are set aside together, in the order they had in the history.
    EXPECT_EQ(readFile(folder.file("quorbase.txt.history.damaged-2")),
              "garbage\nend\t0000000000000000\n" + torn);
    // The file set aside earlier is left as it was.
    EXPECT_EQ(readFile(folder.file("quorbase.txt.history.damaged")), "set aside by hand earlier\n");
    // The base itself is never touched by a repair.
    EXPECT_EQ(readFile(folder.file("quorbase.txt")), storedQuestions);

    // A second run on the repaired history finds nothing to set aside and leaves the file as it
    // is.
    const ProgramRun again = runProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("whole, 3 events; nothing to repair"), std::string::npos) << again.out;
    EXPECT_EQ(readFile(folder.file("quorbase.txt.history")), threeEvents);
}

} // namespace
