/*
 * Both functions round the range inward to whole pages and pass it to madvise, ignoring its
 * result.
 */
#include "platform/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

void AdviseHugePages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // first rounds up, last rounds down: data at 0x1000 with 4 MiB gives first 0x200000 and last
    // 0x400000, so one 2 MiB page is advised; a smaller block gets none.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (data == nullptr || last <= first)
        return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // a hint; failure changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

void PrefaultPages(void* data, size_t bytes) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it
#endif
    // Same rounding with 4 KiB pages, so partial pages at either end are left to fault later.
    constexpr uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = (begin + bytes) & ~(kPage - 1);
    if (data == nullptr || last <= first)
        return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE); // failure: faults come later
}
