// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/basefile.h"
#include "files/history.h"
#include "files/quizfile.h"
#include "files/savefile.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "support/iofaults.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

mode_t permissionsOf(const std::string &path)
{
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The base as start-up reads it, under its lock, refusing what start-up refuses.
PaneText loadBase(const std::string &path)
{
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    return paneText(lines);
}

template <typename Failure, typename Action> std::string failureMessage(Action &&action)
{
    try {
        action();
    } catch (const Failure &failure) {
        return failure.what();
    }
    return "(no failure)";
}

TEST(BaseFile, ResolvesTheFixedNameInTheCurrentDirectory)
{
    ScratchFolder folder("база вопросов с пробелами");
    folder.enter();
    // The folder as the process has it, through any symbolic link on the way (/tmp is one on
    // some systems): the current directory keeps no link.
    EXPECT_EQ(resolveBaseFileName(), (fs::canonical(folder.path()) / "quorbase.txt").string());
}

TEST(BaseFile, ReadsTheBytesAsTheyAre)
{
    ScratchFolder folder("папка базы");
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
        bytes += char(byte);
    folder.write("quorbase.txt", bytes);
    // No byte is converted on the way in; LF (10) and the lone CR (13) end lines.
    EXPECT_EQ(loadBase(folder.file("quorbase.txt")),
              (PaneText{{bytes.substr(0, 9), bytes.substr(10, 2), bytes.substr(13)}, false}));
}

// Whatever cannot be read as a whole base is refused with the open failure, and left untouched.
TEST(BaseFile, RefusesWhatIsNoBase)
{
    struct Row
    {
        const char *name;
        std::function<void(const std::string &path)> make;
    };
    const Row rows[] = {
        {"missing", [](const std::string &) {}},
        {"directory", [](const std::string &path) { fs::create_directory(path); }},
        {"fifo", [](const std::string &path) { ::mkfifo(path.c_str(), 0644); }},
        {"no_read_permission_bit",
         [](const std::string &path) {
             std::ofstream(path, std::ios::binary) << "q\r\n";
             ::chmod(path.c_str(), 0200);
         }},
        {"holds_a_nul_byte",
         [](const std::string &path) {
             std::ofstream(path, std::ios::binary) << std::string("a\r\nb\0c\r\n", 8);
         }},
    };
    for (const Row &row : rows) {
        ScratchFolder folder;
        const std::string path = folder.file("quorbase.txt");
        row.make(path);
        const std::string before = fs::is_regular_file(path) ? readBytes(path) : "";
        EXPECT_EQ(failureMessage<EFOpenError>([&] { loadBase(path); }), "Cannot open file " + path)
            << row.name;
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(readBytes(path), before) << row.name;
        }
    }
}

// An open failure carries the system's reason where it has one.
TEST(BaseFile, AnOpenFailureCarriesTheSystemsReason)
{
    ScratchFolder folder;
    int error = 0;
    try {
        loadBase(folder.file("quorbase.txt"));
    } catch (const EFOpenError &failure) {
        error = failure.systemError();
    }
    EXPECT_EQ(error, ENOENT);
}

TEST(BaseFile, AReadThatFailsAfterOpeningIsNoOpenFailure)
{
    // Opens as a regular file, but reading its first byte fails.
    EXPECT_EQ(failureMessage<EReadError>([] { loadBase("/proc/self/mem"); }), "Stream read error");
    // The system's reason goes with it: the page at address 0 is mapped by no process.
    try {
        loadBase("/proc/self/mem");
    } catch (const EReadError &failure) {
        EXPECT_EQ(failure.systemError(), EIO);
    }
}

TEST(BaseFile, WriteBackKeepsTheFormatOfTheLinesLeft)
{
    struct Row
    {
        const char *name;
        std::string file;
        int draws; // lines removed from the front
        std::string expected;
    };
    const Row rows[] = {
        // A base that nothing changed is not written: its bytes stay as they are.
        {"nothing_drawn_lf", "a\nb\n", 0, "a\nb\n"},
        {"nothing_drawn_no_final_break", "a\rb", 0, "a\rb"},
        {"empty_stays_empty", "", 0, ""},
        {"first_drawn", "a\r\nb\r\nc", 1, "b\r\nc"},
        {"all_drawn", "a\r\nb\r\n", 2, ""},
        {"all_drawn_no_final_break", "a\r\nb", 2, ""},
    };
    for (const Row &row : rows) {
        ScratchFolder folder;
        const std::string path = folder.file("quorbase.txt");
        folder.write("quorbase.txt", row.file);
        MemoryLineList base;
        BaseFile file(base);
        file.load(path);
        file.change([&](LineList &lines) {
            for (int i = 0; i < row.draws; ++i)
                lines.remove(0);
        });
        EXPECT_EQ(readBytes(path), row.expected) << row.name;
        file.writeBack();
        EXPECT_EQ(readBytes(path), row.expected) << row.name;
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}))
            << row.name;
    }
}

