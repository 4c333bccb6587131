#include "platform/foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace plat {
namespace {

size_t pageSize() { return size_t(::sysconf(_SC_PAGESIZE)); }

// How many of the pages of [p, p + bytes) are in memory.
size_t residentPages(void* p, size_t bytes) {
    const size_t page = pageSize();
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (::mincore(p, bytes, in.data()) != 0) return 0;
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

// Older kernels lack the call: there is nothing to see.
bool populateSupported() {
    const size_t page = pageSize();
    void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool supported = ::madvise(probe, page, 23 /* MADV_POPULATE_WRITE */) == 0;
    ::munmap(probe, page);
    return supported;
}

// A large buffer about to be written whole has its pages mapped up front,
// its contents as they were; a small one is left to fault in as it is used.
TEST(PrefaultTest, ALargeBufferIsMappedAheadAndKeepsItsBytes) {
    const size_t page = pageSize();
    if (!populateSupported()) GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
    for (const size_t bytes : {size_t(1) << 20, size_t(16) << 10}) {
        SCOPED_TRACE(bytes);
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        ASSERT_EQ(residentPages(p, bytes), 0u);
        prefaultForWriting(p, bytes);
        const size_t resident = residentPages(p, bytes);
        EXPECT_EQ(resident, bytes >= (size_t(64) << 10) ? bytes / page : 0u);
        const auto* bytesIn = static_cast<const unsigned char*>(p);
        EXPECT_TRUE(std::all_of(bytesIn, bytesIn + bytes, [](unsigned char c) { return c == 0; }));
        ::munmap(p, bytes);
    }
    // Written bytes stay; a buffer off page boundaries maps only its own whole pages.
    std::vector<uint8_t> data(300 * 1024 + 123, 7);
    prefaultForWriting(data.data() + 1, data.size() - 1);
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t c) { return c == 7; }));
    prefaultForWriting(nullptr, 1 << 20);
}

// Freed, a block at the heap's end leaves the room kept there rather than
// handing it back; and a block below the room comes from the heap.
TEST(KeepHeapRoomTest, AFreedBlockLeavesTheRoomAtTheHeapsEnd) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the heap is the sanitizer's";
#else
    // A process started afresh, so the heap is a launch's: small, with no
    // free blocks inside it large enough to be reused.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr size_t kRoom = size_t(4) << 20;
            keepHeapRoom(kRoom);
            const uintptr_t before = reinterpret_cast<uintptr_t>(::sbrk(0));
            // Held through a volatile pointer, so the allocation is not left out.
            void* volatile block = std::malloc(kRoom / 4 * 3);
            const uintptr_t grown = reinterpret_cast<uintptr_t>(::sbrk(0));
            std::free(block);
            const uintptr_t after = reinterpret_cast<uintptr_t>(::sbrk(0));
            if (grown < before + kRoom / 4 * 3) ::_exit(2);  // not from the heap
            ::_exit(after >= before + kRoom - (size_t(256) << 10) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

}  // namespace
}  // namespace plat
