// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase: builds the question base from readable questions, reads it back and checks it, so
// quiz hosts can keep their questions in an ordinary text file.
#include "basekind/fileguard.h"
#include "bases/basename.h"
#include "bases/serverquestionbase.h"
#include "files/history.h"
#include "files/savefile.h"
#include "files/writing.h"
#include "lines/failures.h"
#include "lines/textlines.h"
#include "lines/utf8.h"
#include "tools/basecommands.h"
#include "tools/basetext.h"
#include "tools/commandio.h"
#include "tools/historycommand.h"
#include "tools/importcommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Printed whole by -h or --help, and this happens before any command is parsed. It describes both
// the commands parsed in this file and those handed to import, history, draw and copy.
constexpr std::string_view usageText =
    R"(Usage: quizbase COMMAND [OPTIONS] [FILE]

Builds and reads quizgen's question base (quorbase.txt): one question a line,
in Windows-1251, each line kept in its stored form.

Commands:
  encode [--from utf8|cp1251] [-o BASE [--force]] [FILE]
      Readable lines "question [answer]" to stored lines, written in
      Windows-1251, each line ending with CR LF. The input is read as UTF-8
      when it is valid UTF-8 with non-ASCII characters, otherwise as
      Windows-1251 (said on standard error, with the first byte that is not
      UTF-8); --from decides instead. A character without a Windows-1251
      form is reported with its line and column, and then nothing is
      written.
  import [--format F] [--encoding E] [--dry-run] [--allow-similar]
         [--verbose] BASE FILE...
      Adds the questions of each FILE to BASE (made if missing) in one
      transaction, recorded in BASE's history as an import. A question
      already in BASE, asked before (drawn and not returned), or twice in
      the import is not added, nor is one alike to such a question: the
      same question text once case, ё/е, quotes, dashes, punctuation and
      spacing are set aside, or, of 12 words or more, with at most one word
      in ten added, left out or changed. Each alike question is said on
      standard error with its twin, "FILE:LINE: like a question in the
      base: TEXT" (the first 20 unless --verbose); --allow-similar adds
      them, never those equal byte for byte. Formats (--format): auto (the
      default: the one the text looks like), lines ("question [answer]" a
      line), chgk (fields headed "Вопрос 1:", "Ответ:", "Зачёт:" ...), 4s
      (lines marked ?, !, =), csv (",", ";" or tab; a header row naming
      вопрос/question, ответ/answer, зачёт/accepted, or else those columns
      in that order), gift (short answer, multiple choice, true/false).
      Encodings (--encoding): auto (a byte order mark, then UTF-8, else
      Windows-1251 or KOI8-R, as the letters tell), utf-8, windows-1251,
      koi8-r, utf-16.
      Each question becomes one line "question [answer]", followed by
      " Зачёт: accepted" where answers are also accepted. Questions without
      an answer, with a character Windows-1251 lacks, or of a kind a base
      cannot hold are reported by file and line and skipped, and so are
      bytes that are not UTF-8, a CSV quote left open and GIFT braces without
      a pair. Prints the problems, then "added N, already in the base M,
      asked before K, problems P", then how many copies of asked questions
      the import took out of BASE where it held any, then the format and
      encoding of each file. --dry-run changes nothing. A BASE that is no
      base (a history, a PDF, a saved quiz, the question database's text,
      CSV or other readable text) is refused before anything is read or
      written.
  draw [-o QUIZFILE] COUNT BASE
      Draws COUNT questions at random from BASE in one transaction recorded
      in its history as a draw, as a window draws them, and prints them as
      quiz lines "question [answer]", UTF-8, one a line; with -o, writes them
      to QUIZFILE as a window saves a quiz (".txt" added). Where fewer are
      left, draws what is left and says how many on standard error. A quiz
      that cannot be written gives its questions back.
  copy FROM TO
      Copies a base with its whole history: from a file to a server, from a
      server to a file (a plain backup), in one transaction on the server
      and through temporary files on the file's side. TO must hold neither
      questions nor history: otherwise nothing is written. Copying from or
      to a server needs the owner of its schema quizgen.
  decode [--to utf8|cp1251] [-o OUTPUT [--force]] [FILE]
      A stored base to readable lines: UTF-8 with LF ends (the default), or
      Windows-1251 with CR LF ends.
  check [--similar-only] [FILE]
      Reports empty lines, lines without an answer or a question, questions
      asked twice, and groups of alike questions ("similar: 12 ~ 40"), with
      their line numbers. --similar-only reports just the groups.
  history [--json | --check | --repair] BASE
      Every event of BASE's history (the file BASE.history beside it), oldest
      first: when, who (user@host), what (drew, returned, imported) and the
      questions, readable, in UTF-8. With --json, an array of objects
      {"time", "user", "host", "kind", "id", "questions"}, kind being "draw",
      "return" or "import"; a return names the draw it gave back ("returns").
      A base without a history shows nothing ("[]"). Only reads: the base and
      its history are never written or locked. Damage (bytes that are no
      whole event, with whole events after them) is said with its line on
      standard error; the events after it are shown too.
      --check says whether the history is whole, each damaged place with its
      line; exit 1 where it is damaged. While it is, no question is drawn,
      returned or added to BASE.
      --repair, under BASE's lock, sets the damage aside in BASE.history.damaged
      (a new name if that exists) and keeps the whole events in the history
      byte for byte: the two files hold every byte the history held.

