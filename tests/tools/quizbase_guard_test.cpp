// SPDX-License-Identifier: GPL-3.0-or-later
// What quizbase refuses to write, run as a host runs it: a base never goes where a readable text
// or a history stands (import, encode -o), and a readable output never over a base or a history
// (decode -o, check -o), whatever --force says; each refusal says what stands there, exits 1 and
// leaves every file as it was. And the bases import makes are taken for bases.

#include "basekind/basekind.h"
#include "files/history.h"
#include "quiz/foldtext.h"
#include "runquizbase.h"
#include "support/scratchfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

std::string storedText(const std::vector<std::u16string> &readable)
{
    std::string text;
    for (const std::u16string &line : readable)
        text += storedForm(cp1251(line)) + "\r\n";
    return text;
}

const std::string storedBase = storedText({u"Столица Франции? [Париж]", u"Столица Италии? [Рим]"});
const std::string readableList = cp1251(u"Столица Франции? [Париж]\r\n"
                                        u"Столица Италии? [Рим]\r\n"
                                        u"Столица Испании? [Мадрид]\r\n");
const std::string history = std::string(historyFileHeader());
const std::string source = "Столица Германии? [Берлин]\n";

struct GuardCase
{
    const char *name;
    std::map<std::string, std::string> files; // written in the folder before the run
    std::string command;                      // $Q is quizbase
    int exitCode;
    std::string err; // a part of standard error
};

std::ostream &operator<<(std::ostream &out, const GuardCase &row)
{
    return out << row.name;
}

class QuizbaseGuard : public testing::TestWithParam<GuardCase>
{
};

TEST_P(QuizbaseGuard, RefusesAndLeavesEveryFileAsItWas)
{
    const GuardCase &row = GetParam();
    ScratchFolder folder("quizbase guard");
    for (const auto &[name, bytes] : row.files)
        folder.write(name, bytes);
    folder.write("source.txt", source);
    const std::vector<std::string> before = folder.names();
    const ProgramRun run =
        runProgram("/bin/sh", {"-c", "Q='" QUIZBASE_PATH "'; cd '" + folder.path().string() +
                                         "' && " + row.command});
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
    EXPECT_EQ(folder.names(), before);
    for (const auto &[name, bytes] : row.files)
        EXPECT_EQ(readBytes(folder.file(name)), bytes) << name;
}

const GuardCase guardCases[] = {
    // "quizbase import questions.txt more.txt": the list named as the base.
    {"import_into_a_readable_list",
     {{"questions.txt", readableList}},
     "$Q import questions.txt source.txt",
     1,
     "quizbase: \"questions.txt\" is a saved quiz (Windows-1251), not a question base: nothing "
     "added; to make a base of its questions: quizbase import NEW_BASE questions.txt"},
    {"import_into_a_utf8_list",
     {{"questions.txt", "Capital of France? [Paris]\nLongest river? [Nile]\n"}},
     "$Q import questions.txt source.txt",
     1,
     "\"questions.txt\" is readable text (UTF-8), not a question base: nothing added"},
    {"import_into_a_history",
     {{"base.txt", storedBase}, {"base.txt.history", history}},
     "$Q import base.txt.history source.txt",
     1,
     "\"base.txt.history\" is a base's history, not a question base: nothing added"},
    {"import_dry_run_into_a_readable_list",
     {{"questions.txt", readableList}},
     "$Q import --dry-run questions.txt source.txt",
     1,
     "not a question base: nothing added"},
    {"encode_over_a_readable_list_even_with_force",
     {{"questions.txt", readableList}},
     "$Q encode source.txt -o questions.txt --force",
     1,
     "\"questions.txt\" is a saved quiz (Windows-1251), not a question base: nothing written"},
    {"encode_over_a_history_even_with_force",
     {{"base.txt.history", history}},
     "$Q encode source.txt -o base.txt.history --force",
     1,
     "\"base.txt.history\" is a base's history, not a question base: nothing written"},
    {"decode_over_a_base_even_with_force",
     {{"base.txt", storedBase}, {"other.txt", storedBase}},
     "$Q decode other.txt -o base.txt --force",
     1,
     "\"base.txt\" is a question base: nothing written; choose another name"},
    {"decode_over_a_history_even_with_force",
     {{"base.txt", storedBase}, {"base.txt.history", history}},
     "$Q decode base.txt -o base.txt.history --force",
     1,
     "\"base.txt.history\" is a base's history: nothing written"},
    {"decode_beside_a_history_without_its_base",
     {{"base.txt", storedBase}, {"gone.txt.history", history}},
     "$Q decode base.txt -o gone.txt",
     1,
     "\"gone.txt\" is a question base: nothing written"},
};

