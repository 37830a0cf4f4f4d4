// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"
#include "gui/modalanswers.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Qt's own dialogs speak the program's language: the standard buttons and the file dialog's
// labels, as the open and save dialogs show them.
TEST(QtTranslations, QtsOwnTextsAreRussian)
{
    // The translator lives only for this test; removing it at the end, and expecting that to
    // succeed, shows it was installed and leaves later tests with Qt's untranslated texts.
    QTranslator translator;
    ASSERT_TRUE(installQtTranslations(translator)) << "Qt's Russian translations are not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
    // QFileDialog::tr looks the label up in whatever translations are installed, so any text other
    // than the English source passes and the exact Russian wording is not pinned.
    const QString lookIn = QFileDialog::tr("Look in:");
    EXPECT_NE(lookIn, QStringLiteral("Look in:"));
    EXPECT_TRUE(QCoreApplication::removeTranslator(&translator));
}

TEST(ApplicationTitle, IsTheExecutablesNameUpToItsFirstDotInLowerCaseAfterTheFirstCharacter)
{
    // Each row traces the rule: "/opt/QuizGen.exe" drops its folder and ".exe", keeps "Q" and
    // lowers the rest to "uizgen"; "build/My.Tool.x" stops at the first dot and gives "My".
    const std::pair<const char *, const char *> rows[] = {
        {"/usr/local/bin/quizgen", "quizgen"},
        {"/opt/QuizGen.exe", "Quizgen"},
        {"build/My.Tool.x", "My"},
        {"QUIZ", "Quiz"},
        {"/home/host/Викторина.bin", "Викторина"},
    };
    for (const auto &[path, title] : rows)
        EXPECT_EQ(titleFromExecutable(QString::fromUtf8(path)), QString::fromUtf8(title)) << path;
}

TEST(DefaultFailureHandler, AddsAFullStopAfterCharactersThatSortAfterIt)
{
    // '/' (0x2F) and digits sort after '.' (0x2E) and gain a stop, while '!', ')' and space sort
    // before it and keep the text as is; an empty message stays empty.
    const std::pair<const char *, const char *> rows[] = {
        {"Cannot create file /tmp/quorbase.txt", "Cannot create file /tmp/quorbase.txt."},
        {"Stream write error", "Stream write error."},
        {"", ""},
        {"ends with a full stop.", "ends with a full stop."},
        {"ends with a bang!", "ends with a bang!"},
        {"ends with a bracket)", "ends with a bracket)"},
        {"ends with a space ", "ends with a space "},
        {"ends with a slash/", "ends with a slash/."},
        {"ends with a digit 5", "ends with a digit 5."},
        {"ends in Cyrillic я", "ends in Cyrillic я."},
        {"ends with an ellipsis …", "ends with an ellipsis …."},
    };
    for (const auto &[message, shown] : rows)
        EXPECT_EQ(failureText(Exception(message)), QString::fromUtf8(shown)) << message;
}

// A failure never leaves a handler: it is shown with the stop icon, and the program goes on.
TEST(DefaultFailureHandler, CatchesEveryFailureAtTheHandlersEdge)
{
    ModalAnswers answers;
    // Answers are used in the order the dialogs come up, one per failure below, and only the
    // fourth also checks the box it is given.
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then([](QWidget *dialog) {
            // A message that looks like markup is shown as it is.
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            box->accept();
        });
    // A library exception, bad_alloc, a thrown int and a plain Exception each make runGuarded
    // return false; the empty body returns true and brings up no dialog.
    EXPECT_FALSE(runGuarded([] { throw EFCreateError("/x/quorbase.txt"); }));
    EXPECT_FALSE(runGuarded([] { throw std::bad_alloc(); }));
    EXPECT_FALSE(runGuarded([] { throw 42; }));
    EXPECT_FALSE(runGuarded([] { throw Exception("<b>not markup</b>"); }));
    EXPECT_TRUE(runGuarded([] {}));
    // The thrown int is shown with an empty message and no stop added, and bad_alloc with the
    // program's own out-of-memory text.
    EXPECT_EQ(answers.asked(), QStringList({"failure: quizgen: Cannot create file /x/quorbase.txt.",
                                            "failure: quizgen: Недостаточно памяти.", "failure: quizgen: ",
                                            "failure: quizgen: <b>not markup</b>."}));
}

} // namespace
