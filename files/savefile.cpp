#include "files/savefile.h"

#include "panes/failures.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

SaveFaults injectedFaults;

// Where the bytes really go: the file a symbolic link points to, so the link stays a link.
std::string resolveLinks(const std::string &path)
{
    std::error_code error;
    const auto target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

// A temporary file beside the target, removed again unless it was renamed over the target.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string &target)
    {
        const std::filesystem::path targetPath(target);
        m_path = (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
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

    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }
    bool renameTo(const std::string &target)
    {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_exists = false;
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_exists = false;
};

// Gathers small pieces into large writes; a write that fails, or ends short, throws.
class StagedWriter
{
public:
    explicit StagedWriter(int fd) : m_fd(fd) { m_staged.reserve(stageSize); }

    void write(std::string_view piece)
    {
        if (m_staged.size() + piece.size() > stageSize) {
            flush();
            if (piece.size() > stageSize) {
                writeThrough(piece);
                return;
            }
        }
        m_staged += piece;
    }

    void flush()
    {
        writeThrough(m_staged);
        m_staged.clear();
    }

private:
    static constexpr std::size_t stageSize = std::size_t(1) << 20;

    void writeThrough(std::string_view bytes)
    {
        // An injected fault ends the file short here, as a full disk would.
        bool cutShort = false;
        if (injectedFaults.failAfterBytes != SaveFaults::never) {
            const std::size_t room =
                injectedFaults.failAfterBytes > m_written ? injectedFaults.failAfterBytes - m_written : 0;
            if (bytes.size() > room) {
                bytes = bytes.substr(0, room);
                cutShort = true;
            }
        }
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw EWriteError();
            bytes.remove_prefix(std::size_t(n));
            m_written += std::size_t(n);
        }
        if (cutShort)
            throw EWriteError();
    }

    int m_fd;
    std::string m_staged;
    std::size_t m_written = 0;
};

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void setSaveFaultsForTesting(const SaveFaults &faults)
{
    injectedFaults = faults;
}

void saveFile(const std::string &path, std::string_view bytes)
{
    saveFile(path, [bytes](const TextWriter &write) { write(bytes); });
}

void saveFile(const std::string &path, const LineList &text)
{
    saveFile(path, [&text](const TextWriter &write) { text.writeText(write); });
}

void saveFile(const std::string &path, const std::function<void(const TextWriter &)> &produce)
{
    const std::string target = resolveLinks(path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        // Root may write anything; a file with no write bit is still meant to stay as it is.
        const bool writable = (existing.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
        if (!S_ISREG(existing.st_mode) || !writable)
            throw EFCreateError(path);
    }

    TemporaryFile temporary(target);
    if (!temporary.exists())
        throw EFCreateError(path);
    if (exists) {
        ::fchmod(temporary.fd(), existing.st_mode & 07777);
        if (::geteuid() == 0 && ::fchown(temporary.fd(), existing.st_uid, existing.st_gid) != 0) {
            // The new file stays root's; its permission bits are what matters to the user.
        }
    } else {
        ::fchmod(temporary.fd(), modeForNewFile());
    }

    StagedWriter writer(temporary.fd());
    produce([&writer](std::string_view piece) { writer.write(piece); });
    writer.flush();
    if (injectedFaults.failAtFlush || ::fsync(temporary.fd()) != 0 || !temporary.close())
        throw EWriteError();
    if (injectedFaults.failAtRename || !temporary.renameTo(target))
        throw EFCreateError(path);

    // The rename is on disk only once its folder is.
    const int folder = ::open(std::filesystem::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
