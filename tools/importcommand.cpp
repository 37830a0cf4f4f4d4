// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/importcommand.h"

#include "basekind/fileguard.h"
#include "bases/basename.h"
#include "bases/serverquestionbase.h"
#include "files/basefile.h"
#include "files/savefile.h"
#include "import/importsource.h"
#include "likeness/importlikeness.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "server/serverfailure.h"
#include "tools/basetext.h"
#include "tools/commandio.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

struct ImportArguments
{
    SourceFormat format = SourceFormat::Auto;
    SourceEncoding encoding = SourceEncoding::Auto;
    bool dryRun = false;
    BaseFile::Alike alike = BaseFile::Alike::KeptOut; // --allow-similar adds them
    bool verbose = false;                             // every alike question said, not 20
    std::string base;
    std::vector<std::string> files;
};

std::optional<SourceEncoding> encodingNamed(std::string_view name)
{
    if (name == "auto")
        return SourceEncoding::Auto;
    if (name == "utf-8" || name == "utf8")
        return SourceEncoding::Utf8;
    if (name == "windows-1251" || name == "cp1251")
        return SourceEncoding::Cp1251;
    if (name == "koi8-r")
        return SourceEncoding::Koi8r;
    if (name == "utf-16")
        return SourceEncoding::Utf16;
    return std::nullopt;
}

ImportArguments parseImportArguments(const std::vector<std::string_view> &args)
{
    ImportArguments parsed;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            names.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--dry-run") {
            parsed.dryRun = true;
            continue;
        }
        if (arg == "--allow-similar") {
            parsed.alike = BaseFile::Alike::Added;
            continue;
        }
        if (arg == "--verbose") {
            parsed.verbose = true;
            continue;
        }
        const std::string_view name = arg.substr(0, arg.find('='));
        if (name != "--format" && name != "--encoding")
            throw UsageError{"unknown option \"" + std::string(arg) + "\" for import"};
        std::string_view value;
        if (name.size() < arg.size())
            value = arg.substr(name.size() + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        if (name == "--format") {
            const std::optional<SourceFormat> format = sourceFormatNamed(value);
            if (!format)
                throw UsageError{"--format needs auto, lines, chgk, 4s, csv or gift, not \"" +
                                 std::string(value) + "\""};
            parsed.format = *format;
        } else {
            const std::optional<SourceEncoding> encoding = encodingNamed(value);
            if (!encoding)
                throw UsageError{"--encoding needs auto, utf-8, windows-1251, koi8-r or "
                                 "utf-16, not \"" +
                                 std::string(value) + "\""};
            parsed.encoding = *encoding;
        }
    }
    if (names.size() < 2)
        throw UsageError{"import needs a base and at least one file to import"};
    if (names.front() == "-")
        throw UsageError{"the base must be a file, not standard input"};
    parsed.base = names.front();
    parsed.files.assign(names.begin() + 1, names.end());
    return parsed;
}

std::string displayName(const std::string &file)
{
    return file == "-" ? "standard input" : file;
}

// Where a question of the import came from.
struct Origin
{
    std::size_t file;
    int line;
};

// How many questions kept out as alike are said without --verbose.
constexpr std::size_t alikeShown = 20;

