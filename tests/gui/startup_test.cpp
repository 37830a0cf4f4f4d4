// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "files/textformat.h"
#include "gui/modalanswers.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const QString closing = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");

class StartUp : public testing::Test
{
protected:
    explicit StartUp(const std::string &folderName = "quizgen start") : folder(folderName) {}
    void SetUp() override { folder.enter(); }

    QString basePath() const { return QString::fromStdString(folder.file("quorbase.txt")); }

    ScratchFolder folder;
};

TEST_F(StartUp, LoadsTheBaseFromTheCurrentDirectory)
{
    folder.write("quorbase.txt", "one\r\ntwo\nthree");
    ModalAnswers answers;
    TForm1 form([] { return 0; });
    EXPECT_FALSE(form.terminateRequested());
    EXPECT_EQ(form.BaseFileName, folder.file("quorbase.txt"));
    EXPECT_EQ(paneText(form.Memo2), (PaneText{{"one", "two", "three"}, false}));
    EXPECT_TRUE(answers.asked().isEmpty());
}

// Whatever keeps the base from being opened whole: the user is told, the program is to end,
// and the folder is left exactly as it was.
TEST_F(StartUp, EndsWithAMessageWhenThereIsNoBaseToOpen)
{
    struct Row
    {
        const char *name;
        std::function<void(ScratchFolder &)> make;
        const char *reason; // the system's, where it gave one
    };
    const Row rows[] = {
        {"no_base_file", [](ScratchFolder &) {}, ": нет такого файла или папки"},
        {"base_holds_a_nul_byte",
         [](ScratchFolder &f) { f.write("quorbase.txt", std::string("a\r\nb\0rest of the base\r\n", 24)); }, ""},
        {"base_is_a_directory", [](ScratchFolder &f) { fs::create_directory(f.file("quorbase.txt")); }, ""},
        {"base_without_read_permission_bit",
         [](ScratchFolder &f) {
             f.write("quorbase.txt", "q\r\n");
             ::chmod(f.file("quorbase.txt").c_str(), 0200);
         }, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder.file("quorbase.txt"));
        row.make(folder);
        const std::string before = fs::is_regular_file(folder.file("quorbase.txt"))
                                       ? readBytes(folder.file("quorbase.txt"))
                                       : std::string();
        const auto names = folder.names();
        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
        TForm1 form([] { return 0; });
        EXPECT_TRUE(form.terminateRequested());
        EXPECT_EQ(answers.asked().join(u'\n').toStdString(),
                  ("message: quizgen: Не удаётся открыть файл базы " + basePath() + row.reason).toStdString());
        EXPECT_EQ(form.Memo2.count(), 0);
        EXPECT_EQ(folder.names(), names);
        if (fs::is_regular_file(folder.file("quorbase.txt"))) {
            EXPECT_EQ(readBytes(folder.file("quorbase.txt")), before);
        }
    }
}

// Started in a folder that another program deleted: no full path can be made of the base's name,
// so there is no base to work on. The user is told, with the only name there is, and the program
// ends without writing anything: with an empty base and no path, nothing could be written back.
TEST_F(StartUp, EndsWithAMessageWhenItsCurrentFolderWasDeleted)
{
    const fs::path gone = folder.path() / "удалённая папка";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    TForm1 form([] { return 0; });
    fs::current_path(folder.path());
    EXPECT_TRUE(form.terminateRequested());
    EXPECT_EQ(answers.asked().join(u'\n').toStdString(),
              "message: quizgen: Не удаётся открыть файл базы quorbase.txt: нет такого файла или папки");
    EXPECT_EQ(form.Memo2.count(), 0);
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// A base that opens but cannot be read whole is never written back: the file must not be
// replaced with a base that was not loaded.
TEST_F(StartUp, ALoadThatFailsAfterOpeningTurnsTheWriteBackOff)
{
    fs::create_symlink("/proc/self/mem", folder.file("quorbase.txt"));
    ModalAnswers answers;
    // A kernel file is no base: the user opens it all the same.
    answers.then(ModalAnswers::press(QStringLiteral("Открыть")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("Нет")));
    TForm1 form([] { return 0; });
    EXPECT_FALSE(form.terminateRequested());
    form.show();
    form.close();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(answers.asked().size(), 3);
    EXPECT_TRUE(answers.asked().at(0).contains(QStringLiteral("Файл не похож на базу вопросов")));
    EXPECT_EQ(answers.asked().mid(1).join(u'\n').toStdString(),
              (QStringList{"failure: quizgen: Stream read error: ошибка ввода-вывода.", closing})
                  .join(u'\n')
                  .toStdString());
    EXPECT_TRUE(fs::is_symlink(folder.file("quorbase.txt")));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
}

// A base that may not be written opens; every draw from it is refused with the reason, and
// nothing waits to be written, so the window closes at once.
TEST_F(StartUp, AReadOnlyBaseLoadsRefusesEveryDrawAndCloses)
{
    folder.write("quorbase.txt", "a\r\nb\r\n");
    ::chmod(folder.file("quorbase.txt").c_str(), 0444);
    const QString refused = "message: quizgen: Не удалось записать базу " + basePath() +
                            ": нет прав доступа. Ничего не изменилось: ни викторина, ни база.";
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("Нет")));
    TForm1 form([] { return 0; });
    EXPECT_EQ(form.Memo2.count(), 2);
    form.show();
    form.N7Click();
    form.N51->trigger();
    EXPECT_EQ(form.quizLines().count(), 0);
    EXPECT_EQ(form.Memo2.count(), 2);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(answers.asked(), QStringList({refused, refused, closing}));
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), "a\r\nb\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
}

