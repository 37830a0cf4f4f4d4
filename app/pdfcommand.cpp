// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pdfcommand.h"

#include "app/commandline.h"
#include "basekind/fileguard.h"
#include "files/savefile.h"
#include "files/textformat.h"
#include "lines/cp1251.h"
#include "lines/failures.h"
#include "panes/forms.h"
#include "print/quizpages.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void complain(const QString &problem)
{
    const QByteArray line = (QStringLiteral("quizgen: ") + problem + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The quiz file's lines as the window shows them; nothing, after a complaint, when it cannot
// be read.
std::optional<QStringList> readQuizLines(const QString &path)
{
    if (QFileInfo(path).isDir()) {
        complain(QStringLiteral("cannot read %1: it is a folder").arg(path));
        return std::nullopt;
    }
    QFile file(path);
    // Raw bytes: the file's CR, LF and Windows-1251 characters are taken as the window takes them.
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QStringList lines;
    for (const Line &line : parseText(std::string_view(bytes.constData(), bytes.size())).lines)
        lines << QString::fromStdU16String(Cp1251::decode(line));
    return lines;
}

} // namespace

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
    const QString title = command.pdfTitle.value_or(defaultQuizTitle(QDate::currentDate()));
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
