// SPDX-License-Identifier: GPL-3.0-or-later
// The base the program starts on: named by PATH on the command line, chosen in the open dialog
// when the desktop menu starts it, or, given neither, quorbase.txt in the current folder. Each
// case runs the whole start as main() does, message loop and exit code included.
#include "app/Unit1.h"
#include "app/startup.h"
#include "files/textformat.h"
#include "gui/modalanswers.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const QString closing = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");
const QString cannotOpen = QStringLiteral("message: quizgen: Не удаётся открыть файл базы ");
const QString openDialog = QStringLiteral("open: Открыть базу вопросов: ");
const std::string threeQuestions = "first\r\nsecond\r\nthird\r\n";

QString fromPath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// Every entry under a folder with its bytes, so a test sees anything written, created or
// removed. A FIFO is named, never read.
std::map<std::string, std::string> contentsOf(const fs::path &root)
{
    std::map<std::string, std::string> contents;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        const fs::file_type type = entry.symlink_status().type();
        contents[name] = type == fs::file_type::regular     ? readBytes(entry.path().string())
                         : type == fs::file_type::directory ? "<folder>"
                                                            : "<other>";
    }
    return contents;
}

// Once the main window is up with no dialog over it, does what a user does in it: draws one
// question (unless told not to, for an empty base) and closes the window. Records the base the
// window works on.
class DrawOneAndClose
{
public:
    explicit DrawOneAndClose(bool draw = true) : m_draw(draw)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    DrawOneAndClose(const DrawOneAndClose &) = delete;
    DrawOneAndClose &operator=(const DrawOneAndClose &) = delete;

    bool ran() const { return m_ran; }
    const std::string &baseFileName() const { return m_baseFileName; }
    // How many lines the window's base held when the user came.
    int baseLines() const { return m_baseLines; }

private:
    void poll()
    {
        if (!Form1 || !Form1->isVisible() || QApplication::activeModalWidget())
            return;
        m_timer.stop();
        m_ran = true;
        m_baseFileName = Form1->BaseFileName;
        m_baseLines = Form1->Memo2.count();
        if (m_draw)
            Form1->N7Click();
        Form1->close();
    }

    QTimer m_timer;
    bool m_draw;
    bool m_ran = false;
    std::string m_baseFileName;
    int m_baseLines = -1;
};

class StartingOnABase : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        // The settings of this test only: the folder remembered for the open dialog.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           fromPath(settings.path()));
    }

    fs::path at(const std::string &name) const { return folder.path() / fs::u8path(name); }

    void writeBase(const std::string &name, const std::string &bytes = threeQuestions) const
    {
        fs::create_directories(at(name).parent_path());
        folder.write(fs::path(name).string(), bytes);
    }

    // The program's own settings. (Qt's file dialog keeps its state beside them, in
    // QtProject.conf, as the save dialog always has.)
    bool settingsWritten() const { return fs::exists(settings.path() / "quizgen"); }

    ScratchFolder folder{"quizgen base path"};
    ScratchFolder settings{"quizgen settings"};
};

// ---------------------------------------------------------------------------------------------

struct PathCase
{
    const char *name;
    // As typed; "@" stands for the scratch folder's full path.
    std::string argument;
    // The base file the window is to work on, inside the scratch folder.
    std::string base;
    // Whether it opens: then the test writes it first.
    bool opens;
    void (*make)(const ScratchFolder &folder) = nullptr;
    // Where it does not open: the system's reason after the message, where it gave one.
    const char *reason = ": нет такого файла или папки";
};

std::ostream &operator<<(std::ostream &out, const PathCase &row)
{
    return out << row.name;
}

class BaseNamedByPath : public StartingOnABase, public testing::WithParamInterface<PathCase>
{
};

