// SPDX-License-Identifier: GPL-3.0-or-later
// The question base of a million lines: reading it at start-up, writing it back on close, the
// memory it takes, and drawing from it. Each is measured beside the plainest way of doing the
// same with the same bytes, or beside the same work on a small base.

#include "benchdata.h"
#include "files/basefile.h"
#include "files/filelock.h"
#include "files/savefile.h"
#include "files/writing.h"
#include "lines/memorylinelist.h"
#include "lines/textstore.h"
#include "quiz/draw.h"
#include "quiz/random.h"
#include "ratios.h"
#include "support/panetext.h"
#include "turns.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int largeBase = 1'000'000;
constexpr int smallBase = 10'000;

// Written once for the whole run; later reads come from the page cache, as both the program's
// start-up and the plain read then do.
struct LargeBase
{
    std::string path;
    std::string bytes;
    MemoryLineList lines;
};

// The read half of start-up's load, done as BaseFile::load does it: the base locked, read whole
// into a store that is not filled first (and read on in case it grew), and looked through for a
// NUL byte. The program has no such call of its own: loading splits the bytes straight after.
TextStore lockedRead(const std::string &path)
{
    const LockedFile file(path, LockWait{});
    if (file.outcome() != LockedFile::Outcome::Locked)
        throw std::runtime_error("cannot lock " + path);
    TextStore bytes;
    readToEnd(file.fd(), bytes);
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
        throw std::runtime_error(path + " holds a NUL byte");
    return bytes;
}

const LargeBase &largeBaseFile()
{
    static const std::unique_ptr<LargeBase> file = [] {
        auto made = std::make_unique<LargeBase>();
        made->path = bench::scratchFolder() + "/quorbase.txt";
        made->bytes = bench::baseBytes(largeBase, 1);
        saveFile(made->path, made->bytes);
        made->lines.load(lockedRead(made->path));
        return made;
    }();
    return *file;
}

