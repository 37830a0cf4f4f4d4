// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/menupictures.h"
#include "files/textformat.h"
#include "gui/modalanswers.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Each test runs in its own scratch folder with a base of two lines, "a" and "b", written with
// CRLF breaks; the closing test below relies on that count.
class MainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        folder.write("quorbase.txt", "a\r\nb\r\n");
    }

    ScratchFolder folder;
};

// Gives the menu's captions in order, with "-" for each separator. A whole menu, separators
// included, can then be compared as one string list.
QStringList captionsOf(const QMenu *menu)
{
    QStringList captions;
    for (const QAction *item : menu->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

TEST_F(MainWindow, HasTheCaptionAndTheMenuOfTheTable)
{
    TForm1 form([] { return 0; });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Генератор вопросов для викторины  (Зубрилкин 22.10.09)"));

    QStringList menus;
    for (const QAction *menu : form.MainMenu1->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({"Файл", "Правка", "База", "Игра"}));
    // Each submenu's menuAction holds its place in the bar, so N1, N6, N13 and N20 are the Файл,
    // Правка, База and Игра menus, in that order.
    EXPECT_EQ(form.N1->menuAction(), form.MainMenu1->actions().at(0));
    EXPECT_EQ(form.N6->menuAction(), form.MainMenu1->actions().at(1));
    EXPECT_EQ(form.N13->menuAction(), form.MainMenu1->actions().at(2));
    EXPECT_EQ(form.N20->menuAction(), form.MainMenu1->actions().at(3));

    EXPECT_EQ(captionsOf(form.N1), QStringList({"Сохранить вопросы к викторине", "Печать…", "Выход"}));
    EXPECT_EQ(captionsOf(form.N6),
              QStringList({"Добавить 1 вопрос", "Добавить 5 вопросов", "Добавить 10 вопросов", "Добавить 20 вопросов",
                           "Добавить 40 вопросов", "-", "Считать строки", "-",
                           "Сортировать по возрастанию длины ответа", "Сортировать по убыванию длины ответа", "-",
                           "Нумеровать строки", "-", "Добавить @"}));
    EXPECT_EQ(captionsOf(form.N13),
              QStringList({"Осталось строк в базе", "История…", "Добавить вопросы из файла…"}));

    // The named items are the ones of the table.
    const QList<QAction *> edit = form.N6->actions();
    // The 14 pointers match the 14 captions above, separators included, so N2, N15, N10 and N11
    // are the four separators. N3 is "Считать строки", N9 and N4 are the two sorts, N8 is
    // numbering and N14 is "Добавить @".
    const QList<QAction *> named = {form.N7, form.N51, form.N101, form.N201, form.N401, form.N2, form.N3,
                                    form.N15, form.N9,  form.N4,   form.N10,  form.N8,   form.N11, form.N14};
    EXPECT_EQ(edit, named);
    EXPECT_EQ(form.N1->actions(), QList<QAction *>({form.N5, form.N17, form.N12}));
    // N19 is "Добавить вопросы из файла…", the command the import tests start with N19Click.
    EXPECT_EQ(form.N13->actions(), QList<QAction *>({form.N16, form.N18, form.N19}));
    EXPECT_EQ(form.N20->actions(), QList<QAction *>({form.N21}));
    EXPECT_EQ(captionsOf(form.N20), QStringList({"Начать игру…"}));

    // The game is started with F5, as presentations are; the rest keeps no shortcut.
    EXPECT_EQ(form.N21->shortcut(), QKeySequence(Qt::Key_F5));
    // Игра is left out of this loop because its one item, N21, carries the F5 checked just above.
    for (const QMenu *menu : {form.N1, form.N6, form.N13})
        for (const QAction *item : menu->actions())
            EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
}

TEST_F(MainWindow, EveryCommandShowsItsPictureOnATransparentBackground)
{
    TForm1 form([] { return 0; });
    // The separators are not listed; they carry no picture.
    const std::pair<QAction *, MenuPicture> items[] = {
        {form.N5, MenuPicture::FloppyDisk},    {form.N12, MenuPicture::ExitWalker},
        {form.N7, MenuPicture::AddQuestion},   {form.N51, MenuPicture::AddQuestion},
        {form.N101, MenuPicture::AddQuestion}, {form.N201, MenuPicture::AddQuestion},
        {form.N401, MenuPicture::AddQuestion}, {form.N3, MenuPicture::Calculator},
        {form.N16, MenuPicture::Calculator},   {form.N9, MenuPicture::AcademicCap},
        {form.N4, MenuPicture::AcademicCap},   {form.N8, MenuPicture::Pages},
        {form.N14, MenuPicture::YinYang},      {form.N17, MenuPicture::Pages},
        {form.N18, MenuPicture::Pages},        {form.N19, MenuPicture::AddQuestion},
        {form.N21, MenuPicture::Stopwatch},
    };
    for (const auto &[item, picture] : items) {
        SCOPED_TRACE(item->text().toStdString());
        ASSERT_FALSE(item->icon().isNull());
        // The icon is drawn at 16 × 16 and converted to ARGB32, so qAlpha reads each pixel's own
        // alpha.
        const QImage shown = item->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = menuPictureGrid(picture);
        ASSERT_EQ(shown.size(), QSize(16, 16));
        ASSERT_EQ(drawn.size(), QSize(16, 16));
        // The background is the colour of the lower left pixel of the drawn grid.
        const QRgb background = drawn.pixel(0, 15);
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool isBackground = drawn.pixel(x, y) == background;
                // A pixel of the shown icon is transparent exactly when its drawn pixel has the
                // background colour. That holds wherever the colour occurs, not only around the
                // edge.
                EXPECT_EQ(qAlpha(shown.pixel(x, y)) == 0, isBackground) << x << "," << y;
                opaque += isBackground ? 0 : 1;
            }
        // More than 20 opaque pixels, so a picture that came out all background, or nearly, fails.
        EXPECT_GT(opaque, 20);
    }
    // Dark yellow behind every picture but the pages, which stand on purple.
    EXPECT_EQ(menuPictureGrid(MenuPicture::FloppyDisk).pixel(0, 15), qRgb(128, 128, 0));
    EXPECT_EQ(menuPictureGrid(MenuPicture::Pages).pixel(0, 15), qRgb(128, 0, 128));
}

// The pictures as the menu gets them: 16 × 16, the colour of the lower left pixel transparent
// wherever it occurs, every other pixel opaque in a colour of the standard 16-colour palette.
TEST_F(MainWindow, PicturesUseTheSixteenStandardColours)
{
    // The 16 colours: the eight made of 0 and 128 components, silver at 192, and the seven bright
    // ones made of 0 and 255 besides black.
    const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
        qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    const QRgb darkYellow = qRgb(128, 128, 0);
    const QRgb purple = qRgb(128, 0, 128);
    const std::pair<MenuPicture, QRgb> pictures[] = {
        {MenuPicture::FloppyDisk, darkYellow},  {MenuPicture::ExitWalker, darkYellow},
        {MenuPicture::AddQuestion, darkYellow}, {MenuPicture::Calculator, darkYellow},
        {MenuPicture::AcademicCap, darkYellow}, {MenuPicture::Pages, purple},
        {MenuPicture::YinYang, darkYellow},     {MenuPicture::Stopwatch, darkYellow},
    };
    for (const auto &[picture, background] : pictures) {
        SCOPED_TRACE(int(picture));
        const QImage drawn = menuPictureGrid(picture);
        const QImage shown = menuPicture(picture).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), QSize(16, 16));
        ASSERT_EQ(shown.size(), QSize(16, 16));
        EXPECT_EQ(drawn.pixel(0, 15), background);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb colour = drawn.pixel(x, y);
                // A pixel in the background colour must vanish. Any other pixel must be a palette
                // colour, shown unchanged; qRgb sets alpha 255, so the equality also checks that
                // it is opaque.
                if (colour == drawn.pixel(0, 15)) {
                    EXPECT_EQ(qAlpha(shown.pixel(x, y)), 0) << x << "," << y;
                } else {
                    EXPECT_TRUE(palette.contains(colour)) << x << "," << y;
                    EXPECT_EQ(shown.pixel(x, y), colour) << x << "," << y;
                }
            }
    }
}

