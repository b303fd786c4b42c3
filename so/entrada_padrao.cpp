/*
 * Reads one block from standard input, starting the read again when a signal interrupts it before
 * any data arrived.
 */
#include "so/entrada_padrao.hpp"

#include <unistd.h>

#include <cerrno>

namespace quorvel::so {

std::optional<std::size_t> ler_entrada_padrao(std::span<char> bloco) {
    for (;;) {
        const ssize_t lidos = ::read(STDIN_FILENO, bloco.data(), bloco.size());
        if (lidos >= 0) return static_cast<std::size_t>(lidos);
        if (errno != EINTR) return std::nullopt;
    }
}

}  // namespace quorvel::so
