// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz on paper: `quizgen --pdf` run as a user runs the built program, without a display,
// its PDFs read back with poppler's tools; and the window's "Печать викторины" dialog.
#include "app/Unit1.h"
#include "game/gamestate.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "print/resultpages.h"
#include "support/runprogram.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// The quiz file's bytes as the window saves them: Windows-1251, CR LF after each line.
std::string quizFile(const QStringList &lines)
{
    // Each line is encoded from its UTF-16 form and gets CR LF, the last line too. An empty
    // QString, as in plainQuiz, gives a bare CR LF, and an empty list gives no bytes.
    std::string bytes;
    for (const QString &line : lines)
        bytes += Cp1251::encode(line.toStdU16String()) + "\r\n";
    return bytes;
}

// Runs a tool of poppler's on a file; its standard output.
std::string poppler(const std::string &tool, std::vector<std::string> args)
{
    const std::string program = "/usr/bin/" + tool;
    // A tool that cannot be run is reported with the package to install. The empty text returned
    // then makes the callers' own comparisons fail as well.
    if (::access(program.c_str(), X_OK) != 0) {
        ADD_FAILURE() << program << " is missing: tools/install-deps.sh test installs poppler-utils";
        return {};
    }
    const ProgramRun run = runProgram(program, args);
    // Non-fatal, so the output is still returned when the tool failed and its text shows in the
    // caller's message.
    EXPECT_EQ(run.exitCode, 0) << tool << ": " << run.err;
    return run.out;
}

// The PDF's text page by page, every run of blanks and line breaks one space.
std::vector<std::string> pagesOf(const std::string &pdf)
{
    // "-" sends the text to standard output, and -enc UTF-8 makes it comparable with the UTF-8
    // literals of this file.
    const std::string text = poppler("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    std::vector<std::string> pages;
    std::istringstream split(text);
    // Splitting on form feeds gives one string per page.
    for (std::string page; std::getline(split, page, '\f');) {
        std::string flat;
        std::istringstream words(page);
        // Extraction with >> skips any whitespace, so blanks, tabs and line breaks between words
        // collapse to one space and the page's ends keep none: "  a\n b " becomes "a b".
        for (std::string word; words >> word;)
            flat += (flat.empty() ? "" : " ") + word;
        pages.push_back(flat);
    }
    // pdftotext ends the last page with a form feed too.
    if (!pages.empty() && pages.back().empty())
        pages.pop_back();
    return pages;
}

std::string joined(const std::vector<std::string> &pages)
{
    // Pages are joined with " | ", so {"a b", "c"} gives "a b | c". A one-page document comes out
    // as its page alone, which is how layoutCases states its texts.
    std::string all;
    for (const std::string &page : pages)
        all += (all.empty() ? "" : " | ") + page;
    return all;
}

std::string pdfInfo(const std::string &pdf, const std::string &field)
{
    // Each line of pdfinfo reads "Field: value". rfind at 0 is a prefix test, and the rest after
    // the colon is trimmed, so "Pages:   3" gives "3". A field pdfinfo does not print gives an
    // empty string.
    std::istringstream lines(poppler("pdfinfo", {pdf}));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(field + ":", 0) == 0)
            return QString::fromStdString(line.substr(field.size() + 1)).trimmed().toStdString();
    return {};
}

// A run without a display: no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM.
ProgramRun runQuizgen(const std::vector<std::string> &args, const ScratchFolder &home,
                      const std::string &locale = "ru_RU.UTF-8", bool display = false)
{
    // The environment is built from nothing rather than inherited, so no display variable reaches
    // the program. HOME and XDG_RUNTIME_DIR point into the scratch home, and LC_ALL sets the
    // locale that TakesItsPaperFromTheLocale varies.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + home.path().string(),
                                         "XDG_RUNTIME_DIR=" + home.path().string(),
                                         "LC_ALL=" + locale};
    // Set only for rows whose run reaches the window's code, such as title_without_pdf; offscreen
    // gives Qt a platform without a display.
    if (display)
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    // Sanitizer settings are passed on, so a sanitizer build of the program runs with the options
    // the tests run with.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    return runProgram(QUIZGEN_PATH, args, {}, environment);
}

class PdfCommand : public testing::Test
{
protected:
    // The scratch home also serves as XDG_RUNTIME_DIR. Owner-only permissions are what Qt expects
    // of that folder, and pdfOf requires an empty standard error.
    void SetUp() override { ::chmod(home.path().c_str(), 0700); }

    // Makes the PDF of the lines and returns its path.
    std::string pdfOf(const QStringList &lines, const std::string &layout,
                      const std::vector<std::string> &extra = {"--title", "Финал"})
    {
        // quiz.txt is rewritten on every call, while the PDF is named after the layout, so the
        // three layouts of one test leave three files side by side.
        folder.write("quiz.txt", quizFile(lines));
        const std::string out = folder.file(layout + ".pdf");
        // The arguments run in this order: --pdf, the layout, the extra options, the quiz and the
        // output. The default extra sets the title "Финал" that the expected texts begin with; an
        // empty extra leaves the program to pick its own title.
        std::vector<std::string> args{"--pdf", layout};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {folder.file("quiz.txt"), out});
        const ProgramRun run = runQuizgen(args, home);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // A successful run prints nothing on either stream.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        return out;
    }

    ScratchFolder home{"quizgen home"};
    ScratchFolder folder;
};

