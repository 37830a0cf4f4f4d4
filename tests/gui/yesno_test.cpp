// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/YesNoDialogUnit.h"
#include "gui/modalanswers.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QString caption = QStringLiteral("Выход из программы");

// One string to compare, so that a failure prints readable text.
std::string lines(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

std::string asText(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

TYesNoDialogForm *yesNoForm(QWidget *dialog)
{
    auto *form = qobject_cast<TYesNoDialogForm *>(dialog);
    EXPECT_NE(form, nullptr) << "not the yes/no dialog";
    return form;
}

// What the label shows, as drawn: the pixels that differ from its background, and the runs of
// rows that hold any of them (one run per line of text).
struct Ink
{
    QRect bounds;
    int textLines = 0;
};

Ink inkOf(QLabel *label)
{
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    Ink ink;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool rowHasInk = false;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                rowHasInk = true;
                ink.bounds |= QRect(x, y, 1, 1);
            }
        }
        if (rowHasInk && !inLine)
            ++ink.textLines;
        inLine = rowHasInk;
    }
    return ink;
}

TEST(YesNo, ShowsTheStoredLayout)
{
    bool inspected = false;
    ModalAnswers answers;
    answers.then([&inspected](QWidget *dialog) {
        TYesNoDialogForm *form = yesNoForm(dialog);
        ASSERT_NE(form, nullptr);
        inspected = true;

        EXPECT_EQ(form->size(), QSize(281, 147));
        EXPECT_EQ(form->minimumSize(), QSize(281, 147));
        EXPECT_EQ(form->maximumSize(), QSize(281, 147));
        EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(form->font().pixelSize(), 11);

        // Without the customize hint the window manager would add its usual buttons.
        const Qt::WindowFlags flags = form->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        for (const Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                            Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                            Qt::WindowContextHelpButtonHint}) {
            EXPECT_FALSE(flags.testFlag(button)) << std::hex << int(button);
        }

        const std::vector<std::pair<QWidget *, QRect>> controls = {
            {form->ButtonYes, QRect(16, 88, 75, 25)},
            {form->ButtonNo, QRect(192, 88, 75, 25)},
            {form->StaticText1, QRect(8, 0, 265, 73)},
            {form->CheckBox1, QRect(24, 120, 233, 17)},
        };
        for (const auto &[control, geometry] : controls) {
            EXPECT_EQ(control->parentWidget(), form);
            EXPECT_TRUE(control->isVisible());
            EXPECT_EQ(asText(control->geometry()), asText(geometry)) << control->metaObject()->className();
        }
        EXPECT_EQ(form->ButtonYes->text(), QStringLiteral("Да"));
        EXPECT_EQ(form->ButtonNo->text(), QStringLiteral("Нет"));
        EXPECT_EQ(form->CheckBox1->text(), QStringLiteral("Не показывать больше это сообщение"));
        EXPECT_FALSE(form->CheckBox1->isEnabled());
        EXPECT_FALSE(form->CheckBox1->isChecked());

        form->ButtonNo->click();
    });
    EXPECT_FALSE(YesNoDialog(caption, QStringLiteral("Сохранить викторину?")));
    EXPECT_TRUE(inspected);
    EXPECT_EQ(lines(answers.asked()), "yesno: Выход из программы: Сохранить викторину?");
}

