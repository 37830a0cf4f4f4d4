// SPDX-License-Identifier: GPL-3.0-or-later
// Odd files where the base, or the quiz, is kept: each row builds a folder, starts the window
// there, lets the user and other programs do their part, closes, and compares every entry of the
// folder with what it must hold. A base that cannot be worked on ends start-up with a message
// and stays exactly as it was; one that can is written back whole.

#include "app/Unit1.h"
#include "files/history.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One entry of a folder as a test compares it: what it is, its permission bits, and its bytes
// or where it points.
struct Entry
{
    enum Kind { File, Folder, Fifo, Link, Other } kind;
    mode_t mode;
    std::string bytes;

    friend bool operator==(const Entry &, const Entry &) = default;
};
using Tree = std::map<std::string, Entry>; // by path relative to the scratch folder


Tree snapshot(const fs::path &root)
{
    Tree tree;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        struct stat info
        {
        };
        if (::lstat(item.path().c_str(), &info) != 0)
            continue;
        Entry entry{Entry::Other, mode_t(info.st_mode & 07777), {}};
        if (S_ISREG(info.st_mode)) {
            entry.kind = Entry::File;
            entry.bytes = readBytes(item.path().string());
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = Entry::Folder;
        } else if (S_ISFIFO(info.st_mode)) {
            entry.kind = Entry::Fifo; // never opened: that would wait for a writer
        } else if (S_ISLNK(info.st_mode)) {
            entry.kind = Entry::Link;
            entry.bytes = fs::read_symlink(item.path()).string();
        }
        // Not fs::relative, which would follow a link to where it points.
        tree[item.path().lexically_relative(root).string()] = entry;
    }
    return tree;
}

std::string shortly(const std::string &bytes)
{
    if (bytes.size() <= 80)
        return "\"" + bytes + "\"";
    return std::to_string(bytes.size()) + " bytes";
}

// The differences, one a line, without printing ten megabytes when a long line differs.
std::string differences(const Tree &expected, const Tree &actual)
{
    std::string report;
    for (const auto &[name, entry] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            report += name + ": missing\n";
            continue;
        }
        const Entry &got = found->second;
        if (got.kind != entry.kind)
            report += name + ": of another kind\n";
        if (got.mode != entry.mode)
            report += name + ": mode " + std::to_string(got.mode) + ", not " +
                      std::to_string(entry.mode) + "\n";
        if (got.bytes != entry.bytes) {
            const auto mismatch = std::mismatch(entry.bytes.begin(), entry.bytes.end(),
                                                got.bytes.begin(), got.bytes.end());
            report += name + ": holds " + shortly(got.bytes) + ", not " + shortly(entry.bytes) +
                      ", first difference at " +
                      std::to_string(mismatch.first - entry.bytes.begin()) + "\n";
        }
    }
    for (const auto &[name, entry] : actual)
        if (!expected.count(name))
            report += name + ": left behind, " + shortly(entry.bytes) + "\n";
    return report;
}

// The tree without the bases' histories, which are checked on their own: each records as drawn
// exactly the questions the quiz holds.
Tree withoutHistories(Tree tree, const std::vector<std::string> &drawn)
{
    for (auto entry = tree.begin(); entry != tree.end();) {
        if (!entry->first.ends_with(".history") || entry->second.kind != Entry::File) {
            ++entry;
            continue;
        }
        const std::string &bytes = entry->second.bytes;
        EXPECT_TRUE(bytes.starts_with(historyFileHeader())) << entry->first;
        std::vector<std::string> recorded;
        const std::string_view events = std::string_view(bytes).substr(
            std::min(bytes.size(), historyFileHeader().size()));
        EXPECT_EQ(parseHistoryEvents(events,
                                     [&](HistoryEvent &&event) {
                                         for (const Line &line : event.questions)
                                             if (event.kind == HistoryKind::Draw)
                                                 recorded.push_back(readableForm(line));
                                     }),
                  events.size())
            << entry->first << " holds what is no event";
        std::vector<std::string> questions;
        for (const std::string &line : drawn)
            if (!line.empty())
                questions.push_back(line);
        std::sort(recorded.begin(), recorded.end());
        std::sort(questions.begin(), questions.end());
        EXPECT_EQ(recorded, questions) << entry->first;
        entry = tree.erase(entry);
    }
    return tree;
}

