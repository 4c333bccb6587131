#pragma once

#include <cstddef>

namespace plat {

// Maps the pages of a large buffer that is about to be written whole in one
// go, rather than one fault per page as the writing reaches them (much the
// dearer way on a virtual machine). Small buffers, and systems without the
// call, are left as they are.
void prefaultForWriting(void* data, size_t bytes);

// Grows the main thread's heap by bytes at once and maps it in one go, for
// the allocations a launch makes; later growth keeps as much room, and
// blocks smaller than bytes come from the heaps rather than mappings of their
// own. Where the heap is not the C library's own (a sanitizer's), nothing is
// done.
void reserveMainHeap(size_t bytes);

}  // namespace plat