INSTANTIATE_TEST_SUITE_P(Files, QuizbaseGuard, testing::ValuesIn(guardCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What the guard lets through, so that it is no rule that refuses everything: a base replaced
// with --force, a decoded text replaced, an import into a base and into nothing.
TEST(QuizbaseGuardLetsThrough, BasesAndReadableOutputs)
{
    ScratchFolder folder("quizbase guard");
    folder.write("base.txt", storedBase);
    folder.write("source.txt", source);
    folder.write("decoded.txt", "old text\n");
    const auto run = [&](const std::string &command) {
        return runProgram("/bin/sh", {"-c", "Q='" QUIZBASE_PATH "'; cd '" + folder.path().string() +
                                                "' && " + command});
    };
    EXPECT_EQ(run("$Q import base.txt source.txt").exitCode, 0);
    EXPECT_EQ(run("$Q import new.txt source.txt").exitCode, 0);
    EXPECT_EQ(run("$Q encode source.txt -o base.txt --force").exitCode, 0);
    EXPECT_EQ(run("$Q decode base.txt -o decoded.txt --force").exitCode, 0);
    EXPECT_EQ(readBytes(folder.file("decoded.txt")), source);
}

// Every base quizbase import makes from the import's fixtures, of every format and encoding, is
// taken for a base: the guard never stops a host at the base the tool just made.
TEST(QuizbaseGuardFalseAlarms, NoneOnBasesImportMakes)
{
    int fixtures = 0;
    for (const auto &folder : std::filesystem::directory_iterator(IMPORT_FIXTURES)) {
        if (!folder.path().filename().string().starts_with("fuzz_import_"))
            continue;
        for (const auto &fixture : std::filesystem::directory_iterator(folder.path())) {
            ScratchFolder scratch("import fixture");
            const std::string base = scratch.file("quorbase.txt");
            const ProgramRun run = runQuizbase({"import", base, fixture.path().string()});
            ASSERT_LE(run.exitCode, 1) << fixture.path() << ": " << run.err;
            const FileLook look = lookOfFile(base);
            EXPECT_TRUE(look.kind == FileKind::StoredBase || look.kind == FileKind::Nothing)
                << fixture.path() << " made a base taken for kind " << int(look.kind);
            // Imported again, into the base it made, without a question.
            EXPECT_LE(runQuizbase({"import", base, fixture.path().string()}).exitCode, 1)
                << fixture.path();
            ++fixtures;
        }
    }
    EXPECT_GE(fixtures, 5);
}

// The sample base and the base made from its readable source.
TEST(QuizbaseGuardFalseAlarms, NoneOnTheSample)
{
    ScratchFolder scratch("sample base");
    const std::string base = scratch.file("quorbase.txt");
    ASSERT_EQ(runQuizbase({"import", base, SAMPLE_FOLDER "/questions.txt"}).exitCode, 0);
    EXPECT_EQ(lookOfFile(base).kind, FileKind::StoredBase);
    EXPECT_EQ(lookOfFile(SAMPLE_FOLDER "/quorbase.txt").kind, FileKind::StoredBase);
}

} // namespace
