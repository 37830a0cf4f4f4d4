// SPDX-License-Identifier: GPL-3.0-or-later
#include "basekind/basekind.h"

#include "files/writing.h"
#include "lines/failures.h"
#include "lines/utf8.h"
#include "quiz/foldtext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Counts the Cyrillic letters of valid UTF-8: a stored line in Windows-1251 is valid UTF-8 only
// by chance, when it holds one or two letters beyond ASCII at most.
bool validUtf8(std::string_view bytes, std::size_t &cyrillic)
{
    cyrillic = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::optional<Utf8::Sequence> sequence = Utf8::decodeAt(bytes, i);
        if (!sequence)
            return false;
        if (sequence->character >= 0x400 && sequence->character <= 0x4FF)
            ++cyrillic;
        i += sequence->length;
    }
    return true;
}

// As the line stands, without trimming spaces: a stored line's last character is often a space
// from its question, and the one before it often the answer's "]".
bool endsInAnswer(std::string_view line)
{
    if (line.empty() || line.back() != ']')
        return false;
    return line.find('[') < line.size() - 1;
}

bool blank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The kernel's own file systems, whose files read as text and are never bases.
bool kernelFileSystem(int fd)
{
    struct statfs system = {};
    if (::fstatfs(fd, &system) != 0)
        return false;
    constexpr std::array<std::int64_t, 9> kernelSystems{
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,         DEBUGFS_MAGIC, SECURITYFS_MAGIC, TRACEFS_MAGIC,
        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,  EFIVARFS_MAGIC};
    for (const std::int64_t magic : kernelSystems) {
        if (std::int64_t(system.f_type) == magic)
            return true;
    }
    return false;
}

} // namespace

BaseLook lookOfBaseBytes(std::string_view bytes, bool whole)
{
    // The loader refuses a NUL byte with its own message.
    if (bytes.find('\0') != std::string_view::npos)
        return BaseLook::StoredBase;
    if (!whole) {
        const std::size_t lastBreak = bytes.find_last_of("\r\n");
        bytes =
            lastBreak == std::string_view::npos ? std::string_view() : bytes.substr(0, lastBreak);
    }

    std::size_t cyrillic = 0;
    if (validUtf8(bytes, cyrillic) && cyrillic >= 2)
        return BaseLook::Utf8Text;

    std::size_t lines = 0;
    std::size_t answered = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        if (!blank(line)) {
            ++lines;
            // A line that ends in "[answer]" read as stored too says nothing: the transform
            // leaves lines of three and four characters as they are.
            if (endsInAnswer(line) && !endsInAnswer(readableForm(line)))
                ++answered;
        }
        start = end + (bytes.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    // In the stored form a line's last character is one from the start of its question, so a
    // base of real questions almost never has even one such line; read as stored, a readable
    // question is scrambled, and almost never ends in "]".
    if (lines > 0 && 2 * answered > lines)
        return BaseLook::ReadableQuestions;
    return BaseLook::StoredBase;
}

BaseLook lookOfBaseFile(const std::string &path)
{
    // Not blocking: a FIFO named as the base must not hold the window before it says so.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return BaseLook::StoredBase;
    struct stat status = {};
    BaseLook look = BaseLook::StoredBase;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        if (kernelFileSystem(fd)) {
            look = BaseLook::SystemFile;
        } else {
            std::string bytes;
            bool failed = false;
            try {
                readToEnd(fd, bytes, BaseLookSample + 1);
            } catch (const EReadError &) {
                failed = true;
            }
            const std::size_t got = bytes.size();
            if (!failed) {
                const bool whole = got <= BaseLookSample;
                look = lookOfBaseBytes(
                    std::string_view(bytes).substr(0, std::min(got, BaseLookSample)), whole);
            }
        }
    }
    ::close(fd);
    return look;
}
