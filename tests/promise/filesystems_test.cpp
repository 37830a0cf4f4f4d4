// SPDX-License-Identifier: GPL-3.0-or-later
// The base's promise on the file systems a host meets: a disk that fills up, a mount that is
// read-only, and one whose timestamps keep whole seconds. Each row mounts a small file system of
// its own (root only; skipped where mounting is not allowed), runs the program's window there in
// a process of its own, and checks the base and its history afterwards: a draw or an undo that
// cannot be written is not made and says why, and no change of others is ever missed.
// (files/PROTOCOL.md: a change lands on disk or is not made; taking in never misses a change.)

#include "files/history.h"
#include "promise/basepromise.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace promise {
namespace {

// A command run for its effect, as a test's set-up; false where it fails.
bool run(const std::string &command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder with a file system of its own mounted on it, unmounted when it goes.
class Mounted
{
public:
    // `how`: "tmpfs SIZE", "ext2", or "bind" (of a folder of the scratch root, then read-only
    // when asked).
    Mounted(const fs::path &root, const std::string &how) : m_path(root / "mounted")
    {
        fs::create_directories(m_path);
        if (::geteuid() != 0)
            return;
        if (how.starts_with("tmpfs ")) {
            m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", 0,
                                ("size=" + how.substr(6)).c_str()) == 0;
        } else if (how == "ext2") {
            // 128-byte inodes keep whole seconds, as ext3 of old, FAT and some shares do.
            const fs::path image = root / "ext2.img";
            m_mounted = run("dd if=/dev/zero of='" + image.string() + "' bs=1M count=8") &&
                        run("mkfs.ext2 -q -F -I 128 '" + image.string() + "'") &&
                        run("mount -o loop '" + image.string() + "' '" + m_path.string() + "'");
        } else if (how == "bind") {
            const fs::path source = root / "shared";
            fs::create_directories(source);
            m_mounted = ::mount(source.c_str(), m_path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        }
    }
    ~Mounted()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    Mounted(const Mounted &) = delete;
    Mounted &operator=(const Mounted &) = delete;

    bool mounted() const { return m_mounted; }
    const fs::path &path() const { return m_path; }
    bool setReadOnly(bool readOnly) const
    {
        return ::mount(nullptr, m_path.c_str(), nullptr,
                       MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }

private:
    fs::path m_path;
    bool m_mounted = false;
};

struct Place
{
    ScratchFolder root{"quizgen file systems"};
    fs::path home = root.path() / "home";
    Lines original = questions(20);

    Place() { fs::create_directories(home); }
    fs::path base(const Mounted &mount) const { return mount.path() / "quorbase.txt"; }
    void writeBase(const Mounted &mount, const Lines &lines) const
    {
        std::ofstream(base(mount), std::ios::binary) << baseText(lines);
    }
    std::string cannotWrite(const Mounted &mount, const std::string &reason) const
    {
        return "asked message: Не удалось записать базу " + base(mount).string() + ": " + reason +
               ". Ничего не изменилось: ни викторина, ни база.";
    }
};

#define SKIP_UNLESS_MOUNTED(mount)                                                                 \
    if (!(mount).mounted())                                                                        \
    GTEST_SKIP() << "cannot mount a file system here (not root, or not allowed)"

// The questions a history file records as drawn and not returned.
Lines askedIn(const fs::path &history)
{
    const std::string bytes = readBytes(history.string());
    std::map<std::string, int> net;
    parseHistoryEvents(std::string_view(bytes).substr(historyFileHeader().size()),
                       [&](HistoryEvent &&event) {
                           for (const Line &line : event.questions)
                               net[line] += event.kind == HistoryKind::Draw     ? 1
                                            : event.kind == HistoryKind::Return ? -1
                                                                                : 0;
                       });
    Lines asked;
    for (const auto &[line, count] : net)
        for (int i = 0; i < count; ++i)
            asked.push_back(line);
    return asked;
}

std::string quizAfterUndo(Window &window, Lines *asked)
{
    Lines said = window.command("undo");
    std::string quiz = said.empty() ? "" : said.back();
    if (!said.empty())
        said.pop_back();
    *asked = said;
    return quiz;
}

TEST(FileSystems, AFullDiskRefusesTheDrawAndTheUndoAndLosesNothing)
{
    Place place;
    Mounted disk(place.root.path(), "tmpfs 64k");
    SKIP_UNLESS_MOUNTED(disk);
    place.writeBase(disk, place.original);
    Window window(disk.path(), place.home);
    ASSERT_TRUE(window.ready());
    const Lines drawn = window.draw(5);
    ASSERT_EQ(drawn.size(), 5u);

    // The disk fills up.
    {
        std::ofstream filler(disk.path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())))
            ;
    }
    const std::string baseBefore = readBytes(place.base(disk).string());
    const std::string historyBefore = readBytes(place.base(disk).string() + ".history");
    Lines asked;
    EXPECT_EQ(window.draw(5, &asked), Lines{});
    EXPECT_EQ(asked, Lines{place.cannotWrite(disk, "нет места на диске")});
    EXPECT_EQ(quizAfterUndo(window, &asked), "quiz 5") << "the undo was made all the same";
    EXPECT_EQ(asked, Lines{place.cannotWrite(disk, "нет места на диске")});
    EXPECT_EQ(readBytes(place.base(disk).string()), baseBefore);
    EXPECT_EQ(readBytes(place.base(disk).string() + ".history"), historyBefore);

    // Room again: the undo goes through and gives the five back.
    fs::remove(disk.path() / "filler");
    EXPECT_EQ(quizAfterUndo(window, &asked), "quiz 0");
    EXPECT_EQ(asked, Lines{});
    EXPECT_EQ(sorted(linesOf(place.base(disk).string())), sorted(place.original));
    EXPECT_EQ(askedIn(place.base(disk).string() + ".history"), Lines{});
    Lines closing;
    EXPECT_TRUE(window.close(&closing));
    EXPECT_EQ(sorted(linesOf(place.base(disk).string())), sorted(place.original));
}

TEST(FileSystems, AReadOnlyMountRefusesTheDrawAndTheUndo)
{
    Place place;
    Mounted mount(place.root.path(), "bind");
    SKIP_UNLESS_MOUNTED(mount);
    place.writeBase(mount, place.original);
    Window window(mount.path(), place.home);
    ASSERT_TRUE(window.ready());
    const Lines drawn = window.draw(5);
    ASSERT_EQ(drawn.size(), 5u);
    const Lines left = linesOf(place.base(mount).string());

    ASSERT_TRUE(mount.setReadOnly(true));
    Lines asked;
    EXPECT_EQ(window.draw(10, &asked), Lines{});
    EXPECT_EQ(asked, Lines{place.cannotWrite(mount, "файловая система только для чтения")});
    EXPECT_EQ(quizAfterUndo(window, &asked), "quiz 5");
    EXPECT_EQ(asked, Lines{place.cannotWrite(mount, "файловая система только для чтения")});
    EXPECT_EQ(linesOf(place.base(mount).string()), left);
    // Nothing waits to be written: the window closes.
    Lines closing;
    EXPECT_TRUE(window.close(&closing));
    EXPECT_EQ(linesOf(place.base(mount).string()), left);
    EXPECT_EQ(sorted(askedIn(place.base(mount).string() + ".history")), sorted(drawn));

    // A window opened on the read-only mount refuses every draw from the start.
    Window later(mount.path(), place.home);
    ASSERT_TRUE(later.ready());
    asked.clear();
    EXPECT_EQ(later.draw(1, &asked), Lines{});
    EXPECT_EQ(asked, Lines{place.cannotWrite(mount, "файловая система только для чтения")});
    EXPECT_TRUE(later.close(&closing));
    ASSERT_TRUE(mount.setReadOnly(false));
}

// On a file system that keeps whole seconds, another program's edit of the same size in the same
// second as the window's own write leaves the file's stamp exactly as the window took it: only
// its content tells. The next draw must take the edit in, not write over it.
TEST(FileSystems, ASameSizeEditInTheSameSecondIsTakenIn)
{
    Place place;
    Mounted disk(place.root.path(), "ext2");
    SKIP_UNLESS_MOUNTED(disk);
    const std::string base = place.base(disk).string();
    for (int attempt = 0; attempt < 5; ++attempt) {
        place.writeBase(disk, place.original);
        fs::remove(base + ".history");
        Window window(disk.path(), place.home);
        ASSERT_TRUE(window.ready());
        const Lines drawn = window.draw(1);
        struct stat written = {};
        ::stat(base.c_str(), &written);
        // An edit in place: one question's text changed, its length kept.
        Lines edited = linesOf(base);
        const std::string before = edited[0];
        edited[0][0] = edited[0][0] == 'x' ? 'y' : 'x';
        {
            std::fstream file(base, std::ios::binary | std::ios::in | std::ios::out);
            file << baseText(edited);
        }
        struct stat after = {};
        ::stat(base.c_str(), &after);
        if (after.st_mtim.tv_sec != written.st_mtim.tv_sec) {
            window.kill();
            continue; // a second went by: not the case this row is for
        }
        ASSERT_EQ(after.st_mtim.tv_nsec, 0) << "this file system keeps more than seconds";
        ASSERT_EQ(after.st_size, written.st_size);
        ASSERT_EQ(after.st_ino, written.st_ino);

        const Lines next = window.draw(1);
        ASSERT_EQ(next.size(), 1u);
        Lines closing;
        EXPECT_TRUE(window.close(&closing));
        const Lines left = linesOf(base);
        EXPECT_NE(next[0], before) << "drawn as it was before the edit";
        EXPECT_EQ(std::count(left.begin(), left.end(), before), 0) << "the edit was written over";
        EXPECT_EQ(std::count(left.begin(), left.end(), edited[0]) + (next[0] == edited[0] ? 1 : 0),
                  1);
        EXPECT_EQ(left.size(), 18u);
        return;
    }
    GTEST_SKIP() << "no attempt stayed within one second";
}

} // namespace
} // namespace promise
