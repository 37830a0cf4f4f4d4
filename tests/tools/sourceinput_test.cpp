// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase reads a source file through a mapping: a file cut short by another program while it
// is read would be a crash (SIGBUS); the command ends instead, saying so, before it has written
// anything.

#include "support/scratchfolder.h"
#include "tools/commandio.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(SourceInput, AFileCutShortWhileItIsReadEndsTheCommandSayingSo)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    ScratchFolder folder;
    const std::string path = folder.file("export.txt");
    const std::string bytes(std::size_t(1) << 20, 'x');
    folder.write("export.txt", bytes);
    {
        // Not cut short, it reads as the file.
        const std::unique_ptr<SourceInput> input = readSourceInput(path);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->bytes(), bytes);
    }
    EXPECT_EXIT(
        {
            const std::unique_ptr<SourceInput> input = readSourceInput(path);
            if (input == nullptr || ::truncate(path.c_str(), 0) != 0)
                std::_Exit(0);
            std::size_t sum = 0;
            for (const char c : input->bytes())
                sum += std::size_t(c);
            std::_Exit(int(sum % 2) + 10);
        },
        testing::ExitedWithCode(exitUsage),
        "quizbase: cannot read \".*export.txt\": it was cut short while it was read; nothing "
        "added");
}

} // namespace
