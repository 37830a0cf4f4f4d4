// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/gamefile.h"

#include "files/iosteps.h"
#include "files/savefile.h"
#include "files/writing.h"
#include "lines/checksum.h"
#include "lines/failures.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view header = "quizgen game 1\n";
// The header without its version, so that a file of another version can be told apart from one
// that is not a game file at all.
constexpr std::string_view ourKind = "quizgen game ";
constexpr std::string_view endMark = "end\t";
// A team line holds one of these per question: '+' for right, '.' for not.
constexpr char rightMark = '+';
constexpr char notRightMark = '.';
// A game file of more is no game file of ours: it is never read whole into memory.
constexpr std::size_t largestGameFile = std::size_t(64) << 20;

// One record line; values written through here hold no newline, because the title and names go
// through teamName and the counts are digits.
std::string field(std::string_view name, std::string_view value)
{
    return std::string(name) + '\t' + std::string(value) + '\n';
}

// Reads the record's lines in order, each "NAME<TAB>VALUE".
class FieldReader
{
public:
    explicit FieldReader(std::string_view body) : m_rest(body) {}

    // The value of the next line if it is NAME's; nothing otherwise.
    std::optional<std::string_view> next(std::string_view name)
    {
        ++m_line;
        const std::size_t end = m_rest.find('\n');
        // The body ends where the "end\t" line begins, so every field line in it ends with a
        // newline; finding none means the fields have run out.
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = m_rest.substr(0, end);
        // The name alone, or the name followed by anything but a tab, is refused; "title\t" with
        // nothing after it passes as an empty value.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != '\t')
            return std::nullopt;
        // The line is used up only on a match, so a refused next() leaves the reader where it was.
        m_rest.remove_prefix(end + 1);
        return line.substr(name.size() + 1);
    }
    bool atEnd() const { return m_rest.empty(); }
    // The number of the line last asked for, counted from the header's 1.
    int line() const { return m_line; }

private:
    std::string_view m_rest;
    int m_line = 1;
};

// The whole text must be a decimal int within [least, most]; an absent or empty field, a leading
// '+', trailing characters ("12x" stops at 'x'), overflow or a value out of range all give
// nothing.
std::optional<int> number(std::optional<std::string_view> text, int least, int most)
{
    int value = 0;
    if (!text || text->empty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < least || value > most)
        return std::nullopt;
    return value;
}

GameFileRefusal unreadableLine(int line)
{
    return {"строка " + std::to_string(line) + " не читается"};
}

// Local time as YYYYmmdd-HHMMSS, for kept-aside names; two names in the same second are told apart
// by keepAsidePath's numbered suffixes.
std::string localTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// mkdir -p, each new folder for this user alone, as the state folder's convention has it.
void makeFolders(const std::string &folder)
{
    struct stat existing
    {
    };
    if (::stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return;
    // Each prefix ending before a slash is made in turn, the search starting at 1 so that an
    // absolute path gives no empty first part: "/a/b/c" makes "/a", "/a/b", then "/a/b/c" once
    // slash is npos and substr takes the whole string. Folders already there are accepted as they
    // are.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (io::makeFolder(part, 0700) != 0 && errno != EEXIST)
            throw EFCreateError(part, errno);
        if (slash == std::string::npos)
            return;
    }
}

} // namespace

std::string gameFileBytes(const GameRecord &record)
{
    std::string text(header);
    text += field("quiz", record.quizKey);
    text += field("questions", std::to_string(record.questionCount));
    // The title goes through teamName so that no tab or newline can split its line.
    text += field("title", teamName(record.title));
    text += field("current", std::to_string(record.current));
    text += field("timer", std::to_string(record.thinkingSeconds));
    for (const GameTeam &team : record.teams) {
        std::string marks;
        // Exactly questionCount marks are written: a shorter vector is padded with '.', a longer
        // one is cut, which matches the reader's check on the marks' length.
        for (int question = 0; question < record.questionCount; ++question)
            marks += std::size_t(question) < team.right.size() && team.right[std::size_t(question)]
                         ? rightMark
                         : notRightMark;
        // The value is the marks, a tab, then the name.
        text += field("team", marks + '\t' + teamName(team.name));
    }
    // The checksum covers every byte before "end\t", header included; readGameFile recomputes it
    // over the same span.
    text += std::string(endMark) + hex64(fnv1a64(text)) + '\n';
    return text;
}