// The empty line is skipped in the numbering, so the line after it is question 3. A line without
// brackets is a question with no answer.
const QStringList plainQuiz = {
    QStringLiteral("Столица Франции? [Париж]"),
    QStringLiteral("Сколько ног у паука? [Восемь] Зачёт: 8"),
    QString(),
    QStringLiteral("Вопрос без ответа"),
};
// As "Сортировать по убыванию длины ответа" leaves a numbered quiz, marked with "@".
const QStringList numberedQuiz = {
    QStringLiteral("2. Сколько ног у паука? [Восемь] Зачёт: 8@"),
    QStringLiteral("1. Столица Франции? [Париж]@"),
    QStringLiteral("3. Вопрос без ответа@"),
};
// Too long for one line of the sheet. pagesOf collapses line breaks, so the expected text matches
// only if no word is lost or repeated at the wraps.
const QString longQuestion = QStringLiteral(
    "Этот вопрос нарочно длинный: в нём больше слов, чем входит в одну строку листа, и потому "
    "он переносится на вторую и третью строку, а ведущий читает его целиком, не теряя ни "
    "одного слова, ни в начале, ни в середине, ни в самом конце длинного вопроса?");

struct LayoutCase
{
    const char *name;
    QStringList quiz;
    const char *layout;
    std::string text; // the whole document, blanks and line breaks as single spaces
};

// Lets gtest show a row by its name rather than by its bytes.
std::ostream &operator<<(std::ostream &out, const LayoutCase &row)
{
    return out << row.name;
}

// Each text is the whole single-page PDF: title, entries and footer. A numbered quiz keeps its own
// numbers in file order with the "@" marks dropped. The teams' sheet has no answers, and the
// answers' sheet gives "—" for a question without one.
const LayoutCase layoutCases[] = {
    {"host_numbers_the_questions", plainQuiz, "host",
     "Финал 1. Столица Франции? Париж 2. Сколько ног у паука? Восемь Зачёт: 8 "
     "3. Вопрос без ответа стр. 1 из 1"},
    {"host_keeps_the_numbers_of_a_numbered_quiz", numberedQuiz, "host",
     "Финал 2. Сколько ног у паука? Восемь Зачёт: 8 1. Столица Франции? Париж "
     "3. Вопрос без ответа стр. 1 из 1"},
    {"host_wraps_a_long_question_whole", {longQuestion + QStringLiteral(" [Да]")}, "host",
     "Финал 1. " + longQuestion.toStdString() + " Да стр. 1 из 1"},
    {"teams_get_the_questions_only", plainQuiz, "teams",
     "Финал 1. Столица Франции? 2. Сколько ног у паука? 3. Вопрос без ответа стр. 1 из 1"},
    {"teams_keep_the_numbers_of_a_numbered_quiz", numberedQuiz, "teams",
     "Финал 2. Сколько ног у паука? 1. Столица Франции? 3. Вопрос без ответа стр. 1 из 1"},
    {"answers_alone_with_the_rest", plainQuiz, "answers",
     "Финал 1. Париж 2. Восемь Зачёт: 8 3. — стр. 1 из 1"},
    {"answers_keep_the_numbers_of_a_numbered_quiz", numberedQuiz, "answers",
     "Финал 2. Восемь Зачёт: 8 1. Париж 3. — стр. 1 из 1"},
};

class PdfLayouts : public PdfCommand, public testing::WithParamInterface<LayoutCase>
{
};

TEST_P(PdfLayouts, HoldTheExpectedText)
{
    const LayoutCase &row = GetParam();
    // pdfOf supplies the title "Финал" that every expected text starts with.
    const std::string pdf = pdfOf(row.quiz, row.layout);
    EXPECT_EQ(joined(pagesOf(pdf)), row.text);
}

