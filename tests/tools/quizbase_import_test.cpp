// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase import as a host runs it: files of questions in the formats and encodings editors
// write, added to a base that may not exist yet, with what the base already holds and what its
// history holds as asked kept out, the problems and the summary on standard output, and the
// exit status a script tests.

#include "files/history.h"
#include "files/sourcefile.h"
#include "quiz/foldtext.h"
#include "runquizbase.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// Turns a UTF-8 fixture into KOI8-R bytes with iconv, so the importer is handed a file whose
// encoding it must detect or be told. KOI8-R takes one byte per character, while UTF-8 takes one
// or two bytes for every character used here, so the output is never longer than the input and the
// 16 spare bytes are only slack.
std::string inKoi8r(std::string_view utf8)
{
    const iconv_t converter = ::iconv_open("KOI8-R", "UTF-8");
    std::string in(utf8);
    std::string out(in.size() + 16, '\0');
    char *inAt = in.data();
    char *outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    // iconv returns (size_t)-1 when it stops early, for example at a character that has no KOI8-R
    // form.
    const bool done = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1);
    ::iconv_close(converter);
    // A fixture KOI8-R cannot hold is a mistake in the test: it would import nothing.
    if (!done)
        throw std::runtime_error("no KOI8-R form for a fixture");
    // outLeft is the part of the buffer iconv did not fill; cutting it off leaves exactly the
    // converted bytes.
    out.resize(out.size() - outLeft);
    return out;
}

// The readable lines of a base, in UTF-8.
std::vector<std::string> readableBase(const std::string &stored)
{
    // Splits on CRLF. The piece after the last break is kept, and a text that ends with a break
    // gives no trailing empty line: "a\r\nb" gives two lines, "a\r\n" gives one, and "" gives
    // none.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < stored.size();) {
        const std::size_t end = stored.find("\r\n", start);
        // Each line goes from its stored form to readable Windows-1251 and then to UTF-8, so the
        // rows can write the bases they expect in plain UTF-8.
        lines.push_back(utf8FromCp1251(readableForm(stored.substr(start, end - start))));
        start = end == std::string::npos ? stored.size() : end + 2;
    }
    return lines;
}

std::string storedLine(std::u16string_view readable)
{
    // The bytes a base line takes: readable UTF-16, then Windows-1251, then the stored form. The
    // history names questions in this same form.
    return storedForm(cp1251(readable));
}

// A history in which a question was drawn, and so asked.
std::string historyWithDraw(std::u16string_view readable)
{
    // A history header followed by one Draw event naming the question. The event's date is the one
    // the "like a question asked on" message reports.
    return std::string(historyFileHeader()) + formatHistoryEvent({"2026-12-01T20:00:00+03:00",
                                                                  "host",
                                                                  "pc",
                                                                  HistoryKind::Draw,
                                                                  {storedLine(readable)}});
}

const std::string linesSource = "Столица Франции? [Париж]\n"
                                "Столица Италии? [Рим]\n"
                                "Без ответа\n"
                                "Столица Испании? [Мадрид]\n"
                                "Столица Испании? [Мадрид]\n";
// A chgk question spread over two lines. Its text is joined with a space, and its answer and
// accepted answer are added to it, as the first row's expected base shows.
const std::string chgkSource = "Вопрос 1:\nКто сказал\n\"мяу\"?\n\nОтвет:\nКот.\n\nЗачёт: Кошка.\n";

// One run of quizbase import: the files it finds in the folder, the shell command, and everything
// a script would see afterwards.
struct ImportRunCase
{
    const char *name;
    std::map<std::string, std::string> files; // written in the folder before the run
    std::string command;
    int exitCode;
    std::string out;
    // nullopt demands that no base.txt exists after the run, as after a dry run with no base or
    // after a refusal.
    std::optional<std::vector<std::string>> base; // readable; nullopt: no base.txt afterwards
    std::string err;                              // a part of standard error; "" for none
    // nullopt checks nothing about the history. Draw names the event the fixture already held, so
    // the run must have added none.
    std::optional<HistoryKind> lastEvent;         // the history's last event afterwards
};

// Lets gtest print a failing row by its name rather than by its fields.
std::ostream &operator<<(std::ostream &out, const ImportRunCase &row)
{
    return out << row.name;
}