std::variant<GameRecord, GameFileRefusal> readGameFile(std::string_view bytes)
{
    // The kind is checked before the version, so that each refusal gets its own message.
    if (bytes.substr(0, ourKind.size()) != ourKind)
        return GameFileRefusal{"это не файл игры quizgen"};
    if (bytes.substr(0, header.size()) != header)
        return GameFileRefusal{"файл записан другой версией quizgen"};
    // The checksum first: a file cut short, or changed by hand, is refused whatever it holds.
    const bool endsWithLine = !bytes.empty() && bytes.back() == '\n';
    const std::size_t endLine = bytes.rfind(endMark);
    // The end line must begin a line of its own, rfind takes the last "end\t", and after it must
    // come exactly the checksum's hex and one newline, with nothing more.
    if (!endsWithLine || endLine == std::string_view::npos || endLine == 0 ||
        bytes[endLine - 1] != '\n' ||
        bytes.substr(endLine + endMark.size()) != hex64(fnv1a64(bytes.substr(0, endLine))) + '\n')
        return GameFileRefusal{"файл оборван или изменён"};

    FieldReader fields(bytes.substr(header.size(), endLine - header.size()));
    GameRecord record;
    const std::optional<std::string_view> key = fields.next("quiz");
    // Only the key's length is checked here; find compares the key itself with the quiz's.
    if (!key || key->size() != 16)
        return unreadableLine(fields.line());
    record.quizKey = *key;
    const std::optional<int> count = number(fields.next("questions"), 0, 1 << 24);
    if (!count)
        return unreadableLine(fields.line());
    record.questionCount = *count;
    const std::optional<std::string_view> title = fields.next("title");
    if (!title)
        return unreadableLine(fields.line());
    record.title = *title;
    // 0 is allowed for the title card; the bound is the count this same file gives.
    const std::optional<int> current = number(fields.next("current"), 0, record.questionCount);
    if (!current)
        return unreadableLine(fields.line());
    record.current = *current;
    // The timer must be from 1 second to 24 hours.
    const std::optional<int> timer = number(fields.next("timer"), 1, 24 * 3600);
    if (!timer)
        return unreadableLine(fields.line());
    record.thinkingSeconds = *timer;
    while (!fields.atEnd()) {
        const std::optional<std::string_view> team = fields.next("team");
        const std::size_t tab = team ? team->find('\t') : std::string_view::npos;
        // The tab must stand right after questionCount marks, and a name must follow it. Where
        // there is no team line, tab is npos, which never equals a count, so team is not
        // dereferenced. Example: 3 questions, "+.+\tRed" has its tab at 3 and passes.
        if (tab != std::size_t(record.questionCount) || team->size() == tab + 1)
            return unreadableLine(fields.line());
        GameTeam kept{std::string(team->substr(tab + 1)), {}};
        for (const char mark : team->substr(0, tab)) {
            if (mark != rightMark && mark != notRightMark)
                return unreadableLine(fields.line());
            kept.right.push_back(mark == rightMark);
        }
        record.teams.push_back(std::move(kept));
    }
    return record;
}

std::string gamesFolder()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    // The convention ignores a relative path there.
    if (state && state[0] == '/')
        return std::string(state) + "/quizgen/games";
    // With no absolute XDG_STATE_HOME, an absolute HOME is used, and else the user's passwd entry.
    std::string home;
    if (const char *variable = std::getenv("HOME"); variable && variable[0] == '/')
        home = variable;
    else if (const passwd *user = ::getpwuid(::getuid()); user && user->pw_dir)
        home = user->pw_dir;
    // An empty folder means there is nowhere to keep games; find and save both check for it.
    if (home.empty())
        return {};
    return home + "/.local/state/quizgen/games";
}

GameStore::GameStore(std::string folder) : m_folder(std::move(folder)) {}

std::string GameStore::pathFor(const std::string &quizKey) const
{
    return m_folder + '/' + quizKey + ".game";
}

