// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "files/savefile.h"
#include "gui/modalanswers.h"
#include "support/iofaults.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using Files = std::map<std::string, std::string>;

const QString saveDialog = QStringLiteral("save: : ");
const std::string oldQuiz = "old quiz, longer than any new one\r\n";
// "Вопрос [Ответ]" and "вторая" in Windows-1251.
const std::string question = "\xC2\xEE\xEF\xF0\xEE\xF1 [\xCE\xF2\xE2\xE5\xF2]";
const std::string second = "\xE2\xF2\xEE\xF0\xE0\xFF";

struct SaveCase
{
    const char *name;
    QString pane;        // the quiz pane's text as the user typed it
    Files before;        // files in the folder besides the base, made before the save
    bool readOnlyOldFile; // the files made before have no write permission bit
    IoFault faults;
    const char *chosen;  // the name confirmed in the dialog, in the folder; null: cancelled
    QStringList asked;   // "%F" stands for the folder
    Files after;         // every file in the folder besides the base afterwards
};

void PrintTo(const SaveCase &row, std::ostream *out)
{
    *out << row.name;
}

const IoFault noFaults;
IoFault failingAfter(std::size_t bytes)
{
    return IoFault::diskRoom(bytes);
}

const QString cannotSave = QStringLiteral("message: quizgen: Не удаётся сохранить файл ");
const QString overTheBase = QStringLiteral(
    "message: quizgen: Файл %F/quorbase.txt — это база вопросов. Викторина не сохранена в него: "
    "выберите другое имя.");

const SaveCase saveCases[] = {
    {"plain_name_gets_txt",
     QStringLiteral("Вопрос [Ответ]\nвторая\n"), {}, false, noFaults, "quiz", {saveDialog},
     {{"quiz.txt", question + "\r\n" + second + "\r\n"}}},
    {"txt_name_gets_a_second_txt",
     QStringLiteral("Вопрос [Ответ]\n"), {}, false, noFaults, "quiz.txt", {saveDialog},
     {{"quiz.txt.txt", question + "\r\n"}}},
    {"other_extension_gets_txt_after_it",
     QStringLiteral("Вопрос [Ответ]\n"), {}, false, noFaults, "quiz.doc", {saveDialog},
     {{"quiz.doc.txt", question + "\r\n"}}},
    {"existing_file_is_overwritten_without_a_question",
     QStringLiteral("x\n"), {{"quiz.txt", oldQuiz}}, false, noFaults, "quiz", {saveDialog},
     {{"quiz.txt", "x\r\n"}}},
    {"the_chosen_name_itself_is_left_alone",
     QStringLiteral("x\n"), {{"quiz", oldQuiz}}, false, noFaults, "quiz", {saveDialog},
     {{"quiz", oldQuiz}, {"quiz.txt", "x\r\n"}}},
    {"empty_pane_gives_an_empty_file",
     QString(), {{"quiz.txt", oldQuiz}}, false, noFaults, "quiz", {saveDialog},
     {{"quiz.txt", ""}}},
    {"text_without_final_break_gives_a_file_without_one",
     QStringLiteral("Вопрос [Ответ]\nвторая"), {}, false, noFaults, "quiz", {saveDialog},
     {{"quiz.txt", question + "\r\n" + second}}},
    {"empty_lines_are_kept",
     QStringLiteral("\n\nx\n\n"), {}, false, noFaults, "quiz", {saveDialog},
     {{"quiz.txt", "\r\n\r\nx\r\n\r\n"}}},
    {"characters_outside_windows_1251_are_written_as_question_marks",
     QStringLiteral("Ёлка — ель ∑ 中 😀\n№ «x»\u00A0"), {}, false, noFaults, "quiz", {saveDialog},
     {{"quiz.txt", "\xA8\xEB\xEA\xE0 \x97 \xE5\xEB\xFC ? ? ?\r\n\xB9 \xABx\xBB\xA0"}}},
    {"cancel_writes_and_shows_nothing",
     QStringLiteral("x\n"), {{"quiz.txt", oldQuiz}}, false, noFaults, nullptr, {saveDialog},
     {{"quiz.txt", oldQuiz}}},
    {"missing_folder_is_reported_with_the_target_name",
     QStringLiteral("x\n"), {}, false, noFaults, "missing/quiz", {saveDialog, cannotSave + "%F/missing/quiz.txt: нет такого файла или папки"},
     {}},
    // Root could write it, but a file without a write bit is meant to stay as it is.
    {"read_only_target_is_reported_and_kept",
     QStringLiteral("x\n"), {{"quiz.txt", oldQuiz}}, true, noFaults, "quiz",
     {saveDialog, cannotSave + "%F/quiz.txt: нет прав доступа"}, {{"quiz.txt", oldQuiz}}},
    // Only a file that cannot be created is the command's own message; a short write goes to
    // the default handler, and the old file must survive it.
    {"write_failing_part_way_keeps_the_old_file",
     QStringLiteral("Вопрос [Ответ]\nвторая\n"), {{"quiz.txt", oldQuiz}}, false, failingAfter(3), "quiz",
     {saveDialog, QStringLiteral("failure: quizgen: Stream write error: нет места на диске.")}, {{"quiz.txt", oldQuiz}}},
    // "quorbase" in the base's folder names the base itself once ".txt" is added.
    {"the_base_itself_is_refused_and_kept",
     QStringLiteral("x\n"), {}, false, noFaults, "quorbase", {saveDialog, overTheBase}, {}},
    {"write_failing_part_way_without_an_old_file_leaves_nothing",
     QStringLiteral("Вопрос [Ответ]\n"), {}, false, failingAfter(0), "quiz",
     {saveDialog, QStringLiteral("failure: quizgen: Stream write error: нет места на диске.")}, {}},
};

