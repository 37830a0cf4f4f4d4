// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/quizfilelines.h"

#include "files/sourcefile.h"
#include "files/textformat.h"
#include "lines/cp1251.h"
#include "lines/failures.h"
#include "lines/utf8.h"
#include "panes/forms.h"

#include <QFileInfo>
#include <cstdio>
#include <string>

void complain(const QString &problem)
{
    const QByteArray line = (QStringLiteral("quizgen: ") + problem + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

namespace {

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

} // namespace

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
    return quizLinesOf(bytes);
}

