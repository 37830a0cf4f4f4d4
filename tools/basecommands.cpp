// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/basecommands.h"

#include "basekind/fileguard.h"
#include "bases/basename.h"
#include "bases/questionbase.h"
#include "files/quizfile.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "server/serverfailure.h"
#include "tools/commandio.h"
#include "tools/historytext.h"

#include <charconv>
#include <optional>
#include <string>

namespace {

// Joins the failure's message with its system reason in parentheses; where the system reason is
// empty, only the message is used.
std::string reasonOf(const Exception &failure)
{
    const std::string reason = failure.systemReason();
    return std::string(failure.what()) + (reason.empty() ? "" : " (" + reason + ")");
}

// Filled only by parseDrawArguments, so count is always 1 or more; output is set only when -o or
// --output was given.
struct DrawArguments
{
    int count = 0;
    std::string base;
    std::optional<std::string> output;
};

// args[0] is the word "draw", so scanning starts at 1. Options may stand before, between or after
// the two names, and a lone "-" counts as a name. Example: {"draw", "5", "-o", "q.txt", "b.txt"}
// gives count 5, base "b.txt" and output "q.txt".
DrawArguments parseDrawArguments(const std::vector<std::string_view> &args)
{
    DrawArguments parsed;
    std::vector<std::string_view> names;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            // An -o given as the last argument has no file name after it to take.
            if (i + 1 >= args.size())
                throw UsageError{std::string(args[i]) + " needs a quiz file"};
            parsed.output = std::string(args[++i]);
        } else if (args[i].starts_with("-") && args[i].size() > 1) {
            throw UsageError{"unknown option \"" + std::string(args[i]) + "\" for draw"};
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.size() != 2)
        throw UsageError{"draw needs a count and a base"};
    const std::string_view count = names[0];
    // from_chars must use up the whole text. "5x" stops at the x, so end falls short and the count
    // is refused. "0" parses but fails the check for 1 or more. Text too large for an int gives
    // result_out_of_range.
    const auto [end, error] =
        std::from_chars(count.data(), count.data() + count.size(), parsed.count);
    if (error != std::errc() || end != count.data() + count.size() || parsed.count < 1)
        throw UsageError{"draw needs a count of 1 or more, not \"" + std::string(count) + "\""};
    parsed.base = std::string(names[1]);
    return parsed;
}

// Puts a draw whose quiz could not be written back into the base: the questions are not lost
// to a quiz nobody has.
int giveBack(QuestionBase &base, const DrawnQuestions &drawn, const std::string &why)
{
    // Returns exitProblems whether or not the questions went back; only the message differs.
    try {
        base.returnDraw(drawn.eventId);
        printError(why + "; the questions drawn went back into the base");
    } catch (const Exception &failure) {
        printError(why + "; the questions drawn could not go back into the base: " +
                   reasonOf(failure) + " (quizbase history shows the draw)");
    }
    return exitProblems;
}

} // namespace