// Row names serve as test names, which is why they hold only letters and underscores.
INSTANTIATE_TEST_SUITE_P(Quiz, PdfLayouts, testing::ValuesIn(layoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

// 200 questions: some long, some without an answer, each with answer and rest of its own.
QStringList longQuiz()
{
    // Question i is long when i is a multiple of 17 (17, 34, …, 187) and has no answer when i is a
    // multiple of 10; 170 is both. Answers and rests carry i, so no two questions read alike.
    QStringList lines;
    for (int i = 1; i <= 200; ++i) {
        QString question = QStringLiteral("Вопрос %1: что здесь спрошено").arg(i);
        if (i % 17 == 0)
            question += QStringLiteral(", и ещё много слов сверх того") .repeated(8);
        question += u'?';
        if (i % 10 != 0)
            question += QStringLiteral(" [ответ%1] Зачёт: зачёт%1").arg(i);
        lines << question;
    }
    return lines;
}

// What must stand together on one page for question i, as pdftotext reads it.
std::string questionOnPaper(const QString &line, int i, const std::string &layout)
{
    // Without "[", indexOf gives -1 and the whole line is the question. For i = 20 the host's
    // sheet expects "20. Вопрос 20: что здесь спрошено?" with nothing after it, and the answers'
    // sheet "20. —". For i = 3 the host's sheet expects the question followed by "ответ3 Зачёт:
    // зачёт3".
    const int open = int(line.indexOf(u'['));
    const QString question = line.left(open < 0 ? line.size() : open).trimmed();
    // The answer is rebuilt from i in the form longQuiz writes it, which holds for that quiz only.
    const QString answer = open < 0 ? QStringLiteral("—")
                                    : QStringLiteral("ответ%1 Зачёт: зачёт%1").arg(i);
    QString text = QString::number(i) + QStringLiteral(". ");
    if (layout == "host")
        text += question + (open < 0 ? QString() : u' ' + answer);
    else if (layout == "teams")
        text += question;
    else
        text += answer;
    return text.toStdString();
}

TEST_F(PdfCommand, TwoHundredQuestionsAreNeverSplitOverAPageBreak)
{
    const QStringList quiz = longQuiz();
    for (const std::string layout : {"host", "teams", "answers"}) {
        SCOPED_TRACE(layout);
        const std::string pdf = pdfOf(quiz, layout);
        const std::vector<std::string> pages = pagesOf(pdf);
        // The sheet must have more than one page, or the checks against splitting over a break
        // would prove nothing.
        ASSERT_GT(pages.size(), 1u);
        // The page count pdfinfo reports must match the pages found by splitting on form feeds.
        EXPECT_EQ(pdfInfo(pdf, "Pages"), std::to_string(pages.size()));
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const std::string footer = "стр. " + std::to_string(page + 1) + " из " +
                                       std::to_string(pages.size());
            // Every page ends with its own footer, "стр. N из M", M being the page count.
            EXPECT_TRUE(pages[page].ends_with(footer)) << pages[page];
            // The title on the first page only.
            EXPECT_EQ(pages[page].rfind("Финал ", 0) == 0, page == 0) << pages[page];
        }
        for (int i = 1; i <= 200; ++i) {
            const std::string expected = questionOnPaper(quiz.at(i - 1), i, layout);
            int found = 0;
            for (const std::string &page : pages)
                found += (" " + page).find(" " + expected + " ") != std::string::npos ? 1 : 0;
            EXPECT_EQ(found, 1) << "question " << i << ": " << expected;
        }
        if (layout == "teams") {
            const std::string all = joined(pages);
            // find is case-sensitive, so the capital and small forms of the rest's word are looked
            // for separately.
            EXPECT_EQ(all.find("ответ"), std::string::npos);
            EXPECT_EQ(all.find("Зачёт"), std::string::npos);
            EXPECT_EQ(all.find("зачёт"), std::string::npos);
        }
    }
}

// The one case where a question is broken: it is longer than a whole column. Nothing of it is
// lost at the break, the jury's second column included, and each page still gets its footer.
TEST_F(PdfCommand, AQuestionLongerThanAPageGoesOnOverThePages)
{
    // 901 words, more than a whole column holds. The second quiz line uses them as the question
    // and again as the rest, with "конец" as its answer.
    QString words = QStringLiteral("Начало");
    for (int i = 1; i <= 900; ++i)
        words += QStringLiteral(" слово%1").arg(i);
    // The host's sheet reads question, answer, rest; the answers' sheet reads answer, then rest.
    // The host's rest is added in the comparison below.
    const std::pair<std::string, std::string> layouts[] = {
        {"host", "Финал 1. Короткий? да 2. " + words.toStdString() + " конец"},
        {"answers", "Финал 1. да 2. конец " + words.toStdString()},
    };
    for (const auto &[layout, expected] : layouts) {
        SCOPED_TRACE(layout);
        const std::string pdf = pdfOf({QStringLiteral("Короткий? [да]"),
                                       words + QStringLiteral(" [конец] ") + words},
                                      layout);
        const std::vector<std::string> pages = pagesOf(pdf);
        ASSERT_GE(pages.size(), 2u);
        std::string text;
        for (std::size_t page = 0; page < pages.size(); ++page) {
            // pdftotext reads the jury's footer between its columns.
            const std::string footer =
                " стр. " + std::to_string(page + 1) + " из " + std::to_string(pages.size());
            std::string body = pages[page];
            // The footer carries a leading space, so cutting it leaves the body's words
            // single-spaced. It is cut from wherever it sits, and no second footer may remain.
            const std::size_t at = body.find(footer);
            ASSERT_NE(at, std::string::npos) << body;
            body.erase(at, footer.size());
            EXPECT_EQ(body.find(" стр. "), std::string::npos) << body;
            // The bodies joined in page order must equal the whole expected text, so no word is
            // lost or repeated where the question crosses a page.
            text += (text.empty() ? "" : " ") + body;
        }
        // For the host the rest follows the answer: "… 2. words конец words".
        EXPECT_EQ(text, layout == "host" ? expected + " " + words.toStdString() : expected);
    }
}

// pdffonts' table: every font embedded, the Liberation face among them.
TEST_F(PdfCommand, EmbedsEveryFont)
{
    for (const std::string layout : {"host", "teams", "answers"}) {
        SCOPED_TRACE(layout);
        const std::string table = poppler("pdffonts", {pdfOf(plainQuiz, layout)});
        std::istringstream lines(table);
        std::string header;
        std::getline(lines, header);
        // pdffonts prints a header line, then a rule of dashes, then one line per font. The offset
        // of "emb" in the header says where each font's yes or no stands.
        const std::size_t embedded = header.find("emb");
        ASSERT_NE(embedded, std::string::npos) << table;
        std::string rule;
        std::getline(lines, rule);
        int fonts = 0;
        bool liberation = false;
        // The loop's ++fonts counts each font line read, so a table with no fonts fails below.
        for (std::string line; std::getline(lines, line); ++fonts) {
            EXPECT_EQ(line.substr(embedded, 3), "yes") << line;
            liberation = liberation || line.find("Liberation") != std::string::npos;
        }
        EXPECT_GT(fonts, 0) << table;
        EXPECT_TRUE(liberation) << table;
    }
}

TEST_F(PdfCommand, TakesItsPaperFromTheLocale)
{
    // pdfinfo gives the size in points with the paper's name: A4 for the Russian and German
    // locales, letter for the US one.
    const std::pair<const char *, const char *> papers[] = {
        {"ru_RU.UTF-8", "595 x 842 pts (A4)"},
        {"de_DE.UTF-8", "595 x 842 pts (A4)"},
        {"en_US.UTF-8", "612 x 792 pts (letter)"},
    };
    // Written once; each locale writes its own output, named after the locale.
    folder.write("quiz.txt", quizFile(plainQuiz));
    for (const auto &[locale, paper] : papers) {
        SCOPED_TRACE(locale);
        const std::string out = folder.file(std::string(locale) + ".pdf");
        const ProgramRun run =
            runQuizgen({"--pdf", "host", folder.file("quiz.txt"), out}, home, locale);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(pdfInfo(out, "Page size"), paper);
    }
}

TEST_F(PdfCommand, TitlesTheSheetWithTheDateUnlessTold)
{
    // No --title is given, so the program titles the sheet "Викторина " and the date, and the
    // first question must follow that title.
    const std::string pdf = pdfOf(plainQuiz, "teams", {});
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
    const QString first = QString::fromStdString(pagesOf(pdf).at(0));
    // Run a second before midnight, the program may have seen the day before.
    EXPECT_TRUE(first.startsWith(QStringLiteral("Викторина ") + today + QStringLiteral(" 1. ")) ||
                first.startsWith(QStringLiteral("Викторина ") + yesterday + QStringLiteral(" 1. ")))
        << first.toStdString();
}

// display marks the rows whose run reaches the window's argument check, which needs a Qt platform.
struct PdfErrorCase
{
    const char *name;
    std::vector<std::string> args; // "%F" stands for the folder, which holds quiz.txt
    int exitCode;
    std::string err; // "%F" as above
    bool display = false;
};

std::ostream &operator<<(std::ostream &out, const PdfErrorCase &row)
{
    return out << row.name;
}

// Exit code 1 is for files that cannot be read or written, 2 for arguments the command cannot
// take. no_layout puts --pdf last so it has no value, and layout_given_with_equals checks that the
// --pdf=value form is read as the layout.
const PdfErrorCase pdfErrorCases[] = {
    {"missing_quiz_file", {"--pdf", "host", "%F/absent.txt", "%F/out.pdf"}, 1,
     "quizgen: cannot read %F/absent.txt: No such file or directory\n"},
    {"quiz_file_is_a_folder", {"--pdf", "host", "%F", "%F/out.pdf"}, 1,
     "quizgen: cannot read %F: it is a folder\n"},
    {"output_folder_missing", {"--pdf", "host", "%F/quiz.txt", "%F/absent/out.pdf"}, 1,
     "quizgen: Cannot create file %F/absent/out.pdf: No such file or directory\n"},
    {"unknown_layout", {"--pdf", "judges", "%F/quiz.txt", "%F/out.pdf"}, 2,
     "quizgen: --pdf takes host, teams or answers, not \"judges\"\n"},
    {"layout_given_with_equals", {"--pdf=jury", "%F/quiz.txt", "%F/out.pdf"}, 2,
     "quizgen: --pdf takes host, teams or answers, not \"jury\"\n"},
    {"no_output_file", {"--pdf", "teams", "%F/quiz.txt"}, 2,
     "quizgen: --pdf takes a quiz file and the PDF to write: --pdf teams QUIZFILE OUT.pdf\n"},
    {"one_file_too_many", {"--pdf", "teams", "%F/quiz.txt", "%F/a.pdf", "%F/b.pdf"}, 2,
     "quizgen: --pdf takes a quiz file and the PDF to write: --pdf teams QUIZFILE OUT.pdf\n"},
    {"no_layout", {"%F/quiz.txt", "%F/out.pdf", "--pdf"}, 2,
     "quizgen: Missing value after '--pdf'.\n"},
    {"empty_output_name", {"--pdf", "host", "%F/quiz.txt", ""}, 2,
     "quizgen: a file name given to --pdf is empty\n"},
    {"unknown_option_with_pdf", {"--pdf", "host", "--frob", "%F/quiz.txt", "%F/out.pdf"}, 2,
     "quizgen: unknown option --frob\n"},
    {"ask_for_base_with_pdf", {"--pdf", "host", "--ask-for-base", "%F/quiz.txt", "%F/out.pdf"},
     2, "quizgen: --ask-for-base opens the window, which --pdf does not\n"},
    // Without --pdf the window's arguments are checked once the application exists.
    {"title_without_pdf", {"--title", "Финал", "%F/quiz.txt"}, 2,
     "quizgen: --title is only for --pdf and --present\n", true},
};

class PdfErrors : public PdfCommand, public testing::WithParamInterface<PdfErrorCase>
{
};

TEST_P(PdfErrors, SayWhatIsWrongAndWriteNothing)
{
    const PdfErrorCase &row = GetParam();
    // The quiz is written first, so a row fails only on what the row itself changes.
    folder.write("quiz.txt", quizFile(plainQuiz));
    const std::string path = folder.path().string();
    // Every "%F" is replaced, not just the first, since some rows name the folder twice. The text
    // is taken by value and returned changed.
    auto inFolder = [&](std::string text) {
        for (std::size_t at; (at = text.find("%F")) != std::string::npos;)
            text.replace(at, 2, path);
        return text;
    };
    std::vector<std::string> args;
    for (const std::string &arg : row.args)
        args.push_back(inFolder(arg));
    const ProgramRun run = runQuizgen(args, home, "ru_RU.UTF-8", row.display);
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.err, inFolder(row.err));
    EXPECT_EQ(run.out, "");
    // Only quiz.txt remains: a refused command leaves no PDF or other file behind.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quiz.txt"});
}

