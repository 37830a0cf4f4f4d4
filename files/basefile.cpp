#include "files/basefile.h"

#include "files/savefile.h"
#include "panes/failures.h"
#include "panes/hugepages.h"
#include "panes/linelist.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::size_t readSome(int fd, char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0)
            return std::size_t(n);
        if (errno != EINTR)
            throw EReadError();
    }
}

} // namespace

std::string resolveBaseFileName()
{
    return (std::filesystem::current_path() / BaseFileShortName).string();
}

std::string readBaseFile(const std::string &path)
{
    // Non-blocking, so that opening a FIFO returns at once and is then refused.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 0444) == 0)
        throw EFOpenError(path);

    std::string bytes;
    bytes.reserve(std::size_t(info.st_size));
    adviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(std::size_t(info.st_size));
    std::size_t size = 0;
    while (size < bytes.size()) {
        const std::size_t n = readSome(file.get(), bytes.data() + size, bytes.size() - size);
        if (n == 0)
            break;
        size += n;
    }
    bytes.resize(size);
    // The file may have grown since it was measured.
    char more[65536];
    while (const std::size_t n = readSome(file.get(), more, sizeof more))
        bytes.append(more, n);
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
        throw EFOpenError(path);
    return bytes;
}

void loadBase(LineList &base, const std::string &path)
{
    base.load(readBaseFile(path));
}

void writeBackBase(const LineList &base, const std::string &path)
{
    saveFile(path, base);
}
