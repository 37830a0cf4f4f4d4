// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchdata.h"

#include "files/history.h"
#include "quiz/foldtext.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

// Windows-1251 lower-case Cyrillic letters: 0xE0 to 0xFF; the capitals are 0x20 lower.
std::string word(std::mt19937 &random, std::size_t letters, bool capital)
{
    std::uniform_int_distribution<int> letter(0xE0, 0xFF);
    std::string text;
    for (std::size_t i = 0; i < letters; ++i) {
        int byte = letter(random);
        if (i == 0 && capital)
            byte -= 0x20;
        text += char(byte);
    }
    return text;
}

std::string words(std::mt19937 &random, std::size_t length, bool capital)
{
    // Words of 2 to 10 letters are added until the length is reached, then the text is cut to it.
    std::uniform_int_distribution<std::size_t> letters(2, 10);
    std::string text;
    while (text.size() < length) {
        if (!text.empty())
            text += ' ';
        text += word(random, letters(random), capital && text.empty());
    }
    text.resize(length);
    // A cut that ends on a space turns it into a lower-case letter: words of 3 and 4 letters cut
    // to 4 bytes would end on the space.
    if (!text.empty() && text.back() == ' ')
        text.back() = char(0xE0);
    return text;
}

template <typename MakeLine> std::string joinLines(int lines, std::uint32_t seed, MakeLine makeLine)
{
    // The generator is seeded here alone and makeLine draws nothing from it, so baseBytes and
    // quizBytes with one seed give the same questions, stored or readable.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> length(60, 140);
    std::string bytes;
    bytes.reserve(std::size_t(lines) * 102);
    for (int i = 0; i < lines; ++i) {
        bytes += makeLine(readableQuestion(random, length(random)));
        bytes += "\r\n";
    }
    return bytes;
}

std::string &scratchPath()
{
    // Shared by scratchFolder and removeScratchFolder; empty means no folder is made.
    static std::string path;
    return path;
}

} // namespace

std::string readableQuestion(std::mt19937 &random, std::size_t length)
{
    // Values 1 to 49 of 0 to 49 give an answer: 49 lines in 50.
    const bool withAnswer = std::uniform_int_distribution<int>(0, 49)(random) != 0;
    if (!withAnswer)
        return words(random, length - 1, true) + '?';
    const std::size_t answer = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    // The 4 are "? [" and "]": length 60 with answer 40 gives a question of 16, and 16 + 3 + 40 +
    // 1 = 60; with no room the question is 1 byte.
    const std::size_t question = length > answer + 4 ? length - answer - 4 : 1;
    return words(random, question, true) + "? [" + words(random, answer, false) + "]";
}

std::string baseBytes(int lines, std::uint32_t seed)
{
    return joinLines(lines, seed, [](const std::string &line) { return storedForm(line); });
}

std::string quizBytes(int lines, std::uint32_t seed)
{
    return joinLines(lines, seed, [](const std::string &line) { return line; });
}

std::string historyBytes(int lines)
{
    constexpr std::size_t questionsPerEvent = 40;
    const std::string questions = baseBytes(lines, 11);
    std::string bytes(historyFileHeader());
    HistoryEvent event{"2026-12-12T23:14:05+03:00", "host", "hall", HistoryKind::Draw, {}};
    // baseBytes ends every line with CR LF, so find always finds one; an event is written at 40
    // questions or at the end, so 100 lines give events of 40, 40 and 20.
    for (std::size_t start = 0; start < questions.size();) {
        const std::size_t end = questions.find("\r\n", start);
        event.questions.push_back(questions.substr(start, end - start));
        start = end + 2;
        if (event.questions.size() == questionsPerEvent || start >= questions.size()) {
            bytes += formatHistoryEvent(event);
            event.questions.clear();
        }
    }
    return bytes;
}

std::string plainRead(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        throw std::runtime_error("cannot open " + path);
    // Sized once from fstat; a read of 0 or a failure other than EINTR stops the loop, and the
    // string is cut to what was read.
    std::string bytes(std::size_t(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void plainWrite(const std::string &path, std::string_view bytes, bool flush)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    // Short writes are continued from where they stopped; a write of 0 bytes is taken as a
    // failure.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write " + path);
        bytes.remove_prefix(std::size_t(n));
    }
    if (flush)
        ::fsync(fd);
    ::close(fd);
}

const std::string &scratchFolder()
{
    std::string &path = scratchPath();
    // Made on the first call only; an empty QUIZGEN_BENCH_DIR counts as unset, and mkdtemp
    // replaces the XXXXXX with a unique name and creates the folder.
    if (path.empty()) {
        const char *chosen = std::getenv("QUIZGEN_BENCH_DIR");
        const std::filesystem::path parent = chosen && *chosen
                                                 ? std::filesystem::path(chosen)
                                                 : std::filesystem::temp_directory_path();
        std::string pattern = (parent / "quizgen-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + parent.string());
        path = pattern;
    }
    return path;
}

void removeScratchFolder()
{
    std::string &path = scratchPath();
    if (path.empty())
        return;
    // Failures to remove are ignored; clearing the path lets a later scratchFolder make a new
    // folder.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    path.clear();
}

} // namespace bench