std::string allBytesFrom(int first)
{
    std::string bytes;
    for (int byte = first; byte < 256; ++byte)
        bytes += char(byte);
    return bytes;
}

// A base in the file format: stored lines, each ended by the break given for it.
struct BaseLines
{
    std::vector<std::string> lines;
    std::vector<std::string> breaks; // one a line; the last may be empty
    std::string bytes() const
    {
        std::string result;
        for (std::size_t i = 0; i < lines.size(); ++i)
            result += lines[i] + breaks[i];
        return result;
    }
};

// The base as the write-back must leave it: the lines not drawn, in their order, ended by CR LF,
// the last one as the file ended; a drawn last line without a break leaves the break before it
// at the end. A drawn line that is not one of the base's whole lines fails. Lines alike must not
// include an unterminated last one, which would leave it to chance which of them went.
std::string baseMinusDrawn(const BaseLines &base, const std::vector<std::string> &drawnReadable)
{
    std::vector<std::string> left = base.lines;
    bool finalBreak = !base.breaks.back().empty();
    bool lastLineLeft = true;
    for (const std::string &readable : drawnReadable) {
        const auto found = std::find(left.begin(), left.end(), storedForm(readable));
        if (found == left.end()) {
            ADD_FAILURE() << "the quiz got a line of " << readable.size()
                          << " bytes that is no whole base line";
            continue;
        }
        if (found + 1 == left.end() && lastLineLeft) {
            lastLineLeft = false;
            finalBreak = true;
        }
        left.erase(found);
    }
    std::string result;
    for (const std::string &line : left)
        result += line + "\r\n";
    if (!left.empty() && !finalBreak)
        result.resize(result.size() - 2);
    return result;
}

// A few questions of a base in their stored form, with CR LF, lone LF and lone CR between them.
BaseLines fewQuestions()
{
    BaseLines base;
    for (const char16_t *readable :
         {u"Столица Франции? [Париж]", u"Самая длинная река? [Нил]", u"Автор «Муму»? [Тургенев]",
          u"Сколько дней в високосном году? [366]"})
        base.lines.push_back(storedForm(Cp1251::encode(readable)));
    base.breaks = {"\r\n", "\n", "\r", "\r\n"};
    return base;
}

struct Reply
{
    enum Kind { Press, Choose, AcceptOffered } kind;
    QString argument;
};
Reply press(const char *caption)
{
    return {Reply::Press, QString::fromUtf8(caption)};
}
Reply choose(const char *path)
{
    return {Reply::Choose, QString::fromUtf8(path)};
}
const Reply acceptOffered{Reply::AcceptOffered, {}};

// "%F" stands for the folder the base is in, known only once the test runs.
const QString askSave = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");
const QString saveDialog = QStringLiteral("save: : ");
const QString cannotOpenBase =
    QStringLiteral("message: quizgen: Не удаётся открыть файл базы %F/quorbase.txt");

// What a row works on. The folder the base is in is the scratch folder, or a small disk mounted
// inside it.
struct Scene
{
    fs::path root;
    fs::path dir;
    Tree before; // the whole scratch folder before start-up
    TForm1 *form = nullptr;
    std::vector<std::string> drawn; // the quiz lines the draws gave, readable
    std::optional<fs::path> mounted;

    std::string inDir(const std::string &name) const { return (dir / name).string(); }
    std::string key(const std::string &name) const
    {
        return (dir / name).lexically_relative(root).string();
    }
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(inDir(name), std::ios::binary) << bytes;
    }
    // Everything as before start-up, but this file now holding these bytes.
    Tree beforeWith(const std::string &name, const std::string &bytes) const
    {
        Tree tree = before;
        tree.at(key(name)).bytes = bytes;
        return tree;
    }
};

const QString diskFull = QStringLiteral(
    "message: quizgen: Не удалось записать базу %F/quorbase.txt: нет места на диске. "
    "Ничего не изменилось: ни викторина, ни база.");

