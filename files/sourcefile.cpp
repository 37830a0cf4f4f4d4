// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/sourcefile.h"

#include "files/writing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Any file type not matched here falls to Other, which kindName names "no file of text".
ESourceRefused::Kind kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return ESourceRefused::Kind::Folder;
    if (S_ISFIFO(mode))
        return ESourceRefused::Kind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return ESourceRefused::Kind::Device;
    if (S_ISSOCK(mode))
        return ESourceRefused::Kind::Socket;
    return ESourceRefused::Kind::Other;
}

} // namespace

ESourceRefused ESourceRefused::notAFile(Kind kind)
{
    return ESourceRefused(std::string("not a regular file (") + kindName(kind) + ")",
                          Reason::NotAFile, kind, 0, 0);
}

ESourceRefused ESourceRefused::tooLarge(std::uint64_t size, std::uint64_t limit)
{
    // A size of 0 means the true size is unknown, as for a stream read past the limit, so the
    // message gives a bound instead: with a limit of 500,000,000 it reads "more than 500.0 MB".
    const std::string held = size > 0 ? megabytes(size) : "more than " + megabytes(limit);
    return ESourceRefused(held + ", more than the " + megabytes(limit) +
                              " a source may take here (an eighth of the memory)",
                          Reason::TooLarge, Kind::Other, size, limit);
}

const char *kindName(ESourceRefused::Kind kind)
{
    switch (kind) {
    case ESourceRefused::Kind::Folder:
        return "a folder";
    case ESourceRefused::Kind::Fifo:
        return "a FIFO";
    case ESourceRefused::Kind::Device:
        return "a device";
    case ESourceRefused::Kind::Socket:
        return "a socket";
    case ESourceRefused::Kind::Other:
        break;
    }
    return "no file of text";
}

std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    // Decimal megabytes with one decimal place and no thousands separator: 1,234,500,000 bytes
    // gives "1234.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

std::uint64_t largestSource()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Where the system cannot report its memory, 4 GiB is assumed.
    std::uint64_t memory = pages > 0 && pageSize > 0
                               ? std::uint64_t(pages) * std::uint64_t(pageSize)
                               : std::uint64_t(1) << 32;
    struct rlimit limit = {};
    // A finite address-space limit below the machine's memory takes its place.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
    // With 16 GiB of memory and no limit, a source may hold 2 GiB.
    return memory / 8;
}

namespace {

// The file opened and measured, refused where it is no source.
int openedSource(const std::string &path, std::uint64_t limit)
{
    // The type and size checks below use fstat on this same descriptor, so they describe the file
    // actually opened, not whatever the name points to later.
    const int fd = openNoWait(path, O_RDONLY);
    if (fd < 0)
        throw EFOpenError(path, errno);
    FileDescriptor file(fd);
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        throw EFOpenError(path, errno);
    if (!S_ISREG(info.st_mode))
        throw ESourceRefused::notAFile(kindOf(info.st_mode));
    if (std::uint64_t(info.st_size) > limit)
        throw ESourceRefused::tooLarge(std::uint64_t(info.st_size), limit);
    // Ownership passes to the caller. On any throw above, `file` closes the descriptor.
    return file.release();
}

} // namespace

void checkSource(const std::string &path)
{
    // The file is opened only to be checked, and closed again at once.
    const FileDescriptor file(openedSource(path, largestSource()));
}

std::string readSourceFile(const std::string &path, const std::stop_token &stop)
{
    const std::uint64_t limit = largestSource();
    const FileDescriptor file(openedSource(path, limit));
    std::string bytes;
    // Reading stops one byte past the limit. Getting more than the limit means the file grew after
    // it was measured, so its size is unknown and 0 is passed.
    readToEnd(file.get(), bytes, std::size_t(limit) + 1, stop);
    if (bytes.size() > limit)
        throw ESourceRefused::tooLarge(0, limit);
    return bytes;
}

std::string readSourceStream(int fd)
{
    const std::uint64_t limit = largestSource();
    std::string bytes;
    readToEnd(fd, bytes, std::size_t(limit) + 1);
    if (bytes.size() > limit)
        throw ESourceRefused::tooLarge(0, limit);
    return bytes;
}

MappedSource::MappedSource(MappedSource &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

MappedSource &MappedSource::operator=(MappedSource &&other) noexcept
{
    if (this != &other) {
        // Destroying this object first unmaps its current mapping before it takes over the
        // other's.
        this->~MappedSource();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MappedSource::~MappedSource()
{
    if (m_data != nullptr)
        ::munmap(const_cast<char *>(m_data), m_size);
}

void MappedSource::letGo(std::size_t from, std::size_t to) const
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    to = std::min(to, m_size);
    // Whole pages only: a page shared with bytes still to be read stays.
    const std::size_t first = (from + page - 1) / page * page;
    // Rounding example with 4096-byte pages: from 100 and to 9000 give first 4096 and end 8192, so
    // one page goes. When `to` reaches the end, the partial last page is included, because no
    // bytes after it remain to be read.
    const std::size_t end = to == m_size ? (to + page - 1) / page * page : to / page * page;
    if (m_data != nullptr && first < end)
        ::madvise(const_cast<char *>(m_data) + first, end - first, MADV_DONTNEED);
}

MappedSource mapSourceFile(const std::string &path)
{
    const std::uint64_t limit = largestSource();
    const FileDescriptor file(openedSource(path, limit));
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0)
        throw EFOpenError(path, errno);
    MappedSource mapped;
    // An empty file gets an empty mapping, because mmap refuses a length of zero.
    if (info.st_size == 0)
        return mapped;
    // The mapping stays valid after `file` closes the descriptor when this function returns.
    void *data = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (data == MAP_FAILED)
        throw EReadError(errno);
    ::madvise(data, std::size_t(info.st_size), MADV_SEQUENTIAL);
    mapped.m_data = static_cast<const char *>(data);
    mapped.m_size = std::size_t(info.st_size);
    return mapped;
}
