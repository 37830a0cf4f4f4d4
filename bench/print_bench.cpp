// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz on paper: a quiz of 1,000 lines made into a PDF, from its file's bytes to the PDF on
// disk, against saving the same quiz as the text file the window writes. Both end in the same
// save (temporary file, flush, rename), so the figure is what laying out and painting the pages
// add to a save the user already waits for.

#include "benchdata.h"
#include "files/quizfile.h"
#include "files/savefile.h"
#include "files/textformat.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "print/quizpages.h"
#include "ratios.h"
#include "turns.h"

#include <QDate>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

constexpr int quizLines = 1'000;

const std::string &quizText()
{
    static const std::string text = bench::quizBytes(quizLines, 5);
    return text;
}

// Both from the file's bytes to the file on disk, each timing its own work.
double pdfSave(PrintLayout layout, const std::string &path)
{
    return bench::timed([&] {
        QStringList lines;
        for (const Line &line : parseText(quizText()).lines)
            lines << QString::fromStdU16String(Cp1251::decode(line));
        const QuizSheet sheet = quizSheet(layout, defaultQuizTitle(QDate::currentDate()), lines);
        const QByteArray pdf = quizSheetPdf(sheet);
        saveFile(path, std::string_view(pdf.constData(), std::size_t(pdf.size())));
    });
}

// As "Сохранить вопросы к викторине" saves the quiz, from the same bytes.
double textSave(const std::string &path)
{
    return bench::timed([&] {
        MemoryLineList quiz;
        quiz.load(quizText());
        saveQuiz(quiz, path);
    });
}

// By turns: both end in a flush to disk, whose time drifts with whatever else the disk does.
void runPdf(benchmark::State &state, PrintLayout layout)
{
    const std::string pdfPath = bench::scratchFolder() + "/quiz.pdf";
    const std::string textPath = bench::scratchFolder() + "/quiz.txt";
    bench::takeTurns(
        state, [&] { return pdfSave(layout, pdfPath); }, [&] { return textSave(textPath); },
        "per_text_save", "text_save");
}

const bool registered = [] {
    const std::pair<const char *, PrintLayout> layouts[] = {
        {"Print/PdfHost", PrintLayout::Host},
        {"Print/PdfTeams", PrintLayout::Teams},
        {"Print/PdfAnswers", PrintLayout::Answers},
    };
    for (const auto &[name, layout] : layouts)
        benchmark::RegisterBenchmark(name, runPdf, layout)
            ->Iterations(15)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

const bench::RegisterFigure hostFigure =
    bench::RegisterFigure::counter("1,000-line quiz: PDF for the host / saving it as text",
                                   "Print/PdfHost", "per_text_save", bench::Goal::none());
const bench::RegisterFigure teamsFigure =
    bench::RegisterFigure::counter("1,000-line quiz: PDF for the teams / saving it as text",
                                   "Print/PdfTeams", "per_text_save", bench::Goal::none());
const bench::RegisterFigure answersFigure =
    bench::RegisterFigure::counter("1,000-line quiz: PDF of the answers / saving it as text",
                                   "Print/PdfAnswers", "per_text_save", bench::Goal::none());

} // namespace