int drawCommand(const std::vector<std::string_view> &args)
{
    DrawArguments parsed;
    try {
        parsed = parseDrawArguments(args);
    } catch (const UsageError &error) {
        printError(error.message + " (quizbase --help shows the usage)");
        return exitUsage;
    }
    std::optional<std::string> target;
    // The target is refused before the base is even opened, so a bad quiz name draws nothing.
    if (parsed.output) {
        // Named as the window names a quiz it saves, and never over a base or a history.
        target = quizTargetName(*parsed.output);
        // A server base has no local file that the quiz could overwrite, so an empty name is
        // passed as the open base.
        const std::string openBase = namesServerBase(parsed.base) ? std::string() : parsed.base;
        if (const auto refused = refusalOfQuizTarget(*target, openBase)) {
            printError(quizTargetRefusalText(*refused, Language::English));
            return exitProblems;
        }
    }

    const std::unique_ptr<QuestionBase> base = questionBaseNamed(parsed.base);
    DrawnQuestions drawn;
    try {
        try {
            drawn = base->draw(parsed.count);
        } catch (const EServerFailure &failure) {
            // Only a lost commit answer is settled here; every other server failure goes to the
            // outer handler as it is.
            if (failure.kind() != EServerFailure::Kind::OutcomeUnknown)
                throw;
            // The commit's answer was lost: a new connection tells whether the draw was made.
            const std::optional<DrawnQuestions> made = base->settleLostDraw();
            // An empty result means the draw was not made. It is turned into NotMade, keeping the
            // original reason and SQL state, so the outer handler says "nothing drawn".
            if (!made)
                throw EServerFailure(EServerFailure::Kind::NotMade, base->name(), failure.reason(),
                                     failure.sqlState());
            drawn = *made;
        }
    } catch (const Exception &failure) {
        printError("cannot draw from " + base->name() + ": " + reasonOf(failure) +
                   "; nothing drawn");
        return exitProblems;
    }
    // A short draw is only reported, not failed: the command still returns 0 once the quiz is
    // written.
    if (int(drawn.questions.size()) < parsed.count)
        printError(drawn.questions.empty()
                       ? "the base " + base->name() + " holds no questions: nothing drawn"
                       : "only " + std::to_string(drawn.questions.size()) +
                             " questions were left: all of them drawn");

    if (target) {
        MemoryLineList quiz;
        for (const Line &question : drawn.questions)
            quiz.append(readableForm(question));
        try {
            saveQuiz(quiz, *target);
        } catch (const Exception &failure) {
            // With nothing drawn there is nothing to give back, but the failed write still makes
            // the exit code 1.
            if (drawn.questions.empty())
                return exitProblems;
            return giveBack(*base, drawn, "cannot write \"" + *target + "\": " + reasonOf(failure));
        }
        return 0;
    }
    std::string text;
    // Each question is written as UTF-8 with an LF after it, so the whole quiz is built before one
    // write.
    for (const Line &question : drawn.questions)
        text += readableUtf8(question) + "\n";
    if (writeStdout(text) != 0)
        return drawn.questions.empty() ? exitProblems
                                       : giveBack(*base, drawn, "the quiz was not written");
    return 0;
}

int copyCommand(const std::vector<std::string_view> &args)
{
    std::vector<std::string> names;
    for (std::size_t i = 1; i < args.size(); ++i)
        names.emplace_back(args[i]);
    // A name that starts with "-" is refused, so "-" for standard input is refused too.
    if (names.size() != 2 || names[0].starts_with("-") || names[1].starts_with("-")) {
        printError("copy needs a base to copy from and one to copy to (quizbase --help shows "
                   "the usage)");
        return exitUsage;
    }
    const std::unique_ptr<QuestionBase> from = questionBaseNamed(names[0]);
    const std::unique_ptr<QuestionBase> to = questionBaseNamed(names[1]);
    BaseContents contents;
    try {
        contents = from->copyOut();
    } catch (const Exception &failure) {
        printError("cannot read " + from->name() + ": " + reasonOf(failure) + "; nothing copied");
        // A FROM that cannot be read returns 2, as the header says; failures in writing TO return
        // 1.
        return exitUsage;
    }
    try {
        to->copyIn(contents);
    } catch (const EBaseNotEmpty &) {
        printError(to->name() + " holds questions or history already: nothing copied");
        return exitProblems;
    } catch (const Exception &failure) {
        printError("cannot write " + to->name() + ": " + reasonOf(failure) + "; nothing copied");
        return exitProblems;
    }
    // The exit code is that of writing the summary, so a closed output turns a finished copy into
    // 1.
    return writeStdout("copied " + std::to_string(contents.questions.size()) + " questions and " +
                       std::to_string(contents.events.size()) + " events from " + from->name() +
                       " to " + to->name() + "\n");
}
