// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/quizfilelines.h"

#include "files/textformat.h"
#include "files/writing.h"
#include "lines/cp1251.h"
#include "lines/failures.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

void complain(const QString &problem)
{
    const QByteArray line = (QStringLiteral("quizgen: ") + problem + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

std::optional<QStringList> readQuizLines(const QString &path)
{
    // The system's words for what went wrong, as the terminal speaks: Qt's own would come in
    // the interface's language once its translations are loaded, as they are for a game.
    const auto cannotRead = [&](const QString &why) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, why));
        return std::nullopt;
    };
    const auto reason = [](int error) {
        return QString::fromStdString(Exception("", error).systemReason());
    };
    const FileDescriptor file(openNoWait(path.toLocal8Bit().toStdString(), O_RDONLY));
    if (file.get() < 0)
        return cannotRead(reason(errno));
    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0)
        return cannotRead(reason(errno));
    if (S_ISDIR(info.st_mode))
        return cannotRead(QStringLiteral("it is a folder"));
    // Raw bytes: the file's CR, LF and Windows-1251 characters are taken as the window takes them.
    std::string bytes;
    try {
        char chunk[1 << 16];
        for (std::size_t got;
             (got = readAt(file.get(), chunk, sizeof chunk, off_t(bytes.size()))) > 0;)
            bytes.append(chunk, got);
    } catch (const Exception &failure) {
        return cannotRead(QString::fromStdString(failure.systemReason()));
    }
    QStringList lines;
    for (const Line &line : parseText(bytes).lines)
        lines << QString::fromStdU16String(Cp1251::decode(line));
    return lines;
}
