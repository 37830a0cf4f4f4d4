#include "files/savefile.h"

#include "files/iosteps.h"
#include "files/savejournal.h"
#include "files/writing.h"
#include "panes/failures.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A temporary file beside the target, removed again unless it was put in the target's place.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string &target)
    {
        const std::filesystem::path targetPath(target);
        m_folder = targetPath.parent_path().string();
        m_path = (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX"))
                     .string();
        if (injectedSaveFaults().folderUnwritable)
            return;
        m_fd = ::mkstemp(m_path.data());
        m_exists = m_fd >= 0;
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_exists)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool exists() const { return m_exists; }
    int fd() const { return m_fd; }
    const std::string &folder() const { return m_folder; }

    // Writes the whole text and flushes it to disk.
    void write(const TextProducer &produce)
    {
        StagedWriter writer(m_fd);
        produce([&writer](std::string_view piece) { writer.write(piece); });
        writer.flushToDisk();
    }

    bool renameTo(const std::string &target)
    {
        if (injectedSaveFaults().failAtRename || io::rename(m_path, target) != 0)
            return false;
        m_exists = false;
        return true;
    }

    // Puts the file at `target` only if nothing is there: false when something is.
    bool renameToNew(const std::string &target, const std::string &path)
    {
        if (injectedSaveFaults().failAtRename)
            throw EFCreateError(path);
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
                return true;
            if (errno == EEXIST)
                return false;
        }
        throw EFCreateError(path);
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

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Root may write anything; a file with no write bit is still meant to stay as it is.
bool mayReplace(const std::string &target, const struct stat &existing)
{
    return S_ISREG(existing.st_mode) && (existing.st_mode & 0222) != 0 &&
           ::access(target.c_str(), W_OK) == 0;
}

void keepOwnership(int fd, const struct stat &existing)
{
    ::fchmod(fd, existing.st_mode & 07777);
    if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // The new file stays root's; its permission bits are what matters to the user.
    }
}

// The temporary file, complete and flushed, takes the target's place. It is locked first, so
// that whoever opens the target after the rename waits until its stamp is taken.
FileStamp renameIntoPlace(TemporaryFile &temporary, const std::string &target,
                          const std::string &path)
{
    lockNewFile(temporary.fd());
    if (!temporary.renameTo(target))
        throw EFCreateError(path);
    flushFolder(temporary.folder());
    return temporary.stamp();
}

// Rewrites the open, locked file where it is, its old content kept aside until the new content
// is complete and flushed. A failure puts the old content back at once; should even that fail,
// the copy stays, for the next start or lock to put back.
FileStamp rewriteInPlace(const std::string &path, const LockedFile &file,
                         const TextProducer &produce)
{
    if (!file.writable())
        throw EFCreateError(path);
    OldContentCopy copy(file.target(), file.fd(), file.info(), path);
    try {
        if (::lseek(file.fd(), 0, SEEK_SET) != 0)
            throw EWriteError();
        StagedWriter writer(file.fd());
        produce([&writer](std::string_view piece) { writer.write(piece); });
        writer.flush();
        if (io::ftruncate(file.fd(), off_t(writer.written())) != 0)
            throw EWriteError();
        writer.flushToDisk();
    } catch (...) {
        copy.restore(file.fd());
        throw;
    }
    copy.drop();
    struct stat after = {};
    ::fstat(file.fd(), &after);
    return FileStamp::of(after);
}

// Replaces the existing file `target` (`existing` as stat saw it): a temporary file beside it,
// renamed over it, or, where the folder refuses one, a rewrite in place of `locked`, which is
// locked here where the caller holds no lock.
FileStamp replaceExisting(const std::string &target, const std::string &path,
                          const struct stat &existing, const LockedFile *locked,
                          const TextProducer &produce)
{
    if (!mayReplace(target, existing))
        throw EFCreateError(path);
    TemporaryFile temporary(target);
    if (!temporary.exists()) {
        if (locked != nullptr)
            return rewriteInPlace(path, *locked, produce);
        const LockedFile file(target, LockWait{});
        if (file.outcome() != LockedFile::Outcome::Locked)
            throw EFCreateError(path);
        return rewriteInPlace(path, file, produce);
    }
    keepOwnership(temporary.fd(), existing);
    temporary.write(produce);
    return renameIntoPlace(temporary, target, path);
}

// A temporary file beside `target` with the text, flushed, with the permission bits of a new file.
void writeNewFile(TemporaryFile &temporary, const std::string &path, const TextProducer &produce)
{
    if (!temporary.exists())
        throw EFCreateError(path);
    ::fchmod(temporary.fd(), modeForNewFile());
    temporary.write(produce);
}

} // namespace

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
    const std::string target = realPath(path);
    struct stat existing = {};
    if (::stat(target.c_str(), &existing) == 0) {
        replaceExisting(target, path, existing, nullptr, produce);
        return;
    }
    TemporaryFile temporary(target);
    writeNewFile(temporary, path, produce);
    renameIntoPlace(temporary, target, path);
}

FileStamp replaceLockedFile(const std::string &path, const LockedFile &current,
                            const TextProducer &produce)
{
    return replaceExisting(current.target(), path, current.info(), &current, produce);
}

std::optional<FileStamp> createFileIfAbsent(const std::string &path, const TextProducer &produce)
{
    const std::string target = realPath(path);
    TemporaryFile temporary(target);
    writeNewFile(temporary, path, produce);
    lockNewFile(temporary.fd());
    if (!temporary.renameToNew(target, path))
        return std::nullopt;
    flushFolder(temporary.folder());
    return temporary.stamp();
}