// Runs the shell command in the folder, $Q standing for quizbase, and checks its exit status, its
// standard output and a part of its standard error ("" for none).
void expectRun(const ScratchFolder &folder, const std::string &command, int exitCode,
               const std::string &out, const std::string &err)
{
    // Runs through /bin/sh so a row may use pipes, &&, mkfifo or truncate. The cd makes every
    // relative name in the row point into the scratch folder.
    const ProgramRun run =
        runProgram("/bin/sh", {"-c", "Q='" QUIZBASE_PATH "'; cd '" + folder.path().string() +
                                         "' && " + command});
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_EQ(run.out, out);
    // find("") matches any text, so an empty expected part must be tested as an empty standard
    // error, or it would check nothing.
    if (err.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
}

class QuizbaseImport : public testing::TestWithParam<ImportRunCase>
{
};

// Checks the base, the history's last event and, for an import, that the event names exactly the
// questions the base gained.
TEST_P(QuizbaseImport, AddsOnlyNewQuestionsAndSaysWhat)
{
    const ImportRunCase &row = GetParam();
    ScratchFolder folder("quizbase import");
    for (const auto &[name, bytes] : row.files)
        folder.write(name, bytes);
    // Read before the run so the lines the import added can be worked out; a missing base counts
    // as empty.
    const std::string before =
        fileExists(folder.file("base.txt")) ? readBytes(folder.file("base.txt")) : "";
    expectRun(folder, row.command, row.exitCode, row.out, row.err);
    if (row.base)
        EXPECT_EQ(readableBase(readBytes(folder.file("base.txt"))), *row.base);
    else
        EXPECT_FALSE(fileExists(folder.file("base.txt")));

    std::vector<HistoryEvent> events;
    // A missing history reads as no bytes, fails the header test, and leaves events empty.
    const std::string history = readBytes(folder.file("base.txt.history"));
    if (history.starts_with(historyFileHeader()))
        parseHistoryEvents(std::string_view(history).substr(historyFileHeader().size()),
                           [&](HistoryEvent &&event) { events.push_back(std::move(event)); });
    if (row.lastEvent) {
        // ASSERT ends the test here, so events.back() is never called on an empty list.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, *row.lastEvent);
    }
    // What the import added, and nothing else, is what its event names.
    if (row.lastEvent == HistoryKind::Import) {
        std::vector<std::string> added;
        for (const Line &line : events.back().questions)
            added.push_back(utf8FromCp1251(readableForm(line)));
        const std::vector<std::string> after = *row.base;
        const std::vector<std::string> old = readableBase(before);
        // The added lines are taken as the new base minus the old base's length from the front. In
        // the second row the old base holds France, the new one France and Spain, and the event
        // must name Spain alone.
        EXPECT_EQ(added, std::vector<std::string>(after.begin() + std::ptrdiff_t(old.size()),
                                                  after.end()));
    }
}

// Single stored lines, each with its CRLF, from which the rows build their bases.
const std::string franceStored = storedLine(u"Столица Франции? [Париж]") + "\r\n";
const std::string italyStored = storedLine(u"Столица Италии? [Рим]") + "\r\n";
// A base into which two copies of an asked question were written back, and a new question.
const std::map<std::string, std::string> askedCopiesWrittenBack = {
    {"a.txt", "Столица Испании? [Мадрид]\n"},
    {"base.txt", franceStored + italyStored + italyStored},
    {"base.txt.history", historyWithDraw(u"Столица Италии? [Рим]")}};

// Twenty-two numbered questions: in the base, or in capitals without their question marks.
std::string numberedQuestions(bool stored)
{
    // The base form is "Вопрос номер N? [ответ]", and the source form is the same question in
    // capitals with no question mark. Once folded, each source line matches its base line without
    // being equal to it. There are 22 so that two go past the 20 that are named in full.
    std::string text;
    for (int i = 1; i <= 22; ++i) {
        const std::string number = std::to_string(i);
        // The digits are ASCII, so copying their chars one by one into char16_t gives the same
        // characters.
        text += stored ? storedLine(u"Вопрос номер " +
                                    std::u16string(number.begin(), number.end()) + u"? [ответ]") +
                             "\r\n"
                       : "ВОПРОС НОМЕР " + number + " [ответ]\n";
    }
    return text;
}

std::vector<std::string> numberedBase()
{
    // The readable base expected after importing numberedQuestions(false), which adds nothing.
    std::vector<std::string> lines;
    for (int i = 1; i <= 22; ++i)
        lines.push_back("Вопрос номер " + std::to_string(i) + "? [ответ]");
    return lines;
}

const std::string alikeSource = "СТОЛИЦА ФРАНЦИИ [г. Париж]\n"
                                "столица италии [Рим]\n"
                                "Столица Испании? [Мадрид]\n"
                                "Столица испании [Мадрид]\n";

// In the rows, a run with one or more problems exits 1 even when it adds questions, a clean run
// exits 0, and a refusal before anything is added exits 2 with empty standard output.
const ImportRunCase importRunCases[] = {
    {"new_base_from_two_formats_and_encodings",
     {{"a.txt", linesSource}, {"b.txt", inKoi8r(chgkSource)}},
     "$Q import base.txt a.txt b.txt",
     1,
     "a.txt: line 3: no answer\n"
     "added 4, already in the base 1, asked before 0, problems 1\n"
     "a.txt: format lines, encoding UTF-8\n"
     "b.txt: format chgk, encoding KOI8-R\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "Столица Италии? [Рим]",
                              "Столица Испании? [Мадрид]",
                              "Кто сказал \"мяу\"? [Кот.] Зачёт: Кошка."},
     "",
     HistoryKind::Import},
    {"in_the_base_and_asked_before_stay_out",
     {{"a.txt", linesSource},
      {"base.txt", franceStored},
      {"base.txt.history", historyWithDraw(u"Столица Италии? [Рим]")}},
     "$Q import base.txt a.txt",
     1,
     "a.txt: line 3: no answer\n"
     "added 1, already in the base 2, asked before 1, problems 1\n"
     "a.txt: format lines, encoding UTF-8\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "Столица Испании? [Мадрид]"},
     "",
     HistoryKind::Import},
    {"nothing_new_records_nothing",
     {{"a.txt", "Столица Франции? [Париж]\n"}, {"base.txt", franceStored}},
     "$Q import base.txt a.txt",
     0,
     "added 0, already in the base 1, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n",
     std::vector<std::string>{"Столица Франции? [Париж]"},
     "",
     std::nullopt},
    {"dry_run_changes_nothing",
     {{"a.txt", linesSource},
      {"base.txt", franceStored},
      {"base.txt.history", historyWithDraw(u"Столица Италии? [Рим]")}},
     "$Q import --dry-run base.txt a.txt",
     1,
     "a.txt: line 3: no answer\n"
     "added 1, already in the base 2, asked before 1, problems 1\n"
     "a.txt: format lines, encoding UTF-8\n"
     "dry run: the base is not changed\n",
     std::vector<std::string>{"Столица Франции? [Париж]"},
     "",
     HistoryKind::Draw},
    {"dry_run_makes_no_history",
     {{"a.txt", "Столица Испании? [Мадрид]\n"}, {"base.txt", franceStored}},
     "$Q import --dry-run base.txt a.txt && test ! -e base.txt.history && echo no history",
     0,
     "added 1, already in the base 0, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n"
     "dry run: the base is not changed\n"
     "no history\n",
     std::vector<std::string>{"Столица Франции? [Париж]"},
     "",
     std::nullopt},
    {"dry_run_makes_no_base",
     {{"a.txt", "Один? [1]\nОдин? [1]\n"}},
     "$Q import base.txt a.txt --dry-run",
     0,
     "added 1, already in the base 1, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n"
     "dry run: the base is not changed\n",
     std::nullopt,
     "",
     std::nullopt},
    {"alike_questions_stay_out_and_are_named_with_their_twins",
     {{"a.txt", alikeSource},
      {"base.txt", franceStored},
      {"base.txt.history", historyWithDraw(u"Столица Италии? [Рим]")}},
     "$Q import base.txt a.txt",
     0,
     "added 1, already in the base 2, asked before 1, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "Столица Испании? [Мадрид]"},
     "a.txt:1: like a question in the base: Столица Франции? [Париж]\n"
     "a.txt:2: like a question asked on 2026-12-01: Столица Италии? [Рим]\n"
     "a.txt:4: like a question of this import at a.txt:3: Столица Испании? [Мадрид]\n",
     HistoryKind::Import},
    {"a_dry_run_names_them_too",
     {{"a.txt", alikeSource}, {"base.txt", franceStored}},
     "$Q import --dry-run base.txt a.txt",
     0,
     "added 2, already in the base 2, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n"
     "dry run: the base is not changed\n",
     std::vector<std::string>{"Столица Франции? [Париж]"},
     "a.txt:1: like a question in the base: Столица Франции? [Париж]\n"
     "a.txt:4: like a question of this import at a.txt:3: Столица Испании? [Мадрид]\n",
     std::nullopt},
    {"allow_similar_adds_the_alike_but_never_the_equal",
     {{"a.txt", "СТОЛИЦА ФРАНЦИИ [г. Париж]\nСтолица Франции? [Париж]\n"},
      {"base.txt", franceStored}},
     "$Q import --allow-similar base.txt a.txt",
     0,
     "added 1, already in the base 1, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "СТОЛИЦА ФРАНЦИИ [г. Париж]"},
     "",
     HistoryKind::Import},
    {"twenty_alike_are_named_and_the_rest_counted",
     {{"a.txt", numberedQuestions(false)}, {"base.txt", numberedQuestions(true)}},
     "$Q import base.txt a.txt",
     0,
     "added 0, already in the base 22, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n",
     numberedBase(),
     "a.txt:20: like a question in the base: Вопрос номер 20? [ответ]\n"
     "and 2 more questions like others (--verbose lists them all)\n",
     std::nullopt},
    {"verbose_names_every_alike_question",
     {{"a.txt", numberedQuestions(false)}, {"base.txt", numberedQuestions(true)}},
     "$Q import --verbose base.txt a.txt 2>&1 | tail -n 4",
     0,
     "a.txt:21: like a question in the base: Вопрос номер 21? [ответ]\n"
     "a.txt:22: like a question in the base: Вопрос номер 22? [ответ]\n"
     "added 0, already in the base 22, asked before 0, problems 0\n"
     "a.txt: format lines, encoding UTF-8\n",
     numberedBase(),
     "",
     std::nullopt},
    {"format_and_encoding_given",
     {{"a.txt", inKoi8r("Вопрос 1: Что? [Это]\nОтвет: нет\n")}},
     "$Q import --format=lines --encoding koi8-r base.txt a.txt",
     1,
     "a.txt: line 2: no answer\n"
     "added 1, already in the base 0, asked before 0, problems 1\n"
     "a.txt: format lines, encoding KOI8-R\n",
     std::vector<std::string>{"Вопрос 1: Что? [Это]"},
     "",
     HistoryKind::Import},
    {"standard_input",
     {},
     "printf 'Q1,A1\\nQ2,A2\\n' | $Q import base.txt -",
     0,
     "added 2, already in the base 0, asked before 0, problems 0\n"
     "standard input: format csv, encoding UTF-8\n",
     std::vector<std::string>{"Q1 [A1]", "Q2 [A2]"},
     "",
     HistoryKind::Import},
    {"unreadable_file_adds_nothing_of_any",
     {{"a.txt", linesSource}},
     "$Q import base.txt a.txt missing.txt",
     2,
     "",
     std::nullopt,
     "cannot read \"missing.txt\"",
     std::nullopt},
    {"base_that_is_a_folder",
     {{"a.txt", linesSource}},
     "mkdir folder && $Q import folder a.txt",
     2,
     "",
     std::nullopt,
     "nothing added",
     std::nullopt},
    {"no_file_to_import",
     {},
     "$Q import base.txt",
     2,
     "",
     std::nullopt,
     "import needs a base and at least one file",
     std::nullopt},
    {"unknown_format",
     {{"a.txt", linesSource}},
     "$Q import --format xml base.txt a.txt",
     2,
     "",
     std::nullopt,
     "--format needs auto, lines, chgk, 4s, csv or gift",
     std::nullopt},
    {"unknown_encoding",
     {{"a.txt", linesSource}},
     "$Q import --encoding latin1 base.txt a.txt",
     2,
     "",
     std::nullopt,
     "--encoding needs auto",
     std::nullopt},
    {"no_output_option",
     {{"a.txt", linesSource}},
     "$Q import a.txt -o base.txt",
     2,
     "",
     std::nullopt,
     "unknown option \"-o\" for import",
     std::nullopt},
    // What is no file of text is refused before a byte is read: a FIFO nobody writes held the
    // command for ever, /dev/zero grew it until the system ended it.
    {"fifo_is_refused_before_it_is_read",
     {{"a.txt", linesSource}},
     "mkfifo f.txt && $Q import base.txt a.txt f.txt",
     2,
     "",
     std::nullopt,
     "cannot read \"f.txt\": not a regular file (a FIFO)",
     std::nullopt},
    {"device_is_refused_before_it_is_read",
     {},
     "$Q import base.txt /dev/zero",
     2,
     "",
     std::nullopt,
     "cannot read \"/dev/zero\": not a regular file (a device)",
     std::nullopt},
    // A sparse file costs no disk: refused by the size it says, before it is read.
    {"source_larger_than_a_source_may_take_is_refused_with_its_size",
     {},
     "truncate -s " + std::to_string(largestSource() + 1) + " big.txt && $Q import base.txt big.txt",
     2,
     "",
     std::nullopt,
     "cannot read \"big.txt\": " + megabytes(largestSource() + 1) + ", more than the " +
         megabytes(largestSource()) + " a source may take here",
     std::nullopt},
    // Copies of an asked question written back into the base (by an editor, a backup put back)
    // leave it with the import's transaction, which says how many.
    {"asked_copies_written_back_are_taken_out_and_counted",
     askedCopiesWrittenBack,
     "$Q import base.txt a.txt",
     0,
     "added 1, already in the base 0, asked before 0, problems 0\n"
     "took out of the base 2 copies of questions asked before\n"
     "a.txt: format lines, encoding UTF-8\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "Столица Испании? [Мадрид]"},
     "",
     std::nullopt},
    {"dry_run_says_which_asked_copies_it_would_take_out",
     askedCopiesWrittenBack,
     "$Q import --dry-run base.txt a.txt",
     0,
     "added 1, already in the base 0, asked before 0, problems 0\n"
     "would take out of the base 2 copies of questions asked before\n"
     "a.txt: format lines, encoding UTF-8\n"
     "dry run: the base is not changed\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "Столица Италии? [Рим]",
                              "Столица Италии? [Рим]"},
     "",
     HistoryKind::Draw},
    // A UTF-8 file with one stray byte is read as UTF-8, the byte a problem of its line.
    {"utf8_source_with_a_stray_byte",
     {{"a.txt", "Столица Франции? [Париж]\nБитый \xD0 байт? [Да]\nЦелый? [Да]\n"}},
     "$Q import base.txt a.txt",
     1,
     "a.txt: line 2: U+FFFD has no Windows-1251 form\n"
     "added 2, already in the base 0, asked before 0, problems 1\n"
     "a.txt: format lines, encoding UTF-8\n",
     std::vector<std::string>{"Столица Франции? [Париж]", "Целый? [Да]"},
     "",
     HistoryKind::Import},
};

