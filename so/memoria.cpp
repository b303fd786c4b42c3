#include "so/memoria.hpp"

#include <malloc.h>

namespace quorvel::so {

namespace {
// Two arenas: the main thread's and one the workers share; the workers spend their time in
// SQLite and I/O, so contention on it is not where the time goes.
constexpr int kArenas = 2;
}  // namespace

void limitar_arenas_de_memoria() {
    mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace quorvel::so
