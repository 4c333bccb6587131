#include "platform/foundation/Memory.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace plat {

void prefaultForWriting(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23;  // Linux 5.14
#endif
    constexpr size_t kWorthIt = 64 * 1024;
    if (!data || bytes < kWorthIt) return;
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    // Only whole pages inside the buffer; a failure (an older kernel) changes nothing.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
}

void keepHeapRoom(size_t bytes) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (bytes == 0 || bytes > (size_t(1) << 30)) return;
    // Setting one of these fixes the library's otherwise adaptive size above
    // which a block gets a mapping of its own at 128 KB: it is set where the
    // adaptive one would soon be, so a frame's large scratch blocks keep
    // coming from the heaps.
    if (mallopt(M_TOP_PAD, int(bytes)) == 1) mallopt(M_MMAP_THRESHOLD, int(bytes));
#else
    (void)bytes;
#endif
}

}  // namespace plat