INSTANTIATE_TEST_SUITE_P(Arguments, PdfErrors, testing::ValuesIn(pdfErrorCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A quiz typed in an editor of today is UTF-8: read as UTF-8 where a byte order mark says so or
// its bytes are UTF-8 throughout, as Windows-1251 (the window's own files) otherwise.
struct PdfQuizEncodingCase
{
    const char *name;
    std::string bytes;
};

std::ostream &operator<<(std::ostream &out, const PdfQuizEncodingCase &row)
{
    return out << row.name;
}

// A narrow literal, so its bytes are this source's UTF-8; its lines end with LF alone.
const std::string utf8Quiz = "Столица Франции? [Париж]\nСколько ног у паука? [Восемь]\n";

// The second row puts the UTF-8 byte order mark in front; the third holds the bytes the window
// saves.
const PdfQuizEncodingCase pdfQuizEncodingCases[] = {
    {"utf8_throughout", utf8Quiz},
    {"utf8_with_byte_order_mark", "\xEF\xBB\xBF" + utf8Quiz},
    {"cp1251_as_the_window_saves", quizFile({QStringLiteral("Столица Франции? [Париж]"),
                                             QStringLiteral("Сколько ног у паука? [Восемь]")})},
};

class PdfQuizEncodings : public PdfCommand, public testing::WithParamInterface<PdfQuizEncodingCase>
{
};

TEST_P(PdfQuizEncodings, PrintTheQuestionsAsWritten)
{
    folder.write("quiz.txt", GetParam().bytes);
    const std::string out = folder.file("host.pdf");
    // The three phrases show only if the bytes were read in the right encoding; read the wrong
    // way, the Cyrillic would come out as other characters.
    const ProgramRun run =
        runQuizgen({"--pdf", "host", "--title", "Финал", folder.file("quiz.txt"), out}, home);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = joined(pagesOf(out));
    EXPECT_NE(text.find("Столица Франции?"), std::string::npos) << text;
    EXPECT_NE(text.find("Сколько ног у паука?"), std::string::npos) << text;
    EXPECT_NE(text.find("Восемь"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Quiz, PdfQuizEncodings, testing::ValuesIn(pdfQuizEncodingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What is no quiz to print is refused before a PDF is made: a name that stands for no file of
// text (a FIFO nobody writes would hold the command, /dev/zero would grow it until the system
// ends it), and a quiz with no question.
struct PdfInputCase
{
    const char *name;
    std::string make; // a shell command run in the folder first; it makes quiz.txt
    std::string err;  // "%F" stands for the folder
};

std::ostream &operator<<(std::ostream &out, const PdfInputCase &row)
{
    return out << row.name;
}

// The device case is a symbolic link, so the check looks at what the name leads to. ": >" makes an
// empty file, and printf writes lines of CR LF, blanks and a tab, which hold no question either.
const PdfInputCase pdfInputCases[] = {
    {"fifo", "mkfifo quiz.txt", "quizgen: cannot read %F/quiz.txt: not a regular file (a FIFO)\n"},
    {"device", "ln -s /dev/zero quiz.txt",
     "quizgen: cannot read %F/quiz.txt: not a regular file (a device)\n"},
    {"empty", ": > quiz.txt", "quizgen: %F/quiz.txt holds no question: nothing to print\n"},
    {"blank_lines_only", "printf '\\r\\n  \\r\\n\\t\\r\\n' > quiz.txt",
     "quizgen: %F/quiz.txt holds no question: nothing to print\n"},
};

class PdfInputs : public PdfCommand, public testing::WithParamInterface<PdfInputCase>
{
};

TEST_P(PdfInputs, AreRefusedAndNothingIsWritten)
{
    const PdfInputCase &row = GetParam();
    // The shell runs in the folder, whose path is single-quoted. A failed setup stops the test
    // before quizgen runs.
    ASSERT_EQ(runProgram("/bin/sh", {"-c", "cd '" + folder.path().string() + "' && " + row.make})
                  .exitCode,
              0);
    const ProgramRun run =
        runQuizgen({"--pdf", "host", folder.file("quiz.txt"), folder.file("out.pdf")}, home);
    EXPECT_EQ(run.exitCode, 1);
    std::string err = row.err;
    // Each message holds one "%F", so a single replace does.
    err.replace(err.find("%F"), 2, folder.path().string());
    EXPECT_EQ(run.err, err);
    // No out.pdf appears beside the refused quiz.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"quiz.txt"});
}

INSTANTIATE_TEST_SUITE_P(Quiz, PdfInputs, testing::ValuesIn(pdfInputCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PdfCommand, ReadOnlyOutputIsKeptAsItWas)
{
    folder.write("quiz.txt", quizFile(plainQuiz));
    folder.write("out.pdf", "old");
    // Read-only for everyone, so opening it for writing fails with Permission denied.
    ASSERT_EQ(::chmod(folder.file("out.pdf").c_str(), 0444), 0);
    const ProgramRun run =
        runQuizgen({"--pdf", "host", folder.file("quiz.txt"), folder.file("out.pdf")}, home);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "quizgen: Cannot create file " + folder.file("out.pdf") + ": Permission denied\n");
    // The old bytes and the folder's two names show that the failed write neither truncated the
    // file nor left another beside it.
    EXPECT_EQ(readBytes(folder.file("out.pdf")), "old");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.pdf", "quiz.txt"}));
}

// ---- The window's dialog ----

class PrintDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.enter();
        // The base file: two lines with CR LF. PdfIsNeverWrittenOverTheBase expects exactly these
        // bytes after each refusal.
        folder.write("quorbase.txt", "a\r\nb\r\n");
    }

    ScratchFolder folder;
};

// Clicks the button after the answer returns: a button that opens a dialog of its own would
// otherwise run it inside the answer, where the answers' timer cannot fire.
ModalAnswers::Answer pressLater(const QString &caption)
{
    return [caption](QWidget *dialog) {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->text() == caption && button->isVisible()) {
                // With the button as the context object, the call is dropped if the button is
                // destroyed before the event loop runs it.
                QTimer::singleShot(0, button, &QAbstractButton::click);
                return;
            }
        }
        // As in ModalAnswers::press, a missing button is a failure, and closing the dialog keeps
        // the test from waiting on it.
        ADD_FAILURE() << "no button " << caption.toStdString();
        dialog->close();
    };
}

// The summary ModalAnswers records for the window's print dialog: its kind, its title, then an
// empty text.
const QString printDialog = QStringLiteral("PrintQuizDialog: Печать викторины: ");

TEST_F(PrintDialog, OffersTheLayoutsTheTitleAndItsButtons)
{
    TForm1 form([] { return 0; });
    ModalAnswers answers;
    answers.then([](QWidget *dialog) {
        // The dialog's first combo box holds the layouts, and its first line edit holds the title.
        auto *layouts = dialog->findChild<QComboBox *>();
        auto *title = dialog->findChild<QLineEdit *>();
        ASSERT_TRUE(layouts && title);
        QStringList items;
        for (int i = 0; i < layouts->count(); ++i)
            items << layouts->itemText(i);
        EXPECT_EQ(items, QStringList({"Для ведущего", "Для команд", "Ответы"}));
        // Index 0 is the host's layout, and the title defaults to "Викторина " and today's date.
        EXPECT_EQ(layouts->currentIndex(), 0);
        EXPECT_EQ(title->text(), QStringLiteral("Викторина ") +
                                     QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QStringList buttons;
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            buttons << button->text();
        // Sorted, so the comparison does not depend on the order findChildren returns the buttons
        // in.
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"PDF…", "Закрыть", "Печать…", "Просмотр…"}));
        // Pressed at once, because this button opens no dialog, so the answer need not return
        // first.
        ModalAnswers::press(QStringLiteral("Закрыть"))(dialog);
    });
    // The dialog runs inside trigger, and the answers' timer answers it from that dialog's event
    // loop; asked() then holds it alone.
    form.N17->trigger();
    EXPECT_EQ(answers.asked(), QStringList({printDialog}));
}

