// SPDX-License-Identifier: GPL-3.0-or-later
// quizgen's command line, run as a user runs the built program, with a display and without one:
// help and version answer in the terminal; a bad argument gets one line that names it, and exit
// code 2.
#include "support/runprogram.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct CommandLineCase
{
    const char *name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;      // the whole of standard output, or its start for help
    std::string err = {}; // the whole of standard error
};

std::ostream &operator<<(std::ostream &out, const CommandLineCase &row)
{
    return out << row.name;
}

// Each row runs with the offscreen display and with none at all, where Qt could not start.
class QuizgenCommandLine : public testing::TestWithParam<std::tuple<CommandLineCase, bool>>
{
};

const std::string usage = "Usage: quizgen [options] [PATH]\n";
const std::string version = "quizgen " QUIZGEN_VERSION "\n";

TEST_P(QuizgenCommandLine, AnswersInTheTerminal)
{
    const auto &[row, display] = GetParam();
    // A runtime folder of its own keeps Qt's warning about a missing one off standard error.
    ScratchFolder runtime("quizgen runtime");
    ::chmod(runtime.path().c_str(), 0700);
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + runtime.path().string(),
                                         "XDG_RUNTIME_DIR=" + runtime.path().string()};
    if (display)
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    // A sanitized build keeps its settings (the leaks Qt is known for are suppressed there).
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }

    const ProgramRun run = runProgram(QUIZGEN_PATH, row.args, {}, environment);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    if (row.out == usage) {
        EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--ask-for-base"), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(run.out, row.out);
    }
    EXPECT_EQ(run.err, row.err);
}

const CommandLineCase commandLineCases[] = {
    {"help", {"--help"}, 0, usage},
    {"help_short", {"-h"}, 0, usage},
    {"help_before_a_bad_option", {"--frob", "--help"}, 0, usage},
    {"version", {"--version"}, 0, version},
    {"version_short", {"-v"}, 0, version},
    {"version_with_a_path", {"base.txt", "--version"}, 0, version},
    {"unknown_option", {"--frob"}, 2, "", "quizgen: unknown option --frob\n"},
    {"unknown_short_option", {"-x"}, 2, "", "quizgen: unknown option -x\n"},
    // Qt takes its own options first; the word reported is the program's.
    {"unknown_option_after_qt_options",
     {"-platform", "offscreen", "--frob"},
     2,
     "",
     "quizgen: unknown option --frob\n"},
    {"unknown_option_after_qt_options_with_values",
     {"-style", "fusion", "--stylesheet=none.qss", "-reverse", "--frob"},
     2,
     "",
     "quizgen: unknown option --frob\n"},
    {"option_given_a_value",
     {"--ask-for-base=yes"},
     2,
     "",
     "quizgen: option --ask-for-base=yes takes no value\n"},
    {"two_paths",
     {"friday.txt", "saturday.txt"},
     2,
     "",
     "quizgen: one base at a time: saturday.txt is one PATH too many\n"},
    {"empty_path", {""}, 2, "", "quizgen: the PATH given is empty\n"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, QuizgenCommandLine,
                         testing::Combine(testing::ValuesIn(commandLineCases), testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_with_display"
                                                             : "_without_display");
                         });

} // namespace
