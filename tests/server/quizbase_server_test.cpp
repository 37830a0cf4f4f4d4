// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase on both kinds of base, run as a user runs it: draw from a file and from a server
// (all, what is left, nothing left, a quiz file), its refusals with nothing changed; copy from a
// file to a server and back with the same questions and events; a copy onto a base that is not
// empty refused; import and history on a URI; a URI whose first host is down.

#include "server/serverbase.h"
#include "servertest.h"
#include "support/runprogram.h"
#include "support/scratchfolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>

namespace {

using namespace servertest;

std::string uriHost(const std::string &folder)
{
    std::string encoded;
    for (const char c : folder)
        encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return encoded;
}

std::string uriOf(const ScratchDatabase &database, const std::string &user = "quizgen_test")
{
    return "postgresql://" + uriHost(clusterFolder()) + ":5432/" + database.name() +
           "?user=" + user;
}

ProgramRun quizbase(const std::vector<std::string> &args)
{
    return runProgram(QUIZBASE_PATH, args);
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Readable questions in UTF-8, as a host keeps them.
const std::vector<std::string> readableQuestions = {
    "Столица Франции? [Париж]",       "Самая длинная река? [Нил]",
    "Сколько будет 2+2? [4]",         "Автор «Войны и мира»? [Толстой]",
    "Химический символ золота? [Au]", "Год полёта Гагарина? [1961]"};

std::string questionsFile(const ScratchFolder &folder)
{
    std::string text;
    for (const std::string &line : readableQuestions)
        text += line + "\n";
    folder.write("questions.txt", text);
    return folder.file("questions.txt");
}

enum class Kind { File, Server };

class QuizbaseDraw : public testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        m_base = GetParam() == Kind::File ? m_folder.file("quorbase.txt") : uriOf(m_database);
        const ProgramRun imported = quizbase({"import", m_base, questionsFile(m_folder)});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        ASSERT_NE(imported.out.find("added 6,"), std::string::npos) << imported.out;
    }

    ScratchFolder m_folder{"quizbase draw"};
    ScratchDatabase m_database;
    std::string m_base;
};

TEST_P(QuizbaseDraw, PrintsTheQuestionsDrawnAndTakesThemOutForGood)
{
    const ProgramRun first = quizbase({"draw", "4", m_base});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const std::vector<std::string> drawn = linesOf(first.out);
    ASSERT_EQ(drawn.size(), 4u) << first.out;
    const std::set<std::string> known(readableQuestions.begin(), readableQuestions.end());
    for (const std::string &line : drawn)
        EXPECT_EQ(known.count(line), 1u) << "not a quiz line of the base: " << line;

    // Fewer left than wanted: what is left, said on standard error.
    const ProgramRun rest = quizbase({"draw", "10", m_base});
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    const std::vector<std::string> left = linesOf(rest.out);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_NE(rest.err.find("only 2"), std::string::npos) << rest.err;
    std::set<std::string> all(drawn.begin(), drawn.end());
    all.insert(left.begin(), left.end());
    EXPECT_EQ(all, known) << "a question drawn twice, or one never drawn";

    const ProgramRun none = quizbase({"draw", "1", m_base});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no questions"), std::string::npos) << none.err;

    // Both draws are in the history.
    const ProgramRun history = quizbase({"history", "--json", m_base});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    std::size_t draws = 0;
    for (std::size_t at = 0; (at = history.out.find("\"kind\": \"draw\"", at)) != std::string::npos;
         ++at)
        ++draws;
    EXPECT_EQ(draws, 2u) << history.out;
}

TEST_P(QuizbaseDraw, WritesAQuizFileAsTheWindowSavesOne)
{
    const ProgramRun run = quizbase({"draw", "-o", m_folder.file("round1"), "3", m_base});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string quiz = readBytes(m_folder.file("round1.txt"));
    // Windows-1251, one quiz line each: "Столица Франции? [Париж]" and the like.
    std::size_t lines = 0;
    for (const char c : quiz)
        lines += c == '\n';
    EXPECT_EQ(lines, 3u) << quiz;
    EXPECT_NE(quiz.find('['), std::string::npos);
    EXPECT_EQ(quizbase({"draw", "10", m_base}).err.find("only 3") != std::string::npos, true);
}

TEST_P(QuizbaseDraw, AQuizFileThatCannotBeWrittenGivesTheQuestionsBack)
{
    const ProgramRun run =
        quizbase({"draw", "-o", m_folder.file("no such folder/round1"), "3", m_base});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("went back into the base"), std::string::npos) << run.err;
    const ProgramRun all = quizbase({"draw", "10", m_base});
    EXPECT_EQ(linesOf(all.out).size(), 6u) << "the questions were lost to a quiz not written";
}

TEST_P(QuizbaseDraw, BadUsageIsRefusedBeforeTheBaseIsTouched)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{"draw", "0", m_base},
                                                 {"draw", "x", m_base},
                                                 {"draw", "3"},
                                                 {"draw", "3", m_base, "-o"},
                                                 {"draw", "--late", "3", m_base}}) {
        const ProgramRun run = quizbase(args);
        EXPECT_EQ(run.exitCode, 2) << args.size() << " " << run.err;
    }
    EXPECT_EQ(linesOf(quizbase({"draw", "10", m_base}).out).size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Quizbase, QuizbaseDraw, testing::Values(Kind::File, Kind::Server),
                         [](const auto &info) {
                             return std::string(info.param == Kind::File ? "file" : "server");
                         });