// One string to compare, so that a failure prints readable text.
std::string lines(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

class Saving : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        folder.write("quorbase.txt", base);
    }
    void TearDown() override { disarmIoFault(); }

    QString inFolder(QString text) const
    {
        return text.replace(QStringLiteral("%F"), QString::fromStdString(folder.path().string()));
    }

    // The folder's files besides the base, which saving the quiz must never touch.
    Files filesBesideTheBase() const
    {
        Files files;
        for (const std::string &name : folder.names())
            if (name != "quorbase.txt" && name != "quorbase.txt.history")
                files[name] = readBytes(folder.file(name));
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), base);
        return files;
    }

    const std::string base = "a\r\nb\r\n";
    ScratchFolder folder;
};

class SaveTable : public Saving, public testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveTable, WritesThePaneUnderTheChosenNameWithTxt)
{
    const SaveCase &row = GetParam();
    for (const auto &[name, bytes] : row.before) {
        folder.write(name, bytes);
        if (row.readOnlyOldFile) {
            ASSERT_EQ(::chmod(folder.file(name).c_str(), 0444), 0);
        }
    }

    ModalAnswers answers;
    if (row.chosen)
        answers.then(ModalAnswers::chooseFile(QString::fromStdString(folder.file(row.chosen))));
    else
        answers.then(ModalAnswers::cancel());
    for (int i = 1; i < row.asked.size(); ++i)
        answers.then(ModalAnswers::press(QStringLiteral("OK")));

    TForm1 form([] { return 0; });
    form.show();
    form.Memo1->setPlainText(row.pane);
    const std::string paneBefore = paneBytes(form.quizLines());
    armIoFault(row.faults);
    form.N5->trigger();
    disarmIoFault();

    QStringList expectedAsked;
    for (const QString &question : row.asked)
        expectedAsked << inFolder(question);
    EXPECT_EQ(lines(answers.asked()), lines(expectedAsked));
    EXPECT_EQ(filesBesideTheBase(), row.after);
    // Saving, or failing to, leaves the quiz as it was.
    EXPECT_EQ(paneBytes(form.quizLines()), paneBefore);
    if (row.readOnlyOldFile) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.file("quiz.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u);
    }
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveTable, testing::ValuesIn(saveCases),
                         [](const testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

// The dialog offers the name confirmed last time, as chosen (without the ".txt" that saving
// added), and confirming it unchanged writes the same file again. A new name replaces it.
TEST_F(Saving, ASecondSaveOffersTheNameChosenLast)
{
    const QString first = QString::fromStdString(folder.file("quiz"));
    const QString other = QString::fromStdString(folder.file("другая викторина"));
    QStringList offered;
    const auto acceptAsOffered = [&offered](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        offered << files->selectedFiles();
        QMetaObject::invokeMethod(files, "accept");
    };
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(first))
        .then(acceptAsOffered)
        .then(acceptAsOffered)
        .then(ModalAnswers::chooseFile(other))
        .then(acceptAsOffered);

    TForm1 form([] { return 0; });
    form.show();
    const auto saveAs = [&form](const QString &pane) {
        form.Memo1->setPlainText(pane);
        form.N5->trigger();
    };
    saveAs(QStringLiteral("first\n"));
    EXPECT_EQ(readBytes(folder.file("quiz.txt")), "first\r\n");
    saveAs(QStringLiteral("second"));
    EXPECT_EQ(readBytes(folder.file("quiz.txt")), "second");
    // Offered again after the second save too, not "quiz.txt" nor the file written.
    saveAs(QStringLiteral("third\n"));
    EXPECT_EQ(readBytes(folder.file("quiz.txt")), "third\r\n");
    saveAs(QStringLiteral("fourth\n"));
    saveAs(QStringLiteral("fifth\n"));

    EXPECT_EQ(lines(offered), lines({first, first, other}));
    EXPECT_EQ(lines(answers.asked()), lines({saveDialog, saveDialog, saveDialog, saveDialog, saveDialog}));
    EXPECT_EQ(filesBesideTheBase(),
              (Files{{"quiz.txt", "third\r\n"}, {"другая викторина.txt", "fifth\r\n"}}));
    form.hide();
}

// A name that failed is still the name offered next time, so the user can fix the folder and
// confirm again.
TEST_F(Saving, AFailedSaveStillOffersItsName)
{
    const QString chosen = QString::fromStdString(folder.file("later/quiz"));
    QStringList offered;
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(chosen))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then([&offered](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(files, nullptr);
            offered << files->selectedFiles();
            QMetaObject::invokeMethod(files, "accept");
        });

