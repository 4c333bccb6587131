#pragma once

#include <cstddef>

namespace plat {

// Maps the pages of a large buffer that is about to be written whole in one
// go, rather than one fault per page as the writing reaches them (much the
// dearer way on a virtual machine). Small buffers, and systems without the
// call, are left as they are.
void prefaultForWriting(void* data, size_t bytes);

// Every heap grows by bytes more than it is asked for and keeps that much
// free at its end when blocks are freed, rather than handing pages back and
// faulting them in again moments later (each change to the mappings costs
// every running thread); blocks smaller than bytes come from the heaps too.
// Where the heaps are not the C library's own (a sanitizer's), nothing is
// done.
void keepHeapRoom(size_t bytes);

}  // namespace plat
