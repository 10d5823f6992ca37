// Zeroed pages from the system: an anonymous private mapping.
#include <sys/mman.h>

#include "platform/platform.h"

namespace platform {

void* AllocateZeroedPages(size_t size) {
    if (size == 0) return nullptr;
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, size_t size) {
    if (pages != nullptr) munmap(pages, size);
}

}  // namespace platform
