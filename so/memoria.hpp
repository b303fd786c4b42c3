// The allocator's settings for this process. Call once at start-up, before any thread exists.
#pragma once

namespace quorvel::so {

// Bounds the C allocator's arenas. By default glibc gives each new thread an arena of its own
// (up to eight per core) and keeps what each one grew to, so a pool of worker threads that each
// run a large command now and then makes the process grow with every thread that took a turn.
void limitar_arenas_de_memoria();

}  // namespace quorvel::so