TEST(SaveFile, ReplacesTheFileAndKeepsItsPermissionBits)
{
    ScratchFolder folder;
    const std::string path = folder.file("quiz.txt");
    folder.write("quiz.txt", "old content that is longer");
    ::chmod(path.c_str(), 0640);
    saveFile(path, "new");
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(permissionsOf(path), 0640u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quiz.txt"});
}

TEST(SaveFile, CreatesAMissingFile)
{
    ScratchFolder folder("Папка с пробелами");
    const std::string path = folder.file("викторина.txt");
    saveFile(path, "");
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(readBytes(path), "");
}

TEST(SaveFile, RefusesWhatMayNotBeWrittenAndLeavesItAsItWas)
{
    struct Row
    {
        const char *name;
        std::function<std::string(ScratchFolder &)> make; // returns the target
    };
    const Row rows[] = {
        {"folder_missing", [](ScratchFolder &f) { return f.file("gone/quiz.txt"); }},
        {"no_write_permission_bit",
         [](ScratchFolder &f) {
             f.write("quorbase.txt", "kept\r\n");
             ::chmod(f.file("quorbase.txt").c_str(), 0444);
             return f.file("quorbase.txt");
         }},
        {"a_directory_in_its_place",
         [](ScratchFolder &f) {
             fs::create_directory(f.file("quiz.txt"));
             return f.file("quiz.txt");
         }},
    };
    for (const Row &row : rows) {
        ScratchFolder folder;
        const std::string target = row.make(folder);
        const auto namesBefore = folder.names();
        const std::string before = fs::is_regular_file(target) ? readBytes(target) : "";
        EXPECT_EQ(failureMessage<EFCreateError>([&] { saveFile(target, "new"); }),
                  "Cannot create file " + target)
            << row.name;
        EXPECT_EQ(folder.names(), namesBefore) << row.name;
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(readBytes(target), before) << row.name;
        }
    }
}

TEST(SaveFile, WritesThroughASymbolicLinkAndLeavesItALink)
{
    ScratchFolder folder;
    fs::create_directory(folder.file("elsewhere"));
    folder.write("elsewhere/quorbase.txt", "old\r\n");
    fs::create_symlink(folder.file("elsewhere/quorbase.txt"), folder.file("quorbase.txt"));
    saveFile(folder.file("quorbase.txt"), "new\r\n");
    EXPECT_TRUE(fs::is_symlink(folder.file("quorbase.txt")));
    EXPECT_EQ(readBytes(folder.file("elsewhere/quorbase.txt")), "new\r\n");
}

// Whatever step fails, the target holds its old content or, where the step is one a save may do
// without (locking its own temporary file, flushing the folder after the rename), the new one;
// no temporary file is left. Every step is failed in turn, and the disk filled after every byte.
TEST(SaveFile, AFailurePartWayLeavesTheOldContent)
{
    const std::string oldContent = "old line 1\r\nold line 2\r\n";
    const std::string newContent = "new line 1\r\nnew line 2\r\nnew line 3\r\n";
    std::vector<IoFault> faults;
    for (std::size_t bytes = 0; bytes < newContent.size(); ++bytes)
        faults.push_back(IoFault::diskRoom(bytes));
    for (int step = 0;; ++step) {
        ScratchFolder folder;
        const std::string path = folder.file("quorbase.txt");
        folder.write("quorbase.txt", oldContent);
        const IoFault fault = IoFault::failStep(step);
        const auto report = armIoFault(fault);
        bool failed = false;
        try {
            saveFile(path, newContent);
        } catch (const Exception &) {
            failed = true;
        }
        disarmIoFault();
        if (!report->failed) {
            EXPECT_FALSE(failed) << fault.name();
            EXPECT_EQ(readBytes(path), newContent);
            EXPECT_GE(step, 6) << "a save creates, locks, writes, flushes, renames, flushes";
            break;
        }
        const bool canDoWithout =
            *report->failed == IoStep::Lock || *report->failed == IoStep::SyncFolder;
        EXPECT_EQ(failed, !canDoWithout) << fault.name();
        EXPECT_EQ(readBytes(path), canDoWithout ? newContent : oldContent) << fault.name();
        EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"}) << fault.name();
    }
    for (const IoFault &fault : faults) {
        ScratchFolder folder;
        const std::string path = folder.file("quorbase.txt");
        folder.write("quorbase.txt", oldContent);
        armIoFault(fault);
        int error = 0;
        try {
            saveFile(path, newContent);
        } catch (const EWriteError &failure) {
            error = failure.systemError();
        }
        disarmIoFault();
        EXPECT_EQ(error, ENOSPC) << fault.name();
        EXPECT_EQ(readBytes(path), oldContent) << fault.name();
        EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"}) << fault.name();
    }
}

// A folder that lets no file be made in it (a shared folder may let the user write the file
// only) fails the save with the system's reason, and the file stays as it was: a file rewritten
// where it is would be cut short by a kill, and another host could read it so.
TEST(SaveFile, AFolderThatRefusesNewFilesFailsTheSaveAndLeavesTheFile)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", "old [x]\r\n");
    setIoObserverForTesting([](const IoCall &call) {
        return call.step == IoStep::Create ? IoAnswer::failing(EACCES) : IoAnswer(true);
    });
    int error = 0;
    try {
        saveFile(path, std::string("new [y]\r\n"));
    } catch (const EFCreateError &failure) {
        error = failure.systemError();
        EXPECT_EQ(std::string(failure.what()), "Cannot create file " + path);
    }
    setIoObserverForTesting({});
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(readBytes(path), "old [x]\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
}

