// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/Unit1.h"
#include "app/application.h"
#include "app/commandline.h"
#include "app/pdfcommand.h"
#include "app/quizfilelines.h"
#include "bases/basename.h"
#include "dialogs/YesNoDialogUnit.h"
#include "files/basefile.h"
#include "files/savefile.h"
#include "gamewindows/gamesession.h"
#include "lines/failures.h"
#include "panes/forms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int exitBadArguments = 2;

// Named apart from the program's title, which follows the executable's name.
QSettings userSettings()
{
    return QSettings(QStringLiteral("quizgen"), QStringLiteral("quizgen"));
}

const QString lastBaseFolderKey = QStringLiteral("lastBaseFolder");

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

std::optional<int> answerInTerminal(const CommandLine &command)
{
    switch (command.action) {
    case CommandLine::Action::ShowHelp:
        print(stdout, helpText());
        return 0;
    case CommandLine::Action::ShowVersion:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::MakePdf:
        return makeQuizPdf(command);
    case CommandLine::Action::Refuse:
        print(stderr, QStringLiteral("quizgen: %1\n").arg(command.error));
        return exitBadArguments;
    case CommandLine::Action::OpenWindow:
    case CommandLine::Action::Present:
        break;
    }
    return std::nullopt;
}

// A host without a base names one in the open dialog that is not there yet: asked first, it is
// made empty, through the same whole-or-nothing save as every base, so that questions can be
// added to it from the window. False when the user says no or it cannot be made.
bool makeFirstBase(const std::string &baseFile)
{
    if (!YesNoDialog(QStringLiteral("Новая база вопросов"), QStringLiteral("Создать новую базу ") +
                                                                fromPath(baseFile) +
                                                                QStringLiteral("?")))
        return false;
    try {
        createFileIfAbsent(baseFile, [](const TextWriter &) {});
    } catch (const Exception &failure) {
        ShowMessage(withFailureReason(
            QStringLiteral("Не удаётся создать файл базы ") + fromPath(baseFile), failure));
        return false;
    }
    return true;
}

} // namespace

std::string baseFileFromPath(const QString &path)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    // A current folder another program deleted has no path: a relative PATH stays relative, and
    // opening it fails with the message every base that is not there gets.
    fs::path base = fs::absolute(fs::path(toPath(path)), ignored);
    if (base.empty())
        base = toPath(path);
    if (fs::is_directory(base, ignored))
        base /= BaseFileShortName;
    // Without "." and "..", so that messages and the write-back name the file plainly.
    return base.lexically_normal().string();
}

QString rememberedBaseFolder()
{
    return userSettings().value(lastBaseFolderKey).toString();
}

void rememberBaseFolder(const std::string &baseFile)
{
    QSettings settings = userSettings();
    settings.setValue(lastBaseFolderKey, QFileInfo(fromPath(baseFile)).absolutePath());
    settings.sync();
}