// The PDF holds the pane as it stands, in the layout and with the title chosen.
TEST_F(PrintDialog, PdfWritesThePaneThroughTheSaveDialog)
{
    TForm1 form([] { return 0; });
    // Two numbered lines and a line without brackets. The teams' sheet keeps the numbers 2 and 1
    // and gives the last line the number 3.
    form.Memo1->setPlainText(QStringLiteral("2. Б? [бэ]\n1. А? [а] Зачёт: а\nне вопрос\n"));
    ModalAnswers answers;
    answers
        .then([](QWidget *dialog) {
            // Index 1 chooses the teams' layout, so the PDF below holds the questions without
            // answers.
            dialog->findChild<QComboBox *>()->setCurrentIndex(1);
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Отборочный тур"));
            // pressLater, because PDF… opens the save dialog, and the next answer must answer that
            // dialog.
            pressLater(QStringLiteral("PDF…"))(dialog);
        })
        .then(ModalAnswers::chooseFile(QString::fromStdString(folder.file("teams"))))
        .then(ModalAnswers::press(QStringLiteral("Закрыть")));
    form.N17->trigger();
    // The print dialog is asked again after the save dialog, so writing the PDF leaves it open.
    // The save dialog's summary has an empty title and text.
    EXPECT_EQ(answers.asked(),
              QStringList({printDialog, QStringLiteral("save: : "), printDialog}));
    // The suffix of the document is added to a name without one.
    EXPECT_EQ(joined(pagesOf(folder.file("teams.pdf"))),
              "Отборочный тур 2. Б? 1. А? 3. не вопрос стр. 1 из 1");
    // Writing the PDF leaves the pane's text as it was, numbers and the non-question line
    // included.
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("2. Б? [бэ]\n1. А? [а] Зачёт: а\nне вопрос\n"));
}

