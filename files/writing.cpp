#include "files/writing.h"

#include "files/iosteps.h"
#include "panes/failures.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr std::size_t stageSize = std::size_t(1) << 20;

SaveFaults faultsForTesting;

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void setSaveFaultsForTesting(const SaveFaults &faults)
{
    faultsForTesting = faults;
}

const SaveFaults &injectedSaveFaults()
{
    return faultsForTesting;
}

StagedWriter::StagedWriter(int fd, Faults faults) : m_fd(fd)
{
    switch (faults) {
    case Faults::NewContent:
        m_failAfter = faultsForTesting.failAfterBytes;
        m_failAtFlush = faultsForTesting.failAtFlush;
        break;
    case Faults::OldContentCopy:
        m_failAfter = faultsForTesting.failCopyAfterBytes;
        m_failAtFlush = faultsForTesting.failAtCopyFlush;
        break;
    case Faults::None:
        break;
    }
    m_staged.reserve(stageSize);
}

void StagedWriter::write(std::string_view piece)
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

void StagedWriter::flush()
{
    writeThrough(m_staged);
    m_staged.clear();
}

void StagedWriter::flushToDisk()
{
    flush();
    if (m_failAtFlush || io::fsync(m_fd) != 0)
        throw EWriteError();
}

void StagedWriter::writeThrough(std::string_view bytes)
{
    // An injected fault ends the file short here, as a full disk would.
    bool cutShort = false;
    if (m_failAfter != SaveFaults::never) {
        const std::size_t room = m_failAfter > m_written ? m_failAfter - m_written : 0;
        if (bytes.size() > room) {
            bytes = bytes.substr(0, room);
            cutShort = true;
        }
    }
    while (!bytes.empty()) {
        const ssize_t n = io::write(m_fd, bytes.data(), bytes.size());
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

void copyFrom(int fd, off_t start, off_t size, StagedWriter &write)
{
    const std::unique_ptr<char[]> buffer(new char[stageSize]);
    for (off_t done = 0; done < size;) {
        const ssize_t n =
            ::pread(fd, buffer.get(), std::size_t(std::min<off_t>(size - done, off_t(stageSize))),
                    start + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError();
        write.write({buffer.get(), std::size_t(n)});
        done += n;
    }
}

void flushFolder(const std::string &folder)
{
    io::syncFolder(folder);
}