// The base tab exists but is hidden. The second half tries three ways to bring it forward: the tab
// widget's index, the tab bar's index and the widget itself. Each must leave the quiz tab current.
TEST_F(MainWindow, ShowsOneTabAndKeepsEveryoneOffTheBase)
{
    TForm1 form([] { return 0; });
    form.show();
    ASSERT_EQ(form.PageControl1->count(), 2);
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Вопросы к викторине"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("База"));
    EXPECT_TRUE(form.PageControl1->isTabVisible(0));
    EXPECT_FALSE(form.PageControl1->isTabVisible(1));
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);

    form.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    form.PageControl1->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    // The checks on visibility show that the quiz pane, not the base page, is what a shown window
    // displays.
    EXPECT_TRUE(form.Memo1->isVisible());
    EXPECT_FALSE(form.TabSheet2->isVisible());
    form.hide();
}

TEST_F(MainWindow, PanesAndFontsAreAsLaidOut)
{
    TForm1 form([] { return 0; });
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.Memo1->font().pixelSize(), 13);
    // QFontInfo reports the font actually matched, not the one asked for. So the installed family
    // must cover Cyrillic and be proportional.
    for (const QFont &font : {form.font(), form.Memo1->font()}) {
        const QString family = QFontInfo(font).family();
        EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic)) << family.toStdString();
        EXPECT_FALSE(QFontInfo(font).fixedPitch()) << family.toStdString();
    }
    EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(form.Memo1->isReadOnly());
    EXPECT_TRUE(form.Memo1->document()->isEmpty());
}

