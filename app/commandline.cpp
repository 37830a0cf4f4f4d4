#include "app/commandline.h"

#include <QCommandLineParser>

namespace {

const QString programName = QStringLiteral("quizgen");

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
};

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
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("The base file, of any name, or a folder that holds quorbase.txt. "
                       "Without it, quorbase.txt in the current folder."),
        QStringLiteral("[PATH]"));
}

// The argument as the user wrote it, for an option that the parser names without its dashes.
QString writtenAs(const QStringList &arguments, const QString &name)
{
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

CommandLine refuse(const QString &error)
{
    CommandLine command;
    command.action = CommandLine::Action::Refuse;
    command.error = error;
    return command;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const Options options;
    describe(parser, options);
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
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(
                QStringLiteral("unknown option %1").arg(writtenAs(arguments, unknown.first())));
        // No option takes a value, so the only other fault is one given a value.
        for (const QString &argument : arguments.mid(1)) {
            if (argument.startsWith(u'-') && argument.contains(u'='))
                return refuse(QStringLiteral("option %1 takes no value").arg(argument));
        }
        return refuse(parser.errorText());
    }

    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1)
        return refuse(
            QStringLiteral("one base at a time: %1 is one PATH too many").arg(paths.at(1)));
    if (!paths.isEmpty()) {
        if (paths.first().isEmpty())
            return refuse(QStringLiteral("the PATH given is empty"));
        command.basePath = paths.first();
    }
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
    const qsizetype usageEnd = text.indexOf(u'\n');
    return QStringLiteral("Usage: %1 [options] [PATH]").arg(programName) + text.mid(usageEnd);
}

QString versionText()
{
    return programName + u' ' + QStringLiteral(QUIZGEN_VERSION) + u'\n';
}