TEST_F(PrintDialog, PdfThatCannotBeWrittenIsReported)
{
    TForm1 form([] { return 0; });
    form.Memo1->setPlainText(QStringLiteral("А? [а]\n"));
    // The subfolder does not exist, so the write fails and a message box reports it before the
    // print dialog comes back.
    const QString target = QString::fromStdString(folder.file("absent/out.pdf"));
    ModalAnswers answers;
    answers.then(pressLater(QStringLiteral("PDF…")))
        .then(ModalAnswers::chooseFile(target))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("Закрыть")));
    form.N17->trigger();
    EXPECT_EQ(answers.asked(),
              QStringList({printDialog, QStringLiteral("save: : "),
                           QStringLiteral("message: quizgen: Не удаётся сохранить файл ") + target +
                               QStringLiteral(": нет такого файла или папки"),
                           printDialog}));
}

TEST_F(PrintDialog, PdfIsNeverWrittenOverTheBase)
{
    TForm1 form([] { return 0; });
    form.Memo1->setPlainText(QStringLiteral("А? [а]\n"));
    // A symbolic link with a .pdf name that leads to the base. Both names are refused, so the
    // check looks at the file the name reaches, not at the name alone.
    std::filesystem::create_symlink(folder.file("quorbase.txt"), folder.file("link-to-base.pdf"));
    for (const char *name : {"quorbase.txt", "link-to-base.pdf"}) {
        SCOPED_TRACE(name);
        const QString target = QString::fromStdString(folder.file(name));
        // A fresh ModalAnswers for each name, so its destructor checks that all four answers were
        // used before the next name is tried.
        ModalAnswers answers;
        answers.then(pressLater(QStringLiteral("PDF…")))
            .then(ModalAnswers::chooseFile(target))
            .then(ModalAnswers::press(QStringLiteral("OK")))
            .then(ModalAnswers::press(QStringLiteral("Закрыть")));
        form.N17->trigger();
        // The message names the file as chosen, and the print dialog comes back after OK.
        EXPECT_EQ(answers.asked(),
                  QStringList({printDialog, QStringLiteral("save: : "),
                               QStringLiteral("message: quizgen: Файл ") + target +
                                   QStringLiteral(" — это база вопросов. Викторина не "
                                                  "сохранена в него: выберите другое имя."),
                               printDialog}));
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), "a\r\nb\r\n");
    }
}

