#pragma once
// Asks the kernel to back a large, not yet written block with huge pages.
#include <cstddef>
#include <new>

// Advises transparent huge pages for the whole 2 MiB pages inside
// [data, data + bytes). Filling a big row store then takes one page fault
// per 2 MiB instead of one per 4 KiB, which dominates the cost of storing
// rows on virtual machines. Only a hint: nothing happens where the system
// does not offer it, and the memory stays the caller's.
void AdviseHugePages(void* data, size_t bytes);

// Makes [data, data + bytes) present and writable now, on the calling
// thread: the kernel clears the pages here instead of at the first write of
// whoever uses the block later. The content is not changed. Only whole pages
// inside the range; nothing happens where the system cannot do it.
void PrefaultPages(void* data, size_t bytes);

// An allocator for big row stores: a block of 4 MiB or more is advised
// huge pages as soon as it is allocated, so also the rows a growing vector
// copies into its new block (and a table filled with zeros) fault in 2 MiB
// at a time.
template <typename T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        void* p = ::operator new(bytes);
        if (bytes >= (size_t{4} << 20))
            AdviseHugePages(p, bytes);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p); }
    template <typename U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};