TEST_F(MainWindow, ComesUpMaximizedWithItsRestoredBounds)
{
    TForm1 form([] { return 0; });
    form.showMaximized();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // While maximized, the window still keeps its restored rectangle.
    EXPECT_EQ(form.normalGeometry(), QRect(203, 144, 544, 375));
    form.showNormal();
    // processEvents lets the restore take effect before the frame is read.
    QApplication::processEvents();
    // The position is read from the frame and the size from the widget, both against the restored
    // rectangle above.
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(203, 144));
    EXPECT_EQ(form.size(), QSize(544, 375));
    form.hide();
}

// "Выход" and the close box run the same closing sequence, once per request.
TEST_F(MainWindow, ExitAndTheCloseBoxBothRunTheClosingSequence)
{
    // Each pass rewrites the two-line base and deletes its history, so the menu pass and the
    // close-box pass start from the same files.
    for (const bool byMenu : {true, false}) {
        SCOPED_TRACE(byMenu ? "Выход" : "close box");
        folder.write("quorbase.txt", "a\r\nb\r\n");
        std::filesystem::remove(folder.file("quorbase.txt.history"));
        ModalAnswers answers;
        // Only one answer is queued. The list of questions asked must then hold exactly one, so
        // the closing sequence runs once per request, whichever way it came.
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
        TForm1 form([] { return 0; });
        form.show();
        // Drawing one question leaves one line in the base. The last check shows that declining to
        // save the quiz does not put it back.
        form.N7Click();
        if (byMenu)
            form.N12->trigger();
        else
            form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(answers.asked(), QStringList({"yesno: Выход из программы: Сохранить викторину?"}));
        EXPECT_EQ(parseText(readBytes(folder.file("quorbase.txt"))).lines.size(), 1u);
    }
}

} // namespace

namespace {

// A soft line break has no place in a line of the quiz file: Shift+Enter breaks the line as
// Enter does, so what the user sees as two lines is saved as two lines.
TEST_F(MainWindow, ShiftEnterBreaksAQuizLineAsEnterDoes)
{
    TForm1 form([] { return 0; });
    // Both the main Return key and the keypad Enter are tried with Shift held.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The quiz lines are emptied on each pass, so the second key starts from an empty pane as
        // the first did.
        form.quizLines().load("");
        form.Memo1->insertPlainText(QStringLiteral("first"));
        QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier, QStringLiteral("\r"));
        QApplication::sendEvent(form.Memo1, &press);
        form.Memo1->insertPlainText(QStringLiteral("second"));
        // paneBytes joins lines with CRLF and adds no break at the end, so two lines saved read
        // "first\r\nsecond".
        EXPECT_EQ(paneBytes(form.quizLines()), "first\r\nsecond");
        // toRawText keeps any U+2028 that toPlainText would turn into a newline. This check
        // catches a soft break that the bytes above would hide.
        EXPECT_FALSE(form.Memo1->document()->toRawText().contains(QChar::LineSeparator));
    }
}

} // namespace
