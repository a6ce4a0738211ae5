#pragma once

namespace kelora {

// Called once at the start of main(), before any thread starts. Makes blocks of a megabyte and
// more come straight from the system and go back to it when freed. glibc otherwise raises that
// limit after the first big block is freed (up to 32 MiB), and catalogue-sized buffers then land
// in the heaps of the worker threads, where freed memory is seldom returned: each refresh of a big
// catalogue left the process a hundred megabytes and more larger. The threads also share two
// heaps rather than one each, so that memory one worker freed serves the next.
void configureProcessMemory();

// Hands memory the heaps hold unused back to the system, after a big piece of work whose small
// allocations (database pages, for one) are gone. Blocks; takes a few milliseconds.
void releaseFreeMemory();

} // namespace kelora
