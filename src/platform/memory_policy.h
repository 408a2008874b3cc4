// How the process's allocator hands out and gives back memory.
#pragma once

namespace zantro::platform {

// Called first thing in main, before any thread starts. A project save moves
// a text of megabytes through several buffers (the pieces read out of the
// page, the joined text, the quick check's copy, SQLite's record and page
// cache), each a little larger than the last save's as the project grows.
// With glibc's defaults every one of them was new memory from the system:
// a request above the last freed block's size is mapped afresh, and taking
// new memory a page at a time cost more than all the work on it. Large
// blocks are kept in the heap and reused instead, with the freed top of a
// heap kept up to twice that size, and threads share a few heaps (not one
// per core each, which held more memory than the kept blocks do).
void set_memory_policy();

}  // namespace zantro::platform
