// SPDX-License-Identifier: GPL-3.0-or-later
// Importing questions: a made-up source of 500,000 questions (about 195 MB) in the question
// database's text export, in KOI8-R as old files are, added in one transaction to an empty base,
// and to a base of a million lines with a history of 100,000, beside the least any import of it
// must do: converting the same file to Windows-1251 with iconv and writing it flushed to disk.
// Once in this process, as the window adds, and once as a user runs quizbase: a fresh process,
// timed from outside, its peak memory beside the source's and the base's size.

#include "benchdata.h"
#include "chgkexport.h"
#include "files/basefile.h"
#include "files/history.h"
#include "files/savefile.h"
#include "freshprocess.h"
#include "import/importsource.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "ratios.h"
#include "turns.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iconv.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int sourceQuestions = 500'000;

// Russian words, so that the detection library judges the letters as it would a real file's.
const char *const words[] = {
    "который", "этот",    "город",   "время",   "человек", "году",     "работа",   "слово",
    "место",   "вопрос",  "страна",  "жизнь",   "вода",    "писатель", "название", "известный",
    "первый",  "новый",   "большой", "русский", "история", "книга",    "фильм",    "автор",
    "игра",    "команда", "назвали", "стал",    "было",    "этого",    "однажды",  "потому",
    "только",  "поэтому", "сказал",  "можно",   "нужно",   "очень",    "снова",    "самый",
};

std::string phrase(std::mt19937 &random, std::size_t bytes)
{
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::string text;
    while (text.size() < bytes) {
        if (!text.empty())
            text += ' ';
        text += words[pick(random)];
    }
    return text;
}

// The guard's own source, random runs of 40 words, none alike to another: its figure
// measures the guard's work on questions it must look at, not on phrases many share (see
// bench/README.md). In UTF-8; about 340 bytes a question, which KOI8-R makes about 200.
std::string chgkSourceUtf8(int questions)
{
    std::mt19937 random(15);
    std::string text = "Чемпионат:\nСинхронный турнир\n\nДата:\n12-Dec-2026\n\n";
    for (int i = 1; i <= questions; ++i) {
        text += "Вопрос " + std::to_string(i) + ":\n" + phrase(random, 90) + "\n" +
                phrase(random, 70) + "?\n\nОтвет:\n" + phrase(random, 16) + "\n\nЗачёт:\n" +
                phrase(random, 12) + "\n\nКомментарий:\n" + phrase(random, 50) +
                ".\n\nИсточник:\n" + phrase(random, 20) + "\n\nАвтор:\n" + phrase(random, 14) +
                "\n\n";
    }
    return text;
}