A BASE is a file, or a base on a PostgreSQL server named as libpq names a
database: a URI (postgresql://user@host/database, several hosts with
target_session_attrs, sslmode, connect_timeout) or "service=NAME" from
pg_service.conf. The password comes from where libpq takes it (~/.pgpass,
PGPASSWORD, the service file) and is never shown. A host's role needs the
role quizgen_host to draw, import and read the history. decode and check
take one as their FILE and read its questions left, which needs the owner
of the schema quizgen, as copy does; a server's history is whole by its
transactions (--check and --repair have nothing to mend there).

Without FILE, or with "-", standard input is read. Lines end at CR LF, a lone
CR or a lone LF. The result goes to standard output, or with -o to a file.
A FILE that is no regular file (a FIFO, a device) is refused before it is
read, and so is input larger than an eighth of the memory.

Options:
  -o, --output FILE  write the result to FILE, whole or not at all: it goes
                     to a temporary file beside FILE that replaces it only
                     once complete. FILE must not be the input, and
                     never, even with --force, a readable text or a
                     history for encode, a base or a history for decode.
  --force            let -o replace a FILE that exists
  -h, --help         show this text
  -v, --version      show the version

Exit status:
  0  done (check: no problems found)
  1  the input has problems (check's findings, a character without a
     Windows-1251 form, invalid UTF-8, a NUL byte; import: questions
     skipped, the others added), or the result cannot be written
     (standard output or FILE: a full disk), or a BASE or FILE is refused
     for what it is (nothing written); draw: the draw could not be made
     (nothing drawn: a server refusing or out of reach among the reasons)
     or its quiz not written (given back); copy: TO holds questions or
     history, or cannot be written (nothing written)
  2  bad usage, a file that cannot be read (a history among them, or a
     file in its place that is no history), an -o FILE that exists without
     --force, or one that is the input; import: a base that cannot be read
     or written (nothing added); copy: FROM cannot be read

Examples:
  quizbase import quorbase.txt questions.txt
  quizbase draw 40 postgresql://host_north@quiz.example.org/league -o round1
  quizbase copy quorbase.txt postgresql://admin@quiz.example.org/league
  quizbase encode questions.txt -o quorbase.txt
  quizbase history quorbase.txt
)";

// Only the commands parsed here. import, history, draw and copy are dispatched earlier in main and
// never reach parseArguments.
enum class Command { Encode, Decode, Check };

struct Arguments
{
    Command command;
    // Empty means encode detects the encoding and decode writes UTF-8.
    std::optional<SourceEncoding> encoding; // --from for encode, --to for decode
    // Empty, or "-", means standard input; a server base name is read through serverBaseText.
    std::optional<std::string> file;
    std::optional<std::string> output; // -o; standard output when not given or "-"
    bool force = false;
    bool similarOnly = false; // check --similar-only
};

// Knows only the UTF-8 and Windows-1251 names. Any other value, koi8-r for example, is a usage
// error for --from or --to.
std::optional<SourceEncoding> encodingNamed(std::string_view name)
{
    if (name == "utf8" || name == "utf-8")
        return SourceEncoding::Utf8;
    if (name == "cp1251" || name == "windows-1251")
        return SourceEncoding::Cp1251;
    return std::nullopt;
}

