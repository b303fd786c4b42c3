// The allocator's settings for this process. Call once at start-up, before any thread exists.
#pragma once

namespace quorvel::so {

// Bounds the C allocator's arenas and fixes the size from which a block gets pages of its own.
//
// By default glibc gives each new thread an arena of its own (up to eight per core) and keeps
// what each one grew to, so a pool of worker threads that each run a large command now and then
// makes the process grow with every thread that took a turn.
//
// It also raises the size from which a block is mapped apart to the size of every mapped block
// freed so far: once one large command (a spreadsheet import's rows, a long reply) has freed its
// buffers, the next one's buffers of that size come from the heap instead, and a heap gives
// memory back only from its top, so those pages stay resident after the command, more of them
// with each larger turn. With the size fixed, large buffers are mapped and unmapped with the
// command that needs them.
void ajustar_alocador();

}  // namespace quorvel::so
