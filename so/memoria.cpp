#include "so/memoria.hpp"

#include <malloc.h>

namespace quorvel::so {

namespace {
// Two arenas: the main thread's and one the workers share; the workers spend their time in
// SQLite and I/O, so contention on it is not where the time goes.
constexpr int kArenas = 2;
// Blocks from 256 KiB on are mapped apart (glibc starts at 128 KiB and then raises it; setting a
// value, whatever it is, keeps it where it was set).
constexpr int kLimiarMapeamento = 256 * 1024;
}  // namespace

void ajustar_alocador() {
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kLimiarMapeamento);
}

}  // namespace quorvel::so