// args[0] is the command. Any mistake throws UsageError, which main turns into one line on
// standard error and exit 2.
Arguments parseArguments(const std::vector<std::string_view> &args)
{
    if (args.empty())
        throw UsageError{"no command given"};
    Arguments parsed{};
    if (args[0] == "encode")
        parsed.command = Command::Encode;
    else if (args[0] == "decode")
        parsed.command = Command::Decode;
    else if (args[0] == "check")
        parsed.command = Command::Check;
    else
        throw UsageError{"unknown command \"" + std::string(args[0]) + "\""};

    // check has no encoding option. With the empty name, every option check does not know falls to
    // the "unknown option" error below.
    const std::string_view encodingOption = parsed.command == Command::Encode   ? "--from"
                                            : parsed.command == Command::Decode ? "--to"
                                                                                : "";
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only the first "--" ends the options; a later "--" is taken as a file name.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is a file name (standard input), as is anything not starting with "-". A
        // second name of either kind is refused.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (parsed.file)
                throw UsageError{"more than one file given"};
            parsed.file = std::string(arg);
            continue;
        }
        // The part before '=' names the option, so "--output=x", "-o=x" and "--from=utf8" carry
        // their value inline. Without '=', the name is the whole argument.
        const std::string_view name = arg.substr(0, arg.find('='));
        // --force and -o belong to encode and decode only. For check they fall through to the
        // "unknown option" error.
        const bool writes = parsed.command == Command::Encode || parsed.command == Command::Decode;
        if (parsed.command == Command::Check && arg == "--similar-only") {
            parsed.similarOnly = true;
            continue;
        }
        if (writes && arg == "--force") {
            parsed.force = true;
            continue;
        }
        if (writes && (name == "-o" || name == "--output")) {
            // The value is inline, or else the next argument, which is consumed. "-o" as the last
            // argument throws, and "-o=" gives an empty name that the check below refuses.
            if (name.size() < arg.size())
                parsed.output = std::string(arg.substr(name.size() + 1));
            else if (i + 1 < args.size())
                parsed.output = std::string(args[++i]);
            else
                throw UsageError{std::string(name) + " needs a file name"};
            if (parsed.output->empty())
                throw UsageError{std::string(name) + " needs a file name"};
            continue;
        }
        // Rejects the other command's encoding option as well: "--to" given to encode is unknown.
        if (encodingOption.empty() || name != encodingOption)
            throw UsageError{"unknown option \"" + std::string(arg) + "\" for " +
                             std::string(args[0])};
        std::string_view value;
        if (name.size() < arg.size())
            value = arg.substr(name.size() + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw UsageError{std::string(name) + " needs utf8 or cp1251"};
        parsed.encoding = encodingNamed(value);
        if (!parsed.encoding)
            throw UsageError{std::string(name) + " needs utf8 or cp1251, not \"" +
                             std::string(value) + "\""};
    }
    // "-o -" means standard output, so it is treated as no -o at all. That makes "-o - --force" a
    // usage error on the next check.
    if (parsed.output && *parsed.output == "-")
        parsed.output.reset();
    if (parsed.force && !parsed.output)
        throw UsageError{"--force is for -o FILE"};
    return parsed;
}

// Where the result goes: -o FILE or standard output. Set once the arguments are read.
std::optional<std::string> outputFile;

// Uses outputFile, which main sets only after the refusals have passed. A failed save is reported
// here and gives exit 1, so callers only pass the code on.
int writeOutput(std::string_view bytes)
{
    if (!outputFile)
        return writeStdout(bytes);
    try {
        saveFile(*outputFile, bytes);
    } catch (const Exception &failure) {
        printError("cannot write \"" + *outputFile +
                   "\": " + failure.messageWithReason(Language::English) + "; nothing written");
        return exitProblems;
    }
    return 0;
}

// Device and inode, so two different paths or hard links to one file compare equal.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input's file, or standard input's when it is a file: a base written over its own input
// would be lost whatever the result.
std::optional<struct stat> inputFileStatus(const std::optional<std::string> &file)
{
    // A named file is looked up with stat; a file stat cannot find gives no status, and reading it
    // fails later. Standard input counts only when it is a regular file, since a pipe or terminal
    // cannot also be the output.
    struct stat status = {};
    if (file && *file != "-")
        return ::stat(file->c_str(), &status) == 0 ? std::optional(status) : std::nullopt;
    return ::fstat(0, &status) == 0 && S_ISREG(status.st_mode) ? std::optional(status)
                                                               : std::nullopt;
}

