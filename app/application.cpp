// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "lines/cp1251.h"
#include "panes/forms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <system_error>

QString titleFromExecutable(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    // indexOf gives -1 when the name has no dot, and left(-1) keeps the whole name; a name that
    // starts with a dot gives an empty title. Example: "QUIZGEN.EXE" gives "QUIZGEN", then "Q" and
    // "uizgen", so "Quizgen".
    const QString base = name.left(name.indexOf(u'.'));
    return base.left(1) + base.mid(1).toLower();
}

std::string failureMessage(const std::exception &failure)
{
    // Checked from the most particular: the program's own failures, then memory, then system
    // errors whose code is in the generic or system category. A system_error of any other category
    // falls through to the internal-error text.
    if (const auto *ours = dynamic_cast<const Exception *>(&failure))
        return ours->messageWithReason(Language::Russian);
    if (dynamic_cast<const std::bad_alloc *>(&failure))
        return OutOfMemoryText;
    if (const auto *system = dynamic_cast<const std::system_error *>(&failure);
        system && (system->code().category() == std::generic_category() ||
                   system->code().category() == std::system_category()))
        return withReason("Системная ошибка",
                          systemErrorText(system->code().value(), Language::Russian));
    // A failure of the program itself, not of the user's files: its own words help whoever
    // finds the fault.
    return std::string("Внутренняя ошибка программы (") + failure.what() + ")";
}

QString failureText(const std::exception &failure)
{
    QString text = QString::fromStdString(failureMessage(failure));
    if (!text.isEmpty()) {
        const QChar last = text.back();
        // A character outside the code page counts as "?", which sorts after ".", so it gets a
        // stop. A closing parenthesis, "!" or "." sorts before it and gets none: the
        // internal-error text ends in ")" and is left as it is.
        const unsigned char byte = Cp1251::fromUnicode(last.unicode()).value_or('?');
        if (byte > '.')
            text += u'.';
    }
    return text;
}

void showFailure(const std::exception &failure)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), failureText(failure), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool installQtTranslations(QTranslator &translator)
{
    // "qt_ru" gathers the catalogues of Qt's modules, qtbase's among them.
    if (!translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