// Converts with glibc's iconv, as the iconv program does.
std::string converted(const std::string &bytes, const char *from, const char *to)
{
    iconv_t conversion = iconv_open(to, from);
    if (conversion == iconv_t(-1))
        throw std::runtime_error("iconv_open failed");
    std::string out(bytes.size() * 2, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *at = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(conversion, &in, &inLeft, &at, &outLeft);
    iconv_close(conversion);
    if (result == std::size_t(-1))
        throw std::runtime_error("iconv failed");
    out.resize(out.size() - outLeft);
    return out;
}

std::string writtenSource()
{
    const std::string source = bench::scratchFolder() + "/source.koi8r.txt";
    bench::writeChgkExportKoi8r(source, sourceQuestions, 28);
    return source;
}

std::string writtenWordListSource()
{
    const std::string source = bench::scratchFolder() + "/words.koi8r.txt";
    bench::plainWrite(source, converted(chgkSourceUtf8(sourceQuestions), "UTF-8", "KOI8-R"));
    return source;
}

// One import as the window makes it, into the base as `makeBase` makes it anew (untimed), loaded
// beforehand as the window holds it: timed from reading the source to its questions added, base
// and history flushed. Returns the seconds, and what it read and added.
struct TimedImport
{
    double seconds = 0;
    SourceEncoding encoding = SourceEncoding::Auto;
    std::size_t added = 0;
};
TimedImport importOnce(const std::string &source, const std::string &base,
                       const std::function<void(const std::string &)> &makeBase,
                       BaseFile::Alike alike = BaseFile::Alike::KeptOut)
{
    ::unlink(base.c_str());
    ::unlink(historyPathFor(base).c_str());
    makeBase(base);
    MemoryLineList lines;
    BaseFile file(lines);
    file.load(base);
    TimedImport result;
    result.seconds = bench::timed([&] {
        const ImportedSource read =
            importSource(bench::plainRead(source), SourceFormat::Auto, SourceEncoding::Auto);
        std::vector<Line> questions;
        questions.reserve(read.questions.size());
        for (const ImportedQuestion &question : read.questions)
            questions.push_back(storedForm(question.readable));
        result.encoding = read.encoding;
        result.added = BaseFile::countAdditions(file.addQuestions(questions, {}, alike)).added;
    });
    return result;
}

bool allRead(const TimedImport &import)
{
    return import.encoding == SourceEncoding::Koi8r && import.added == std::size_t(sourceQuestions);
}

// The import's and iconv's medians by turns.
void importByTurns(benchmark::State &state,
                   const std::function<void(const std::string &)> &makeBase)
{
    const std::string source = writtenSource();
    const std::string base = bench::scratchFolder() + "/import quorbase.txt";
    const std::string plainOut = bench::scratchFolder() + "/source.cp1251.txt";

    TimedImport last;
    // The import alone: the guard against alike questions has a row of its own.
    const auto import = [&] {
        last = importOnce(source, base, makeBase, BaseFile::Alike::Added);
        return last.seconds;
    };
    const auto plain = [&] {
        return bench::timed([&] {
            bench::plainWrite(plainOut, converted(bench::plainRead(source), "KOI8-R", "CP1251"));
        });
    };
    bench::takeTurns(state, import, plain, "per_iconv", "iconv");
    if (!allRead(last))
        state.SkipWithError("the source was not read as 500,000 KOI8-R questions, all added");
    state.counters["source_mb"] = double(bench::plainRead(source).size()) / 1e6;
    for (const std::string &path : {source, base, historyPathFor(base), plainOut})
        ::unlink(path.c_str());
}

void BM_ImportIntoEmptyBase(benchmark::State &state)
{
    importByTurns(state, [](const std::string &base) {
        createFileIfAbsent(base, [](const TextWriter &) {});
    });
}
BENCHMARK(BM_ImportIntoEmptyBase)
    ->Name("Import/Chgk500kKoi8rIntoEmptyBase")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The made-up base's questions are none of the source's, nor are its history's.
void BM_ImportIntoLargeBase(benchmark::State &state)
{
    const std::string baseBytes = bench::baseBytes(1'000'000, 3);
    const std::string historyBytes = bench::historyBytes(100'000);
    importByTurns(state, [&](const std::string &base) {
        saveFile(base, baseBytes);
        saveFile(historyPathFor(base), historyBytes);
    });
}
BENCHMARK(BM_ImportIntoLargeBase)
    ->Name("Import/Chgk500kKoi8rIntoBaseOf1MWithHistoryOf100k")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The guard against the same question in another dress, by turns with the same import told to
// add alike questions (which then skips looking for them): each of the half million questions is
// folded and indexed, and each of the million lines of the base and the 100,000 asked questions
// folded and looked up among them.
void guardByTurns(benchmark::State &state, const std::string &source)
{
    const std::string baseBytes = bench::baseBytes(1'000'000, 3);
    const std::string historyBytes = bench::historyBytes(100'000);
    const auto makeBase = [&](const std::string &base) {
        saveFile(base, baseBytes);
        saveFile(historyPathFor(base), historyBytes);
    };
    const std::string base = bench::scratchFolder() + "/import quorbase.txt";
    TimedImport guarded;
    TimedImport unguarded;
    const auto withGuard = [&] {
        guarded = importOnce(source, base, makeBase);
        return guarded.seconds;
    };
    const auto withoutGuard = [&] {
        unguarded = importOnce(source, base, makeBase, BaseFile::Alike::Added);
        return unguarded.seconds;
    };
    bench::takeTurns(state, withGuard, withoutGuard, "per_import_without_guard", "unguarded");
    if (!allRead(guarded) || !allRead(unguarded))
        state.SkipWithError("the source was not read as 500,000 KOI8-R questions, all added");
    for (const std::string &path : {source, base, historyPathFor(base)})
        ::unlink(path.c_str());
}

// Questions of random common words, none sharing a phrase with another: the guard's work on
// questions it must look at.
void BM_ImportGuard(benchmark::State &state)
{
    guardByTurns(state, writtenWordListSource());
}
BENCHMARK(BM_ImportGuard)
    ->Name("Import/GuardOf500kInto1MWithHistoryOf100k")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The realistic export, whose questions share phrases as real packages' do ("Что мы заменили
// словом ИКС?"): the guard's work where a fingerprint is held by tens of thousands of questions.
void BM_ImportGuardRealistic(benchmark::State &state)
{
    guardByTurns(state, writtenSource());
}
BENCHMARK(BM_ImportGuardRealistic)
    ->Name("Import/GuardOfChgk500kKoi8rInto1MWithHistoryOf100k")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure importFigure = bench::RegisterFigure::counter(
    "import of 500k KOI8-R questions into an empty base / iconv to Windows-1251 and a flush",
    "Import/Chgk500kKoi8rIntoEmptyBase", "per_iconv", bench::Goal::atMost(3));
const bench::RegisterFigure importIntoLargeFigure = bench::RegisterFigure::counter(
    "the same into a base of 1M lines with a history of 100k lines / iconv and a flush",
    "Import/Chgk500kKoi8rIntoBaseOf1MWithHistoryOf100k", "per_iconv", bench::Goal::atMost(4));
const bench::RegisterFigure importGuardFigure = bench::RegisterFigure::counter(
    "the same import, alike questions kept out / added without looking for them",
    "Import/GuardOf500kInto1MWithHistoryOf100k", "per_import_without_guard",
    bench::Goal::atMost(1.5));
const bench::RegisterFigure importGuardRealisticFigure = bench::RegisterFigure::counter(
    "the same on the realistic export, its phrases shared / added without looking for them",
    "Import/GuardOfChgk500kKoi8rInto1MWithHistoryOf100k", "per_import_without_guard",
    bench::Goal::atMost(1.5));

// A fresh process run as a user runs it, its output dropped: its seconds from start to end (-1
// where it failed) and its peak resident memory, which bench/peakprobe.cpp takes from wait4.
struct ProcessRun
{
    double seconds = -1;
    double peakBytes = 0;
};

ProcessRun measuredRun(const std::vector<std::string> &command)
{
    const std::string peakFile = bench::scratchFolder() + "/peak.txt";
    std::vector<std::string> arguments = {QUIZGEN_PEAK_PROBE, peakFile};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = bench::Clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = bench::secondsSince(start);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.seconds = seconds;
    const std::string peak = bench::plainRead(peakFile);
    run.peakBytes = std::strtod(peak.c_str(), nullptr) * 1024;
    return run;
}

std::uint64_t sizeOf(const std::string &path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 ? std::uint64_t(status.st_size) : 0;
}

std::size_t linesIn(const std::string &path)
{
    const std::string bytes = bench::plainRead(path);
    return std::size_t(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Whether the command looks for questions alike to others (as it does unless told not to).
enum class Guard { On, Off };

// `quizbase import BASE SOURCE` in a fresh process by turns with `iconv` of the same source to
// Windows-1251 followed by `sync`, the base made anew (untimed) before each import; the peak
// memory's median against the source's size and the base's with its history.
void freshImportByTurns(benchmark::State &state,
                        const std::function<void(const std::string &)> &makeBase,
                        std::size_t baseLines, Guard guard = Guard::Off)
{
    const std::string source = writtenSource();
    const std::string base = bench::scratchFolder() + "/fresh quorbase.txt";
    const std::string plainOut = bench::scratchFolder() + "/source.cp1251.txt";
    makeBase(base);
    const double sizes = double(sizeOf(source) + sizeOf(base) + sizeOf(historyPathFor(base)));

    std::vector<double> peaks;
    bool failed = false;
    const auto import = [&] {
        ::unlink(base.c_str());
        ::unlink(historyPathFor(base).c_str());
        makeBase(base);
        std::vector<std::string> command = {QUIZGEN_QUIZBASE, "import", base, source};
        if (guard == Guard::Off)
            command.insert(command.begin() + 2, "--allow-similar");
        const ProcessRun run = measuredRun(command);
        failed = failed || run.seconds < 0;
        peaks.push_back(run.peakBytes);
        return run.seconds;
    };
    const auto plain = [&] {
        const double seconds =
            bench::timedRun({"/bin/sh", "-c", "iconv -f KOI8-R -t CP1251 \"$0\" > \"$1\" && sync",
                             source, plainOut});
        failed = failed || seconds < 0;
        return seconds;
    };
    bench::takeTurns(state, import, plain, "per_iconv", "iconv");
    if (failed || linesIn(base) != baseLines + std::size_t(sourceQuestions))
        state.SkipWithError("quizbase or iconv failed, or not every question was added");
    const double peak = bench::median(peaks);
    state.counters["peak_mb"] = peak / 1e6;
    state.counters["source_and_base_mb"] = sizes / 1e6;
    state.counters["peak_per_source_and_base"] = peak / sizes;
    for (const std::string &path : {source, base, historyPathFor(base), plainOut})
        ::unlink(path.c_str());
}

void makeEmptyBase(const std::string &base)
{
    createFileIfAbsent(base, [](const TextWriter &) {});
}

void BM_FreshImportIntoEmptyBase(benchmark::State &state)
{
    freshImportByTurns(state, makeEmptyBase, 0);
}
BENCHMARK(BM_FreshImportIntoEmptyBase)
    ->Name("Import/QuizbaseAllowSimilarChgk500kKoi8rIntoEmptyBase")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The command as it runs by default, alike questions looked for and kept out.
void BM_FreshGuardedImportIntoEmptyBase(benchmark::State &state)
{
    freshImportByTurns(state, makeEmptyBase, 0, Guard::On);
}
BENCHMARK(BM_FreshGuardedImportIntoEmptyBase)
    ->Name("Import/QuizbaseChgk500kKoi8rIntoEmptyBase")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void freshImportIntoLargeBase(benchmark::State &state, Guard guard)
{
    const std::string baseBytes = bench::baseBytes(1'000'000, 3);
    const std::string historyBytes = bench::historyBytes(100'000);
    freshImportByTurns(
        state,
        [&](const std::string &base) {
            saveFile(base, baseBytes);
            saveFile(historyPathFor(base), historyBytes);
        },
        1'000'000, guard);
}
BENCHMARK_CAPTURE(freshImportIntoLargeBase, allowSimilar, Guard::Off)
    ->Name("Import/QuizbaseAllowSimilarChgk500kKoi8rIntoBaseOf1MWithHistoryOf100k")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// As it runs by default: the base's million lines are looked for among the import's questions.
BENCHMARK_CAPTURE(freshImportIntoLargeBase, guarded, Guard::On)
    ->Name("Import/QuizbaseChgk500kKoi8rIntoBaseOf1MWithHistoryOf100k")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A fresh-process row's two figures: its time against iconv's, and its peak memory against the
// source's size and the base's.
struct FreshImportFigures
{
    FreshImportFigures(const char *title, const char *memoryTitle, const char *row, double goal)
        : time(bench::RegisterFigure::counter(title, row, "per_iconv", bench::Goal::atMost(goal))),
          memory(bench::RegisterFigure::counter(memoryTitle, row, "peak_per_source_and_base",
                                                bench::Goal::atMost(2)))
    {
    }
    bench::RegisterFigure time;
    bench::RegisterFigure memory;
};

const FreshImportFigures freshImportFigures(
    "quizbase import --allow-similar of 500k KOI8-R questions into an empty base, a fresh process "
    "/ iconv and sync",
    "its peak memory / the source's size", "Import/QuizbaseAllowSimilarChgk500kKoi8rIntoEmptyBase",
    3);
const FreshImportFigures freshGuardedImportFigures(
    "quizbase import as it runs by default (alike questions kept out), the same export into an "
    "empty base / iconv and sync",
    "its peak memory / the source's size", "Import/QuizbaseChgk500kKoi8rIntoEmptyBase", 3);
const FreshImportFigures freshImportIntoLargeFigures(
    "the same into a base of 1M lines with a history of 100k lines / iconv and sync",
    "its peak memory / the source's size and the base's with its history",
    "Import/QuizbaseAllowSimilarChgk500kKoi8rIntoBaseOf1MWithHistoryOf100k", 4);
const FreshImportFigures freshGuardedImportIntoLargeFigures(
    "quizbase import as it runs by default, the same into a base of 1M lines with a history of "
    "100k lines / iconv and sync",
    "its peak memory / the source's size and the base's with its history",
    "Import/QuizbaseChgk500kKoi8rIntoBaseOf1MWithHistoryOf100k", 4);

// `quizbase import BASE EXPORT` as users run it, alike questions kept out, by turns with
// `quizbase import --allow-similar` of the same realistic export, each into an empty base made
// anew (untimed) before it; the peak memory of each for information.
void BM_FreshImportGuard(benchmark::State &state)
{
    const std::string source = writtenSource();
    const std::string base = bench::scratchFolder() + "/fresh quorbase.txt";
    std::vector<double> guardedPeaks;
    std::vector<double> unguardedPeaks;
    bool failed = false;
    const auto run = [&](bool guarded, std::vector<double> &peaks) {
        ::unlink(base.c_str());
        ::unlink(historyPathFor(base).c_str());
        makeEmptyBase(base);
        std::vector<std::string> command = {QUIZGEN_QUIZBASE, "import", base, source};
        if (!guarded)
            command.insert(command.begin() + 2, "--allow-similar");
        const ProcessRun process = measuredRun(command);
        failed = failed || process.seconds < 0 || linesIn(base) != std::size_t(sourceQuestions);
        peaks.push_back(process.peakBytes);
        return process.seconds;
    };
    bench::takeTurns(
        state, [&] { return run(true, guardedPeaks); }, [&] { return run(false, unguardedPeaks); },
        "per_allow_similar", "allow_similar");
    if (failed)
        state.SkipWithError("quizbase failed, or not every question was added");
    state.counters["peak_mb"] = bench::median(guardedPeaks) / 1e6;
    state.counters["allow_similar_peak_mb"] = bench::median(unguardedPeaks) / 1e6;
    for (const std::string &path : {source, base, historyPathFor(base)})
        ::unlink(path.c_str());
}
BENCHMARK(BM_FreshImportGuard)
    ->Name("Import/QuizbaseGuardChgk500kKoi8rIntoEmptyBase")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure freshImportGuardFigure = bench::RegisterFigure::counter(
    "quizbase import of the realistic export into an empty base, alike questions kept out, a "
    "fresh process / the same with --allow-similar",
    "Import/QuizbaseGuardChgk500kKoi8rIntoEmptyBase", "per_allow_similar",
    bench::Goal::atMost(1.5));

} // namespace