// Refuses an -o FILE that exists (without --force) or that is the input, and standard output
// when the shell has already emptied the input into it ("quizbase encode x > x"). Returns the
// exit code of a refusal.
std::optional<int> refuseOutput(const Arguments &parsed)
{
    const std::optional<struct stat> input = inputFileStatus(parsed.file);
    struct stat status = {};
    if (parsed.output) {
        // An -o file that does not exist yet needs no refusal.
        if (::stat(parsed.output->c_str(), &status) != 0)
            return std::nullopt;
        // Tested before --force, so even --force never writes over the input.
        if (input && sameFile(*input, status)) {
            printError("\"" + *parsed.output + "\" is the input: write to another file");
            return exitUsage;
        }
        if (!parsed.force) {
            printError("\"" + *parsed.output + "\" exists: --force replaces it");
            return exitUsage;
        }
        return std::nullopt;
    }
    // Without -o, standard output being the very input file means "x > x": the shell truncated the
    // input before this process started.
    if (input && ::fstat(1, &status) == 0 && S_ISREG(status.st_mode) && sameFile(*input, status)) {
        printError("standard output is the input file, which the shell has emptied before "
                   "quizbase started: nothing written; use -o FILE");
        return exitUsage;
    }
    return std::nullopt;
}

// What -o FILE may replace, even with --force: encode writes a base, which never stands where a
// readable text or a history does; decode and check write a text, never over a base or a
// history. Returns the exit code of a refusal.
std::optional<int> guardOutput(const Arguments &parsed)
{
    // encode must write somewhere verdictForBase takes as a base. decode and check are judged by
    // refusalOfQuizTarget, with an empty input name for standard input.
    if (!parsed.output)
        return std::nullopt;
    const std::string &output = *parsed.output;
    if (parsed.command == Command::Encode) {
        const FileLook look = lookOfFile(output);
        if (verdictForBase(look) == BaseTargetVerdict::Take)
            return std::nullopt;
        printError(notABaseText(output, look, Language::English) + ": nothing written");
        return exitProblems;
    }
    const std::optional<std::string> input =
        parsed.file && *parsed.file != "-" ? parsed.file : std::nullopt;
    const auto refused = refusalOfQuizTarget(output, {}, input.value_or(""));
    if (!refused)
        return std::nullopt;
    printError(quizTargetRefusalText(*refused, Language::English));
    return exitProblems;
}

// Where the bytes stop being UTF-8, for the note that the input is read as Windows-1251.
std::string firstNonUtf8Byte(std::string_view bytes)
{
    std::string place;
    int number = 0;
    splitLines<NulByte::IsText>(bytes, [&](std::size_t offset, std::size_t length) {
        ++number;
        const std::string_view line = bytes.substr(offset, length);
        for (std::size_t i = 0; i < line.size();) {
            if (const auto sequence = Utf8::decodeAt(line, i)) {
                i += sequence->length;
                continue;
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(line[i]));
            place = "line " + std::to_string(number) + ", byte " + std::to_string(i + 1) + " (" +
                    hex + ")";
            // Returns false at the first rejected byte and true to go on to the next line. An
            // input that is valid UTF-8 throughout leaves the result empty.
            return false;
        }
        return true;
    });
    return place;
}

std::string inputName(const std::optional<std::string> &file)
{
    return file && *file != "-" ? *file : "standard input";
}

// Writes only a conversion without errors. Otherwise every error is listed with its line and
// column, then "nothing written", with exit 1.
int convert(const Conversion &conversion, const std::optional<std::string> &file)
{
    if (conversion.errors.empty())
        return writeOutput(conversion.output);
    for (const InputError &error : conversion.errors)
        printError(inputName(file) + ": line " + std::to_string(error.line) + ", column " +
                   std::to_string(error.column) + ": " + error.message);
    printError("nothing written");
    return exitProblems;
}

