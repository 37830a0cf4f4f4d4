// SPDX-License-Identifier: GPL-3.0-or-later
// Importing questions: a made-up source of 500,000 questions (about 100 MB) in the question
// database's text export, in KOI8-R as old files are, read whole and added in one transaction to
// an empty base, and to a base of a million lines with a history of 100,000, beside the least any
// import of it must do: converting the same file to Windows-1251 with iconv and writing it
// flushed to disk.

#include "benchdata.h"
#include "files/basefile.h"
#include "files/history.h"
#include "files/savefile.h"
#include "import/importsource.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "ratios.h"
#include "turns.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <iconv.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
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

// In UTF-8; about 340 bytes a question, which KOI8-R makes about 200.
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
    const auto import = [&] {
        last = importOnce(source, base, makeBase);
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
void BM_ImportGuard(benchmark::State &state)
{
    const std::string baseBytes = bench::baseBytes(1'000'000, 3);
    const std::string historyBytes = bench::historyBytes(100'000);
    const auto makeBase = [&](const std::string &base) {
        saveFile(base, baseBytes);
        saveFile(historyPathFor(base), historyBytes);
    };
    const std::string source = writtenSource();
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
BENCHMARK(BM_ImportGuard)
    ->Name("Import/GuardOf500kInto1MWithHistoryOf100k")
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

} // namespace