struct HostileCase
{
    const char *name;
    const char *folderName = "quizgen hostile";
    std::function<void(Scene &)> make = {}; // the folder before start-up
    bool refused = false;                   // start-up ends with the open-failure message
    std::function<void(Scene &)> beforeDraws = {};
    int draws = 0;
    int refusedDraws = 0; // of the draws, those that cannot be written and are not made
    std::function<void(Scene &)> whileOpen = {};   // what the user and other programs do meanwhile
    bool staysOpen = false;                        // after the first closing attempt
    std::function<Tree(const Scene &)> after = {}; // the whole folder after that attempt
    std::function<void(Scene &)> recover = {};     // what lets the next attempt go through
    std::function<Tree(const Scene &)> recovered = {}; // the whole folder after it
    std::vector<Reply> replies = {};
    QStringList asked = {};
};

void PrintTo(const HostileCase &row, std::ostream *out)
{
    *out << row.name;
}

Tree unchanged(const Scene &scene)
{
    return scene.before;
}

// Three lines of 10 MB each, every seventh byte a Cyrillic letter.
BaseLines tenMegabyteLines()
{
    BaseLines base;
    for (int line = 0; line < 3; ++line) {
        std::string text;
        text.reserve(10'000'000);
        for (int i = 0; text.size() < 10'000'000; ++i)
            text += char(i % 7 == 0 ? 0xC0 + (i + line) % 64 : 'a' + (i + line) % 26);
        base.lines.push_back(std::move(text));
    }
    base.breaks = {"\n", "\r\n", ""};
    return base;
}

// A few kilobytes, a few pages of the small disk.
BaseLines smallDiskBase()
{
    BaseLines base = fewQuestions();
    for (int copy = 0; copy < 100; ++copy) {
        base.lines.push_back(base.lines[copy % 4] + std::to_string(copy));
        base.breaks.push_back("\r\n");
    }
    return base;
}

// The permission bits a file made with these gets.
mode_t madeWith(mode_t requested)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return requested & ~mask;
}