// A write left in the page cache is flushed before the next one is timed, so no benchmark pays
// for the one before it.
void flushToDisk(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double timedPlainRead(const LargeBase &file)
{
    return bench::timed([&] { return bench::plainRead(file.path); });
}

void BM_LoadBase(benchmark::State &state)
{
    const LargeBase &file = largeBaseFile();
    double usage = 0;
    const auto load = [&] {
        MemoryLineList base;
        BaseFile loaded(base);
        const double seconds = bench::timed([&] { loaded.load(file.path); });
        usage = double(base.memoryUsage());
        if (base.count() != largeBase)
            state.SkipWithError("the base lost lines");
        return seconds;
    };
    bench::takeTurns(
        state, load, [&] { return timedPlainRead(file); }, "per_plain_read");
    state.counters["memory_per_file_byte"] = usage / double(file.bytes.size());
}
BENCHMARK(BM_LoadBase)
    ->Name("Base/LoadBase")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The two halves of loading, to tell where its time goes.
void BM_LockedRead(benchmark::State &state)
{
    const LargeBase &file = largeBaseFile();
    const auto read = [&] { return bench::timed([&] { return lockedRead(file.path); }); };
    bench::takeTurns(
        state, read, [&] { return timedPlainRead(file); }, "per_plain_read");
}
BENCHMARK(BM_LockedRead)
    ->Name("Base/LockedRead")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SplitIntoList(benchmark::State &state)
{
    const LargeBase &file = largeBaseFile();
    const auto split = [&] {
        MemoryLineList base;
        std::string bytes = file.bytes;
        return bench::timed([&] { base.load(std::move(bytes)); });
    };
    bench::takeTurns(
        state, split, [&] { return timedPlainRead(file); }, "per_plain_read");
}
BENCHMARK(BM_SplitIntoList)
    ->Name("Base/SplitIntoList")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The plain write truncates and rewrites its own file in place: the plainest save there is.
double timedPlainWrite(const LargeBase &file, bool flush)
{
    const std::string path = bench::scratchFolder() + "/plain.txt";
    const double seconds = bench::timed([&] { bench::plainWrite(path, file.bytes, flush); });
    if (!flush)
        flushToDisk(path);
    return seconds;
}

// `prepare` runs untimed before each save.
template <typename Save>
void saveTakingTurns(benchmark::State &state, Save save, bool plainFlushes,
                     const std::function<void(const std::string &path)> &prepare = {})
{
    const LargeBase &file = largeBaseFile();
    const std::string path = bench::scratchFolder() + "/written.txt";
    // Both files exist beforehand, as the base file does when it is written back.
    bench::plainWrite(path, file.bytes, true);
    timedPlainWrite(file, true);
    const auto measured = [&] {
        if (prepare)
            prepare(path);
        return bench::timed([&] { save(file, path); });
    };
    bench::takeTurns(
        state, measured, [&] { return timedPlainWrite(file, plainFlushes); },
        plainFlushes ? "per_plain_write_fsync" : "per_plain_write_no_fsync");
    if (bench::plainRead(path) != file.bytes)
        state.SkipWithError("the written base differs from the file read");
    ::unlink(path.c_str());
}

// The closing write-back where it writes the whole base: a write-back of a base nobody changed
// writes nothing, so the file is deleted (untimed) before each, and the write-back makes it anew
// under the base's lock from the lines held: temporary file, fsync, into place, fsync of the
// folder.
void BM_WriteBackBase(benchmark::State &state)
{
    MemoryLineList lines;
    BaseFile base(lines);
    saveTakingTurns(
        state, [&](const LargeBase &, const std::string &) { base.writeBack(); },
        state.range(0) != 0,
        [&](const std::string &path) {
            if (!base.loaded())
                base.load(path);
            ::unlink(path.c_str());
        });
}
BENCHMARK(BM_WriteBackBase)
    ->Name("Base/WriteBackBase")
    ->ArgName("plain_fsyncs")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The two halves of writing back, to tell where its time goes.
void BM_BaseBytes(benchmark::State &state)
{
    const LargeBase &file = largeBaseFile();
    const auto bytes = [&] { return bench::timed([&] { return paneBytes(file.lines); }); };
    bench::takeTurns(
        state, bytes, [&] { return timedPlainWrite(file, true); }, "per_plain_write_fsync");
}
BENCHMARK(BM_BaseBytes)
    ->Name("Base/BaseBytes")
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaveFile(benchmark::State &state)
{
    saveTakingTurns(
        state, [](const LargeBase &file, const std::string &path) { saveFile(path, file.bytes); },
        true);
}
BENCHMARK(BM_SaveFile)
    ->Name("Base/SaveFile")
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const std::string &smallBaseFile()
{
    static const std::string path = [] {
        const std::string made = bench::scratchFolder() + "/small quorbase.txt";
        saveFile(made, bench::baseBytes(smallBase, 2));
        return made;
    }();
    return path;
}

// Draws from the large base and from the small one by turns. Each batch draws from a base loaded
// from its file before the batch is timed, as the program loads it at start-up, so every batch
// draws from a full base of the same size.
void BM_DrawBatch40(benchmark::State &state)
{
    const std::string &large = largeBaseFile().path;
    const std::string &small = smallBaseFile();
    RandomGenerator random(7);
    const auto batch = [&](const std::string &path) {
        MemoryLineList base;
        base.load(lockedRead(path));
        MemoryLineList quiz;
        const double seconds = bench::timed([&] { drawQuestions(base, quiz, random, 40); });
        if (quiz.count() != 40)
            state.SkipWithError("a draw was lost");
        return seconds;
    };
    bench::takeTurns(
        state, [&] { return batch(large); }, [&] { return batch(small); }, "per_10k_line_base",
        "10k_line_base");
}
BENCHMARK(BM_DrawBatch40)
    ->Name("Draw/Batch40From1MLines")
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The figures, each followed by where its time goes, should it miss its goal.
const bench::RegisterFigure loadFigure = bench::RegisterFigure::counter(
    "load 1M-line base / plain read", "Base/LoadBase", "per_plain_read", bench::Goal::atMost(2));
const bench::RegisterFigure readHalfFigure = bench::RegisterFigure::counter(
    "  its locked read / plain read", "Base/LockedRead", "per_plain_read", bench::Goal::none());
const bench::RegisterFigure splitHalfFigure =
    bench::RegisterFigure::counter("  its splitting into the list / plain read",
                                   "Base/SplitIntoList", "per_plain_read", bench::Goal::none());
const bench::RegisterFigure memoryFigure = bench::RegisterFigure::counter(
    "base memory / file size", "Base/LoadBase", "memory_per_file_byte", bench::Goal::below(1.5));
const bench::RegisterFigure writeFigure = bench::RegisterFigure::counter(
    "write back 1M-line base / plain write + fsync", "Base/WriteBackBase/plain_fsyncs:1",
    "per_plain_write_fsync", bench::Goal::atMost(2));
const bench::RegisterFigure bytesHalfFigure =
    bench::RegisterFigure::counter("  its text in one piece / plain write + fsync",
                                   "Base/BaseBytes", "per_plain_write_fsync", bench::Goal::none());
const bench::RegisterFigure saveHalfFigure =
    bench::RegisterFigure::counter("  its saveFile / plain write + fsync", "Base/SaveFile",
                                   "per_plain_write_fsync", bench::Goal::none());
const bench::RegisterFigure writeNoFsyncFigure = bench::RegisterFigure::counter(
    "write back 1M-line base / plain write, no fsync", "Base/WriteBackBase/plain_fsyncs:0",
    "per_plain_write_no_fsync", bench::Goal::none());
const bench::RegisterFigure drawFigure = bench::RegisterFigure::counter(
    "40 draws from 1M lines / from 10k lines", "Draw/Batch40From1MLines", "per_10k_line_base",
    bench::Goal::atMost(2));

} // namespace