TEST_P(BaseNamedByPath, OpensThatBaseOrEndsAsAMissingBaseDoes)
{
    const PathCase &row = GetParam();
    if (row.opens)
        writeBase(row.base);
    if (row.make)
        row.make(folder);
    std::string argument = row.argument;
    if (argument.starts_with('@'))
        argument = folder.path().string() + argument.substr(1);
    const fs::path base = at(row.base);
    const auto before = contentsOf(folder.path());

    ModalAnswers answers;
    std::optional<DrawOneAndClose> user;
    if (row.opens) {
        user.emplace();
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    } else {
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
    }
    const int exitCode = runQuizgen({QStringLiteral("quizgen"), QString::fromStdString(argument)});

    EXPECT_EQ(exitCode, 0);
    auto after = contentsOf(folder.path());
    if (row.opens) {
        ASSERT_TRUE(user->ran()) << "the main window never came up";
        EXPECT_EQ(user->baseFileName(), base.string());
        EXPECT_EQ(answers.asked(), QStringList({closing}));
        // The drawn question is gone from that file, and nothing else changed.
        EXPECT_EQ(parseText(after[row.base]).lines.size(), 2u) << after[row.base];
        after[row.base] = before.at(row.base);
        // Beside it, its history, which records the draw.
        EXPECT_NE(after[row.base + ".history"].find("\tdraw\t1\t"), std::string::npos);
        after.erase(row.base + ".history");
        EXPECT_EQ(after, before);
        EXPECT_EQ(rememberedBaseFolder(), fromPath(base.parent_path()));
    } else {
        EXPECT_EQ(answers.asked(),
                  QStringList({cannotOpen + fromPath(base) + QString::fromUtf8(row.reason)}));
        EXPECT_EQ(after, before);
        EXPECT_FALSE(settingsWritten());
    }
}

const PathCase pathCases[] = {
    {"base_file_of_another_name", "@/friday.txt", "friday.txt", true},
    {"folder_holding_quorbase_txt", "@/club", "club/quorbase.txt", true},
    {"folder_without_quorbase_txt", "@/empty", "empty/quorbase.txt", false,
     [](const ScratchFolder &f) { fs::create_directory(f.path() / "empty"); }},
    {"missing_path", "@/nowhere/base.txt", "nowhere/base.txt", false},
    {"relative_path", "bases/friday.txt", "bases/friday.txt", true},
    // The message names the file plainly, as the full path of quorbase.txt is named.
    {"relative_path_through_dot_dot_shown_plainly", "./other/../bases/missing.txt",
     "bases/missing.txt", false,
     [](const ScratchFolder &f) { fs::create_directories(f.path() / "other"); }},
    {"cyrillic_letters_and_spaces", "@/Викторина по пятницам/база вопросов.txt",
     "Викторина по пятницам/база вопросов.txt", true},
    {"fifo", "@/pipe.txt", "pipe.txt", false,
     [](const ScratchFolder &f) { ::mkfifo(f.file("pipe.txt").c_str(), 0600); }, ""},
};

