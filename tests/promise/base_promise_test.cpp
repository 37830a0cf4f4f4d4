// SPDX-License-Identifier: GPL-3.0-or-later
// What the base holds after others wrote to it while windows were open: one table of rows, each
// with the program's windows in processes of their own and other programs writing the base
// meanwhile. Whatever happens, a question drawn is never drawn again and never comes back, and
// no question is lost: the base holds exactly the questions no one drew, with what others
// added and without what others removed.

#include "promise/basepromise.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace promise {
namespace {

const std::string askSave = "asked yesno: Сохранить викторину?";

// A row's folder: the base, its questions, and a home of the windows' own.
struct Scene
{
    ScratchFolder root{"quizgen promise"};
    fs::path folder = root.path() / "база викторин";
    fs::path home = root.path() / "home";
    Lines original = questions(20);

    Scene()
    {
        fs::create_directories(folder);
        fs::create_directories(home);
        writeBase(original);
    }

    std::string base() const { return (folder / "quorbase.txt").string(); }
    void writeBase(const Lines &lines) const
    {
        std::ofstream(base(), std::ios::binary) << baseText(lines);
    }
    Lines lines() const { return linesOf(base()); }
    Window window() const { return Window(folder, home); }
    // A window run by another user, from a copy of the driver in the scratch folder: the build
    // folder may be closed to others (a clone in a folder of mode 0700).
    Window windowOf(uid_t user) const
    {
        const fs::path driver = root.path() / "window_driver";
        if (!fs::exists(driver))
            fs::copy_file(QUIZGEN_WINDOW_DRIVER, driver);
        fs::permissions(driver, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        return Window(folder, home, user, driver.string());
    }

    // As a script or `cat >>` adds lines: in place, at the end.
    void append(const Lines &lines) const
    {
        std::ofstream(base(), std::ios::binary | std::ios::app) << baseText(lines);
    }
    // As an editor saves: a new file renamed over the old one.
    void replaceByRename(const Lines &lines) const
    {
        const std::string next = (folder / ".editor-save").string();
        std::ofstream(next, std::ios::binary) << baseText(lines);
        fs::rename(next, base());
    }
    std::string cannotOpen() const
    {
        return "asked message: Не удаётся открыть файл базы " + base();
    }
    std::string cannotCreate() const { return "asked failure: Cannot create file " + base() + "."; }
    std::string cannotWrite(const std::string &reason) const
    {
        return "asked message: Не удалось записать базу " + base() + ": " + reason +
               ". Ничего не изменилось: ни викторина, ни база.";
    }
};

void expectClosed(Window &window)
{
    Lines asked;
    EXPECT_TRUE(window.close(&asked));
    EXPECT_EQ(asked, Lines{askSave});
}

// True when `after` is `before` with exactly `count` lines taken out, the rest in their order.
bool isBeforeWithout(const Lines &before, const Lines &after, std::size_t count)
{
    if (after.size() + count != before.size())
        return false;
    std::size_t at = 0;
    for (const std::string &line : before)
        if (at < after.size() && after[at] == line)
            ++at;
    return at == after.size();
}

struct PromiseCase
{
    const char *name;
    std::function<void(Scene &)> run;
};

const PromiseCase promiseCases[] = {
    {"lines_appended_by_another_program",
     [](Scene &scene) {
         Window window = scene.window();
         const Lines first = window.draw(5);
         const Lines added = questions(10, Cp1251::encode(u"новый "));
         scene.append(added);
         EXPECT_EQ(window.command("count"), Lines{"asked message: Количество строк в базе: 25"});
         const Lines second = window.draw(1);
         expectClosed(window);
         EXPECT_EQ(scene.lines(), without(joined(scene.original, added), joined(first, second)));
     }},
    {"a_line_removed_by_another_program",
     [](Scene &scene) {
         Window window = scene.window();
         const Lines drawn = window.draw(5);
         Lines left = without(scene.original, drawn);
         const std::string removed = left[3];
         left.erase(left.begin() + 3);
         scene.writeBase(left);
         const Lines next = window.draw(20);
         EXPECT_EQ(std::count(next.begin(), next.end(), removed), 0);
         EXPECT_EQ(next.size(), 20u); // the 14 left, then empty lines
         expectClosed(window);
         EXPECT_EQ(scene.lines(), Lines{});
     }},
    {"file_replaced_by_rename_with_other_content",
     [](Scene &scene) {
         Window window = scene.window();
         const Lines drawn = window.draw(5);
         // Other content: new questions, two of the drawn ones, and some of those left.
         const Lines left = without(scene.original, drawn);
         const Lines other = {questions(3, Cp1251::encode(u"чужой "))[0], drawn[0], left[0],
                              questions(3, Cp1251::encode(u"чужой "))[1], drawn[1], left[1],
                              questions(3, Cp1251::encode(u"чужой "))[2]};
         scene.replaceByRename(other);
         const Lines next = window.draw(1);
         expectClosed(window);
         EXPECT_EQ(scene.lines(), without(without(other, {drawn[0], drawn[1]}), next));
     }},
    {"editor_that_read_before_a_draw_saves_after_it_with_three_new_lines",
     [](Scene &scene) {
         Window window = scene.window();
         const Lines before = scene.lines();
         const Lines drawn = window.draw(10);
         const Lines added = questions(3, Cp1251::encode(u"из редактора "));
         scene.replaceByRename(joined(before, added));
         EXPECT_EQ(window.command("count"), Lines{"asked message: Количество строк в базе: 13"});
         expectClosed(window);
         EXPECT_EQ(scene.lines(), joined(without(scene.original, drawn), added));
     }},
    {"editor_that_read_before_a_draw_saves_after_it_without_a_line_as_long_as_the_drawn_one",
     [](Scene &scene) {
         // The file the editor saves has the size of the base after the draw: only the drawn
         // question tells the two apart, and it must stay out.
         Window window = scene.window();
         const Lines before = scene.lines();
         const Lines drawn = window.draw(1);
         ASSERT_EQ(drawn.size(), 1u);
         const Lines left = without(scene.original, drawn);
         const auto sameLength = std::find_if(left.begin(), left.end(), [&](const std::string &line) {
             return line.size() == drawn[0].size();
         });
         ASSERT_NE(sameLength, left.end());
         const std::string deleted = *sameLength;
         const Lines saved = without(before, {deleted});
         ASSERT_EQ(baseText(saved).size(), baseText(left).size());
         scene.replaceByRename(saved);
         EXPECT_EQ(window.command("count"), Lines{"asked message: Количество строк в базе: 18"});
         expectClosed(window);
         EXPECT_EQ(scene.lines(), without(left, {deleted}));
     }},
    // The history is what every window obeys: a stale save brings back questions window A
    // drew, and window B, open all along, must not draw them.
    {"stale_editor_save_between_two_windows_draws",
     [](Scene &scene) {
         Window first = scene.window();
         Window second = scene.window();
         const Lines stale = scene.lines();
         const Lines drawnFirst = first.draw(10);
         scene.replaceByRename(stale);
         const Lines drawnSecond = second.draw(20);
         const std::set<std::string> one(drawnFirst.begin(), drawnFirst.end());
         for (const std::string &line : drawnSecond)
             EXPECT_FALSE(one.count(line)) << "a question drawn in the other window came back";
         EXPECT_EQ(std::count(drawnSecond.begin(), drawnSecond.end(), ""), 10);
         expectClosed(first);
         expectClosed(second);
         EXPECT_EQ(scene.lines(), Lines{});
     }},
    {"stale_editor_save_after_the_drawing_window_closed",
     [](Scene &scene) {
         const Lines stale = scene.lines();
         {
             Window first = scene.window();
             const Lines drawn = first.draw(10);
             expectClosed(first);
             scene.replaceByRename(stale);
         }
         Window later = scene.window();
         EXPECT_EQ(later.command("count"), Lines{"asked message: Количество строк в базе: 10"});
         const Lines drawn = later.draw(20);
         EXPECT_EQ(std::count(drawn.begin(), drawn.end(), ""), 10);
         expectClosed(later);
         EXPECT_EQ(scene.lines(), Lines{});
     }},
    // A backup put back over the base, its old time of last write and all, between two draws.
    {"backup_restored_in_place_with_its_old_time",
     [](Scene &scene) {
         const std::string backup = readBytes(scene.base());
         struct stat old = {};
         ::stat(scene.base().c_str(), &old);
         Window window = scene.window();
         const Lines drawn = window.draw(5);
         std::ofstream(scene.base(), std::ios::binary | std::ios::trunc) << backup;
         const struct timespec times[2] = {old.st_atim, old.st_mtim};
         ::utimensat(AT_FDCWD, scene.base().c_str(), times, 0);
         const Lines next = window.draw(40);
         for (const std::string &line : drawn)
             EXPECT_EQ(std::count(next.begin(), next.end(), line), 0) << "drawn twice";
         expectClosed(window);
         EXPECT_EQ(scene.lines(), Lines{});
     }},
    {"two_windows_drawing_from_one_base_by_turns",
     [](Scene &scene) {
         scene.original = questions(60);
         scene.writeBase(scene.original);
         Window first = scene.window();
         Window second = scene.window();
         Lines drawnFirst;
         Lines drawnSecond;
         for (const int count : {5, 1, 10, 5, 1}) {
             drawnFirst = joined(drawnFirst, first.draw(count));
             drawnSecond = joined(drawnSecond, second.draw(count == 10 ? 20 : count));
         }
         const std::set<std::string> one(drawnFirst.begin(), drawnFirst.end());
         for (const std::string &line : drawnSecond)
             EXPECT_FALSE(one.count(line)) << "a question went to both quizzes";
         expectClosed(first);
         expectClosed(second);
         EXPECT_EQ(scene.lines(), without(scene.original, joined(drawnFirst, drawnSecond)));
     }},
    {"window_killed_right_after_a_draw",
     [](Scene &scene) {
         Window window = scene.window();
         const Lines drawn = window.draw(5);
         window.kill();
         EXPECT_EQ(scene.lines(), without(scene.original, drawn));
         // The next window finds the lock let go and the drawn questions gone.
         Window next = scene.window();
         const Lines rest = next.draw(20);
         // The 15 left, in some order, then empty lines past the base's end.
         ASSERT_EQ(rest.size(), 20u);
         EXPECT_EQ(sorted(Lines(rest.begin(), rest.begin() + 15)),
                   sorted(without(scene.original, drawn)));
         EXPECT_EQ(Lines(rest.begin() + 15, rest.end()), Lines(5, ""));
         expectClosed(next);
         EXPECT_EQ(scene.lines(), Lines{});
     }},
    {"window_killed_during_a_draw",
     [](Scene &scene) {
         // A base large enough that writing it takes a while, so that the kills land inside it.
         scene.original = questions(150'000);
         scene.writeBase(scene.original);
         const auto start = std::chrono::steady_clock::now();
         {
             Window measured = scene.window();
             measured.draw(40);
             measured.kill();
         }
         const auto oneRun = std::chrono::steady_clock::now() - start;
         Lines before = scene.lines();
         ASSERT_EQ(before.size(), scene.original.size() - 40);
         std::mt19937 moments(2009);
         int unchanged = 0;
         int drawn = 0;
         for (int attempt = 0; attempt < 8; ++attempt) {
             Window window = scene.window();
             window.command("count"); // loaded and waiting for commands
             std::uniform_int_distribution<long long> delay(
                 0, std::chrono::duration_cast<std::chrono::microseconds>(oneRun).count() / 2);
             const auto wait = std::chrono::microseconds(delay(moments));
             window.send("draw 40");
             std::this_thread::sleep_for(wait);
             window.kill();
             const Lines after = scene.lines();
             if (after == before) {
                 ++unchanged;
             } else {
                 EXPECT_TRUE(isBeforeWithout(before, after, 40))
                     << "killed after " << wait.count() << " us: the base holds " << after.size()
                     << " lines, not " << before.size() << " or " << before.size() - 40;
                 ++drawn;
             }
             before = after;
             for (const auto &entry : fs::directory_iterator(scene.folder))
                 if (entry.path().filename() != "quorbase.txt")
                     fs::remove(entry.path()); // a killed save's temporary file
         }
         std::cout << "[ figure   ] kills during a draw from a base of 150,000 lines: " << unchanged
                   << " left it as before, " << drawn << " without the 40 drawn" << std::endl;
     }},
    // A question asked is asked, however many copies the base held: the history keeps every
    // window from drawing it again.
    {"duplicates_one_drawn_here_the_other_never_in_another_window",
     [](Scene &scene) {
         const std::string x = scene.original[7];
         scene.original = {x, x};
         scene.writeBase(scene.original);
         Window first = scene.window();
         Window second = scene.window();
         EXPECT_EQ(first.draw(1), Lines{x});
         EXPECT_EQ(second.draw(1), Lines{""});
         expectClosed(first);
         expectClosed(second);
         EXPECT_EQ(scene.lines(), Lines{});
     }},
    {"duplicates_one_drawn_here_both_written_back_by_a_stale_editor",
     [](Scene &scene) {
         const std::string x = scene.original[7];
         const std::string y = scene.original[8];
         scene.original = {x, y, x};
         scene.writeBase(scene.original);
         Window window = scene.window();
         const Lines stale = scene.lines();
         Lines drawn;
         while (drawn.empty() || drawn.back() != x) {
             // Draw until an X is drawn; Y, drawn meanwhile, is put back by hand as a new line.
             drawn = window.draw(1);
             if (drawn.back() == y)
                 scene.append({y});
         }
         scene.replaceByRename(stale);
         expectClosed(window);
         const Lines left = scene.lines();
         EXPECT_EQ(std::count(left.begin(), left.end(), x), 0);
     }},
    // A base that cannot be written opens, and every draw from it is refused: nothing waits in
    // memory, so the window closes whenever the user likes.
    {"base_without_any_write_bit",
     [](Scene &scene) {
         ::chmod(scene.base().c_str(), 0444);
         Window window = scene.window();
         Lines asked;
         EXPECT_EQ(window.draw(5, &asked), Lines{});
         EXPECT_EQ(asked, Lines{scene.cannotWrite("нет прав доступа")});
         EXPECT_EQ(scene.lines(), scene.original);
         EXPECT_EQ(window.command("count"), Lines{"asked message: Количество строк в базе: 20"});
         expectClosed(window);
         EXPECT_EQ(scene.lines(), scene.original);
     }},
    // A shared folder may let the user write the base but make no file beside it: no history
    // can be kept there and the base cannot be replaced whole, so every draw is refused (a
    // rewrite in place would leave it cut short to any reader when killed), and it says why.
    {"base_writable_in_a_folder_that_is_not",
     [](Scene &scene) {
         // Root may write any folder: the window runs as an ordinary user, as a host would.
         const bool root = ::geteuid() == 0;
         const uid_t nobody = 65534;
         ::chmod(scene.root.path().c_str(), 0755);
         ::chmod(scene.base().c_str(), 0666);
         ::chmod(scene.folder.c_str(), 0555);
         if (root)
             fs::permissions(scene.home, fs::perms::all);
         {
             Window window = root ? scene.windowOf(nobody) : scene.window();
             if (!window.ready() && root) {
                 const int status = window.endedWith();
                 if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
                     GTEST_SKIP() << "root here cannot start a process as another user";
             }
             ASSERT_TRUE(window.ready()) << ::testing::PrintToString(window.startupAsked());
             ASSERT_EQ(window.startupAsked().size(), 1u);
             EXPECT_TRUE(window.startupAsked()[0].starts_with(
                 "asked message: История вопросов не ведётся"))
                 << window.startupAsked()[0];
             Lines asked;
             EXPECT_EQ(window.draw(5, &asked), Lines{});
             EXPECT_EQ(asked, Lines{scene.cannotWrite("нет прав доступа")});
             expectClosed(window);
         }
         EXPECT_EQ(scene.lines(), scene.original);
         std::vector<std::string> names;
         for (const auto &entry : fs::directory_iterator(scene.folder))
             names.push_back(entry.path().filename().string());
         EXPECT_EQ(names, std::vector<std::string>{"quorbase.txt"});
         ::chmod(scene.folder.c_str(), 0755);
     }},
    {"base_deleted_while_open",
     [](Scene &scene) {
         Window window = scene.window();
         const Lines first = window.draw(5);
         fs::remove(scene.base());
         const Lines second = window.draw(1);
         EXPECT_EQ(scene.lines(), without(scene.original, joined(first, second)));
         fs::remove(scene.base());
         expectClosed(window);
         EXPECT_EQ(scene.lines(), without(scene.original, joined(first, second)));
     }},
};

// A base turned into something start-up refuses is never taken in and never replaced: a draw
// changes nothing and says so, and closing fails as for a base that cannot be rewritten.
struct RefusedCase
{
    const char *name;
    std::function<void(const Scene &)> turn;
};

const RefusedCase refusedCases[] = {
    {"holding_a_nul_byte",
     [](const Scene &scene) {
         std::ofstream(scene.base(), std::ios::binary) << std::string("q\r\n\0x\r\n", 7);
     }},
    {"a_directory",
     [](const Scene &scene) {
         fs::remove(scene.base());
         fs::create_directory(scene.base());
     }},
    {"a_fifo",
     [](const Scene &scene) {
         fs::remove(scene.base());
         ::mkfifo(scene.base().c_str(), 0644);
     }},
    {"unreadable", [](const Scene &scene) { ::chmod(scene.base().c_str(), 0200); }},
};

class BasePromise : public testing::TestWithParam<PromiseCase>
{
};

TEST_P(BasePromise, NoQuestionDrawnTwiceNoneLost)
{
    Scene scene;
    GetParam().run(scene);
}

INSTANTIATE_TEST_SUITE_P(Rows, BasePromise, testing::ValuesIn(promiseCases),
                         [](const testing::TestParamInfo<PromiseCase> &info) {
                             return std::string(info.param.name);
                         });

class RefusedBase : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedBase, IsNeitherTakenInNorReplaced)
{
    Scene scene;
    Window window = scene.window();
    EXPECT_EQ(window.draw(5).size(), 5u);
    GetParam().turn(scene);
    struct stat turned = {};
    ::lstat(scene.base().c_str(), &turned);
    const std::string bytes = fs::is_regular_file(scene.base()) ? readBytes(scene.base()) : "";

    Lines asked;
    EXPECT_EQ(window.draw(5, &asked), Lines{});
    EXPECT_EQ(asked, Lines{scene.cannotOpen()});
    EXPECT_EQ(window.command("count"), Lines{scene.cannotOpen()});
    EXPECT_FALSE(window.close(&asked));
    EXPECT_EQ(asked, Lines{scene.cannotCreate()});
    window.kill();

    struct stat after = {};
    ::lstat(scene.base().c_str(), &after);
    EXPECT_EQ(after.st_mode, turned.st_mode);
    EXPECT_EQ(after.st_ino, turned.st_ino);
    if (fs::is_regular_file(scene.base())) {
        ::chmod(scene.base().c_str(), 0600);
        EXPECT_EQ(readBytes(scene.base()), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedBase, testing::ValuesIn(refusedCases),
                         [](const testing::TestParamInfo<RefusedCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace promise
