// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/hugepages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void adviseHugePages(void *data, std::size_t size)
{
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (size < 2 * hugePage)
        return;
    const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = (std::uintptr_t(data) + pageSize - 1) / pageSize * pageSize;
    const auto end = (std::uintptr_t(data) + size) / pageSize * pageSize;
    if (end > begin) {
        // Only advice: where the kernel has no huge pages to give, nothing changes.
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
}