// A filler file takes whatever room is left on the disk.
void fillTheDisk(const Scene &scene)
{
    const int fd = ::open(scene.inDir("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    char last = 'f';
    while (::write(fd, &last, 1) > 0) {
    }
    ::close(fd);
}

// A disk of 64 KiB mounted in the scratch folder, holding a base of a few kilobytes.
void onASmallDisk(Scene &scene)
{
    const fs::path disk = scene.root / "small disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
        const std::string why = std::strerror(errno);
        GTEST_SKIP() << "a small disk cannot be mounted here: " << why;
    }
    scene.mounted = disk;
    scene.dir = disk;
    scene.write("quorbase.txt", smallDiskBase().bytes());
}

// The small disk's base without the lines drawn.
Tree smallDiskWithoutDrawn(const Scene &scene)
{
    return scene.beforeWith("quorbase.txt", baseMinusDrawn(smallDiskBase(), scene.drawn));
}

// The folder with the file that fills the disk.
Tree withFiller(const Scene &scene, Tree tree)
{
    tree[scene.key("filler")] = {Entry::File, madeWith(0644), readBytes(scene.inDir("filler"))};
    return tree;
}

const HostileCase hostileCases[] = {
    {.name = "base_is_a_directory",
     .make =
         [](Scene &scene) {
             fs::create_directory(scene.inDir("quorbase.txt"));
             scene.write("quorbase.txt/questions inside.txt", "kept\r\n");
         },
     .refused = true,
     .after = unchanged,
     .replies = {press("OK")},
     .asked = {cannotOpenBase}},
    // Opening a FIFO for reading waits for a writer that never comes.
    {.name = "base_is_a_fifo",
     .make =
         [](Scene &scene) { ASSERT_EQ(::mkfifo(scene.inDir("quorbase.txt").c_str(), 0644), 0); },
     .refused = true,
     .after = unchanged,
     .replies = {press("OK")},
     .asked = {cannotOpenBase}},
    // Root may read anything; a base without a read bit is still meant to stay unread.
    {.name = "base_without_read_permission_bit",
     .make =
         [](Scene &scene) {
             scene.write("quorbase.txt", fewQuestions().bytes());
             ASSERT_EQ(::chmod(scene.inDir("quorbase.txt").c_str(), 0), 0);
         },
     .refused = true,
     .after = unchanged,
     .replies = {press("OK")},
     .asked = {cannotOpenBase}},
    // A pane's text would end at the NUL, and the write-back would cut the rest off the file.
    {.name = "all_256_byte_values",
     .make = [](Scene &scene) { scene.write("quorbase.txt", allBytesFrom(0)); },
     .refused = true,
     .after = unchanged,
     .replies = {press("OK")},
     .asked = {cannotOpenBase}},
    // The write-back goes where the link points, beside which its temporary file is made, and
    // the link stays a link.
    {.name = "base_is_a_symbolic_link_to_a_base_elsewhere",
     .make =
         [](Scene &scene) {
             fs::create_directory(scene.inDir("elsewhere"));
             scene.write("elsewhere/quorbase.txt", fewQuestions().bytes());
             fs::create_symlink("elsewhere/quorbase.txt", scene.inDir("quorbase.txt"));
         },
     .draws = 1,
     .after =
         [](const Scene &scene) {
             return scene.beforeWith("elsewhere/quorbase.txt",
                                     baseMinusDrawn(fewQuestions(), scene.drawn));
         },
     .replies = {press("Нет")},
     .asked = {askSave}},
    // Drawn whole into the quiz, and the others written back whole.
    {.name = "lines_of_10_mb",
     .make = [](Scene &scene) { scene.write("quorbase.txt", tenMegabyteLines().bytes()); },
     .draws = 1,
     .after =
         [](const Scene &scene) {
             return scene.beforeWith("quorbase.txt",
                                     baseMinusDrawn(tenMegabyteLines(), scene.drawn));
         },
     .replies = {press("Нет")},
     .asked = {askSave}},
    // LF ends the first line, the lone CR the second; the rest is the third, without a break.
    // One draw writes the lines left with CR LF between them.
    {.name = "255_byte_values_without_nul",
     .make = [](Scene &scene) { scene.write("quorbase.txt", allBytesFrom(1)); },
     .draws = 1,
     .after =
         [](const Scene &scene) {
             const std::string all = allBytesFrom(1);
             const BaseLines base{{all.substr(0, 9), all.substr(10, 2), all.substr(13)},
                                  {"\n", "\r", ""}};
             return scene.beforeWith("quorbase.txt", baseMinusDrawn(base, scene.drawn));
         },
     .replies = {press("Нет")},
     .asked = {askSave}},
    // Nothing drawn, nothing written: the base keeps its bytes as they are.
    {.name = "255_byte_values_nothing_drawn",
     .make = [](Scene &scene) { scene.write("quorbase.txt", allBytesFrom(1)); },
     .after = unchanged,
     .replies = {press("Нет")},
     .asked = {askSave}},
    // Every byte but NUL goes through the quiz pane and into a saved quiz unchanged, the
    // control characters and the code page's unused 0x98 among them.
    {.name = "255_byte_values_drawn_and_saved_as_a_quiz",
     .make = [](Scene &scene) { scene.write("quorbase.txt", allBytesFrom(1)); },
     .draws = 3,
     .whileOpen = [](Scene &scene) { scene.form->N5->trigger(); },
     .after =
         [](const Scene &scene) {
             const std::string all = allBytesFrom(1);
             const BaseLines base{{all.substr(0, 9), all.substr(10, 2), all.substr(13)},
                                  {"\n", "\r", ""}};
             Tree tree = scene.beforeWith("quorbase.txt", baseMinusDrawn(base, scene.drawn));
             std::string quiz;
             for (const std::string &line : scene.drawn)
                 quiz += line + "\r\n";
             tree[scene.key("quiz.txt")] = {Entry::File, madeWith(0666), quiz};
             return tree;
         },
     .replies = {choose("%F/quiz"), press("Нет")},
     .asked = {saveDialog, askSave}},
    // A draw from an empty base gives an empty quiz line and takes nothing.
    {.name = "empty_base",
     .make = [](Scene &scene) { scene.write("quorbase.txt", ""); },
     .draws = 1,
     .after = unchanged,
     .replies = {press("Нет")},
     .asked = {askSave}},
    // Four empty lines, after LF, CR LF, lone CR and CR LF; all alike, so any draw leaves three.
    {.name = "only_line_breaks",
     .make = [](Scene &scene) { scene.write("quorbase.txt", "\n\r\n\r\r\n"); },
     .draws = 1,
     .after = [](const Scene &scene) { return scene.beforeWith("quorbase.txt", "\r\n\r\n\r\n"); },
     .replies = {press("Нет")},
     .asked = {askSave}},
    // Both paths a Cyrillic folder name with spaces takes: the write-back and a quiz saved
    // beside it.
    {.name = "folder_with_cyrillic_and_spaces",
     .folderName = "Базы викторин 2009 г",
     .make = [](Scene &scene) { scene.write("quorbase.txt", fewQuestions().bytes()); },
     .draws = 2,
     .whileOpen = [](Scene &scene) { scene.form->N5->trigger(); },
     .after =
         [](const Scene &scene) {
             Tree tree =
                 scene.beforeWith("quorbase.txt", baseMinusDrawn(fewQuestions(), scene.drawn));
             tree[scene.key("викторина № 1.txt")] = {Entry::File, madeWith(0666),
                                                     scene.drawn.at(0) + "\r\n" +
                                                         scene.drawn.at(1) + "\r\n"};
             return tree;
         },
     .replies = {choose("%F/викторина № 1"), press("Нет")},
     .asked = {saveDialog, askSave}},
    // The first save goes through; the folder goes; the second save is refused with a message,
    // and the window, its quiz and the base on disk are as they were.
    {.name = "quiz_saved_into_a_folder_removed_meanwhile",
     .make =
         [](Scene &scene) {
             scene.write("quorbase.txt", fewQuestions().bytes());
             fs::create_directory(scene.inDir("quizzes"));
         },
     .draws = 2,
     .whileOpen =
         [](Scene &scene) {
             scene.form->N5->trigger();
             EXPECT_EQ(readBytes(scene.inDir("quizzes/quiz.txt")),
                       paneBytes(scene.form->quizLines()));
             fs::remove_all(scene.inDir("quizzes"));
             const std::string quiz = paneBytes(scene.form->quizLines());
             scene.form->N5->trigger();
             EXPECT_TRUE(scene.form->isVisible());
             EXPECT_EQ(paneBytes(scene.form->quizLines()), quiz);
             EXPECT_EQ(readBytes(scene.inDir("quorbase.txt")), baseMinusDrawn(fewQuestions(), scene.drawn));
             EXPECT_FALSE(fileExists(scene.inDir("quizzes")));
         },
     .after =
         [](const Scene &scene) {
             Tree tree =
                 scene.beforeWith("quorbase.txt", baseMinusDrawn(fewQuestions(), scene.drawn));
             tree.erase(scene.key("quizzes"));
             return tree;
         },
     .replies = {choose("%F/quizzes/quiz"), acceptOffered, press("OK"), press("Нет")},
     .asked = {saveDialog, saveDialog,
               "message: quizgen: Не удаётся сохранить файл %F/quizzes/quiz.txt: нет такого файла или папки", askSave}},
    // A disk of 64 KiB holds the base, then fills up after a draw: the draw is on disk already,
    // so closing has nothing to write and closes.
    {.name = "disk_fills_after_a_draw",
     .make = onASmallDisk,
     .draws = 1,
     .whileOpen = [](Scene &scene) { fillTheDisk(scene); },
     .after = [](const Scene &scene) { return withFiller(scene, smallDiskWithoutDrawn(scene)); },
     .replies = {press("Нет")},
     .asked = {askSave}},
    // The disk is full before the draws: they cannot be written, so they are not made, and each
    // says why; the base on disk stays whole, and closing has nothing to write.
    {.name = "disk_full_when_drawing",
     .make = onASmallDisk,
     .beforeDraws = [](Scene &scene) { fillTheDisk(scene); },
     .draws = 2,
     .refusedDraws = 2,
     .after = [](const Scene &scene) { return withFiller(scene, scene.before); },
     .replies = {press("OK"), press("OK"), press("Нет")},
     .asked = {diskFull, diskFull, askSave}},
};

// A window that closed told the application to quit; with no event loop of its own running in
// the tests, the request stays pending and would end every later modal run at once. A loop of
// the application's own clears it when it ends.
void forgetAnEarlierQuit()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

// One string to compare, so that a failure prints readable text.
std::string lines(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

// Not a time limit: a start-up that waits on a FIFO would wait for ever and take every test
// after it along. Should start-up not be back long after it must have, a writer opens every
// FIFO in the folder, which lets a reader waiting on one go on, and the test fails.
class HangGuard
{
public:
    explicit HangGuard(fs::path dir)
        : m_thread([this, dir] {
              std::unique_lock lock(m_mutex);
              if (m_done.wait_for(lock, std::chrono::seconds(30), [this] { return m_finished; }))
                  return;
              m_released = true;
              for (const auto &item : fs::directory_iterator(dir)) {
                  if (item.is_fifo()) {
                      const int fd = ::open(item.path().c_str(), O_RDWR | O_NONBLOCK);
                      if (fd >= 0)
                          ::close(fd);
                  }
              }
          })
    {
    }
    ~HangGuard()
    {
        finish();
        m_thread.join();
    }
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_done.notify_all();
    }
    bool released() const { return m_released; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};

class HostileFiles : public testing::TestWithParam<HostileCase>
{
protected:
    HostileFiles() : folder(GetParam().folderName) {}

    void SetUp() override
    {
        forgetAnEarlierQuit();
        folder.enter();
        scene.root = folder.path();
        scene.dir = folder.path();
    }

    // The mounted disk goes before the folder it is in: nothing may still be inside it.
    void TearDown() override
    {
        if (scene.mounted) {
            fs::current_path(folder.path());
            EXPECT_EQ(::umount(scene.mounted->c_str()), 0) << std::strerror(errno);
        }
    }

    QString inDir(QString text) const
    {
        return text.replace(QStringLiteral("%F"), QString::fromStdString(scene.dir.string()));
    }

    ModalAnswers::Answer answerFor(const Reply &reply) const
    {
        switch (reply.kind) {
        case Reply::Press:
            return ModalAnswers::press(reply.argument);
        case Reply::Choose:
            return ModalAnswers::chooseFile(inDir(reply.argument));
        case Reply::AcceptOffered:
            break;
        }
        return [](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "accept"); };
    }

    ScratchFolder folder;
    Scene scene;
};

TEST_P(HostileFiles, EndUpAsExpectedWithNothingLost)
{
    const HostileCase &row = GetParam();
    row.make(scene);
    if (IsSkipped() || HasFatalFailure())
        return;
    fs::current_path(scene.dir);
    scene.before = snapshot(scene.root);

    ModalAnswers answers;
    for (const Reply &reply : row.replies)
        answers.then(answerFor(reply));
    std::optional<TForm1> form;
    {
        HangGuard guard(scene.dir);
        form.emplace([] { return 0; });
        guard.finish();
        EXPECT_FALSE(guard.released())
            << "start-up hung until a FIFO in the folder was opened for writing";
    }
    scene.form = &*form;
    EXPECT_EQ(form->terminateRequested(), row.refused);

    if (!row.refused) {
        form->show();
        if (row.beforeDraws)
            row.beforeDraws(scene);
        for (int draw = 0; draw < row.draws; ++draw)
            form->N7Click();
        for (int i = 0; i < form->quizLines().count(); ++i)
            scene.drawn.push_back(form->quizLines().line(i));
        EXPECT_EQ(int(scene.drawn.size()), row.draws - row.refusedDraws);
        if (row.whileOpen)
            row.whileOpen(scene);
        form->close();
        EXPECT_EQ(form->isVisible(), row.staysOpen);
    }
    EXPECT_EQ(differences(row.after(scene), withoutHistories(snapshot(scene.root), scene.drawn)),
              "");

    if (row.recover) {
        row.recover(scene);
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(differences(row.recovered(scene),
                              withoutHistories(snapshot(scene.root), scene.drawn)),
                  "");
    }

    QStringList expectedAsked;
    for (const QString &question : row.asked)
        expectedAsked << inDir(question);
    EXPECT_EQ(lines(answers.asked()), lines(expectedAsked));
    form->hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
