// SPDX-License-Identifier: GPL-3.0-or-later
// The game: starting one on a quiz of 1,000 lines from the main window, until both its windows
// are shown and painted, against opening the main window itself on that quiz; and moving to the
// next question, the teams' screen repainted, against one frame of a 60 Hz display.

#include "app/Unit1.h"
#include "benchdata.h"
#include "files/textformat.h"
#include "game/gamefile.h"
#include "gamewindows/gamesession.h"
#include "gamewindows/teamsscreen.h"
#include "lines/cp1251.h"
#include "ratios.h"
#include "turns.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <ctime>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

constexpr int quizLines = 1'000;

const QString &quizText()
{
    static const QString text = [] {
        QStringList lines;
        for (const Line &line : parseText(bench::quizBytes(quizLines, 27)).lines)
            lines << QString::fromStdU16String(Cp1251::decode(line));
        return lines.join(u'\n');
    }();
    return text;
}

// The window as a host has it: started on a base (a small one: the base is not what is
// measured), the quiz in its pane, shown and painted.
std::unique_ptr<TForm1> openWindow(const std::string &base)
{
    auto window = std::make_unique<TForm1>([] { return 1u; }, base);
    window->Memo1->setPlainText(quizText());
    window->show();
    QCoreApplication::processEvents();
    return window;
}

GameSession::Start startOn(const QString &quiz)
{
    GameSession::Start start;
    start.quizLines = quiz.split(u'\n');
    start.store = GameStore(bench::scratchFolder() + "/games");
    return start;
}

// The game's windows go without a word: the benchmark makes no change worth keeping, and its
// end asks the host.
void closeGame(GameSession *game)
{
    delete game;
    QCoreApplication::processEvents();
}

void startingAGame(benchmark::State &state)
{
    const std::string base = bench::scratchFolder() + "/quorbase.txt";
    bench::plainWrite(base, bench::baseBytes(1, 3), false);
    const std::unique_ptr<TForm1> window = openWindow(base);
    bench::takeTurns(
        state,
        [&] {
            GameSession *game = nullptr;
            const double seconds = bench::timed([&] {
                // As "Начать игру…" does, from the pane as it stands.
                game = GameSession::start(startOn(window->Memo1->toPlainText()), window.get());
                QCoreApplication::processEvents();
            });
            closeGame(game);
            return seconds;
        },
        [&] {
            std::unique_ptr<TForm1> another;
            const double seconds = bench::timed([&] { another = openWindow(base); });
            another->hide();
            return seconds;
        },
        "per_opening_the_window", "opening_the_window");
}

// The teams' screen at the projector's size: the question laid out anew and painted at once,
// then the game file saved and the panel shown. The game file goes to memory (/dev/shm, where
// there is one), so that the figure is the windows' and not the disk's: the screen is painted
// before the save waits for the disk.
void movingOn(benchmark::State &state)
{
    GameSession::Start start = startOn(quizText());
    const bool inMemory = ::access("/dev/shm", W_OK) == 0;
    const std::string folder = inMemory
                                   ? "/dev/shm/quizgen-bench-games-" + std::to_string(::getpid())
                                   : bench::scratchFolder() + "/games";
    start.store = GameStore(folder);
    GameSession *game = GameSession::start(std::move(start), nullptr);
    TeamsScreen *screen = game->teamsScreen();
    screen->showNormal();
    screen->resize(1920, 1080);
    QCoreApplication::processEvents();
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    for (auto _ : state) {
        if (game->game().current() == game->game().questionCount())
            while (game->game().current() > 0)
                game->previous();
        timespec cpuBefore{}, cpuAfter{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        const double took = bench::timed([&] { game->next(); });
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        seconds.push_back(took);
        cpuSeconds.push_back(double(cpuAfter.tv_sec - cpuBefore.tv_sec) +
                             double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e9);
        state.SetIterationTime(took);
    }
    const double median = bench::median(seconds);
    state.counters["median_ms"] = median * 1e3;
    // On a busy machine the time waited for a core is most of it; this is the work alone.
    state.counters["cpu_median_ms"] = bench::median(cpuSeconds) * 1e3;
    state.counters["per_frame"] = median / (1.0 / 60);
    closeGame(game);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Game/Start1000", startingAGame)
        ->Iterations(21)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Game/NextQuestion1000", movingOn)
        ->Iterations(200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

const bench::RegisterFigure startFigure = bench::RegisterFigure::counter(
    "Starting a game on a 1,000-line quiz / opening the window on it", "Game/Start1000",
    "per_opening_the_window", bench::Goal::atMost(1.5));
const bench::RegisterFigure nextFigure = bench::RegisterFigure::counter(
    "Moving to the next question, the teams' screen repainted / one frame at 60 Hz",
    "Game/NextQuestion1000", "per_frame", bench::Goal::atMost(1));

} // namespace
