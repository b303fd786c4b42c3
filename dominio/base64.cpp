#include "dominio/base64.hpp"

#include <sodium.h>

#include <stdexcept>

namespace quorvel::dominio {

namespace {

void iniciar_sodium() {
    // Idempotent and thread-safe; only fails when the system offers no randomness.
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
}

}  // namespace

std::string base64(std::span<const std::uint8_t> dados) {
    iniciar_sodium();
    std::string texto(sodium_base64_ENCODED_LEN(dados.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
    sodium_bin2base64(texto.data(), texto.size(), dados.data(), dados.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    texto.resize(texto.size() - 1);  // the terminating null
    return texto;
}

std::optional<Bytes> ler_base64_estrito(std::string_view texto) {
    iniciar_sodium();
    if (texto.size() % 4 != 0) return std::nullopt;
    Bytes saida(texto.size() / 4 * 3);
    std::size_t tamanho = 0;
    // No characters ignored and no end pointer: the whole text must be one canonical encoding.
    if (sodium_base642bin(saida.data(), saida.size(), texto.data(), texto.size(), nullptr, &tamanho,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    saida.resize(tamanho);
    return saida;
}

}  // namespace quorvel::dominio