GameStore::Found GameStore::find(const std::string &quizKey, int questionCount) const
{
    Found found;
    // Without a home, the game has nowhere to be kept, and nothing to be found.
    if (m_folder.empty())
        return found;
    const std::string path = pathFor(quizKey);
    // Every branch below overwrites this refusal.
    std::variant<GameRecord, GameFileRefusal> read = GameFileRefusal{};
    {
        const FileDescriptor file(openNoWait(path, O_RDONLY));
        struct stat info
        {
        };
        // No file means a fresh game, with no refusal and nothing kept aside.
        if (file.get() < 0 && errno == ENOENT)
            return found;
        if (file.get() < 0)
            read = GameFileRefusal{std::string("файл не открывается: ") +
                                   Exception("", errno).systemReason()};
        else if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
                 std::size_t(info.st_size) > largestGameFile)
            read = GameFileRefusal{"это не файл игры quizgen"};
        else {
            try {
                std::string bytes(std::size_t(info.st_size), '\0');
                // Only st_size bytes are read; a file that shrank since fstat is cut to what
                // arrived, and the end check then refuses it.
                bytes.resize(readAt(file.get(), bytes.data(), bytes.size(), 0));
                read = readGameFile(bytes);
            } catch (const Exception &failure) {
                read = GameFileRefusal{"файл не читается: " + failure.systemReason()};
            }
        }
    }
    if (auto *record = std::get_if<GameRecord>(&read)) {
        // A whole file of another quiz, or of another question count, is refused like a damaged
        // one.
        if (record->quizKey == quizKey && record->questionCount == questionCount) {
            found.record = std::move(*record);
            return found;
        }
        read = GameFileRefusal{"он записан для другой викторины"};
    }
    // Every refusal puts the file aside before the message is built; keepAsidePath's exception
    // leaves find with no Found.
    found.keptAside = keepAsidePath(path);
    found.refusal = "Игру из файла " + path +
                    " продолжить нельзя: " + std::get<GameFileRefusal>(read).reason +
                    ". Файл отложен как " + found.keptAside + ", игра начинается заново.";
    return found;
}

std::string GameStore::keepAside(const std::string &quizKey) const
{
    return keepAsidePath(pathFor(quizKey));
}

std::string GameStore::keepAsidePath(const std::string &path) const
{
    const std::string stem = path + ".kept-aside-" + localTimeStamp();
    // The first attempt uses the plain stem, then "-2" to "-100" while each name is taken.
    for (int attempt = 1;; ++attempt) {
        const std::string target = attempt == 1 ? stem : stem + '-' + std::to_string(attempt);
        // Where the no-replace rename is unsupported, an existing target is reported as EEXIST,
        // and otherwise a plain rename is used.
        int result = io::renameNoReplace(path, target);
        // A file system without a rename that refuses to replace: the name is looked at first.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            struct stat existing
            {
            };
            if (::lstat(target.c_str(), &existing) == 0)
                errno = EEXIST;
            else
                result = io::rename(path, target);
        }
        if (result == 0) {
            // The new name is on disk only once the folder is flushed.
            flushFolder(m_folder);
            return target;
        }
        // Any failure other than a taken name, or the hundredth taken name, throws with the
        // system's errno.
        if (errno != EEXIST || attempt == 100)
            throw Exception("Файл игры " + path +
                                " не удалось отложить: " + Exception("", errno).systemReason(),
                            errno);
    }
}

void GameStore::save(const GameRecord &record) const
{
    if (m_folder.empty())
        throw Exception("Не удалось сохранить игру: не найдена домашняя папка");
    const std::string path = pathFor(record.quizKey);
    try {
        // The folders are made before the save; any Exception from either is thrown again with the
        // path, the system's reason, or what() where there is no reason.
        makeFolders(m_folder);
        saveFile(path, gameFileBytes(record));
    } catch (const Exception &failure) {
        const std::string reason = failure.systemReason();
        throw Exception("Не удалось сохранить игру в файл " + path + ": " +
                            (reason.empty() ? failure.what() : reason),
                        failure.systemError());
    }
}