INSTANTIATE_TEST_SUITE_P(Paths, BaseNamedByPath, testing::ValuesIn(pathCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Started from the desktop's menu: --ask-for-base and no PATH. The current folder then holds a
// quorbase.txt that must never be opened in its place.

class StartedFromTheMenu : public StartingOnABase
{
protected:
    void SetUp() override
    {
        StartingOnABase::SetUp();
        writeBase("quorbase.txt", "decoy\r\n");
    }

    const QStringList fromTheMenu{QStringLiteral("quizgen"), QStringLiteral("--ask-for-base")};
};

TEST_F(StartedFromTheMenu, CancellingTheOpenDialogEndsWithoutWritingAnything)
{
    const auto before = contentsOf(folder.path());
    ModalAnswers answers;
    answers.then(ModalAnswers::cancel());
    EXPECT_EQ(runQuizgen(fromTheMenu), 0);
    EXPECT_EQ(answers.asked(), QStringList({openDialog + QDir::homePath()}));
    EXPECT_EQ(contentsOf(folder.path()), before);
    EXPECT_FALSE(settingsWritten());
}

TEST_F(StartedFromTheMenu, TheChosenBaseIsOpenedAndWrittenBack)
{
    writeBase("Викторины/пятница.txt");
    const fs::path chosen = at("Викторины/пятница.txt");
    DrawOneAndClose user;
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(fromPath(chosen)))
        .then(ModalAnswers::press(QStringLiteral("Нет")));
    EXPECT_EQ(runQuizgen(fromTheMenu), 0);
    EXPECT_EQ(answers.asked(), QStringList({openDialog + QDir::homePath(), closing}));
    EXPECT_EQ(user.baseFileName(), chosen.string());
    EXPECT_EQ(parseText(readBytes(chosen.string())).lines.size(), 2u);
    EXPECT_EQ(readBytes(at("quorbase.txt").string()), "decoy\r\n");
    EXPECT_EQ(rememberedBaseFolder(), fromPath(chosen.parent_path()));
}

TEST_F(StartedFromTheMenu, TheDialogOpensInTheFolderOfTheBaseUsedLast)
{
    writeBase("club/quorbase.txt");
    {
        DrawOneAndClose user;
        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
        EXPECT_EQ(runQuizgen({QStringLiteral("quizgen"), fromPath(at("club"))}), 0);
    }
    {
        ModalAnswers answers;
        answers.then(ModalAnswers::cancel());
        EXPECT_EQ(runQuizgen(fromTheMenu), 0);
        EXPECT_EQ(answers.asked(), QStringList({openDialog + fromPath(at("club"))}));
    }
    // A folder gone since: the dialog starts at home.
    fs::remove_all(at("club"));
    {
        ModalAnswers answers;
        answers.then(ModalAnswers::cancel());
        EXPECT_EQ(runQuizgen(fromTheMenu), 0);
        EXPECT_EQ(answers.asked(), QStringList({openDialog + QDir::homePath()}));
    }
}

// A host without a base names one that is not there yet: asked, the program makes it empty and
// opens it, so that questions can be added from the window.
TEST_F(StartedFromTheMenu, ANewNameMakesAnEmptyBaseWhenTheUserSaysYes)
{
    fs::create_directories(at("Викторины"));
    const fs::path chosen = at("Викторины/первая.txt");
    DrawOneAndClose user(false);
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(fromPath(chosen)))
        .then(ModalAnswers::press(QStringLiteral("Да")))
        .then(ModalAnswers::press(QStringLiteral("Нет")));
    EXPECT_EQ(runQuizgen(fromTheMenu), 0);
    EXPECT_EQ(answers.asked(),
              QStringList({openDialog + QDir::homePath(),
                           "yesno: Новая база вопросов: Создать новую базу " + fromPath(chosen) +
                               "?",
                           closing}));
    ASSERT_TRUE(user.ran());
    EXPECT_EQ(user.baseFileName(), chosen.string());
    EXPECT_EQ(user.baseLines(), 0);
    ASSERT_TRUE(fs::is_regular_file(chosen));
    EXPECT_EQ(readBytes(chosen.string()), "");
    EXPECT_EQ(readBytes(at("quorbase.txt").string()), "decoy\r\n");
    EXPECT_EQ(rememberedBaseFolder(), fromPath(chosen.parent_path()));
}

TEST_F(StartedFromTheMenu, SayingNoToANewBaseEndsAsACancelledDialogDoes)
{
    const auto before = contentsOf(folder.path());
    DrawOneAndClose user(false);
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(fromPath(at("первая.txt"))))
        .then(ModalAnswers::press(QStringLiteral("Нет")));
    EXPECT_EQ(runQuizgen(fromTheMenu), 0);
    EXPECT_EQ(answers.asked(),
              QStringList({openDialog + QDir::homePath(),
                           "yesno: Новая база вопросов: Создать новую базу " +
                               fromPath(at("первая.txt")) + "?"}));
    EXPECT_FALSE(user.ran());
    EXPECT_EQ(contentsOf(folder.path()), before);
    EXPECT_FALSE(settingsWritten());
}

// A base opened from the file manager comes with the option, as the menu entry always gives it.
TEST_F(StartedFromTheMenu, ABaseFromTheFileManagerOpensWithoutTheDialog)
{
    writeBase("friday.txt");
    DrawOneAndClose user;
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    EXPECT_EQ(runQuizgen(fromTheMenu + QStringList{fromPath(at("friday.txt"))}), 0);
    EXPECT_EQ(answers.asked(), QStringList({closing}));
    EXPECT_EQ(user.baseFileName(), at("friday.txt").string());
}

// Without PATH or the option, the program is what it always was: quorbase.txt in the current
// folder, and nothing remembered.
TEST_F(StartingOnABase, WithoutPathTheBaseIsQuorbaseInTheCurrentFolder)
{
    writeBase("quorbase.txt");
    DrawOneAndClose user;
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    EXPECT_EQ(runQuizgen({QStringLiteral("quizgen")}), 0);
    EXPECT_EQ(user.baseFileName(), at("quorbase.txt").string());
    EXPECT_EQ(parseText(readBytes(at("quorbase.txt").string())).lines.size(), 2u);
    EXPECT_FALSE(settingsWritten());
}

} // namespace