// "FILE:LINE: like a question in the base: TEXT" for each question kept out as alike to
// another, on standard error, so that the summary on standard output keeps its form.
void sayAlike(const std::vector<BaseFile::AlikeTwin> &twins, const std::vector<Origin> &origins,
              const ImportArguments &parsed)
{
    const auto place = [&](std::size_t question) {
        const Origin &origin = origins[question];
        return displayName(parsed.files[origin.file]) + ":" + std::to_string(origin.line);
    };
    std::string said;
    for (std::size_t i = 0; i < twins.size() && (parsed.verbose || i < alikeShown); ++i) {
        const BaseFile::AlikeTwin &twin = twins[i];
        std::string like;
        switch (twin.addition) {
        case BaseFile::Addition::Asked:
            like = twin.askedOn.empty() ? "a question asked before"
                                        : "a question asked on " + twin.askedOn.substr(0, 10);
            break;
        case BaseFile::Addition::Repeated:
            like = "a question of this import at " + place(twin.earlier);
            break;
        default:
            like = "a question in the base";
        }
        said += place(twin.question) + ": like " + like + ": " +
                utf8FromCp1251(readableForm(twin.twin)) + "\n";
    }
    if (!parsed.verbose && twins.size() > alikeShown)
        said += "and " + std::to_string(twins.size() - alikeShown) +
                " more questions like others (--verbose lists them all)\n";
    std::fputs(said.c_str(), stderr);
}

} // namespace

