// SPDX-License-Identifier: GPL-3.0-or-later
// A saved quiz file read for a command that needs no window to answer its failures: --pdf and
// --present. Problems go to the standard error, one line each, as "quizgen: …".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

void complain(const QString &problem);

// The quiz file's lines as the window shows them; nothing, after a complaint, when it cannot
// be read.
std::optional<QStringList> readQuizLines(const QString &path);