// Each row becomes a test named after its name field.
INSTANTIATE_TEST_SUITE_P(Import, QuizbaseImport, testing::ValuesIn(importRunCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every command's input is refused as the import's is where it is no file of text; standard input
// may still be a pipe.
struct InputCase
{
    // A command other than import, and what it must do when its input is no file of text.
    const char *name;
    std::string command;
    int exitCode;
    std::string out;
    std::string err; // a part of it; "" for none
};

// Lets gtest print a failing row by its name.
std::ostream &operator<<(std::ostream &out, const InputCase &row)
{
    return out << row.name;
}

// The last row pipes encode into decode: a pipe on standard input is read and gives the text back,
// while a FIFO named as a file is refused.
const InputCase inputCases[] = {
    {"encode_fifo", "mkfifo f && $Q encode f", 2, "",
     "cannot read \"f\": not a regular file (a FIFO)"},
    {"decode_device", "$Q decode /dev/zero", 2, "",
     "cannot read \"/dev/zero\": not a regular file (a device)"},
    {"check_folder", "mkdir d && $Q check d", 2, "",
     "cannot read \"d\": not a regular file (a folder)"},
    {"encode_from_a_pipe", "printf 'Да? [Нет]\\n' | $Q encode | $Q decode", 0, "Да? [Нет]\n", ""},
};

class QuizbaseInputs : public testing::TestWithParam<InputCase>
{
};

// The folder is empty and is used only as the working directory, so that mkfifo and mkdir create
// their entries there.
TEST_P(QuizbaseInputs, AreReadOnlyWhereTheyAreFilesOfText)
{
    const InputCase &row = GetParam();
    ScratchFolder folder("quizbase input");
    expectRun(folder, row.command, row.exitCode, row.out, row.err);
}

INSTANTIATE_TEST_SUITE_P(Inputs, QuizbaseInputs, testing::ValuesIn(inputCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
