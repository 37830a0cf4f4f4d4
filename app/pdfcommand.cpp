// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pdfcommand.h"

#include "app/commandline.h"
#include "app/quizfilelines.h"
#include "basekind/fileguard.h"
#include "files/savefile.h"
#include "lines/failures.h"
#include "panes/forms.h"
#include "print/quizpages.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <optional>

int makeQuizPdf(const CommandLine &command)
{
    // Fonts need an application, and a PDF needs no display: the offscreen platform paints it
    // alike with or without one.
    static int argc = 1;
    static char programName[] = "quizgen";
    static char *argv[] = {programName, nullptr};
    std::optional<QGuiApplication> application;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The command answers in one line: Qt's notes about the session it has no use for (no
        // runtime folder, as under cron) would come before it.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtFatalMsg)
                std::abort();
        });
        application.emplace(argc, argv);
    }

    // A PDF over a base, a history or the quiz it is made from would lose what stood there.
    if (const auto refused =
            refusalOfQuizTarget(toPath(command.pdfFile), {}, toPath(command.quizFile))) {
        complain(fromPath(quizTargetRefusalText(*refused, Language::English)));
        return 1;
    }
    const std::optional<QStringList> lines = readQuizLines(command.quizFile);
    if (!lines)
        return 1;
    if (std::all_of(lines->begin(), lines->end(),
                    [](const QString &line) { return line.trimmed().isEmpty(); })) {
        complain(QStringLiteral("%1 holds no question: nothing to print").arg(command.quizFile));
        return 1;
    }
    const QString title = command.title.value_or(defaultQuizTitle(QDate::currentDate()));
    const QByteArray pdf = quizSheetPdf(quizSheet(command.pdfLayout, title, *lines));
    try {
        // Through a temporary file beside the target: a failed write leaves no half a PDF.
        saveFile(toPath(command.pdfFile), std::string_view(pdf.constData(), pdf.size()));
    } catch (const Exception &failure) {
        complain(fromPath(failure.messageWithReason(Language::English)));
        return 1;
    }
    return 0;
}
