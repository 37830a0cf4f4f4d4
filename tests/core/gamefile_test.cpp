// SPDX-License-Identifier: GPL-3.0-or-later
// The game file: its bytes, read back as written; files cut short, changed, or none of ours,
// refused and kept aside, never deleted; where it lives; and saves that fail part-way.

#include "game/gamefile.h"
#include "lines/checksum.h"
#include "lines/failures.h"
#include "support/iofaults.h"
#include "support/scratchfolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shared quiz key: every record in these tests carries it, and the store tests expect its file at
// the key followed by ".game" inside the store's folder.
const std::string key = "0123456789abcdef";

// Three questions, the game at question 2, a 60-second timer and two teams with one mark per
// question; its exact bytes are spelled out in IsTextWithAChecksumAtItsEnd, where a true mark is
// written '+' and a false one '.'.
GameRecord sampleRecord()
{
    return {key, 3,  "Пятничная викторина",
            2,   60, {{"Знатоки", {true, false, false}}, {"Кто мы", {true, true, false}}}};
}

struct RoundTripCase
{
    const char *name;
    GameRecord record;
};

// Lets gtest print a failing row by its name rather than by the bytes of its record.
std::ostream &operator<<(std::ostream &out, const RoundTripCase &row)
{
    return out << row.name;
}

// The rows cover the edges of a record: no teams at all, the current question equal to the count
// (2 of 2), an empty title, and zero questions with a team whose marks are empty. The refusal rows
// show that a current question past the count is refused, so current runs from 0 up to the count.
const RoundTripCase roundTripCases[] = {
    {"a_game_under_way", sampleRecord()},
    {"no_teams_yet_on_the_title_card", {key, 40, "Викторина 01.02.2026", 0, 60, {}}},
    {"at_the_last_question_with_a_timer_of_its_own",
     {key, 2, "Блиц", 2, 25, {{"А", {true, true}}, {"Б", {false, false}}, {"В", {false, true}}}}},
    {"an_empty_title", {key, 1, "", 1, 20, {{"Одна", {true}}}}},
    {"a_quiz_without_questions", {key, 0, "Пусто", 0, 60, {{"Команда", {}}}}},
};

class GameFileRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(GameFileRoundTrip, ReadsBackWhatWasWritten)
{
    const auto read = readGameFile(gameFileBytes(GetParam().record));
    // ASSERT stops the test before std::get<GameRecord> below could throw on a refusal; the
    // streamed reason is evaluated only when the check fails.
    ASSERT_TRUE(std::holds_alternative<GameRecord>(read)) << std::get<GameFileRefusal>(read).reason;
    EXPECT_EQ(std::get<GameRecord>(read), GetParam().record);
}