// A temporary file whose writer is gone is removed by the next writer; one whose writer lives
// (it holds its lock) is left alone, and so is anything that only looks like one.
TEST(SaveFile, AbandonedTemporaryFilesAreRemovedLiveOnesKept)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", "q\r\n");
    folder.write(".quorbase.txt.quizgen-AbC123", "abandoned");
    folder.write(".quorbase.txt.backup", "the user's own");
    folder.write(".quorbase.txt.quizgen-live01", "live");
    folder.write(".other.txt.quizgen-AbC123", "another file's");
    const int live =
        ::open(folder.file(".quorbase.txt.quizgen-live01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    lockNewFile(live);
    EXPECT_EQ(removeAbandonedFiles(path), 1);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{".other.txt.quizgen-AbC123", ".quorbase.txt.backup",
                                        ".quorbase.txt.quizgen-live01", "quorbase.txt"}));
    ::close(live);
    EXPECT_EQ(removeAbandonedFiles(path), 1);
}

// A failed save whose temporary file cannot be removed either (the removal fails as the write
// did) leaves it for the next writer: its lock died with the save, so the next save's cleaner
// takes it for abandoned.
TEST(SaveFile, ATemporaryFileThatCannotBeRemovedGoesWithTheNextSave)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", "old\r\n");
    std::vector<IoStep> steps;
    setIoObserverForTesting([&](const IoCall &call) {
        steps.push_back(call.step);
        return call.step != IoStep::Write && call.step != IoStep::Remove;
    });
    EXPECT_THROW(saveFile(path, "new\r\n"), EWriteError);
    setIoObserverForTesting({});
    EXPECT_NE(std::find(steps.begin(), steps.end(), IoStep::Remove), steps.end());
    EXPECT_EQ(folder.names().size(), 2u);
    EXPECT_EQ(readBytes(path), "old\r\n");
    saveFile(path, "newer\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
    EXPECT_EQ(readBytes(path), "newer\r\n");
}

// A window killed while it saved the quiz leaves its temporary file beside the quiz file, where
// no transaction looks: the next save of that quiz takes it away.
TEST(QuizFile, ATemporaryFileASaveKilledPartWayLeftGoesWithTheNextSave)
{
    ScratchFolder folder;
    const std::string target = folder.file("quiz.txt");
    MemoryLineList quiz;
    quiz.load(std::string("first [a]\r\nsecond [b]\r\n"));
    int status = 0;
    ASSERT_TRUE(killedAtFirstWrite([&] { saveQuiz(quiz, target); }, status));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(folder.names().size(), 1u) << "the kill left no temporary file";
    EXPECT_TRUE(folder.names().front().starts_with(".quiz.txt.quizgen-"));

    saveQuiz(quiz, target);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quiz.txt"});
    EXPECT_EQ(readBytes(target), "first [a]\r\nsecond [b]\r\n");
}

TEST(QuizFile, AppendsTxtInEveryCase)
{
    EXPECT_EQ(quizTargetName("/home/q/quiz"), "/home/q/quiz.txt");
    EXPECT_EQ(quizTargetName("/home/q/quiz.txt"), "/home/q/quiz.txt.txt");
    EXPECT_EQ(quizTargetName("/home/q/quiz.doc"), "/home/q/quiz.doc.txt");
}

// Every way of naming the base is the base, so that the quiz is never saved over it.
TEST(QuizFile, KnowsTheBaseByAnyName)
{
    ScratchFolder folder;
    folder.enter();
    folder.write("quorbase.txt", "q\r\n");
    folder.write("quiz.txt", "q\r\n");
    fs::create_directory(folder.path() / "sub");
    fs::create_symlink("quorbase.txt", folder.path() / "link.txt");
    fs::create_hard_link(folder.path() / "quorbase.txt", folder.path() / "hard.txt");
    const std::string base = folder.file("quorbase.txt");
    struct Row
    {
        std::string target;
        bool isBase;
    };
    const Row rows[] = {
        {base, true},
        {"quorbase.txt", true},
        {folder.file("sub/../quorbase.txt"), true},
        {folder.file("link.txt"), true},
        {folder.file("hard.txt"), true},
        {folder.file("quiz.txt"), false},
        {folder.file("new.txt"), false},
        {folder.file("sub/quorbase.txt"), false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(isBaseFile(row.target, base), row.isBase) << row.target;
    // A base deleted meanwhile is still known by its path.
    fs::remove(base);
    EXPECT_TRUE(isBaseFile(base, base));
    EXPECT_FALSE(isBaseFile(folder.file("quiz.txt"), base));
    EXPECT_FALSE(isBaseFile(folder.file("quiz.txt"), ""));
}

} // namespace