TEST_F(PrintDialog, PreviewShowsThePagesAndPrintingCanBeCancelled)
{
    TForm1 form([] { return 0; });
    QString quiz;
    for (int i = 1; i <= 120; ++i)
        quiz += QStringLiteral("Вопрос %1? [ответ %1]\n").arg(i);
    form.Memo1->setPlainText(quiz);
    // Set inside the preview's answer, which captures it by reference; the answer runs before
    // trigger returns.
    int previewPages = 0;
    ModalAnswers answers;
    answers.then(pressLater(QStringLiteral("Просмотр…")))
        .then([&](QWidget *dialog) {
            // An ASSERT here returns from the answer only. The preview would then stay open until
            // ModalAnswers, after ten seconds, reports it and closes it.
            ASSERT_NE(qobject_cast<QPrintPreviewDialog *>(dialog), nullptr);
            auto *pages = dialog->findChild<QPrintPreviewWidget *>();
            ASSERT_NE(pages, nullptr);
            previewPages = pages->pageCount();
            dialog->close();
        })
        .then(pressLater(QStringLiteral("Печать…")))
        .then([](QWidget *dialog) {
            ASSERT_NE(qobject_cast<QPrintDialog *>(dialog), nullptr);
            // cancel rejects the QPrintDialog, as its Cancel button would.
            ModalAnswers::cancel()(dialog);
        })
        .then(ModalAnswers::press(QStringLiteral("Закрыть")));
    form.N17->trigger();
    // 120 questions with their answers fill more than one page of the host's sheet.
    EXPECT_GT(previewPages, 1);
    // The folder holds nothing but the base and the file named after it with .history, so neither
    // the preview nor the cancelled print wrote a file there.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}));
}

} // namespace