TEST(QuizbaseServer, ADrawThatCannotBeMadeExitsOneAndChangesNothing)
{
    ScratchDatabase database;
    ScratchFolder folder("refused draw");
    ASSERT_EQ(quizbase({"import", uriOf(database), questionsFile(folder)}).exitCode, 0);
    const std::string stranger = uniqueName("stranger");
    database.administrator().exec("CREATE ROLE " + stranger + " LOGIN");
    const ProgramRun refused = quizbase({"draw", "2", uriOf(database, stranger)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("no rights"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing drawn"), std::string::npos) << refused.err;

    const ProgramRun down = quizbase(
        {"draw", "2", "postgresql://127.0.0.1:" + std::to_string(closedPort()) + "/league"});
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_NE(down.err.find("nothing drawn"), std::string::npos) << down.err;

    ServerBase base;
    base.open(database.conninfo());
    EXPECT_EQ(base.count(), 6);
    EXPECT_EQ(base.history().size(), 1u);
    database.administrator().exec("DROP OWNED BY " + stranger);
    database.administrator().exec("DROP ROLE " + stranger);
}

TEST(QuizbaseServer, AURIWhoseFirstHostIsDownReachesTheNext)
{
    ScratchDatabase database;
    ScratchFolder folder("several hosts");
    const std::string uri = "postgresql://127.0.0.1:" + std::to_string(closedPort()) + "," +
                            uriHost(clusterFolder()) + ":5432/" + database.name() +
                            "?user=quizgen_test&target_session_attrs=read-write";
    const ProgramRun imported = quizbase({"import", uri, questionsFile(folder)});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const ProgramRun drawn = quizbase({"draw", "2", uri});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(linesOf(drawn.out).size(), 2u);
}

TEST(QuizbaseCopy, FromAFileToAServerAndBackKeepsTheQuestionsAndTheEvents)
{
    ScratchFolder folder("copy");
    const std::string file = folder.file("quorbase.txt");
    ASSERT_EQ(quizbase({"import", file, questionsFile(folder)}).exitCode, 0);
    ASSERT_EQ(quizbase({"draw", "2", file}).exitCode, 0);
    ASSERT_EQ(quizbase({"draw", "1", file}).exitCode, 0);
    const ProgramRun fileHistory = quizbase({"history", "--json", file});
    ASSERT_EQ(fileHistory.exitCode, 0);

    ScratchDatabase database;
    const ProgramRun there = quizbase({"copy", file, uriOf(database)});
    ASSERT_EQ(there.exitCode, 0) << there.err;
    EXPECT_NE(there.out.find("copied 3 questions and 3 events"), std::string::npos) << there.out;
    const ProgramRun serverHistory = quizbase({"history", "--json", uriOf(database)});
    ASSERT_EQ(serverHistory.exitCode, 0) << serverHistory.err;
    EXPECT_EQ(serverHistory.out, fileHistory.out) << "the events, their ids and times";

    ScratchFolder back("copy back");
    const std::string backFile = back.file("quorbase.txt");
    const ProgramRun home = quizbase({"copy", uriOf(database), backFile});
    ASSERT_EQ(home.exitCode, 0) << home.err;
    EXPECT_EQ(readBytes(backFile), readBytes(file)) << "the base file, byte for byte";
    EXPECT_EQ(quizbase({"history", "--json", backFile}).out, fileHistory.out);
    EXPECT_EQ(quizbase({"decode", uriOf(database)}).out, quizbase({"decode", file}).out);

    // What was drawn before the copy stays drawn on the server.
    const ProgramRun again = quizbase({"import", uriOf(database), questionsFile(folder)});
    EXPECT_NE(again.out.find("added 0, already in the base 3, asked before 3"), std::string::npos)
        << again.out;
}

TEST(QuizbaseCopy, OntoABaseThatIsNotEmptyIsRefusedAndWritesNothing)
{
    ScratchFolder folder("copy refused");
    const std::string file = folder.file("quorbase.txt");
    ASSERT_EQ(quizbase({"import", file, questionsFile(folder)}).exitCode, 0);
    ScratchDatabase database;
    ServerBase server;
    server.open(database.conninfo());
    server.importQuestions({"other [x]"});

    const ProgramRun toServer = quizbase({"copy", file, uriOf(database)});
    EXPECT_EQ(toServer.exitCode, 1);
    EXPECT_NE(toServer.err.find("nothing copied"), std::string::npos) << toServer.err;
    EXPECT_EQ(server.count(), 1);
    EXPECT_EQ(server.history().size(), 1u);

    const std::string before = readBytes(file);
    const std::string historyBefore = readBytes(file + ".history");
    const ProgramRun toFile = quizbase({"copy", uriOf(database), file});
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_NE(toFile.err.find("nothing copied"), std::string::npos) << toFile.err;
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(readBytes(file + ".history"), historyBefore);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"questions.txt", "quorbase.txt", "quorbase.txt.history"}))
        << "a temporary file left behind";
}

} // namespace
