// The plain counterpart of a start-up that reads several files: a fresh process that reads each
// of them whole into memory it keeps, and does nothing else. Plain C and C++ only, so that it
// starts as fast as a process can. Usage: quizgen_read_probe FILE...

#include <cstdio>
#include <fcntl.h>
#include <string>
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
    std::vector<std::string> kept;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            return 1;
        std::string bytes(std::size_t(info.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                return 1;
            done += std::size_t(got);
        }
        ::close(fd);
        kept.push_back(std::move(bytes));
    }
    return kept.back().empty() ? 1 : 0;
}