// gtest takes the row's name as the test-name suffix, so each name must be unique and made only of
// letters, digits and underscores, as the snake_case names are.
INSTANTIATE_TEST_SUITE_P(Game, GameFileRoundTrip, testing::ValuesIn(roundTripCases),
                         [](const testing::TestParamInfo<RoundTripCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(GameFile, IsTextWithAChecksumAtItsEnd)
{
    // The layout: a header line, then tab-separated fields in a fixed order (key, question count,
    // title, current question, timer), then one line per team with its marks string before its
    // name.
    const std::string body = "quizgen game 1\n"
                             "quiz\t0123456789abcdef\n"
                             "questions\t3\n"
                             "title\tПятничная викторина\n"
                             "current\t2\n"
                             "timer\t60\n"
                             "team\t+..\tЗнатоки\n"
                             "team\t++.\tКто мы\n";
    // The checksum is the 64-bit FNV-1a of the body alone, in hex; the end line that carries it is
    // not part of what it covers.
    EXPECT_EQ(gameFileBytes(sampleRecord()), body + "end\t" + hex64(fnv1a64(body)) + "\n");
}

TEST(GameFile, KeepsNamesAndTheTitleOnTheirLines)
{
    GameRecord record = sampleRecord();
    record.title = "Две\nстроки\tи таб";
    record.teams[0].name = "end\t0000\nteam\t+++\tВзлом";
    const auto read = readGameFile(gameFileBytes(record));
    ASSERT_TRUE(std::holds_alternative<GameRecord>(read));
    EXPECT_EQ(std::get<GameRecord>(read).title, "Две строки и таб");
    EXPECT_EQ(std::get<GameRecord>(read).teams.size(), 2u);
    EXPECT_EQ(std::get<GameRecord>(read).teams[0].name, "end 0000 team +++ Взлом");
}

// Returns the refusal's reason, or the marker "(read as a game)" when the bytes were accepted, so
// a test can check both outcomes with one string comparison.
std::string refusalOf(const std::string &bytes)
{
    const auto read = readGameFile(bytes);
    return std::holds_alternative<GameFileRefusal>(read) ? std::get<GameFileRefusal>(read).reason
                                                         : "(read as a game)";
}

// Every proper prefix, from the empty string up to the whole file less one byte, must be refused;
// the whole file itself is never tried here.
TEST(GameFile, CutShortAnywhereIsRefused)
{
    const std::string whole = gameFileBytes(sampleRecord());
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_NE(refusalOf(whole.substr(0, length)), "(read as a game)") << length;
}

TEST(GameFile, AnyByteChangedIsRefused)
{
    const std::string whole = gameFileBytes(sampleRecord());
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        // XOR with 0x04 flips one bit, so every byte really changes: '+' (0x2B) becomes '/' (0x2F)
        // and a line break (0x0A) becomes 0x0E.
        changed[at] = char(changed[at] ^ 0x04);
        EXPECT_NE(refusalOf(changed), "(read as a game)") << at;
    }
}

// A record rewritten with its checksum made right: what only a foreign writer makes.
std::string withChecksum(const std::string &body)
{
    return body + "end\t" + hex64(fnv1a64(body)) + "\n";
}

struct RefusalCase
{
    const char *name;
    std::string bytes;
    std::string reason;
};

std::ostream &operator<<(std::ostream &out, const RefusalCase &row)
{
    return out << row.name;
}

const std::string head = "quizgen game 1\nquiz\t0123456789abcdef\nquestions\t2\ntitle\tT\n";

// Bytes without a valid trailer are refused as torn or changed, and that includes bytes after the
// end line or an end line without its line break. A right checksum with a header that is not a
// game header is refused as not ours, and a later version as written by another version. A right
// checksum with a bad field names the first bad line: current 3 of 2 questions and timer 0 are
// both refused, as are one mark for two questions, a mark other than '+' or '.', an empty name, an
// unknown line, fields out of order, a signed number and a 3-character key.
const RefusalCase refusalCases[] = {
    {"empty", "", "это не файл игры quizgen"},
    {"some_other_text", "Столица Франции? [Париж]\r\n", "это не файл игры quizgen"},
    {"a_base_history", "quizgen history 1\n", "это не файл игры quizgen"},
    {"a_later_version", withChecksum("quizgen game 2\n"), "файл записан другой версией quizgen"},
    {"torn_before_its_end", head + "current\t1\ntimer\t60\nteam\t+.\tА\n",
     "файл оборван или изменён"},
    {"torn_in_its_end_line", head + "current\t1\ntimer\t60\nend\t12", "файл оборван или изменён"},
    {"something_after_the_end", gameFileBytes(sampleRecord()) + "team\t+++\tЛишние\n",
     "файл оборван или изменён"},
    {"end_line_without_a_line_break",
     gameFileBytes(sampleRecord()).substr(0, gameFileBytes(sampleRecord()).size() - 1),
     "файл оборван или изменён"},
    {"current_past_the_last_question", withChecksum(head + "current\t3\ntimer\t60\n"),
     "строка 5 не читается"},
    {"a_timer_of_nought", withChecksum(head + "current\t1\ntimer\t0\n"), "строка 6 не читается"},
    {"marks_for_too_few_questions", withChecksum(head + "current\t1\ntimer\t60\nteam\t+\tА\n"),
     "строка 7 не читается"},
    {"a_mark_of_another_kind", withChecksum(head + "current\t1\ntimer\t60\nteam\t+x\tА\n"),
     "строка 7 не читается"},
    {"a_team_without_a_name", withChecksum(head + "current\t1\ntimer\t60\nteam\t+.\t\n"),
     "строка 7 не читается"},
    {"a_line_of_another_kind", withChecksum(head + "current\t1\ntimer\t60\nnote\tx\n"),
     "строка 7 не читается"},
    {"fields_out_of_order", withChecksum(head + "timer\t60\ncurrent\t1\n"), "строка 5 не читается"},
    {"a_number_with_a_sign", withChecksum(head + "current\t+1\ntimer\t60\n"),
     "строка 5 не читается"},
    {"a_short_key",
     withChecksum("quizgen game 1\nquiz\tabc\nquestions\t2\ntitle\tT\ncurrent\t1\ntimer\t60\n"),
     "строка 2 не читается"},
};

class GameFileRefusals : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(GameFileRefusals, SayWhy)
{
    EXPECT_EQ(refusalOf(GetParam().bytes), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Game, GameFileRefusals, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase> &info) {
                             return std::string(info.param.name);
                         });

// Sets an environment variable for a test's time, as it was afterwards.
class EnvironmentVariable
{
public:
    // Saves the old value before changing anything; a null value unsets the variable instead of
    // setting it to an empty string.
    EnvironmentVariable(const char *name, const char *value) : m_name(name)
    {
        // The value is copied into a string because the pointer getenv returns may be overwritten
        // by a later setenv.
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the old value, and an empty m_old unsets the variable again rather than leaving it
    // set to an empty string.
    ~EnvironmentVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char *m_name;
    // Empty when the variable was unset before, which is not the same as set to an empty string.
    std::optional<std::string> m_old;
};

TEST(GamesFolder, IsInTheUsersStateFolder)
{
    {
        // An absolute XDG_STATE_HOME is used as given, with quizgen/games appended; this block
        // runs under whatever HOME the process already has.
        const EnvironmentVariable state("XDG_STATE_HOME", "/somewhere/state");
        EXPECT_EQ(gamesFolder(), "/somewhere/state/quizgen/games");
    }
    // HOME stays set for the rest of the test; destructors run in reverse order, so each
    // XDG_STATE_HOME is restored before HOME.
    const EnvironmentVariable home("HOME", "/home/ведущий");
    {
        const EnvironmentVariable state("XDG_STATE_HOME", nullptr);
        EXPECT_EQ(gamesFolder(), "/home/ведущий/.local/state/quizgen/games");
    }
    {
        const EnvironmentVariable state("XDG_STATE_HOME", "relative/state");
        EXPECT_EQ(gamesFolder(), "/home/ведущий/.local/state/quizgen/games");
    }
    {
        const EnvironmentVariable state("XDG_STATE_HOME", "");
        EXPECT_EQ(gamesFolder(), "/home/ведущий/.local/state/quizgen/games");
    }
}

TEST(GameStore, MakesItsFoldersAndFindsTheGameItSaved)
{
    ScratchFolder scratch;
    // The folder does not exist yet: find must cope with that, and save must create every missing
    // folder on the way.
    const GameStore store(scratch.file("state/quizgen/games"));
    // A missing file is no refusal: there is no record and no message.
    EXPECT_FALSE(store.find(key, 3).record) << "no game yet";
    EXPECT_TRUE(store.find(key, 3).refusal.empty());
    store.save(sampleRecord());
    EXPECT_EQ(store.pathFor(key), scratch.file("state/quizgen/games/" + key + ".game"));
    EXPECT_EQ(readBytes(store.pathFor(key)), gameFileBytes(sampleRecord()));
    const GameStore::Found found = store.find(key, 3);
    ASSERT_TRUE(found.record);
    EXPECT_EQ(*found.record, sampleRecord());
    EXPECT_TRUE(found.refusal.empty());
    // The folders are the user's alone.
    struct stat info
    {
    };
    // Checks the parent "state/quizgen", a folder that save itself created, not just the games
    // folder.
    ASSERT_EQ(::stat(scratch.file("state/quizgen").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    GameRecord later = sampleRecord();
    later.current = 3;
    later.teams[1].right[2] = true;
    // A second save replaces the first in place: the record found afterwards is the later one.
    store.save(later);
    EXPECT_EQ(*store.find(key, 3).record, later);
}

// questionCount is what find is asked for; a whole, valid file written for another count or
// another key is refused all the same.
struct UnusableCase
{
    const char *name;
    std::string bytes;
    int questionCount;
    std::string reason;
};

std::ostream &operator<<(std::ostream &out, const UnusableCase &row)
{
    return out << row.name;
}

const UnusableCase unusableCases[] = {
    {"torn", gameFileBytes(sampleRecord()).substr(0, 60), 3, "файл оборван или изменён"},
    {"foreign", "PK\x03\x04 not ours", 3, "это не файл игры quizgen"},
    {"for_another_count_of_questions", gameFileBytes(sampleRecord()), 4,
     "он записан для другой викторины"},
    {"for_another_key", gameFileBytes({"fedcba9876543210", 3, "x", 0, 60, {}}), 3,
     "он записан для другой викторины"},
};

class UnusableGameFiles : public testing::TestWithParam<UnusableCase>
{
};

TEST_P(UnusableGameFiles, AreRefusedWithAMessageAndKeptAside)
{
    const UnusableCase &row = GetParam();
    ScratchFolder scratch;
    // The store works on the scratch folder itself, so the file kept aside is expected directly in
    // scratch.path().
    const GameStore store(scratch.path().string());
    scratch.write(key + ".game", row.bytes);
    const GameStore::Found found = store.find(key, row.questionCount);
    EXPECT_FALSE(found.record);
    // A refused file is moved, not deleted: it stays in the same folder as
    // key.game.kept-aside-<suffix>, its bytes unchanged, and the game's own name becomes free.
    ASSERT_FALSE(found.keptAside.empty());
    EXPECT_EQ(fs::path(found.keptAside).parent_path(), scratch.path());
    EXPECT_TRUE(
        fs::path(found.keptAside).filename().string().starts_with(key + ".game.kept-aside-"))
        << found.keptAside;
    EXPECT_EQ(readBytes(found.keptAside), row.bytes) << "kept as it was";
    EXPECT_FALSE(fileExists(store.pathFor(key)));
    // The message is built from the game path, the reason from the row and the kept-aside path, in
    // that order.
    EXPECT_EQ(found.refusal, "Игру из файла " + store.pathFor(key) +
                                 " продолжить нельзя: " + row.reason + ". Файл отложен как " +
                                 found.keptAside + ", игра начинается заново.");

    // The new game saves where the refused one was; the kept one stays.
    store.save(sampleRecord());
    EXPECT_EQ(readBytes(found.keptAside), row.bytes);
    // After the new save, exactly two entries remain: the file kept aside and the new game file.
    EXPECT_EQ(scratch.names().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Game, UnusableGameFiles, testing::ValuesIn(unusableCases),
                         [](const testing::TestParamInfo<UnusableCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(GameStore, KeepsEveryRefusedFileUnderANameOfItsOwn)
{
    ScratchFolder scratch;
    const GameStore store(scratch.path().string());
    std::vector<std::string> kept;
    // Each round writes new torn bytes under the game's name, and find moves them away, so every
    // round finds a fresh file to refuse.
    for (int i = 0; i < 3; ++i) {
        scratch.write(key + ".game", "torn " + std::to_string(i));
        kept.push_back(store.find(key, 3).keptAside);
    }
    // Within one second the names take a running number.
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_NE(kept[1], kept[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readBytes(kept[std::size_t(i)]), "torn " + std::to_string(i));
}

TEST(GameStore, AFolderInTheGamesPlaceIsKeptAsideToo)
{
    ScratchFolder scratch;
    const GameStore store(scratch.path().string());
    // A folder, with a file inside it, stands where the game file belongs; find refuses it as not
    // ours and moves the whole folder with its contents aside, after which a save can write there.
    fs::create_directory(store.pathFor(key));
    scratch.write(key + ".game/inside", "x");
    const GameStore::Found found = store.find(key, 3);
    EXPECT_FALSE(found.record);
    EXPECT_NE(found.refusal.find("это не файл игры quizgen"), std::string::npos) << found.refusal;
    EXPECT_EQ(readBytes(found.keptAside + "/inside"), "x");
    store.save(sampleRecord());
    EXPECT_TRUE(store.find(key, 3).record);
}

TEST(GameStore, AFileThatCannotBeKeptAsideStopsTheGameFromReplacingIt)
{
    ScratchFolder scratch;
    const GameStore store(scratch.path().string());
    scratch.write(key + ".game", "torn");
    setIoObserverForTesting([](const IoCall &call) {
        return call.step == IoStep::Rename ? IoAnswer::failing(EROFS) : IoAnswer(true);
    });
    std::string message;
    try {
        store.find(key, 3);
    } catch (const Exception &failure) {
        message = failure.what();
    }
    // The observer is global; it is cleared before the checks so later tests run without it.
    setIoObserverForTesting({});
    EXPECT_EQ(message,
              "Файл игры " + store.pathFor(key) + " не удалось отложить: Read-only file system");
    // A file that could not be kept aside stays where it was, with its bytes unchanged.
    EXPECT_EQ(readBytes(store.pathFor(key)), "torn");
}

// Every step of a save failed in turn, the disk filled after every byte: the game file holds the
// last whole record or the new one, never a mix, and the failure names the file and the reason.
TEST(GameStore, ASaveThatFailsPartWayLeavesTheLastWholeRecord)
{
    GameRecord before = sampleRecord();
    GameRecord after = sampleRecord();
    after.teams[0].right[1] = true;
    after.current = 3;
    const std::string newBytes = gameFileBytes(after);
    std::vector<IoFault> faults;
    for (int step = 0; step < 12; ++step)
        faults.push_back(IoFault::failStep(step));
    for (std::size_t bytes = 0; bytes < newBytes.size(); bytes += 7)
        faults.push_back(IoFault::diskRoom(bytes));
    int failures = 0;
    for (const IoFault &fault : faults) {
        ScratchFolder scratch;
        const GameStore store(scratch.path().string());
        store.save(before);
        const auto report = armIoFault(fault);
        std::string message;
        try {
            store.save(after);
        } catch (const Exception &failure) {
            message = failure.what();
        }
        disarmIoFault();
        const std::string onDisk = readBytes(store.pathFor(key));
        EXPECT_TRUE(onDisk == gameFileBytes(before) || onDisk == newBytes) << fault.name();
        // Whatever the fault, no temporary file is left beside the game file.
        EXPECT_EQ(scratch.names(), std::vector<std::string>{key + ".game"}) << fault.name();
        if (!message.empty()) {
            ++failures;
            // Only a save that threw must have left the old record; a save that returned may have
            // left either record.
            EXPECT_EQ(onDisk, gameFileBytes(before)) << fault.name();
            EXPECT_TRUE(message.starts_with("Не удалось сохранить игру в файл " +
                                            store.pathFor(key) + ": "))
                << message;
        }
    }
    // Proves that the faults actually reached the save: at least one of them must have made it
    // throw.
    EXPECT_GT(failures, 0);
}

TEST(GameStore, AFolderThatCannotBeMadeFailsTheSaveWithItsReason)
{
    ScratchFolder scratch;
    const GameStore store(scratch.file("state/quizgen/games"));
    setIoObserverForTesting([](const IoCall &call) {
        // Fails only the creation of folders, with EACCES; the save must report the errno text and
        // leave the scratch folder empty.
        return call.step == IoStep::MakeFolder ? IoAnswer::failing(EACCES) : IoAnswer(true);
    });
    std::string message;
    try {
        store.save(sampleRecord());
    } catch (const Exception &failure) {
        message = failure.what();
    }
    setIoObserverForTesting({});
    EXPECT_EQ(message,
              "Не удалось сохранить игру в файл " + store.pathFor(key) + ": Permission denied");
    EXPECT_TRUE(scratch.names().empty());
}

TEST(GameStore, WithoutAHomeFindsNothingAndSavesNothing)
{
    // An empty folder path: find reports no game, and save throws instead of writing anywhere.
    const GameStore store{std::string()};
    EXPECT_FALSE(store.find(key, 3).record);
    EXPECT_THROW(store.save(sampleRecord()), Exception);
}

// A save killed before its rename leaves its temporary file; the next save removes it.
TEST(GameStore, RemovesWhatASaveKilledPartWayLeft)
{
    ScratchFolder scratch;
    const GameStore store(scratch.path().string());
    // A leftover named "." followed by the key, ".game.quizgen-" and a suffix is removed by the
    // next save, so only the game file remains.
    scratch.write("." + key + ".game.quizgen-AbC123", "half a ga");
    store.save(sampleRecord());
    EXPECT_EQ(scratch.names(), std::vector<std::string>{key + ".game"});
}

} // namespace