std::string counted(int count, const char *singular, const char *plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

SourceEncoding encodingToRead(std::string_view input, const std::optional<std::string> &file)
{
    const SourceEncoding encoding = detectEncoding(input);
    // The note is printed only when detection chose Windows-1251 for input that has non-ASCII
    // bytes. Pure ASCII reads the same either way, so it gets no note.
    if (encoding == SourceEncoding::Cp1251 && !Utf8::isAscii(input))
        printError(inputName(file) + ": not valid UTF-8 (the first bad byte at " +
                   firstNonUtf8Byte(input) + "), so read as Windows-1251; --from utf8 " +
                   "refuses it instead");
    return encoding;
}

int check(std::string_view stored, bool similarOnly)
{
    // --similar-only turns off the problem findings but keeps the groups of alike questions. Each
    // finding is already one line of text.
    const CheckReport report = checkBase(stored, {.problems = !similarOnly, .similar = true});
    std::string out;
    for (const std::string &finding : report.findings)
        out += finding + "\n";
    // The summary follows the findings: 120 questions with 2 findings gives "120 questions, 2
    // problems found", or "2 groups of alike questions found" with --similar-only.
    out += counted(report.questions, "question", "questions") + ", ";
    const int found = int(report.findings.size());
    if (similarOnly)
        out += found == 0 ? std::string("no alike questions found\n")
                          : counted(found, "group", "groups") + " of alike questions found\n";
    else if (found == 0)
        out += "no problems found\n";
    else
        out += counted(found, "problem", "problems") + " found\n";
    // A failed write gives its own code ahead of the findings. Otherwise any finding gives exit 1.
    const int written = writeOutput(out);
    if (written != 0)
        return written;
    return report.findings.empty() ? 0 : exitProblems;
}

// A server base's questions left, as the base file they would make: decode and check read it as
// they read a file. Listing them needs the owner's rights, as a copy does.
std::optional<std::string> serverBaseText(const std::string &name)
{
    ServerQuestionBase base(name);
    try {
        std::string text;
        // Each question ends with CR LF, as lines do in a base file, so encode, decode and check
        // parse this text as they parse a file.
        for (const Line &question : base.copyOut().questions)
            text += question + "\r\n";
        return text;
    } catch (const Exception &failure) {
        printError("cannot read " + base.name() + ": " +
                   failure.messageWithReason(Language::English));
        // A failure is reported here, and main turns the empty result into exit 2.
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Help and version are recognised anywhere before "--", even after a command, so "quizbase
    // import --help" prints the usage. The exit status is that of the write.
    for (const std::string_view arg : args) {
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            return writeStdout(usageText);
        if (arg == "-v" || arg == "--version")
            return writeStdout(std::string("quizbase ") + QUIZGEN_VERSION + "\n");
    }

    // These four commands parse their own arguments; parseArguments would reject them as unknown
    // commands.
    if (!args.empty() && args[0] == "import")
        return importCommand(args);
    if (!args.empty() && args[0] == "history")
        return historyCommand(args);
    if (!args.empty() && args[0] == "draw")
        return drawCommand(args);
    if (!args.empty() && args[0] == "copy")
        return copyCommand(args);

    Arguments parsed;
    try {
        parsed = parseArguments(args);
    } catch (const UsageError &error) {
        // One line, so that the mistake is not lost above a screen of usage.
        printError(error.message + " (quizbase --help shows the usage)");
        return exitUsage;
    }

    // Both refusals come before any input is read or output opened, so a refused run touches
    // nothing.
    if (const std::optional<int> refused = refuseOutput(parsed))
        return *refused;
    if (const std::optional<int> refused = guardOutput(parsed))
        return *refused;
    outputFile = parsed.output;

    // A FILE naming a server base is read as its questions left; any other name, or none, goes to
    // readInput. Either one gives an empty result on failure, and the run exits with 2.
    const std::optional<std::string> input = parsed.file && namesServerBase(*parsed.file)
                                                 ? serverBaseText(*parsed.file)
                                                 : readInput(parsed.file);
    if (!input)
        return exitUsage;
    switch (parsed.command) {
    case Command::Encode:
        // An explicit --from wins. Otherwise the input is detected, with a note on standard error
        // when it is read as Windows-1251.
        return convert(encodeBase(*input, parsed.encoding ? *parsed.encoding
                                                          : encodingToRead(*input, parsed.file)),
                       parsed.file);
    case Command::Decode:
        return convert(decodeBase(*input, parsed.encoding.value_or(SourceEncoding::Utf8)),
                       parsed.file);
    case Command::Check:
        return check(*input, parsed.similarOnly);
    }
    // Reached only for a value outside the three commands, which parseArguments never produces.
    return exitUsage;
}