    TForm1 form([] { return 0; });
    form.show();
    form.Memo1->setPlainText(QStringLiteral("x\n"));
    form.N5->trigger();
    std::filesystem::create_directory(folder.file("later"));
    form.N5->trigger();

    EXPECT_EQ(lines(offered), lines({chosen}));
    EXPECT_EQ(lines(answers.asked()),
              lines({saveDialog, cannotSave + chosen + ".txt: нет такого файла или папки", saveDialog}));
    EXPECT_EQ(readBytes(folder.file("later/quiz.txt")), "x\r\n");
    form.hide();
}

// The dialog is in folder "A" (the last save went there) when the user types a full name that
// Qt's dialog would not offer again as it is; names are relative to the scratch folder.
struct OfferCase
{
    const char *name;
    const char *typed;
    const char *chosen; // the full name as the dialog gives it back
    bool folderExists;  // otherwise it is made while the last dialog is open
};

void PrintTo(const OfferCase &row, std::ostream *out)
{
    *out << row.name;
}

const OfferCase offerCases[] = {
    // "A2" begins with the dialog's folder "A" as text, not as a path.
    {"sibling_whose_name_begins_with_the_dialogs_folder", "A2/quiz", "A2/quiz", false},
    {"two_levels_missing_beside_the_dialogs_folder", "A2/deeper/quiz", "A2/deeper/quiz", false},
    {"missing_folder_elsewhere", "elsewhere/quiz", "elsewhere/quiz", false},
    {"typed_through_the_parent_folder", "A/../B/quiz", "B/quiz", true},
};

// Every regular file under the folder, by its path inside it.
std::set<std::string> filesUnder(const std::filesystem::path &root)
{
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(root).string());
    return files;
}

class OfferTable : public Saving, public testing::WithParamInterface<OfferCase>
{
};

// The next dialog offers the name chosen last, whole, whatever folder the dialog was in:
// confirming it writes the same file again, or reports the same target while its folder is
// missing, and writes there and nowhere else once the folder exists.
TEST_P(OfferTable, TheNextDialogOffersTheNameChosenLast)
{
    const OfferCase &row = GetParam();
    std::filesystem::create_directory(folder.file("A"));
    // Where the offered name would land if the dialog's folder were cut off its front as text.
    std::filesystem::create_directory(folder.file("A/2"));
    const QString chosen = QString::fromStdString(folder.file(row.chosen));
    const auto makeTheFolder = [&chosen] {
        std::filesystem::create_directories(
            std::filesystem::path(chosen.toStdString()).parent_path());
    };
    if (row.folderExists)
        makeTheFolder();

    QStringList offered;
    const auto confirmAsOffered = [&offered](std::function<void()> meanwhile) {
        return [&offered, meanwhile](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(files, nullptr);
            offered << files->selectedFiles();
            meanwhile();
            QMetaObject::invokeMethod(files, "accept");
        };
    };
    ModalAnswers answers;
    QStringList expectedAsked;
    // A save's dialog answered, and while the folder is missing, the message naming the target.
    const auto save = [&](ModalAnswers::Answer answer, bool folderMissing) {
        answers.then(std::move(answer));
        expectedAsked << saveDialog;
        if (folderMissing) {
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
            expectedAsked << cannotSave + chosen + QStringLiteral(".txt: нет такого файла или папки");
        }
    };
    save(ModalAnswers::chooseFile(QString::fromStdString(folder.file("A/first"))), false);
    save(ModalAnswers::chooseFile(QString::fromStdString(folder.file(row.typed))),
         !row.folderExists);
    save(confirmAsOffered([] {}), !row.folderExists);
    // The user makes the folder while the dialog is open, as with its own button.
    save(confirmAsOffered(makeTheFolder), false);

    TForm1 form([] { return 0; });
    form.show();
    form.Memo1->setPlainText(QStringLiteral("x\n"));
    for (int saves = 0; saves < 4; ++saves)
        form.N5->trigger();

    EXPECT_EQ(lines(offered), lines({chosen, chosen}));
    EXPECT_EQ(lines(answers.asked()), lines(expectedAsked));
    EXPECT_EQ(filesUnder(folder.path()), (std::set<std::string>{"quorbase.txt", "quorbase.txt.history",
                                                                "A/first.txt",
                                                                std::string(row.chosen) + ".txt"}));
    EXPECT_EQ(readBytes(folder.file(std::string(row.chosen) + ".txt")), "x\r\n");
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, OfferTable, testing::ValuesIn(offerCases),
                         [](const testing::TestParamInfo<OfferCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
