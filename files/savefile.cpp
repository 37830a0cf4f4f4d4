// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/savefile.h"

#include "files/iosteps.h"
#include "files/writing.h"
#include "lines/failures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The name of a temporary file for `target`, and whether a name in the folder is one: hidden,
// and marked as ours, so that no file of the user's is ever taken for one.
constexpr std::string_view temporaryMark = ".quizgen-";

std::string temporaryPattern(const std::string &target)
{
    const fs::path targetPath(target);
    return (targetPath.parent_path() / ("." + targetPath.filename().string())).string() +
           std::string(temporaryMark) + "XXXXXX";
}

bool isTemporaryName(const std::string &name, const std::string &targetName)
{
    const std::string prefix = "." + targetName + std::string(temporaryMark);
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Root may write anything; a file with no write bit is still meant to stay as it is.
int whyNotReplaceable(const std::string &target, const struct stat &existing)
{
    if (!S_ISREG(existing.st_mode))
        return EISDIR;
    if ((existing.st_mode & 0222) == 0)
        return EACCES;
    return ::access(target.c_str(), W_OK) == 0 ? 0 : errno;
}

void keepOwnership(int fd, const struct stat &existing)
{
    ::fchmod(fd, existing.st_mode & 07777);
    if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // The new file stays root's; its permission bits are what matters to the user.
    }
}

} // namespace

// A temporary file beside the target, locked from its making on, removed again unless it was
// put in the target's place.
class PreparedFile::Temporary
{
public:
    Temporary(const std::string &target, const std::string &path)
        : m_folder(fs::path(target).parent_path().string()), m_path(temporaryPattern(target))
    {
        m_fd = io::makeTemporary(m_path);
        if (m_fd < 0)
            throw EFCreateError(path, errno);
        m_exists = true;
        // A cleaner that finds the file before this lock takes it for abandoned: the save then
        // fails at its rename and says so, and nothing is lost.
        lockNewFile(m_fd);
    }
    ~Temporary()
    {
        if (m_exists)
            io::remove(m_path);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return m_fd; }
    const std::string &folder() const { return m_folder; }

    void write(const TextProducer &produce)
    {
        StagedWriter writer(m_fd);
        produce([&writer](std::string_view piece) { writer.write(piece); });
        writer.flushToDisk();
    }

    void renameTo(const std::string &target, const std::string &path)
    {
        if (io::rename(m_path, target) != 0)
            throw EFCreateError(path, errno);
        m_exists = false;
    }

    // False when something is at `target` already.
    bool renameToNew(const std::string &target, const std::string &path)
    {
        if (io::renameNoReplace(m_path, target) == 0) {
            m_exists = false;
            return true;
        }
        if (errno == EEXIST)
            return false;
        // A file system that cannot rename so: a second name for the file, which no file system
        // gives over an existing one.
        if (errno == EINVAL || errno == ENOSYS) {
            if (io::link(m_path, target) == 0)
                return true; // the temporary name goes with the destructor
            if (errno == EEXIST)
                return false;
        }
        throw EFCreateError(path, errno);
    }

    FileStamp stamp() const
    {
        struct stat info = {};
        ::fstat(m_fd, &info);
        return FileStamp::of(info);
    }

private:
    std::string m_folder;
    std::string m_path;
    int m_fd = -1;
    bool m_exists = false;
};

PreparedFile::PreparedFile(std::unique_ptr<Temporary> temporary, std::string target,
                           std::string path)
    : m_temporary(std::move(temporary)), m_target(std::move(target)), m_path(std::move(path))
{
}

PreparedFile::PreparedFile(PreparedFile &&) noexcept = default;
PreparedFile &PreparedFile::operator=(PreparedFile &&) noexcept = default;
PreparedFile::~PreparedFile() = default;

PreparedFile PreparedFile::replacing(const std::string &path, const LockedFile &current,
                                     const TextProducer &produce)
{
    return replacing(path, current.target(), current.info(), produce);
}

PreparedFile PreparedFile::replacing(const std::string &path, const std::string &target,
                                     const struct stat &existing, const TextProducer &produce)
{
    if (const int why = whyNotReplaceable(target, existing))
        throw EFCreateError(path, why);
    auto temporary = std::make_unique<Temporary>(target, path);
    keepOwnership(temporary->fd(), existing);
    temporary->write(produce);
    return PreparedFile(std::move(temporary), target, path);
}

PreparedFile PreparedFile::saving(const std::string &path, const TextProducer &produce)
{
    const std::string target = realPath(path);
    // No transaction looks beside a file saved without a lock (a quiz, a game, a PDF): what a
    // save of it killed part-way left there goes with its next save.
    removeAbandonedFiles(target);
    struct stat existing = {};
    if (::stat(target.c_str(), &existing) != 0)
        return creating(path, produce);
    return replacing(path, target, existing, produce);
}

PreparedFile PreparedFile::creating(const std::string &path, const TextProducer &produce)
{
    const std::string target = realPath(path);
    auto temporary = std::make_unique<Temporary>(target, path);
    ::fchmod(temporary->fd(), modeForNewFile());
    temporary->write(produce);
    return PreparedFile(std::move(temporary), target, path);
}

FileStamp PreparedFile::commit()
{
    m_temporary->renameTo(m_target, m_path);
    flushFolder(m_temporary->folder());
    // The file stays open, and so locked, until this object goes: whoever waits for the target
    // now waits for it, through whatever the caller still does under the lock.
    return m_temporary->stamp();
}

std::optional<FileStamp> PreparedFile::commitIfAbsent()
{
    if (!m_temporary->renameToNew(m_target, m_path))
        return std::nullopt;
    flushFolder(m_temporary->folder());
    const FileStamp stamp = m_temporary->stamp();
    m_temporary.reset();
    return stamp;
}

void saveFile(const std::string &path, std::string_view bytes)
{
    saveFile(path, [bytes](const TextWriter &write) { write(bytes); });
}

void saveFile(const std::string &path, const LineList &text)
{
    saveFile(path, [&text](const TextWriter &write) { text.writeText(write); });
}

void saveFile(const std::string &path, const TextProducer &produce)
{
    PreparedFile::saving(path, produce).commit();
}

FileStamp replaceLockedFile(const std::string &path, const LockedFile &current,
                            const TextProducer &produce)
{
    return PreparedFile::replacing(path, current, produce).commit();
}

std::optional<FileStamp> createFileIfAbsent(const std::string &path, const TextProducer &produce)
{
    return PreparedFile::creating(path, produce).commitIfAbsent();
}

int removeAbandonedFiles(const std::vector<std::string> &targets)
{
    // Targets beside each other (a base and its history) are looked for in one pass of their
    // folder.
    std::map<fs::path, std::vector<std::string>> namesIn;
    for (const std::string &target : targets) {
        const fs::path targetPath(target);
        namesIn[targetPath.parent_path()].push_back(targetPath.filename().string());
    }
    int removed = 0;
    for (const auto &[folder, names] : namesIn) {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(folder, error)) {
            const std::string entryName = entry.path().filename().string();
            if (std::none_of(names.begin(), names.end(), [&](const std::string &name) {
                    return isTemporaryName(entryName, name);
                }))
                continue;
            const int fd =
                ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat info = {};
            // Its writer holds its lock while it lives: a lock this process gets means it is
            // gone.
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lockIfFree(fd) &&
                io::remove(entry.path().string()) == 0)
                ++removed;
            ::close(fd);
        }
    }
    return removed;
}

int removeAbandonedFiles(const std::string &target)
{
    return removeAbandonedFiles(std::vector<std::string>{target});
}