std::optional<std::string> askForBaseFile()
{
    QString folder = rememberedBaseFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Qt's own dialog, as for saving the quiz: the same on every desktop.
    QFileDialog dialog(nullptr, QStringLiteral("Открыть базу вопросов"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is taken too: it becomes a new base.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(
        {QStringLiteral("Базы вопросов (*.txt)"), QStringLiteral("Все файлы (*)")});
    // A server base's connection string may be typed in for the file's name; the dialog would
    // take it for a path inside the folder shown, so it is read as typed.
    QString typed;
    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, &dialog,
                         [&typed](const QString &text) { typed = text.trimmed(); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (namesServerBase(toPath(typed)))
        return toPath(typed);
    if (dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toPath(dialog.selectedFiles().constFirst());
}

QStringList withoutQtOptions(const QStringList &arguments, bool keepTitle)
{
    // The options QApplication and its X11 plugin take off the command line before the program
    // sees it, written with one dash or two; those of the first list take a value, as the next
    // argument or after "=".
    static const QStringList withValue =
        QStringLiteral("platform platformpluginpath platformtheme plugin qwindowgeometry geometry "
                       "qwindowtitle title qwindowicon icon session style stylesheet display name "
                       "qmljsdebugger")
            .split(u' ');
    static const QStringList withoutValue =
        QStringLiteral("reverse widgetcount testability sync nograb dograb").split(u' ');
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(u'-')) {
            left << argument;
            continue;
        }
        if (argument == QStringLiteral("--")) {
            left << arguments.mid(i);
            break;
        }
        const QString word = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = word.indexOf(u'=');
        const QString name = word.left(equals);
        if (withValue.contains(name) && !(keepTitle && name == QStringLiteral("title"))) {
            if (equals < 0)
                ++i;
            continue;
        }
        if (equals < 0 && withoutValue.contains(name))
            continue;
        left << argument;
    }
    return left;
}

std::optional<int> answerWithoutWindow(const QStringList &arguments)
{
    // Everything the program answers in the terminal is answered before the application
    // exists, which needs a display: Qt's own options are taken off as it would take them. A
    // PDF is made without that application, so its --title stays its own.
    // A game's --title is its own too.
    return answerInTerminal(parseCommandLine(
        asksForPdf(arguments) ? arguments
                              : withoutQtOptions(arguments, asksForPresent(arguments))));
}

std::vector<char *> argumentsForQt(int argc, char *argv[])
{
    std::vector<char *> kept(argv, argv + argc);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (asksForPresent(arguments)) {
        for (std::size_t i = 1; i < kept.size(); ++i) {
            const QString argument = QString::fromLocal8Bit(kept[i]);
            if (argument == QStringLiteral("--"))
                break;
            const bool alone =
                argument == QStringLiteral("--title") || argument == QStringLiteral("-title");
            if (alone || argument.startsWith(QStringLiteral("--title=")) ||
                argument.startsWith(QStringLiteral("-title="))) {
                kept.erase(kept.begin() + std::ptrdiff_t(i),
                           kept.begin() +
                               std::ptrdiff_t(std::min(kept.size(), i + (alone ? 2 : 1))));
                --i;
            }
        }
    }
    kept.push_back(nullptr);
    return kept;
}

namespace {

// --present: a game on a saved quiz, without the main window, until the game ends.
int present(const CommandLine &command)
{
    const std::optional<QStringList> lines = readQuizLines(command.quizFile);
    if (!lines)
        return 1;
    int exitCode = 1;
    runGuarded([&] {
        GameSession::Start start;
        start.quizLines = *lines;
        start.title = command.title;
        // The loop ends as the main window's does: once the game's last window is closed.
        if (!GameSession::start(std::move(start), qApp))
            return;
        exitCode = QApplication::exec();
    });
    return exitCode;
}

} // namespace

int runQuizgen(const QStringList &arguments)
{
    return runQuizgen(parseCommandLine(arguments));
}

int runQuizgen(const CommandLine &command)
{
    if (const std::optional<int> exitCode = answerInTerminal(command))
        return *exitCode;
    if (command.action == CommandLine::Action::Present)
        return present(command);

    // Empty: quorbase.txt in the current folder.
    std::string baseFile;
    if (command.basePath) {
        // A server base is named as libpq takes it, never as a path.
        baseFile = namesServerBase(toPath(*command.basePath)) ? toPath(*command.basePath)
                                                              : baseFileFromPath(*command.basePath);
    } else if (command.askForBase) {
        const std::optional<std::string> chosen = askForBaseFile();
        // Cancelled: nothing to work on, as when the base cannot be opened.
        if (!chosen)
            return 0;
        baseFile = *chosen;
        std::error_code ignored;
        // Said no to a new base: ended as a cancelled dialog is.
        if (!namesServerBase(baseFile) && !std::filesystem::exists(baseFile, ignored) &&
            !makeFirstBase(baseFile))
            return 0;
    }

    runGuarded([&] {
        TForm1 form(freshSeed, baseFile);
        Form1 = &form;
        if (!baseFile.empty() && !namesServerBase(baseFile) && !form.terminateRequested())
            rememberBaseFolder(baseFile);
        form.showMaximized();
        // Start-up found nothing to work on: the loop ends before any command can be given,
        // and without the closing sequence, which would write a base that was never loaded.
        if (form.terminateRequested())
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        Form1 = nullptr;
    });
    return 0;
}
