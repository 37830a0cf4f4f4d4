// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <QCommandLineParser>

namespace {

// The name that the usage lines and the version line show, whatever the executable's file is
// called.
const QString programName = QStringLiteral("quizgen");

// The options are kept together so that parsing and the help text each build the same set through
// describe.
struct Options
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption askForBase{
        QString::fromLatin1(AskForBaseOption),
        QStringLiteral("Without PATH, ask for the base in a file dialog, opened in the folder of "
                       "the base used last, instead of opening quorbase.txt in the current "
                       "folder. The desktop menu starts the program this way.")};
    // Giving a value name makes the option take a value: the layout for --pdf, the quiz file for
    // --present and the text for --title. Help, version and ask-for-base are flags.
    QCommandLineOption pdf{
        QStringLiteral("pdf"),
        QStringLiteral("Make a PDF of QUIZFILE, a saved quiz, in OUT.pdf without opening the "
                       "window: the sheet for the host (questions and answers), for the teams "
                       "(questions only) or the answers alone."),
        QStringLiteral("host|teams|answers")};
    QCommandLineOption present{
        QStringLiteral("present"),
        QStringLiteral("Run a game on QUIZFILE, a saved quiz, without the main window: the "
                       "questions on the teams' screen (the second screen where there is one), "
                       "the host's panel with the timer and the scores. A game started again on "
                       "the same quiz offers to go on where it was left."),
        QStringLiteral("QUIZFILE")};
    QCommandLineOption title{
        QStringLiteral("title"),
        QStringLiteral("The title on the PDF's first page, or on the game's title card; "
                       "\"Викторина\" and today's date without it."),
        QStringLiteral("TEXT")};
};

// Both parseCommandLine and helpText call this, so an option added here is parsed and described
// alike.
void describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(
        QStringLiteral("Draws random questions from a quiz question base into an editable quiz\n"
                       "and removes them from the base for good: each draw is written to the\n"
                       "base at once."));
    // "-x" is one option named "x", never several short options run together, so that a wrong
    // word is reported as the user wrote it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(options.help);
    parser.addOption(options.version);
    parser.addOption(options.askForBase);
    parser.addOption(options.pdf);
    parser.addOption(options.present);
    parser.addOption(options.title);
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("The base file, of any name, or a folder that holds quorbase.txt, or a "
                       "base on a PostgreSQL server (postgresql://user@host/database). "
                       "Without it, quorbase.txt in the current folder."),
        QStringLiteral("[PATH]"));
}

// The argument as the user wrote it, for an option that the parser names without its dashes.
QString writtenAs(const QStringList &arguments, const QString &name)
{
    // The program's name is skipped, and the scan stops at "--", after which every word is
    // positional. When no word matches, the name is shown with two dashes. Example: when the
    // parser names an unknown "pdfs" written as "-pdfs=x", the refusal quotes "-pdfs=x".
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            break;
        for (const QString &dashes : {QStringLiteral("--"), QStringLiteral("-")}) {
            const QString option = dashes + name;
            if (argument == option || argument.startsWith(option + u'='))
                return argument;
        }
    }
    return QStringLiteral("--") + name;
}

// Only the action and the error are set; every other field keeps its default.
CommandLine refuse(const QString &error)
{
    CommandLine command;
    command.action = CommandLine::Action::Refuse;
    command.error = error;
    return command;
}

// --pdf LAYOUT [--title TEXT] QUIZFILE OUT.pdf
CommandLine pdfCommand(const QCommandLineParser &parser, const Options &options)
{
    CommandLine command;
    const QString layoutName = parser.value(options.pdf);
    const QStringList paths = parser.positionalArguments();
    const std::optional<PrintLayout> layout = printLayoutNamed(layoutName.toStdString());
    // The checks run in this order, so the first fault met is the one reported. A layout that
    // printLayoutNamed does not know is refused even when both files are given.
    if (!layout)
        command = refuse(
            QStringLiteral("--pdf takes host, teams or answers, not \"%1\"").arg(layoutName));
    else if (parser.isSet(options.askForBase))
        command = refuse(QStringLiteral("--ask-for-base opens the window, which --pdf does not"));
    else if (paths.size() != 2)
        command = refuse(QStringLiteral("--pdf takes a quiz file and the PDF to write: "
                                        "--pdf %1 QUIZFILE OUT.pdf")
                             .arg(layoutName));
    else if (paths.at(0).isEmpty() || paths.at(1).isEmpty())
        command = refuse(QStringLiteral("a file name given to --pdf is empty"));
    else {
        command.action = CommandLine::Action::MakePdf;
        command.pdfLayout = *layout;
        if (parser.isSet(options.title))
            command.title = parser.value(options.title);
        command.quizFile = paths.at(0);
        command.pdfFile = paths.at(1);
    }
    return command;
}

