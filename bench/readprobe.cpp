// SPDX-License-Identifier: GPL-3.0-or-later
// The plain counterpart of a start-up that reads several files: a fresh process that reads each
// of them whole into memory it keeps, and does nothing else. Plain C and C++ only, so that it
// starts as fast as a process can. Usage: quizgen_read_probe FILE...

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quizgen_read_probe FILE...\n");
        return 2;
    }
    // Buffers left uninitialised, as dd's are: filling them first would touch every page twice
    // and make the plain side slower than a plain read is.
    std::vector<std::unique_ptr<char[]>> kept;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            return 1;
        const std::size_t size = std::size_t(info.st_size);
        std::unique_ptr<char[]> bytes(new char[size + 1]);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, bytes.get() + done, size - done);
            if (got <= 0)
                return 1;
            done += std::size_t(got);
        }
        ::close(fd);
        kept.push_back(std::move(bytes));
    }
    return 0;
}