int importCommand(const std::vector<std::string_view> &args)
{
    ImportArguments parsed;
    try {
        parsed = parseImportArguments(args);
    } catch (const UsageError &error) {
        printError(error.message + " (quizbase --help shows the usage)");
        return exitUsage;
    }

    // A readable list named as the base would get scrambled lines appended, and a history would
    // be damaged: neither is ever taken as a base.
    const bool onServer = namesServerBase(parsed.base);
    const FileLook look = onServer ? FileLook{} : lookOfFile(parsed.base);
    if (!onServer && verdictForBase(look) != BaseTargetVerdict::Take) {
        std::string message =
            notABaseText(parsed.base, look, Language::English) + ": nothing added";
        if (isReadableText(look.kind))
            message += "; to make a base of its questions: quizbase import NEW_BASE " + parsed.base;
        printError(message);
        return exitProblems;
    }

    // Every file is read and understood before the base is touched: a file that cannot be read
    // adds nothing of any. Where alike questions are kept out of a base file, the import's own
    // questions are searched for them on a second thread while they are read.
    const bool likenessWanted = !onServer && parsed.alike == BaseFile::Alike::KeptOut;
    std::optional<ImportLikenessFeed> likenessFeed;
    std::vector<ImportedSource> sources;
    for (const std::string &file : parsed.files) {
        const std::unique_ptr<SourceInput> input = readSourceInput(file);
        if (!input)
            return exitUsage;
        if (likenessWanted && !likenessFeed)
            likenessFeed.emplace(input->bytes().size());
        ImportHooks hooks;
        hooks.passed = [&](std::size_t from, std::size_t to) { input->passed(from, to); };
        if (likenessFeed)
            hooks.taken = [&](std::string_view readable) { likenessFeed->add(readable); };
        sources.push_back(importSource(input->bytes(), parsed.format, parsed.encoding, {}, hooks));
    }
    std::string report;
    std::vector<Line> questions;
    std::vector<Origin> origins;
    std::size_t count = 0;
    for (const ImportedSource &source : sources)
        count += source.questions.size();
    questions.reserve(count);
    origins.reserve(count);
    int problems = 0;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        for (const ImportProblem &problem : sources[k].problems)
            report += displayName(parsed.files[k]) + ": line " + std::to_string(problem.line) +
                      ": " + describeProblem(problem) + "\n";
        problems += int(sources[k].problems.size());
        // Each readable line becomes its stored form where it stands: a large import is neither
        // held twice nor copied.
        std::string buffer;
        for (ImportedQuestion &question : sources[k].questions) {
            makeStored(question.readable, buffer);
            questions.push_back(std::move(question.readable));
            origins.push_back({k, question.line});
        }
        // Nor are they held as the empty shells they have become: for half a million questions
        // the list alone is 20 MB, while the search for alike questions takes the most memory.
        std::vector<ImportedQuestion>().swap(sources[k].questions);
    }

    std::optional<BaseFile::AdditionCounts> serverCounts;
    if (onServer) {
        // The server judges and adds in one transaction; it holds no copies of asked questions.
        // It keeps out equal questions only: the search for alike ones needs the base read
        // whole, which a server base never is (--allow-similar changes nothing there).
        ServerQuestionBase base(parsed.base);
        try {
            serverCounts = parsed.dryRun ? BaseFile::countAdditions(base.judgeImport(questions))
                                         : base.importQuestions(questions);
        } catch (const Exception &failure) {
            printError("cannot add to " + base.name() + ": " +
                       failure.messageWithReason(Language::English) + "; nothing added");
            // A host refused by the server's rights did nothing wrong in its command.
            const auto *server = dynamic_cast<const EServerFailure *>(&failure);
            return server && server->kind() == EServerFailure::Kind::NoRights ? exitProblems
                                                                              : exitUsage;
        }
    }
    std::vector<BaseFile::Addition> additions;
    // Copies of asked questions that had come back into the base (an editor, a backup put
    // back): the import's transaction takes them out, and says how many.
    int askedCopies = 0;
    std::vector<BaseFile::AlikeTwin> twins;
    if (!onServer) {
        try {
            std::optional<ImportLikeness> likeness;
            if (likenessFeed)
                likeness.emplace(likenessFeed->finish());
            ImportLikeness *const madeLikeness = likeness ? &*likeness : nullptr;
            const bool exists = std::filesystem::exists(parsed.base);
            MemoryLineList lines;
            BaseFile base(lines);
            if (parsed.dryRun && !exists) {
                // A base that is not there yet is judged as an empty one, and not made.
                additions = base.additionsOf(questions, parsed.alike, &twins, {}, madeLikeness);
            } else {
                if (!exists)
                    createFileIfAbsent(parsed.base, [](const TextWriter &) {});
                base.load(parsed.base, {},
                          parsed.dryRun ? BaseFile::Use::LookOnly : BaseFile::Use::Change);
                if (!base.historyProblem().empty())
                    printError("no history is kept: " + base.historyProblem(Language::English));
                if (parsed.dryRun) {
                    additions = base.additionsOf(questions, parsed.alike, &twins, {}, madeLikeness);
                    askedCopies = base.askedCopiesUnwritten();
                } else {
                    additions = base.addQuestions(std::move(questions), {}, parsed.alike, &twins,
                                                  &askedCopies, madeLikeness);
                }
            }
        } catch (const EHistoryDamaged &damage) {
            printError("cannot add to \"" + parsed.base + "\": " + damage.text(Language::English) +
                       "; nothing added");
            return exitUsage;
        } catch (const EBaseNotWritten &failure) {
            // Its message is the window's: said again here in the command's language.
            printError("cannot write \"" + failure.failedFile() +
                       "\": " + failure.reason(Language::English) + "; nothing added");
            return exitUsage;
        } catch (const Exception &failure) {
            printError("cannot add to \"" + parsed.base +
                       "\": " + failure.messageWithReason(Language::English) + "; nothing added");
            return exitUsage;
        }
    }

    sayAlike(twins, origins, parsed);
    const BaseFile::AdditionCounts counts =
        serverCounts ? *serverCounts : BaseFile::countAdditions(additions);
    report += "added " + std::to_string(counts.added) + ", already in the base " +
              std::to_string(counts.inBase) + ", asked before " + std::to_string(counts.asked) +
              ", problems " + std::to_string(problems) + "\n";
    if (askedCopies > 0)
        report += std::string(parsed.dryRun ? "would take" : "took") + " out of the base " +
                  std::to_string(askedCopies) + (askedCopies == 1 ? " copy" : " copies") +
                  " of questions asked before\n";
    for (std::size_t k = 0; k < sources.size(); ++k)
        report += displayName(parsed.files[k]) + ": format " + sourceFormatName(sources[k].format) +
                  ", encoding " + sourceEncodingName(sources[k].encoding) + "\n";
    if (parsed.dryRun)
        report += "dry run: the base is not changed\n";
    if (writeStdout(report) != 0)
        return exitProblems;
    return problems > 0 ? exitProblems : 0;
}