// --present QUIZFILE [--title TEXT]
CommandLine presentCommand(const QCommandLineParser &parser, const Options &options)
{
    CommandLine command;
    // --present carries its quiz file as its value, so any positional word is extra.
    const QString quizFile = parser.value(options.present);
    if (parser.isSet(options.askForBase))
        return refuse(
            QStringLiteral("--ask-for-base opens the main window, which --present does not"));
    // The refusal names the first extra word: "--present a.txt b.txt" says b.txt is one too many.
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("--present takes one quiz file: %1 is one too many")
                          .arg(parser.positionalArguments().constFirst()));
    if (quizFile.isEmpty())
        return refuse(QStringLiteral("the quiz file given to --present is empty"));
    command.action = CommandLine::Action::Present;
    command.quizFile = quizFile;
    if (parser.isSet(options.title))
        command.title = parser.value(options.title);
    return command;
}

// Works on the raw words rather than the parser, so it answers even when parsing fails. It matches
// "--name" and "-name", alone or with "=value", but not a longer name such as "--pdfx". It ignores
// anything after "--".
bool asksFor(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            break;
        for (const QString &option : {QStringLiteral("--") + name, QStringLiteral("-") + name})
            if (argument == option || argument.startsWith(option + u'='))
                return true;
    }
    return false;
}

} // namespace

bool asksForPdf(const QStringList &arguments)
{
    return asksFor(arguments, QStringLiteral("pdf"));
}

bool asksForPresent(const QStringList &arguments)
{
    return asksFor(arguments, QStringLiteral("present"));
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const Options options;
    describe(parser, options);
    // parse, unlike process, neither prints nor exits, so every fault comes back as a Refuse
    // command for the caller to report.
    const bool parsed = parser.parse(arguments);

    // Help and version answer whatever else was given, as most programs do.
    CommandLine command;
    if (parser.isSet(options.help)) {
        command.action = CommandLine::Action::ShowHelp;
        return command;
    }
    if (parser.isSet(options.version)) {
        command.action = CommandLine::Action::ShowVersion;
        return command;
    }
    if (!parsed) {
        // The parser names unknown options without their dashes; writtenAs finds the word as typed
        // so the refusal quotes it.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(
                QStringLiteral("unknown option %1").arg(writtenAs(arguments, unknown.first())));
        // The other faults: a value given to an option that takes none, or one missing.
        for (const QString &argument : arguments.mid(1)) {
            // left(-1) keeps the whole word when there is no "=", and the leading dashes then go.
            // Example: "--ask-for-base=yes" gives "ask-for-base", which takes no value, so it is
            // refused as "option --ask-for-base=yes takes no value".
            QString name = argument.left(argument.indexOf(u'='));
            while (name.startsWith(u'-'))
                name.remove(0, 1);
            const bool takesValue = name == QStringLiteral("pdf") ||
                                    name == QStringLiteral("present") ||
                                    name == QStringLiteral("title");
            // Only words that start with a dash are looked at, so a path that holds "=" is not
            // taken for an option.
            if (argument.startsWith(u'-') && argument.contains(u'=') && !takesValue)
                return refuse(QStringLiteral("option %1 takes no value").arg(argument));
        }
        // Any other fault, such as an option given without its value, gets the parser's own text.
        return refuse(parser.errorText());
    }

    // Giving both commands is refused before either is looked at further.
    if (parser.isSet(options.pdf) && parser.isSet(options.present))
        return refuse(QStringLiteral("--pdf and --present are two commands: give one"));
    if (parser.isSet(options.pdf))
        return pdfCommand(parser, options);
    if (parser.isSet(options.present))
        return presentCommand(parser, options);
    // --title given with neither command is refused rather than ignored.
    if (parser.isSet(options.title))
        return refuse(QStringLiteral("--title is only for --pdf and --present"));

    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1)
        return refuse(
            QStringLiteral("one base at a time: %1 is one PATH too many").arg(paths.at(1)));
    if (!paths.isEmpty()) {
        // An empty PATH is refused rather than taken to mean the default base.
        if (paths.first().isEmpty())
            return refuse(QStringLiteral("the PATH given is empty"));
        command.basePath = paths.first();
    }
    // The flag is recorded whether or not a PATH was given, and the action stays OpenWindow.
    command.askForBase = parser.isSet(options.askForBase);
    return command;
}

QString helpText()
{
    QCommandLineParser parser;
    const Options options;
    describe(parser, options);
    // The parser's usage line names the program by the path it was started with, or by a
    // placeholder before the application exists, as when help is given without a display.
    QString text = parser.helpText();
    // Everything from the first line break on is kept, the description and the options among it.
    // Only the parser's usage line is replaced, by three lines that name the program and its two
    // other commands.
    const qsizetype usageEnd = text.indexOf(u'\n');
    return QStringLiteral("Usage: %1 [options] [PATH]\n"
                          "       %1 --pdf host|teams|answers [--title TEXT] QUIZFILE OUT.pdf\n"
                          "       %1 --present QUIZFILE [--title TEXT]")
               .arg(programName) +
           text.mid(usageEnd);
}

QString versionText()
{
    // QUIZGEN_VERSION must expand to a string literal, since QStringLiteral accepts nothing else.
    return programName + u' ' + QStringLiteral(QUIZGEN_VERSION) + u'\n';
}