TEST_F(StartUp, ABaseDeletedWhileRunningIsCreatedAnew)
{
    folder.write("quorbase.txt", "a\r\nb\r\nc");
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    TForm1 form([] { return 0; });
    fs::remove(folder.file("quorbase.txt"));
    form.show();
    form.close();
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), "a\r\nb\r\nc");
}

class StartUpInACyrillicFolder : public StartUp
{
protected:
    StartUpInACyrillicFolder() : StartUp("Викторины и базы") {}
};

TEST_F(StartUpInACyrillicFolder, LoadsDrawsAndWrites)
{
    folder.write("quorbase.txt", "\xC2\xEE\xEF\xF0\xEE\xF1\r\n");
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    TForm1 form([] { return 0; });
    EXPECT_EQ(form.Memo2.count(), 1);
    form.show();
    form.N7Click();
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), "");
    EXPECT_EQ(form.quizLines().count(), 1);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}));
}

// A file that reads like text rather than stored lines is asked about before it is taken as the
// base: "Отмена" (the default button, and Escape's) ends the program with the file untouched;
// "Открыть" takes it as it is.
struct LookAlikeCase
{
    const char *name;
    std::string content;
    ModalAnswers::Answer answer;
    bool opened;
};

std::ostream &operator<<(std::ostream &out, const LookAlikeCase &row)
{
    return out << row.name;
}

const std::string readableUtf8 =
    "Столица Франции? [Париж]\nСтолица Италии? [Рим]\nСтолица Испании? [Мадрид]\n";
const std::string readableAscii = "Capital of France? [Paris]\r\nCapital of Italy? [Rome]\r\n";

class LookAlikeBase : public StartUp, public testing::WithParamInterface<LookAlikeCase>
{
public:
    LookAlikeBase() : StartUp("quizgen look-alike") {}
};

TEST_P(LookAlikeBase, IsAskedAboutBeforeItIsTaken)
{
    const LookAlikeCase &row = GetParam();
    folder.write("quorbase.txt", row.content);
    QString text;
    QStringList buttons;
    QString defaultButton;
    ModalAnswers answers;
    answers.then([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        text = box->text();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        EXPECT_EQ(box->escapeButton(), static_cast<QAbstractButton *>(box->defaultButton()));
        row.answer(dialog);
    });
    TForm1 form([] { return 0; });
    EXPECT_EQ(form.terminateRequested(), !row.opened);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Файл не похож на базу вопросов")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(basePath())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("удаляются из этого файла"))) << text.toStdString();
    // The name is quorbase.txt, which quizbase would refuse as both input and output.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "mv quorbase.txt вопросы.txt && quizbase import quorbase.txt вопросы.txt")))
        << text.toStdString();
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("Открыть"), QStringLiteral("Отмена")}));
    EXPECT_EQ(defaultButton, QStringLiteral("Отмена"));
    EXPECT_EQ(form.Memo2.count(), row.opened ? 3 - int(row.content == readableAscii) : 0);
    // Nothing written; beside it, only the history of a file taken as a base.
    EXPECT_EQ(readAll(folder.file("quorbase.txt")), row.content);
    std::vector<std::string> names{"quorbase.txt"};
    if (row.opened)
        names.push_back("quorbase.txt.history");
    EXPECT_EQ(folder.names(), names);
}

const LookAlikeCase lookAlikeCases[] = {
    {"utf8_questions_cancelled", readableUtf8, ModalAnswers::press(QStringLiteral("Отмена")),
     false},
    {"utf8_questions_escape", readableUtf8, ModalAnswers::key(Qt::Key_Escape), false},
    {"utf8_questions_enter_at_once", readableUtf8, ModalAnswers::key(Qt::Key_Return), false},
    {"utf8_questions_opened", readableUtf8, ModalAnswers::press(QStringLiteral("Открыть")), true},
    {"ascii_questions_cancelled", readableAscii, ModalAnswers::press(QStringLiteral("Отмена")),
     false},
    {"ascii_questions_opened", readableAscii, ModalAnswers::press(QStringLiteral("Открыть")), true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookAlikeBase, testing::ValuesIn(lookAlikeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The sample base, and a base named by path, are taken without a word.
TEST_F(StartUp, AStoredBaseIsTakenWithoutAQuestion)
{
    const std::string sample = readAll(SAMPLE_BASE);
    folder.write("quorbase.txt", sample);
    ModalAnswers answers;
    TForm1 form([] { return 0; });
    EXPECT_FALSE(form.terminateRequested());
    EXPECT_GT(form.Memo2.count(), 600);
    EXPECT_TRUE(answers.asked().isEmpty());
}

} // namespace