// A game's results on paper: a row per team in the order of the standings, with its place, its
// points and the questions it took; many teams go on over pages, the table's head on each.
TEST_F(PdfCommand, TheResultsSheetListsTheTeamsByTheirPlaces)
{
    // gameQuestions reads the numbered lines, and the sheet lists the questions by their own
    // numbers 1, 7 and 3.
    const std::vector<GameQuestion> questions = gameQuestions(
        {"1. Столица Франции? [Париж]", "7. Сколько ног у паука? [8]", "3. Река? [Волга]"});
    // The title "Кубок района" heads the sheet and becomes the PDF's Title field below.
    Game game(questions, {quizKey(questions), 3, "Кубок района", 0, 60, {}});
    game.addTeam("Знатоки");
    game.addTeam("Эрудиты");
    game.addTeam("Совы");
    // Traced from the expected sheet, each team is marked on the current question by the index it
    // was added at. Question 1 goes to Эрудиты (1) and Совы (2), question 7 to Эрудиты, and
    // question 3 to Совы. Эрудиты and Совы thus have 2 points each and share places 1–2; Знатоки,
    // with 0, is third with "—".
    game.next();
    game.toggleMark(1);
    game.toggleMark(2);
    game.next();
    game.toggleMark(1);
    game.next();
    game.toggleMark(2);
    const std::string small = folder.file("small.pdf");
    // The result of resultsSheetPdf is written to the file as bytes for poppler to read.
    folder.write("small.pdf", resultsSheetPdf(resultsSheet(game), QLocale(QLocale::Russian)).toStdString());
    EXPECT_EQ(pagesOf(small),
              std::vector<std::string>({"Кубок района Результаты игры. Вопросов: 3, команд: 3 "
                                        "Место Команда Очки Взятые вопросы "
                                        "1–2 Эрудиты 2 1, 7 1–2 Совы 2 1, 3 3 Знатоки 0 — "
                                        "стр. 1 из 1"}));
    EXPECT_EQ(pdfInfo(small, "Title"), "Кубок района");

    // 80 more teams with no points. With Знатоки they make 81 teams tied at 0, so each of their
    // rows reads "3–83" (3 + 81 − 1 = 83).
    for (int team = 0; team < 80; ++team)
        game.addTeam("Команда номер " + std::to_string(team + 4));
    const std::string large = folder.file("large.pdf");
    folder.write("large.pdf", resultsSheetPdf(resultsSheet(game), QLocale(QLocale::Russian)).toStdString());
    const std::vector<std::string> pages = pagesOf(large);
    ASSERT_GE(pages.size(), 2u);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        // The table's head repeats on every page, and each page's footer numbers it among all
        // pages.
        EXPECT_NE(pages[page].find("Место Команда Очки Взятые вопросы"), std::string::npos);
        EXPECT_NE(pages[page].find("стр. " + std::to_string(page + 1) + " из " +
                                   std::to_string(pages.size())),
                  std::string::npos);
    }
    const std::string all = joined(pages);
    // The pages are searched joined, so each added team's row must appear whole on some page.
    for (int team = 4; team < 84; ++team)
        EXPECT_NE(all.find("3–83 Команда номер " + std::to_string(team) + " 0 —"), std::string::npos)
            << team;
}
