// Zeroed pages from the system: committed virtual memory, backed on first use.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void* AllocateZeroedPages(size_t size) {
    if (size == 0) return nullptr;
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, size_t /*size*/) {
    if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace platform
