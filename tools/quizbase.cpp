// quizbase: builds the question base from readable questions, reads it back and checks it, so
// quiz hosts can keep their questions in an ordinary text file.
#include "tools/basetext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exitProblems = 1;
constexpr int exitUsage = 2;

constexpr std::string_view usageText =
    R"(Usage: quizbase COMMAND [OPTIONS] [FILE]

Builds and reads quizgen's question base (quorbase.txt): one question a line,
in Windows-1251, each line kept in its stored form.

Commands:
  encode [--from utf8|cp1251] [FILE]
      Readable lines "question [answer]" to stored lines, written in
      Windows-1251, each line ending with CR LF. The input is read as UTF-8
      when it is valid UTF-8 with non-ASCII characters, otherwise as
      Windows-1251; --from decides instead. A character without a
      Windows-1251 form is reported with its line and column, and then
      nothing is written.
  decode [--to utf8|cp1251] [FILE]
      A stored base to readable lines: UTF-8 with LF ends (the default), or
      Windows-1251 with CR LF ends.
  check [FILE]
      Reports empty lines, lines without an answer or a question, and
      questions asked twice, with their line numbers.

Without FILE, or with "-", standard input is read. Lines end at CR LF, a lone
CR or a lone LF. The result goes to standard output.

Options:
  -h, --help     show this text
  -v, --version  show the version

Exit status:
  0  done (check: no problems found)
  1  the input has problems (check's findings, a character without a
     Windows-1251 form, invalid UTF-8, a NUL byte)
  2  bad usage, or a file that cannot be read or written

Example:
  quizbase encode questions.txt > quorbase.txt
)";

enum class Command { Encode, Decode, Check };

struct Arguments
{
    Command command;
    std::optional<TextEncoding> encoding; // --from for encode, --to for decode
    std::optional<std::string> file;
};

struct UsageError
{
    std::string message;
};

std::optional<TextEncoding> encodingNamed(std::string_view name)
{
    if (name == "utf8" || name == "utf-8")
        return TextEncoding::Utf8;
    if (name == "cp1251" || name == "windows-1251")
        return TextEncoding::Cp1251;
    return std::nullopt;
}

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

    const std::string_view encodingOption = parsed.command == Command::Encode   ? "--from"
                                            : parsed.command == Command::Decode ? "--to"
                                                                                : "";
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (parsed.file)
                throw UsageError{"more than one file given"};
            parsed.file = std::string(arg);
            continue;
        }
        const std::string_view name = arg.substr(0, arg.find('='));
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
    return parsed;
}

void printError(const std::string &message)
{
    std::fprintf(stderr, "quizbase: %s\n", message.c_str());
}

// The whole input as it is: a text-mode read could change line ends.
std::optional<std::string> readInput(const std::optional<std::string> &file)
{
    std::FILE *in = stdin;
    if (file && *file != "-") {
        in = std::fopen(file->c_str(), "rb");
        if (!in) {
            printError("cannot read \"" + *file + "\": " + std::strerror(errno));
            return std::nullopt;
        }
    }
    std::string bytes;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(in);
    const int error = errno;
    if (in != stdin)
        std::fclose(in);
    if (failed) {
        printError("cannot read " +
                   (in == stdin ? std::string("standard input") : "\"" + *file + "\"") + ": " +
                   std::strerror(error));
        return std::nullopt;
    }
    return bytes;
}

int writeOutput(std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        printError(std::string("cannot write standard output: ") + std::strerror(errno));
        return exitUsage;
    }
    return 0;
}

std::string inputName(const std::optional<std::string> &file)
{
    return file && *file != "-" ? *file : "standard input";
}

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

int check(std::string_view stored)
{
    const CheckReport report = checkBase(stored);
    std::string out;
    for (const std::string &finding : report.findings)
        out += finding + "\n";
    out += counted(report.questions, "question", "questions") + ", ";
    if (report.findings.empty())
        out += "no problems found\n";
    else
        out += counted(int(report.findings.size()), "problem", "problems") + " found\n";
    const int written = writeOutput(out);
    if (written != 0)
        return written;
    return report.findings.empty() ? 0 : exitProblems;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (const std::string_view arg : args) {
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help") {
            std::fwrite(usageText.data(), 1, usageText.size(), stdout);
            return 0;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("quizbase %s\n", QUIZGEN_VERSION);
            return 0;
        }
    }

    Arguments parsed;
    try {
        parsed = parseArguments(args);
    } catch (const UsageError &error) {
        // One line, so that the mistake is not lost above a screen of usage.
        printError(error.message + " (quizbase --help shows the usage)");
        return exitUsage;
    }

    const std::optional<std::string> input = readInput(parsed.file);
    if (!input)
        return exitUsage;
    switch (parsed.command) {
    case Command::Encode:
        return convert(encodeBase(*input, parsed.encoding.value_or(detectEncoding(*input))),
                       parsed.file);
    case Command::Decode:
        return convert(decodeBase(*input, parsed.encoding.value_or(TextEncoding::Utf8)),
                       parsed.file);
    case Command::Check:
        return check(*input);
    }
    return exitUsage;
}
