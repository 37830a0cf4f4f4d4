// SPDX-License-Identifier: GPL-3.0-or-later
// A failure worded with the system's reason: in Russian for the window, in English for quizbase
// and the command line, after the fixed text; the base's failure names the file that failed.
#include "files/basefile.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "support/iofaults.h"
#include "support/scratchfolder.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// One errno value with the wording expected in each language; name labels the test instance.
struct ReasonCase
{
    const char *name;
    int error;
    const char *russian;
    const char *english;
};

// Printing only the name makes a failing row show its label rather than its raw fields.
std::ostream &operator<<(std::ostream &out, const ReasonCase &row)
{
    return out << row.name;
}

class SystemReason : public testing::TestWithParam<ReasonCase>
{
};

TEST_P(SystemReason, IsWordedInTheReadersLanguage)
{
    const ReasonCase &row = GetParam();
    EXPECT_EQ(systemErrorText(row.error, Language::Russian), row.russian);
    EXPECT_EQ(systemErrorText(row.error, Language::English), row.english);
}

// Row "none" shows that errno 0 gives an empty reason in both languages.
const ReasonCase reasonCases[] = {
    {"no_space", ENOSPC, "нет места на диске", "No space left on device"},
    {"quota", EDQUOT, "превышена дисковая квота", "Disk quota exceeded"},
    {"read_only_file_system", EROFS, "файловая система только для чтения", "Read-only file system"},
    {"permission", EACCES, "нет прав доступа", "Permission denied"},
    {"no_such_file", ENOENT, "нет такого файла или папки", "No such file or directory"},
    {"not_a_folder", ENOTDIR, "часть пути — не папка", "Not a directory"},
    {"a_folder", EISDIR, "это папка", "Is a directory"},
    {"input_output", EIO, "ошибка ввода-вывода", "Input/output error"},
    {"stale_handle", ESTALE, "файл заменён или удалён на сервере (устаревший дескриптор)",
     "Stale file handle"},
    {"too_many_open_files", EMFILE, "программа открыла слишком много файлов",
     "Too many open files"},
    {"file_too_large", EFBIG, "файл слишком велик", "File too large"},
    {"name_too_long", ENAMETOOLONG, "слишком длинное имя файла", "File name too long"},
    {"no_locks", ENOLCK, "нет свободных блокировок", "No locks available"},
    {"out_of_memory", ENOMEM, "недостаточно памяти", "Cannot allocate memory"},
    {"busy", EBUSY, "устройство или файл заняты", "Device or resource busy"},
    // One the table lacks is named by its number, never in English.
    {"unknown", 133, "системная ошибка 133", "Memory page has hardware error"},
    {"none", 0, "", ""},
};

// The lambda names each instance after its row, so every name must stay letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Errors, SystemReason, testing::ValuesIn(reasonCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FailureWords, TheFixedTextComesFirstAndTheReasonAfterIt)
{
    // The fixed text stays English even when Russian is asked; only the reason after ": " follows
    // the language.
    EXPECT_EQ(EFCreateError("/q/quiz.txt", ENOSPC).messageWithReason(Language::Russian),
              "Cannot create file /q/quiz.txt: нет места на диске");
    EXPECT_EQ(EWriteError(EIO).messageWithReason(Language::English),
              "Stream write error: Input/output error");
    // Given no errno, the message carries no reason and no colon.
    EXPECT_EQ(EFOpenError("/q/base.txt").messageWithReason(Language::Russian),
              "Cannot open file /q/base.txt");
    // Without the system's words, Russian says what failed; English keeps the message.
    EXPECT_EQ(failureReason(EWriteError(), Language::Russian), "запись прервана");
    EXPECT_EQ(failureReason(EWriteError(), Language::English), "Stream write error");
}

TEST(FailureWords, ABaseNotWrittenNamesTheFileThatFailed)
{
    // The second argument is the file that failed: when it is the base itself, what() speaks of
    // the base; with the .history file, of the question history.
    const EBaseNotWritten base("/q/base.txt", "/q/base.txt", EFCreateError("/q/base.txt", EROFS));
    EXPECT_STREQ(base.what(), "Не удалось записать базу /q/base.txt: файловая система только для "
                              "чтения. Ничего не изменилось: ни викторина, ни база.");
    const EBaseNotWritten history("/q/base.txt", "/q/base.txt.history", EWriteError(EACCES));
    EXPECT_STREQ(history.what(), "Не удалось записать историю вопросов /q/base.txt.history: нет "
                                 "прав доступа. Ничего не изменилось: ни викторина, ни база.");
    EXPECT_EQ(history.failedFile(), "/q/base.txt.history");
    // reason() gives the system's words alone, without the fixed text or the file.
    EXPECT_EQ(history.reason(Language::English), "Permission denied");
}

// A draw whose history cannot be written is refused by the history's name, one whose base cannot
// be by the base's: each step of the transaction fails once, on a full disk.
TEST(FailureWords, ADrawNamesTheFileItCouldNotWrite)
{
    // One pass fails the history write, the other a write to any file not ending in .history,
    // which includes a temporary file beside the base.
    for (const char *failing : {".history", "quorbase.txt"}) {
        SCOPED_TRACE(failing);
        ScratchFolder folder("failure words");
        folder.write("quorbase.txt", "first\r\nsecond\r\n");
        const std::string base = folder.file("quorbase.txt");
        MemoryLineList lines;
        BaseFile file(lines);
        file.load(base);
        bool failed = false;
        // The observer sees each I/O step; returning true lets the step run, IoAnswer::failing
        // makes it fail with the given errno.
        setIoObserverForTesting([&](const IoCall &call) -> IoAnswer {
            const std::string name = fileOf(call);
            const bool onHistory = name.ends_with(".history");
            const bool wanted = std::string_view(failing) == ".history" ? onHistory : !onHistory;
            if (call.step != IoStep::Write || failed || !wanted)
                return true;
            // Setting failed first means only the first matching write fails, so a later cleanup
            // or retry write runs normally.
            failed = true;
            return IoAnswer::failing(ENOSPC);
        });
        try {
            // The edit removes the first line, as a draw would, and must be refused with
            // EBaseNotWritten.
            file.change([](LineList &edited) { edited.remove(0); });
            ADD_FAILURE() << "the draw was written";
        } catch (const EBaseNotWritten &refused) {
            const std::string named =
                std::string_view(failing) == ".history"
                    ? "Не удалось записать историю вопросов " + base + ".history"
                    : "Не удалось записать базу " + base;
            EXPECT_EQ(refused.what(), named + ": нет места на диске. Ничего не изменилось: ни "
                                              "викторина, ни база.");
            EXPECT_EQ(refused.reason(Language::English), "No space left on device");
        }
        // Cleared inside the loop because the observer captures this pass's locals by reference
        // and must not outlive them.
        setIoObserverForTesting({});
        // Proves the fault really struck a write, so the refusal was not for another reason.
        EXPECT_TRUE(failed);
        // Whichever step failed, the base keeps its old bytes exactly.
        EXPECT_EQ(readBytes(base), "first\r\nsecond\r\n");
    }
}

} // namespace
