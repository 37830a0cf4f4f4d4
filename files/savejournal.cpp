#include "files/savejournal.h"

#include "files/filelock.h"
#include "files/iosteps.h"
#include "files/writing.h"
#include "panes/failures.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <pwd.h>
#include <type_traits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view magic = "quizgen: old content of an unfinished rewrite\n";

// $XDG_STATE_HOME/quizgen, or its default in the home folder; empty where there is no home.
std::string copiesFolder()
{
    std::string state;
    if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        state = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd *user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/')
            return {};
        state = std::string(home) + "/.local/state";
    }
    return state + "/quizgen/unfinished rewrites";
}

// One copy per file path: a name made of the path's FNV-1a hash.
std::string copyPathFor(const std::string &folder, const std::string &target)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : target)
        hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.old", static_cast<unsigned long long>(hash));
    return folder + "/" + name;
}

// The header of a kept copy: which file it belongs to, and where the old bytes start.
struct CopyHeader
{
    std::string target;
    ino_t inode = 0;
    struct timespec modified = {};
    off_t contentStart = 0;
    off_t contentSize = 0;
};

std::string headerFor(const std::string &target, const struct stat &info)
{
    return std::string(magic) + std::to_string(info.st_ino) + "\n" +
           std::to_string(info.st_mtim.tv_sec) + "\n" + std::to_string(info.st_mtim.tv_nsec) +
           "\n" + std::to_string(target.size()) + "\n" + target + "\n";
}

std::optional<CopyHeader> readHeader(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    std::string head(std::size_t(std::min<off_t>(info.st_size, 8192)), '\0');
    if (::pread(fd, head.data(), head.size(), 0) != ssize_t(head.size()) ||
        !head.starts_with(magic))
        return std::nullopt;
    std::size_t at = magic.size();
    const auto number = [&](auto &value) {
        const std::size_t end = head.find('\n', at);
        if (end == std::string::npos)
            return false;
        value =
            std::remove_reference_t<decltype(value)>(std::strtoull(head.c_str() + at, nullptr, 10));
        at = end + 1;
        return true;
    };
    CopyHeader header;
    std::size_t pathLength = 0;
    if (!number(header.inode) || !number(header.modified.tv_sec) ||
        !number(header.modified.tv_nsec) || !number(pathLength) ||
        at + pathLength + 1 > head.size())
        return std::nullopt;
    header.target = head.substr(at, pathLength);
    header.contentStart = off_t(at + pathLength + 1);
    header.contentSize = info.st_size - header.contentStart;
    return header;
}

// Writes the copy's old bytes over the file, cuts it to their length and flushes it. The old
// time of the last write goes back too: the file is then as it was before the rewrite, and a
// window that saw it so need not read it again.
bool putBack(int copy, const CopyHeader &header, int fd)
{
    try {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return false;
        StagedWriter writer(fd, StagedWriter::Faults::None);
        copyFrom(copy, header.contentStart, header.contentSize, writer);
        writer.flush();
        const struct timespec times[2] = {{0, UTIME_OMIT}, header.modified};
        if (io::ftruncate(fd, header.contentSize) != 0 || ::futimens(fd, times) != 0)
            return false;
        writer.flushToDisk();
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// A kept copy, open for reading, and its header: none where no copy is kept at that path, or
// the file there is no copy.
struct KeptCopy
{
    explicit KeptCopy(const std::string &path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          header(fd.get() >= 0 ? readHeader(fd.get()) : std::nullopt)
    {
    }

    FileDescriptor fd;
    std::optional<CopyHeader> header;
};

void removeCopy(const std::string &path)
{
    ::unlink(path.c_str());
    flushFolder(fs::path(path).parent_path().string());
}

} // namespace

OldContentCopy::OldContentCopy(const std::string &target, int fd, const struct stat &info,
                               const std::string &path)
{
    const std::string folder = copiesFolder();
    std::error_code error;
    if (folder.empty() || (fs::create_directories(folder, error), error))
        throw EFCreateError(path);
    std::string temporary = folder + "/.new.XXXXXX";
    FileDescriptor copy(::mkstemp(temporary.data()));
    if (copy.get() < 0)
        throw EFCreateError(path);
    try {
        ::fchmod(copy.get(), 0600);
        StagedWriter writer(copy.get(), StagedWriter::Faults::OldContentCopy);
        writer.write(headerFor(target, info));
        copyFrom(fd, 0, info.st_size, writer);
        writer.flushToDisk();
        const std::string kept = copyPathFor(folder, target);
        if (injectedSaveFaults().failAtCopyRename || io::rename(temporary, kept) != 0)
            throw EFCreateError(path);
        flushFolder(folder);
        m_path = kept;
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

bool OldContentCopy::restore(int fd)
{
    const KeptCopy copy(m_path);
    if (!copy.header || !putBack(copy.fd.get(), *copy.header, fd))
        return false;
    drop();
    return true;
}

void OldContentCopy::drop()
{
    removeCopy(m_path);
}

bool restoreInterruptedRewrite(const std::string &target, int fd, const struct stat &info)
{
    const std::string folder = copiesFolder();
    if (folder.empty())
        return false;
    const std::string kept = copyPathFor(folder, target);
    const KeptCopy copy(kept);
    if (!copy.header || copy.header->target != target)
        return false;
    // Another file in its place (someone replaced it since): the interrupted one is gone, and
    // its old content would only stand in the way of the new one.
    if (copy.header->inode != info.st_ino) {
        removeCopy(kept);
        return false;
    }
    if (!putBack(copy.fd.get(), *copy.header, fd))
        return false;
    removeCopy(kept);
    return true;
}

void restoreInterruptedRewrites()
{
    const std::string folder = copiesFolder();
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".old")
            continue;
        const std::optional<CopyHeader> header = KeptCopy(entry.path()).header;
        if (!header)
            continue;
        // Locking the file puts its old content back; a file that cannot be reached now (a
        // network folder not mounted) keeps its copy.
        const LockedFile file(header->target, LockWait{});
    }
}