// The whole window, its frame included, stands in the middle of the screen.
TEST(YesNo, IsCentredOnTheScreen)
{
    QRect frame;
    ModalAnswers answers;
    answers.then([&frame](QWidget *dialog) {
        frame = dialog->frameGeometry();
        ModalAnswers::press(QStringLiteral("Нет"))(dialog);
    });
    YesNoDialog(caption, QStringLiteral("Сохранить викторину?"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = frame.center() - screen.center();
    // Half a pixel either way, as an odd size cannot stand exactly in the middle of an even one.
    EXPECT_LE(std::abs(offset.x()), 1) << "frame " << asText(frame) << " on screen " << asText(screen);
    EXPECT_LE(std::abs(offset.y()), 1) << "frame " << asText(frame) << " on screen " << asText(screen);
}

// The focus starts on "Да"; Tab goes to "Нет" and, past the greyed check box, back to "Да".
TEST(YesNo, FocusStartsOnYesAndTabsThroughTheButtonsOnly)
{
    QStringList focus;
    ModalAnswers answers;
    answers.then([&focus](QWidget *dialog) {
        TYesNoDialogForm *form = yesNoForm(dialog);
        ASSERT_NE(form, nullptr);
        const auto focused = [form] {
            QWidget *widget = form->focusWidget();
            if (widget == form->ButtonYes)
                return QStringLiteral("Да");
            if (widget == form->ButtonNo)
                return QStringLiteral("Нет");
            if (widget == form->CheckBox1)
                return QStringLiteral("check box");
            return widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("none");
        };
        focus << focused();
        for (int i = 0; i < 2; ++i) {
            ModalAnswers::key(Qt::Key_Tab)(form);
            focus << focused();
        }
        // Shift+Tab goes back the same way.
        QKeyEvent backTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::sendEvent(form->focusWidget(), &backTab);
        focus << focused();
        form->ButtonNo->click();
    });
    EXPECT_FALSE(YesNoDialog(caption, QStringLiteral("?")));
    EXPECT_EQ(lines(focus), lines({"Да", "Нет", "Да", "Нет"}));
}

struct AnswerCase
{
    const char *name;
    ModalAnswers::Answer answer;
    bool expected;
};

void PrintTo(const AnswerCase &row, std::ostream *out)
{
    *out << row.name;
}

// Escape means nothing here: the dialog stays open, and is then answered "Нет".
void escapeThenNo(QWidget *dialog)
{
    ModalAnswers::key(Qt::Key_Escape)(dialog);
    EXPECT_TRUE(dialog->isVisible()) << "Escape closed the dialog";
    ModalAnswers::press(QStringLiteral("Нет"))(dialog);
}

// The window manager's close request is no answer: the question stays until a button ends it.
ModalAnswers::Answer closeRequestThen(const QString &button)
{
    return [button](QWidget *dialog) {
        ModalAnswers::closeWindow()(dialog);
        EXPECT_TRUE(dialog->isVisible()) << "the close request ended the question";
        ModalAnswers::press(button)(dialog);
    };
}

// Neither button is the default one: Enter presses the button that has the focus.
void tabThenEnter(QWidget *dialog)
{
    ModalAnswers::key(Qt::Key_Tab)(dialog);
    ModalAnswers::key(Qt::Key_Return)(dialog);
}

const AnswerCase answerCases[] = {
    {"yes_button", ModalAnswers::press(QStringLiteral("Да")), true},
    {"no_button", ModalAnswers::press(QStringLiteral("Нет")), false},
    {"enter_at_once", ModalAnswers::key(Qt::Key_Return), true},
    {"keypad_enter_at_once", ModalAnswers::key(Qt::Key_Enter), true},
    {"enter_after_tab", tabThenEnter, false},
    {"space_at_once", ModalAnswers::key(Qt::Key_Space), true},
    {"escape_then_no", escapeThenNo, false},
    {"close_request_then_yes", closeRequestThen(QStringLiteral("Да")), true},
    {"close_request_then_no", closeRequestThen(QStringLiteral("Нет")), false},
};

class YesNoAnswers : public testing::TestWithParam<AnswerCase>
{
};

TEST_P(YesNoAnswers, AreTrueOnlyForYes)
{
    ModalAnswers answers;
    answers.then(GetParam().answer);
    EXPECT_EQ(YesNoDialog(caption, QStringLiteral("Сохранить викторину?")), GetParam().expected);
    EXPECT_EQ(answers.dialogs().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, YesNoAnswers, testing::ValuesIn(answerCases),
                         [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

// Each question has a form of its own, freed once answered; a "Да" to the first does not
// answer the second, which is closed without a button.
TEST(YesNo, TwoQuestionsInARowUseTwoForms)
{
    QPointer<QWidget> first;
    bool firstGoneBeforeSecond = false;
    ModalAnswers answers;
    answers
        .then([&first](QWidget *dialog) {
            first = dialog;
            ModalAnswers::press(QStringLiteral("Да"))(dialog);
        })
        .then([&first, &firstGoneBeforeSecond](QWidget *dialog) {
            firstGoneBeforeSecond = first.isNull();
            TYesNoDialogForm *form = yesNoForm(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_FALSE(form->Answer);
            dialog->close();
        });
    EXPECT_TRUE(YesNoDialog(caption, QStringLiteral("Первый")));
    EXPECT_FALSE(YesNoDialog(QStringLiteral("Второй вопрос"), QStringLiteral("Второй")));
    EXPECT_TRUE(firstGoneBeforeSecond);
    EXPECT_EQ(lines(answers.asked()), lines({"yesno: Выход из программы: Первый", "yesno: Второй вопрос: Второй"}));
}

// How the text is drawn in its box: centred line by line, wrapped at word boundaries, a
// line-feed starting a new line, and markup shown as the characters it is made of.
TEST(YesNo, ShowsTheTextCentredWrappedAndPlain)
{
    std::vector<std::pair<QString, Ink>> drawn;
    const auto inspect = [&drawn](QWidget *dialog) {
        TYesNoDialogForm *form = yesNoForm(dialog);
        ASSERT_NE(form, nullptr);
        drawn.emplace_back(form->StaticText1->text(), inkOf(form->StaticText1));
        form->ButtonNo->click();
    };
    const QStringList texts = {
        QStringLiteral("x"),
        QStringLiteral("xxxxxxxx"),
        QStringLiteral("<b>x</b>"),
        QStringLiteral("xxxx xxxx"),
        QStringLiteral("xxxx\nxxxx"),
        QStringLiteral("слово слово слово слово слово слово слово слово слово слово слово слово"),
    };
    ModalAnswers answers;
    for (int i = 0; i < texts.size(); ++i)
        answers.then(inspect);
    for (const QString &text : texts)
        YesNoDialog(caption, text);
    ASSERT_EQ(drawn.size(), std::size_t(texts.size()));
    for (std::size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i].first, texts[int(i)]) << "the label holds the text unchanged";

    const Ink x = drawn[0].second;
    const Ink eightX = drawn[1].second;
    const Ink markup = drawn[2].second;
    const Ink spaced = drawn[3].second;
    const Ink broken = drawn[4].second;
    const Ink wrapped = drawn[5].second;
    const int labelWidth = 265;

    // Centred: the ink's middle is the box's middle, for a short line and for a long one.
    ASSERT_FALSE(x.bounds.isEmpty());
    EXPECT_NEAR(x.bounds.center().x(), labelWidth / 2, 2) << asText(x.bounds);
    EXPECT_NEAR(eightX.bounds.center().x(), labelWidth / 2, 2) << asText(eightX.bounds);
    EXPECT_EQ(x.textLines, 1);

    // Plain: "<b>x</b>" shows eight characters, far wider than the one bold "x" markup would give.
    EXPECT_GT(markup.bounds.width(), 4 * x.bounds.width()) << asText(markup.bounds);
    EXPECT_EQ(markup.textLines, 1);

    // A line-feed starts a second line, itself centred; the same text with a space stays on one.
    EXPECT_EQ(spaced.textLines, 1);
    EXPECT_EQ(broken.textLines, 2);
    EXPECT_LT(broken.bounds.width(), spaced.bounds.width());
    EXPECT_NEAR(broken.bounds.center().x(), labelWidth / 2, 2) << asText(broken.bounds);

    // A text wider than the box wraps instead of running out of it.
    EXPECT_GE(wrapped.textLines, 2);
}

} // namespace
