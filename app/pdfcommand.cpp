// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pdfcommand.h"

#include "app/commandline.h"
#include "basekind/fileguard.h"
#include "files/savefile.h"
#include "files/sourcefile.h"
#include "files/textformat.h"
#include "lines/cp1251.h"
#include "lines/failures.h"
#include "lines/utf8.h"
#include "panes/forms.h"
#include "print/quizpages.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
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

// A quiz file's bytes as lines: UTF-8 where they say so by a byte order mark or are valid UTF-8
// with letters beyond ASCII throughout (a quiz a host typed in an editor of today), otherwise
// Windows-1251, as the window saves it. CR, LF and a NUL byte are taken as the window takes them.
QStringList quizLinesOf(std::string_view bytes)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    const bool marked = bytes.starts_with(byteOrderMark);
    if (marked)
        bytes.remove_prefix(byteOrderMark.size());
    const bool utf8 = marked || (!Utf8::isAscii(bytes) && Utf8::isValid(bytes));
    QStringList lines;
    for (const Line &line : parseText(bytes).lines)
        lines << (utf8 ? QString::fromUtf8(line.data(), qsizetype(line.size()))
                       : QString::fromStdU16String(Cp1251::decode(line)));
    return lines;
}

// The quiz file's lines as the window shows them; nothing, after a complaint, when it cannot
// be read or holds no question to print.
std::optional<QStringList> readQuizLines(const QString &path)
{
    if (QFileInfo(path).isDir()) {
        complain(QStringLiteral("cannot read %1: it is a folder").arg(path));
        return std::nullopt;
    }
    std::string bytes;
    try {
        bytes = readSourceFile(toPath(path));
    } catch (const ESourceRefused &refusal) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, QString::fromUtf8(refusal.what())));
        return std::nullopt;
    } catch (const Exception &failure) {
        complain(QStringLiteral("cannot read %1: %2")
                     .arg(path, QString::fromLocal8Bit(failure.systemReason())));
        return std::nullopt;
    }
    const QStringList lines = quizLinesOf(bytes);
    if (std::all_of(lines.begin(), lines.end(),
                    [](const QString &line) { return line.trimmed().isEmpty(); })) {
        complain(QStringLiteral("%1 holds no question: nothing to print").arg(path));
        return std::nullopt;
    }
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
